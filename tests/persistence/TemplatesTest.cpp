#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "lib/CfgFile.h"
#include "persistence/PersistenceTestSupport.h"
#include "persistence/Templates.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// A settings file for the length of one test.
class ScopedMainConfig {
 public:
  explicit ScopedMainConfig(const std::string& text) : saved_(MainConfig()) {
    cfg_.LoadFromBytes(text);
    SetMainConfig(&cfg_);
  }
  ~ScopedMainConfig() { SetMainConfig(saved_); }

 private:
  TCustomCfgFile cfg_;
  TCustomCfgFile* saved_;
};

std::string Today() {
  const auto d = std::chrono::year_month_day{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return text;
}

class Templates : public ::testing::Test {
 protected:
  Templates() {
    fs::create_directories(dir_ / "L");
    fs::create_directories(dir_ / "Empty");
    for (const char* f : {"L/T.SMT", "L/b.smt", "L/notes.txt", "Z.SMT", "a.SMT"}) {
      SaveModel(model_, (dir_ / f).string());
    }
  }
  TCustomModel model_;
  test::TempDir dir_;
};

TEST_F(Templates, TreeListsFoldersFirstThenTemplatesSorted) {
  const auto tree = BuildTemplateTree(dir_.path().string());
  ASSERT_EQ(tree.size(), 4u);
  EXPECT_EQ(tree[0].Caption, "Empty");
  EXPECT_TRUE(tree[0].Children.empty());
  EXPECT_EQ(tree[1].Caption, "L");
  ASSERT_EQ(tree[1].Children.size(), 2u);
  EXPECT_EQ(tree[1].Children[0].Caption, "b");
  EXPECT_EQ(tree[1].Children[1].Caption, "T");
  EXPECT_EQ(tree[2].Caption, "a");
  EXPECT_EQ(tree[3].Caption, "Z");

  EXPECT_EQ(TemplateFileOf(tree, {"L", "T"}), (dir_ / "L" / "T.SMT").string());
  EXPECT_EQ(TemplateFileOf(tree, {"L", "b"}), (dir_ / "L" / "b.smt").string());
  EXPECT_FALSE(TemplateFileOf(tree, {"L"}));
  EXPECT_FALSE(TemplateFileOf(tree, {"L", "notes"}));
  EXPECT_TRUE(BuildTemplateTree((dir_ / "missing").string()).empty());
}

TEST_F(Templates, WatchNoticesNewNames) {
  TTemplateWatch watch(dir_.path().string());
  EXPECT_FALSE(watch.Changed());
  // Folder times have a resolution; a changed name still shows in the next listing.
  const auto past = fs::last_write_time(dir_ / "L") - std::chrono::seconds(10);
  fs::last_write_time(dir_ / "L", past);
  watch.Renew();
  SaveModel(model_, (dir_ / "L" / "new.SMT").string());
  EXPECT_TRUE(watch.Changed());
  watch.Renew();
  EXPECT_FALSE(watch.Changed());
}

TEST_F(Templates, FolderAndDefaultTemplateFromSettings) {
  {
    ScopedMainConfig settings("[Config]\nTemplDir=\n");
    EXPECT_EQ(TemplateFolder(), "");
  }
  {
    ScopedMainConfig settings("[Config]\nTemplDir=" + dir_.path().string() +
                              "\nDefaultFile=" + (dir_ / "a.SMT").string() + "\n");
    EXPECT_EQ(TemplateFolder(), dir_.path().string());
    TCustomModel fresh;
    EXPECT_TRUE(LoadDefaultTemplate(fresh));
    EXPECT_TRUE(fresh.FileName().empty());
  }
  {
    ScopedMainConfig settings("[Config]\nDefaultFile=" + (dir_ / "none.SMT").string() + "\n");
    TCustomModel fresh;
    EXPECT_FALSE(LoadDefaultTemplate(fresh));
  }
}

// The shipped default template opens as an empty model, dated today.
TEST_F(Templates, ShippedDefaultTemplateOpens) {
  TCustomModel fresh;
  LoadTemplate(fresh, (test::ProgramDir() / "etc" / "default.SMT").string());
  EXPECT_TRUE(fresh.FileName().empty());
  EXPECT_EQ(fresh.Quantities().Count(), 0);
  EXPECT_TRUE(fresh.Info().Date.has_value());
}

TEST_F(Templates, AutomaticBackupsAreNumberedPerDay) {
  const std::string backups = (dir_ / "backups" / "deep").string();
  TCustomModel model;
  model.SetTitle("backed up");
  SaveModel(model, (dir_ / "P.SMU").string());
  const std::string prefix = backups + "/Backup_" + Today() + "_";
  EXPECT_EQ(AutoBackupTo(model, backups), prefix + "P(0).smu");
  EXPECT_EQ(AutoBackupTo(model, backups), prefix + "P(1).smu");
  EXPECT_EQ(test::Loaded(prefix + "P(1).smu")->Info().Title, "backed up");
  // The model keeps its own file.
  EXPECT_EQ(model.FileName(), (dir_ / "P.SMU").string());
  TCustomModel unnamed;
  EXPECT_EQ(AutoBackupTo(unnamed, backups), prefix + "temp(0).smu");
  {
    ScopedMainConfig settings("[Config]\nAutoBackupDir=\n");
    EXPECT_FALSE(AutoBackup(model));
  }
}

}  // namespace
}  // namespace tarvik
