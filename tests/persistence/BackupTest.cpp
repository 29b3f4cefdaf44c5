#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "lib/CfgFile.h"
#include "lib/FileBackup.h"
#include "lib/LibErrors.h"
#include "lib/SafeFile.h"
#include "persistence/PersistenceTestSupport.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// File operations whose write fails, as on a full disk.
class FullDisk : public TFileOps {
 public:
  bool Write(int, const char*, std::size_t) override {
    errno = ENOSPC;
    return false;
  }
};

class Backups : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return (dir_ / name).string(); }

  // A model with one quantity whose title tells the versions apart.
  void Save(const std::string& file, const std::string& title, const char* bak_ext) {
    TCustomModel model;
    model.Equations().SetText(std::string("y = a"));
    model.Analyse();
    model.SetTitle(title);
    TSaveOptions options;
    options.BakExt = bak_ext;
    SaveModel(model, file, options);
  }
  std::string TitleOf(const std::string& file) { return test::Loaded(file)->Info().Title; }

  test::TempDir dir_;
};

TEST_F(Backups, WithoutExtensionNoBackupStays) {
  Save(File("m.SMU"), "one", "");
  Save(File("m.SMU"), "two", "");
  EXPECT_EQ(TitleOf(File("m.SMU")), "two");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(Backups, WithExtensionThePreviousVersionStays) {
  Save(File("m.SMU"), "one", ".bak");
  EXPECT_FALSE(fs::exists(File("m.SMU.bak")));
  Save(File("m.SMU"), "two", ".bak");
  Save(File("m.SMU"), "three", "bak");
  EXPECT_EQ(TitleOf(File("m.SMU")), "three");
  EXPECT_EQ(TitleOf(File("m.SMU.bak")), "two");
}

// A model and a template of the same name keep backups of their own.
TEST_F(Backups, ModelAndTemplateBackupsAreApart) {
  Save(File("m.SMU"), "model 1", ".bak");
  Save(File("m.SMT"), "template 1", ".bak");
  Save(File("m.SMU"), "model 2", ".bak");
  Save(File("m.SMT"), "template 2", ".bak");
  EXPECT_EQ(TitleOf(File("m.SMU.bak")), "model 1");
  EXPECT_EQ(TitleOf(File("m.SMT.bak")), "template 1");
}

TEST_F(Backups, ReadOnlyFileIsNotReplaced) {
  Save(File("m.SMU"), "one", ".bak");
  const std::string before = test::ReadFileBytes(File("m.SMU"));
  fs::permissions(File("m.SMU"), fs::perms::owner_read | fs::perms::group_read);
  TCustomModel model;
  model.SetTitle("two");
  EXPECT_EQ(test::ErrorNumberOf([&] { SaveModel(model, File("m.SMU")); }), kErrFileReadOnly);
  EXPECT_EQ(test::ReadFileBytes(File("m.SMU")), before);
  EXPECT_FALSE(fs::exists(File("m.SMU.bak")));
  // The model keeps the file name it had.
  EXPECT_TRUE(model.FileName().empty());
}

TEST_F(Backups, FileThatCannotBeExaminedIsRefused) {
  test::WriteFileBytes(File("plain"), "x");
  TCustomModel model;
  EXPECT_EQ(test::ErrorNumberOf([&] { SaveModel(model, File("plain/m.SMU")); }),
            kErrFileAttributes);
}

TEST_F(Backups, OldBackupThatCannotGoStopsTheSave) {
  Save(File("m.SMU"), "one", ".bak");
  const std::string before = test::ReadFileBytes(File("m.SMU"));
  fs::create_directories(dir_ / "m.SMU.bak" / "inside");
  TCustomModel model;
  TSaveOptions options;
  options.BakExt = ".bak";
  EXPECT_EQ(test::ErrorNumberOf([&] { SaveModel(model, File("m.SMU"), options); }),
            kErrBackupDelete);
  EXPECT_EQ(test::ReadFileBytes(File("m.SMU")), before);
}

// A failing write leaves the previous file and reports 807 with the cause and the backup.
TEST_F(Backups, FailedWriteKeepsThePreviousFile) {
  for (const char* ext : {"", ".bak"}) {
    SCOPED_TRACE(ext);
    const std::string file = File(std::string("cfg") + ext + ".SMU");
    test::WriteFileBytes(file, "[Old]\r\nkept=1\r\n");
    FullDisk disk;
    TCustomCfgFile cfg(file, false, true);
    cfg.SetFileOps(&disk);
    cfg.OnFileEvent = BackupProtocol(ext);
    cfg.WriteString("New", "key", "value");
    std::string message;
    try {
      cfg.UpdateFile();
    } catch (const EUncertError& e) {
      EXPECT_EQ(e.Number(), kErrSaveFailed);
      message = e.Argument();
    }
    EXPECT_NE(message.find(strerror(ENOSPC)), std::string::npos) << message;
    EXPECT_EQ(test::ReadFileBytes(file), "[Old]\r\nkept=1\r\n");
    EXPECT_FALSE(fs::exists(file + ".$$$"));
    if (*ext != '\0') {
      EXPECT_EQ(test::ReadFileBytes(file + ext), "[Old]\r\nkept=1\r\n");
      EXPECT_NE(message.find(file + ext), std::string::npos) << message;
    }
    cfg.SetModified(false);
  }
}

// Saving through a link replaces the file it points to; the link and the backup stay files of
// their own.
TEST_F(Backups, LinkedFileIsSavedThroughTheLink) {
  fs::create_directory(dir_ / "real");
  Save(File("real/m.SMU"), "one", ".bak");
  fs::create_symlink(dir_ / "real" / "m.SMU", dir_ / "link.SMU");
  Save(File("link.SMU"), "two", ".bak");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.SMU"));
  EXPECT_EQ(TitleOf(File("real/m.SMU")), "two");
  EXPECT_FALSE(fs::is_symlink(dir_ / "real" / "m.SMU.bak"));
  EXPECT_EQ(TitleOf(File("real/m.SMU.bak")), "one");
}

TEST_F(Backups, NewFilesAreCreatedExclusively) {
  EXPECT_TRUE(CreateNewFile(File("a")));
  EXPECT_FALSE(CreateNewFile(File("a")));
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  EXPECT_FALSE(CreateNewFile(File("dangling")));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  EXPECT_EQ(BackupFileName("m.SMU", ".bak"), "m.SMU.bak");
  EXPECT_EQ(BackupFileName("m.SMT", "bak"), "m.SMT.bak");
}

}  // namespace
}  // namespace tarvik
