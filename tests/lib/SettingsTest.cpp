#include "lib/Settings.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "lib/FilePaths.h"
#include "lib/LibErrors.h"
#include "lib/Messages.h"
#include "lib/Trace.h"
#include "lib/UserStore.h"
#include "support/TestSupport.h"

namespace tarvik {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A program folder of its own ("<dir>/prog/tarvik") and a per-user folder ("<dir>/home").
class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(prog);
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) old_xdg_ = v;
    ::setenv("XDG_CONFIG_HOME", (dir / "home").c_str(), 1);
    SetProgramFile((prog / "tarvik").string());
  }
  void TearDown() override {
    SetProgramFile("");
    if (old_xdg_) {
      ::setenv("XDG_CONFIG_HOME", old_xdg_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    trace::SetLevel(9);
  }
  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::create_directories((prog / relative).parent_path());
    WriteFileBytes(prog / relative, text);
  }
  static int FatalNumber(TAppSettings& s, std::string* message = nullptr) {
    try {
      s.Open();
    } catch (const EFatalError& e) {
      if (message) *message = e.Message();
      return e.Number();
    }
    return 0;
  }

  TempDir dir;
  std::filesystem::path prog = dir / "prog";

 private:
  std::optional<std::string> old_xdg_;
};

TEST_F(SettingsFixture, WithoutLanguageFileKeyTextsComeFromTheSettingsFile) {
  Write("tarvik.INI", "[Config]\r\n[Msg]\r\n57=From the settings\r\n[ErrorMsg]\r\n5=Five %s\r\n");
  TAppSettings s;
  s.Open();
  EXPECT_EQ(TAppSettings::Instance(), &s);
  EXPECT_EQ(s.SettingsFile(), (prog / "tarvik.INI").string());
  EXPECT_EQ(s.LanguageFile(), s.SettingsFile());
  EXPECT_EQ(&s.Lng(), &s.Ini());
  for (const char* name : {"INI", "LNG", "rpt", "EXS", "HTM", "RTF", "CNV"}) {
    EXPECT_EQ(s.ByName(name), &s.Ini()) << name;
  }
  EXPECT_EQ(s.ByName("PGD"), nullptr);
  EXPECT_EQ(CfgByName("other"), nullptr);
  EXPECT_EQ(Msg(57), "From the settings");
  EXPECT_EQ(Msg(58), "58");
  EXPECT_EQ(ECommonError(5, "x").Message(), "5 : Five x");
}

TEST_F(SettingsFixture, HooksAreDetachedWithTheSettings) {
  Write("tarvik.INI", "[ErrorMsg]\r\n5=Five\r\n");
  {
    TAppSettings s;
    s.Open();
    EXPECT_EQ(MainConfig(), &s.Ini());
  }
  EXPECT_EQ(TAppSettings::Instance(), nullptr);
  EXPECT_EQ(MainConfig(), nullptr);
  EXPECT_EQ(ECommonError(5).Message(), "5 : Error: no Error-Message found!");
  EXPECT_EQ(Msg(57), "57");
}

TEST_F(SettingsFixture, MissingFilesStopTheStartWithTheirName) {
  TAppSettings none;
  std::string message;
  EXPECT_EQ(FatalNumber(none, &message), kErrFileNotFound);
  EXPECT_EQ(message, "Fatal Error: File '" + (prog / "tarvik.INI").string() + "' not found!");

  Write("tarvik.INI", "[Config]\r\nLanguageFile=etc\\lang\\Missing.LNG\r\n");
  TAppSettings no_language;
  EXPECT_EQ(FatalNumber(no_language, &message), kErrFileNotFound);
  EXPECT_EQ(message,
            "Fatal Error: File '" + (prog / "etc/lang/Missing.LNG").string() + "' not found!");
}

TEST_F(SettingsFixture, ReportFileFallsBackToTheBundledDefinitions) {
  Write("tarvik.INI", "[Config]\r\nReportFile=etc\\rpt\\Gone.ini\r\n");
  TAppSettings missing;
  std::string message;
  EXPECT_EQ(FatalNumber(missing, &message), kErrFileNotFound);
  EXPECT_NE(message.find((prog / "etc/rpt/Rpt_en.ini").string()), std::string::npos) << message;

  Write("etc/rpt/Rpt_en.ini", "[Config]\r\nTitle=report\r\n");
  TAppSettings s;
  s.Open();
  EXPECT_EQ(s.ReportFile(), (prog / "etc/rpt/Rpt_en.ini").string());
  EXPECT_EQ(s.Rpt().ReadString("Config", "Title", ""), "report");
  EXPECT_EQ(ResolveReference("RPT.Config.Title"), "report");
}

TEST_F(SettingsFixture, HtmlAndRtfLocationsPreferTheExportFile) {
  Write("tarvik.INI",
        "[Config]\r\nExportFile=exs.ini\r\nHtmlFile=wrong.ini\r\nRTFFile=rtf.ini\r\n");
  Write("exs.ini", "[Config]\r\nHtmlFile=html.ini\r\n");
  Write("html.ini", "[H]\r\nx=html\r\n");
  Write("rtf.ini", "[R]\r\nx=rtf\r\n");
  TAppSettings s;
  s.Open();
  EXPECT_EQ(s.HtmlFile(), (prog / "html.ini").string());
  EXPECT_EQ(s.RtfFile(), (prog / "rtf.ini").string());
  EXPECT_EQ(s.Htm().ReadString("H", "x", ""), "html");
  EXPECT_EQ(s.ByName("RTF")->ReadString("R", "x", ""), "rtf");
  EXPECT_EQ(s.CnvFile(), s.SettingsFile());
  EXPECT_EQ(s.VarConvFile(), (prog / "etc/VC-Tables.ini").string());
  EXPECT_EQ(s.TemplateDir(), (prog / "Templates/").string());
  EXPECT_EQ(s.AutoBackupDir(), "");
}

TEST_F(SettingsFixture, ModuleFileNameSwitchesToAnotherSettingsFile) {
  Write("tarvik.INI", "[Config]\r\nModuleFileName=other\r\n");
  Write("other.INI", "[Msg]\r\n1=from other\r\n");
  TAppSettings s;
  s.Open();
  EXPECT_EQ(s.SettingsFile(), (prog / "other.INI").string());
  EXPECT_EQ(ProgramFile(), (prog / "other").string());
  EXPECT_EQ(Msg(1), "from other");
}

TEST_F(SettingsFixture, ListsAndOrdersReadAtStartUp) {
  Write("tarvik.INI",
        "[Config]\r\nMsgNo=1\r\n[Msg]\r\n57=Wait|please\r\n"
        "[Coverage]\r\n0='k = 2, fixed', 1\r\n1=#75, 2\r\n2=\r\n3=hidden,3\r\n"
        "[Type Order]\r\n0=2.1\r\n1=2\r\n2=1\r\n"
        "[Path Translate]\r\nC:\\=\\\\server\\share\\\r\n//server/share/old=/mnt/new\r\n"
        "[Budget]\r\nBudgetCol[3]=1\r\nColWidth[3]=80\r\n[Results]\r\nResultCol[1]=0\r\n"
        "[Config]\r\nFormatGZ=5\r\n");
  TAppSettings s;
  s.Open();
  EXPECT_EQ(s.DisplayList("Coverage"), (TDisplayList{{"k = 2, fixed", 1}, {"K", 2}}));
  EXPECT_TRUE(s.DisplayList("Uncertainty").empty());
  EXPECT_EQ(s.TypeRank(2, 1), 0);
  EXPECT_EQ(s.TypeRank(2, 5), 1);
  EXPECT_EQ(s.TypeRank(1, 0), 2);
  EXPECT_EQ(s.TypeRank(3, 0), -1);
  EXPECT_EQ(s.TranslatePath("c:\\Data\\x.smu"), "//server/share/Data/x.smu");
  EXPECT_EQ(s.TranslatePath("C:\\old\\x.smu"), "/mnt/new/x.smu");  // later entries see the result
  EXPECT_EQ(s.TranslatePath("/home/x.smu"), "/home/x.smu");
  EXPECT_TRUE(s.MsgNo());
  EXPECT_EQ(Msg(57), "57:Wait|please");
  EXPECT_EQ(MsgLF(57), "57:Wait\nplease");
  EXPECT_TRUE(s.BudgetColumn(3));
  EXPECT_FALSE(s.BudgetColumn(0));
  EXPECT_EQ(s.BudgetColWidth(3), 80);
  EXPECT_FALSE(s.ResultColumn(1));
  EXPECT_TRUE(s.ResultColumn(0));
  EXPECT_EQ(s.FormatGZ(), 3);  // the first Config section holds no FormatGZ
  EXPECT_EQ(s.FormatLZ(), 3);
  s.SetFormatM3(2);
  EXPECT_EQ(s.Ini().ReadInteger("Config", "FormatM3", 0), 2);
}

TEST_F(SettingsFixture, DisplayListEntryWithoutIntegerIsError904) {
  Write("tarvik.INI", "[Distributions]\r\n0=Normal, 0\r\n1=Rectangular, one\r\n");
  TAppSettings s;
  try {
    s.Open();
    ADD_FAILURE() << "no error";
  } catch (const EUncertError& e) {
    EXPECT_EQ(e.Number(), kErrDisplayListId);
  }
}

TEST_F(SettingsFixture, LogFileFollowsTheConfiguredLevel) {
  Write("tarvik.INI", "[Config]\r\nlog=0\r\n");
  {
    TAppSettings s;
    s.Open();
    InitModule("quiet", [] {});
  }
  EXPECT_FALSE(std::filesystem::exists(prog / "log.txt"));

  Write("tarvik.INI", "[Config]\r\nlog=12\r\nlogfile=logs.txt\r\n");
  {
    TAppSettings s;
    s.Open();
    InitModule("loud", [] {});
    FinalModule("loud", [] {});
    trace::Log(13, "too detailed");
  }
  trace::Log(1, "after the settings are gone");
  EXPECT_EQ(ReadFileBytes(prog / "logs.txt"),
            " 1: *** ------------ Open New Log ------------ ***\n"
            "11: *** Init loud begin ***\n11: *** Init loud end ***\n"
            "12: *** final loud begin ***\n12: *** final loud end ***\n");
}

TEST_F(SettingsFixture, LinksStartTheViewerWithThreeArguments) {
  const std::string out = (dir / "args.txt").string();
  Write("bin/viewer", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > " + out + ".tmp\nmv " +
                          out + ".tmp " + out + "\n");
  std::filesystem::permissions(prog / "bin/viewer", std::filesystem::perms::owner_all);
  Write("tarvik.INI",
        "[Config]\r\nIVIEWER=bin/viewer\r\n[LINKS]\r\nGUM='JCGM 100; $(echo injected)',#65#66,page "
        "3\r\n");
  TAppSettings s;
  s.Open();
  s.OpenLink("GUM");
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ReadFileBytes(out), "[JCGM 100; $(echo injected)]\n[AB]\n[page 3]\n");
  try {
    s.OpenLink("Unknown");
    ADD_FAILURE() << "no error";
  } catch (const ECommonError& e) {
    EXPECT_EQ(e.Number(), kErrViewerStart);
  }
  s.Ini().WriteString("Config", "IVIEWER", "bin/none");
  try {
    s.OpenLink("GUM");
    ADD_FAILURE() << "no error";
  } catch (const ECommonError& e) {
    EXPECT_EQ(e.Number(), kErrViewerStart);
  }
  s.Ini().SetModified(false);
}

// --- a read-only program folder

class ReadOnlyProgramFolder : public SettingsFixture {
 protected:
  std::string UserFile() const { return (dir / "home/tarvik/tarvik.INI").string(); }
  // Stands in for a program folder nothing can be written to.
  void ReadOnly(TAppSettings& s) const {
    const std::string folder = prog.string();
    s.SetWritableCheck([folder](const std::string& path) { return path.rfind(folder, 0) != 0; });
  }
};

TEST_F(ReadOnlyProgramFolder, SettingsAreSavedToAndReadFromAPerUserCopy) {
  const std::string installed =
      "[Identity]\r\nVersion=1.0\r\n[Config]\r\nlogfile=log.txt\r\nKeep=installed\r\n";
  Write("tarvik.INI", installed);
  {
    TAppSettings s;
    ReadOnly(s);
    s.Open();
    EXPECT_EQ(s.SettingsFile(), UserFile());
    EXPECT_EQ(s.LogFile(), (dir / "home/tarvik/log.txt").string());
    // Without ReportFile the settings are the report definitions, also before the copy exists.
    EXPECT_EQ(&s.Rpt(), &s.Ini());
    EXPECT_FALSE(std::filesystem::exists(UserFile()));  // nothing is written before a save
    s.SetFormatM3(1);
  }
  EXPECT_EQ(ReadFileBytes(prog / "tarvik.INI"), installed);
  EXPECT_NE(ReadFileBytes(UserFile()).find("Keep=installed"), std::string::npos);
  {
    TAppSettings s;
    ReadOnly(s);
    s.Open();
    EXPECT_EQ(s.SettingsFile(), UserFile());
    EXPECT_EQ(s.FormatM3(), 1);
  }
  // A writable program folder keeps its own settings file, whatever the per-user folder holds.
  {
    TAppSettings s;
    s.Open();
    EXPECT_EQ(s.SettingsFile(), (prog / "tarvik.INI").string());
    EXPECT_EQ(s.FormatM3(), 0);
  }
  // Newer installed settings (an upgrade) win over an older copy, which the next save replaces.
  Write("tarvik.INI", "[Identity]\r\nVersion=1.1\r\n[Config]\r\nKeep=upgraded\r\n");
  {
    TAppSettings s;
    ReadOnly(s);
    s.Open();
    EXPECT_EQ(s.SettingsFile(), UserFile());
    EXPECT_EQ(s.FormatM3(), 0);
    EXPECT_EQ(s.Ini().ReadString("Config", "Keep", ""), "upgraded");
    s.SetFormatLZ(4);
  }
  const std::string copy = ReadFileBytes(UserFile());
  EXPECT_NE(copy.find("Version=1.1"), std::string::npos);
  EXPECT_NE(copy.find("FormatLZ=4"), std::string::npos);
  EXPECT_EQ(copy.find("FormatM3"), std::string::npos);
}

TEST_F(ReadOnlyProgramFolder, PatchLandsInTheCopyAndSharedSettingsStayWhereTheyAre) {
  const std::string installed = "[Config]\r\nPatchFile=patch.ini\r\n";
  Write("tarvik.INI", installed);
  Write("NETWORK32.INI", "[Network]\r\nNetwork=\r\n");
  Write("patch.ini", "[Identity]\r\nPatchLevel=1\r\n[Set Entries]\r\nConfig.New=patched\r\n");
  {
    TAppSettings s;
    ReadOnly(s);
    s.Open();
    EXPECT_EQ(s.Ini().ReadString("Config", "New", ""), "patched");
    EXPECT_FALSE(s.Ini().Modified());
  }
  EXPECT_EQ(ReadFileBytes(prog / "tarvik.INI"), installed);
  EXPECT_NE(ReadFileBytes(UserFile()).find("New=patched"), std::string::npos);

  // Per-user settings of a shared installation are used as before, without a copy.
  std::filesystem::remove(UserFile());
  Write("NETWORK32.INI", "[Network]\r\nNetwork=1\r\nCFGFILE=$APPDATA$\\mine.INI\r\n");
  TAppSettings s;
  ReadOnly(s);
  s.Open();
  EXPECT_EQ(s.SettingsFile(), (dir / "home/mine.INI").string());
  EXPECT_FALSE(std::filesystem::exists(UserFile()));
}

// The permission bits themselves, in a child process that gives up root when the tests run as
// root (root writes whatever the bits say).
TEST_F(ReadOnlyProgramFolder, PermissionBitsOfTheFolderOrTheFile) {
  namespace fs = std::filesystem;
  const std::string installed = "[Config]\r\nKeep=installed\r\n";
  const struct {
    const char* what;
    fs::perms folder;
    fs::perms file;
  } cases[] = {
      {"read-only folder", fs::perms(0555), fs::perms(0644)},
      {"read-only file", fs::perms(0755), fs::perms(0444)},
  };
  constexpr uid_t kNobody = 65534;
  for (const auto& c : cases) {
    fs::remove_all(dir / "home");
    Write("tarvik.INI", installed);
    if (::geteuid() == 0) {
      for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
      }
      ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(prog / "tarvik.INI", c.file);
    fs::permissions(prog, c.folder);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
        ::_exit(77);
      }
      int code = 1;
      try {
        TAppSettings s;
        s.Open();
        s.SetFormatM3(2);
        if (s.SettingsFile() == UserFile()) code = 0;
      } catch (...) {
        code = 2;
      }
      ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::permissions(prog, fs::perms(0755));
    fs::permissions(prog / "tarvik.INI", fs::perms(0644));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "could not give up root";
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.what;
    EXPECT_EQ(ReadFileBytes(prog / "tarvik.INI"), installed) << c.what;
    EXPECT_NE(ReadFileBytes(UserFile()).find("FormatM3=2"), std::string::npos) << c.what;
  }
}

// --- shared installations

class SharedInstallation : public SettingsFixture {
 protected:
  std::string UserFile() const { return (dir / "home/tarvik/tarvik.INI").string(); }
  void Shared(const std::string& version, const std::string& extra = "") {
    Write("tarvik.INI", "[Identity]\r\nVersion=" + version +
                            "\r\n[Config]\r\nShared=1\r\nKeep=shared\r\n" + extra);
    Write("NETWORK32.INI",
          "[Network]\r\nNetwork=1\r\nCFGFILE=$APPDATA$\\tarvik\\tarvik.INI\r\n"
          "[Config]\r\nPCDFile=persist.ini\r\n");
    Write("persist.ini", "[Persistent Entries]\r\nConfig.Keep=' '\r\nConfig.Absent=dflt\r\n");
  }
};

TEST_F(SharedInstallation, FirstStartCopiesTheSharedSettings) {
  Shared("1.0");
  TAppSettings s;
  s.Open();
  EXPECT_EQ(s.SettingsFile(), UserFile());
  EXPECT_EQ(s.Ini().ReadString("Config", "Shared", ""), "1");
  EXPECT_EQ(s.Ini().ReadString("Config", "Keep", "-"), "");  // persistent default "' '"
  EXPECT_EQ(s.Ini().ReadString("Config", "Absent", ""), "dflt");
}

TEST_F(SharedInstallation, OlderOrEqualMasterLeavesTheUserSettingsAlone) {
  Shared("1.0");
  std::filesystem::create_directories(dir / "home/tarvik");
  for (const char* user_version : {"1.0", "1.2"}) {
    WriteFileBytes(UserFile(), std::string("[Identity]\r\nVersion=") + user_version +
                                   "\r\n[Config]\r\nMine=1\r\n");
    TAppSettings s;
    s.Open();
    EXPECT_EQ(s.Ini().ReadString("Config", "Mine", ""), "1") << user_version;
    EXPECT_EQ(s.Ini().ReadString("Config", "Shared", ""), "") << user_version;
  }
}

TEST_F(SharedInstallation, NewerMasterRefreshesAndKeepsPersistentEntries) {
  Shared("2.0");
  std::filesystem::create_directories(dir / "home/tarvik");
  WriteFileBytes(UserFile(),
                 "[Identity]\r\nVersion=1.9\r\n[Config]\r\nKeep=mine\r\nWorkDir=/work/me\r\n"
                 "Lost=1\r\n");
  TAppSettings s;
  s.Open();
  EXPECT_EQ(s.Ini().ReadString("Identity", "Version", ""), "2.0");
  EXPECT_EQ(s.Ini().ReadString("Config", "Keep", ""), "mine");
  EXPECT_EQ(s.Ini().ReadString("Config", "WorkDir", ""), "/work/me");
  EXPECT_EQ(s.Ini().ReadString("Config", "Lost", ""), "");
  EXPECT_FALSE(s.Ini().HasKey("Config", "AutoBackupDir"));
  // The refreshed settings are on disk at once.
  EXPECT_NE(ReadFileBytes(UserFile()).find("Keep=mine"), std::string::npos);
}

TEST_F(SharedInstallation, SettingsInTheUserStore) {
  Shared("3.0");
  Write("NETWORK32.INI", "[Network]\r\nNetwork=1\r\nCFGKEY=HKCU,Software\\Tarvik,Settings,x\r\n");
  {
    TAppSettings s;
    s.Open();
    EXPECT_TRUE(s.Ini().InUserStore());
    EXPECT_EQ(s.Ini().ReadString("Config", "Shared", ""), "1");
    s.Ini().WriteString("Config", "Mine", "kept");
  }
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadUserStore({"HKCU", "Software\\Tarvik", "Settings"}, lines));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Mine=kept"), lines.end());
  TAppSettings again;
  again.Open();
  EXPECT_EQ(again.Ini().ReadString("Config", "Mine", ""), "kept");
}

TEST_F(SharedInstallation, FailedCopyStopsTheStart) {
  Shared("1.0");
  WriteFileBytes(dir / "home", "a file where the folder should be");
  TAppSettings s;
  std::string message;
  EXPECT_EQ(FatalNumber(s, &message), kErrCopyConfig);
  EXPECT_EQ(message, "Fatal Error: Can't copy config file!\r\nprogram aborted!");
}

TEST_F(SharedInstallation, PatchSetsAndDeletesEntriesOnce) {
  Shared("", "PatchFile=patch.ini\r\nGone=1\r\nStays=1\r\nAlsoStays=1\r\n");
  Write("NETWORK32.INI", "[Network]\r\nNetwork=\r\n");  // not per user: the patch still applies
  Write("patch.ini",
        "[Identity]\r\nPatchLevel=1.1\r\n[Set Entries]\r\nConfig.New=value\r\n"
        "Config.Empty=' '\r\n[Delete Entries]\r\nConfig.Gone=1\r\nConfig.Stays=0\r\n"
        "Config.AlsoStays=' '\r\n");
  {
    TAppSettings s;
    s.Open();
    const TCustomCfgFile& ini = s.Ini();
    EXPECT_EQ(ini.ReadString("Config", "New", ""), "value");
    EXPECT_TRUE(ini.HasKey("Config", "Empty"));
    EXPECT_EQ(ini.ReadString("Config", "Empty", "-"), "");
    EXPECT_FALSE(ini.HasKey("Config", "Gone"));
    EXPECT_TRUE(ini.HasKey("Config", "Stays"));
    EXPECT_TRUE(ini.HasKey("Config", "AlsoStays"));
    EXPECT_EQ(ini.ReadString("Identity", "PatchLevel", ""), "1.1");
    EXPECT_FALSE(ini.Modified());
    s.Ini().WriteString("Config", "New", "changed by the user");
  }
  TAppSettings again;  // same patch level: not applied again
  again.Open();
  EXPECT_EQ(again.Ini().ReadString("Config", "New", ""), "changed by the user");
}

}  // namespace
}  // namespace tarvik
