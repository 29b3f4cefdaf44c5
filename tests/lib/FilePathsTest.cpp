#include "lib/FilePaths.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "lib/Exceptions.h"
#include "lib/LibErrors.h"
#include "lib/UserStore.h"
#include "support/TestSupport.h"

namespace tarvik {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

struct PathCase {
  const char* name;
  const char* base;
  const char* expected;
};

TEST(FilePaths, ExpandPathResolvesAgainstTheBaseFolder) {
  const PathCase cases[] = {
      {"..\\f.ini", "/one/two/base.ini", "/one/f.ini"},
      {"../../f.ini", "/one/two/base.ini", "/f.ini"},
      {"..\\..\\..\\f.ini", "/one/two/base.ini", "/f.ini"},
      {".\\etc\\x.ini", "/prog/tarvik", "/prog/etc/x.ini"},
      {"etc\\lang\\English.LNG", "/prog/tarvik", "/prog/etc/lang/English.LNG"},
      {"C:\\data\\x.ini", "/prog/tarvik", "C:\\data\\x.ini"},
      {"%APPDATA%\\x.ini", "/prog/tarvik", "%APPDATA%\\x.ini"},
      {"\\abs\\x.ini", "/prog/tarvik", "/abs/x.ini"},
      {"/abs/x.ini", "/prog/tarvik", "/abs/x.ini"},
      {"\\\\server\\share\\x", "/prog/tarvik", "//server/share/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPath(c.name, c.base), c.expected) << c.name;
}

TEST(FilePaths, MakeRelativePathKeepsTheStoredForm) {
  const PathCase cases[] = {
      {"/data/models/a.smu", "/data/models/b.smu", "a.smu"},
      {"/data/models/sub/a.smu", "/data/models/b.smu", "sub\\a.smu"},
      {"/data/other/a.smu", "/data/models/deep/b.smu", "..\\..\\other\\a.smu"},
      {"/home/a.smu", "/data/b.smu", "/home/a.smu"},  // nothing in common below the root
      {"relative\\a.smu", "/data/b.smu", "relative\\a.smu"},
      {"/Data/a.smu", "/data/b.smu", "/Data/a.smu"},  // Linux names are case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(MakeRelativePath(c.name, c.base), c.expected) << c.name;
  // What MakeRelativePath gives, ExpandPath takes back.
  EXPECT_EQ(ExpandPath(MakeRelativePath("/data/other/a.smu", "/data/models/deep/b.smu"),
                       "/data/models/deep/b.smu"),
            "/data/other/a.smu");
}

TEST(FilePaths, CompareVersions) {
  const std::tuple<const char*, const char*, int> cases[] = {
      {"1.2.3", "1.2.3", 0}, {"1.10", "1.9", 1}, {"0.9.1", "1.0", -1}, {"2", "2.5", -1},
      {"", "1", -1},         {"1.0", "", 1},     {"", "", 0},          {"1.x", "1.0", 0}};
  for (const auto& [a, b, r] : cases) EXPECT_EQ(CompareVersions(a, b), r) << a << " " << b;
}

TEST(FilePaths, FileNameParts) {
  EXPECT_EQ(ChangeFileExt("/p/tarvik", ".INI"), "/p/tarvik.INI");
  EXPECT_EQ(ChangeFileExt("/p.d/model.smu", ".$$$"), "/p.d/model.$$$");
  EXPECT_EQ(ExtractFilePath("etc\\lang\\x.LNG"), "etc/lang/");
  EXPECT_EQ(ExtractFileName("etc\\lang\\x.LNG"), "x.LNG");
}

TEST(FilePaths, ForceDirectoriesAndCopyFileSafe) {
  TempDir dir;
  try {
    ForceDirectories("");
    ADD_FAILURE() << "no error for an empty name";
  } catch (const ECommonError& e) {
    EXPECT_EQ(e.Number(), kErrCreateDirectory);
  }
  EXPECT_TRUE(ForceDirectories((dir / "a/b/c/").string()));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));

  const std::string src = dir / "src.ini";
  const std::string dst = dir / "x/y/dst.ini";
  std::string content(20000, 'z');  // more than two blocks
  WriteFileBytes(src, content);
  EXPECT_TRUE(CopyFileSafe(src, dst));
  EXPECT_EQ(ReadFileBytes(dst), content);
  EXPECT_FALSE(std::filesystem::exists(dir / "x/y/dst.$$$"));
  EXPECT_TRUE(CopyFileSafe(dst, dst));
  // A failed copy leaves the old destination alone.
  EXPECT_FALSE(CopyFileSafe((dir / "missing.ini").string(), dst));
  EXPECT_EQ(ReadFileBytes(dst), content);
  EXPECT_FALSE(std::filesystem::exists(dir / "x/y/dst.$$$"));
}

// Permission bits are covered by the read-only program folder tests of the settings, which
// can give up root; these cases hold for any user.
TEST(FilePaths, CanWritePathNeedsAnExistingFolder) {
  TempDir dir;
  WriteFileBytes(dir / "file.ini", "x");
  std::filesystem::create_symlink(dir / "file.ini", dir / "link.ini");
  const struct {
    std::string path;
    bool writable;
  } cases[] = {
      {dir.path().string(), true},
      {(dir / "file.ini").string(), true},
      {(dir / "new.ini").string(), true},
      {(dir / "gone/new.ini").string(), false},
      {(dir / "gone").string() + "/", false},
      {(dir / "link.ini").string(), true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CanWritePath(c.path), c.writable) << c.path;
}

TEST(UserStore, ValuesLiveUnderTheConfigFolderAndNamesCannotEscape) {
  TempDir dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);

  EXPECT_EQ(RegistryRootName("hkey_local_machine"), "HKLM");
  EXPECT_EQ(RegistryRootName("HKUS"), "HKUS");
  EXPECT_EQ(RegistryRootName("HKX"), "");
  const TRegistryLocation loc{"HKCU", "Software\\..\\..\\Evil", "../name"};
  const std::string file = UserStoreFile(loc);
  EXPECT_EQ(file.rfind((dir / "tarvik/registry/HKCU/").string(), 0), 0u) << file;
  EXPECT_EQ(file.find("/../"), std::string::npos) << file;
  ASSERT_TRUE(WriteUserStore(loc, {"[A]", "x=1", ""}));
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadUserStore(loc, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"[A]", "x=1", ""}));
  EXPECT_FALSE(ReadUserStore({"HKCU", "Software", "none"}, lines));
  EXPECT_FALSE(WriteUserStore({"HKXX", "Software", "v"}, {"x"}));

  if (old) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace tarvik
