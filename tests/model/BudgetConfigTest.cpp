#include "model/BudgetConfig.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "lib/FilePaths.h"
#include "lib/Settings.h"
#include "model/BudgetTestSupport.h"
#include "model/CorrTable.h"
#include "model/ModelTestSupport.h"
#include "model/TTables.h"
#include "support/TestSupport.h"

namespace tarvik {
namespace {

TEST(BudgetConfig, DefaultsAndSettings) {
  const TBudgetConfig d = ReadBudgetConfig(TCustomCfgFile(), TCustomCfgFile());
  EXPECT_EQ(d.Epsilon, 0.05L);
  EXPECT_EQ(d.DevWidth0, 1);
  EXPECT_EQ(d.DevWidth1, 10);
  EXPECT_EQ(d.UseUcontID, 0);
  EXPECT_FALSE(d.UcontWithUnit);
  EXPECT_EQ(d.HLLimit, 0.99L);
  EXPECT_EQ(d.LimitCorr, 0.001L);
  EXPECT_EQ(d.LimitIdx, 0.001L);
  EXPECT_EQ(d.RoundCorr, 1E-5L);
  EXPECT_EQ(d.RoundIdx, 1E-5L);
  EXPECT_EQ(d.DOFN, 50);
  EXPECT_EQ(d.UncRelUnit, "");

  const auto ini = test::CfgText(
      "[Config]\nEpsilon=0.01\nDevWidth0=2\nDevWidth1=0\nUseUcontID=5\nUcontWithUnit=1\n"
      "HLLimit=0.9\nRoundCorr=-1\nDOFN=30\nCorrTable.Zero=-\nCorrTable.One=one\n");
  const auto lng = test::CfgText("[Result]\nUncRelUnit=(rel)\nUncRelPpmUnit=ppm\n");
  const TBudgetConfig c = ReadBudgetConfig(*ini, *lng);
  EXPECT_EQ(c.Epsilon, 0.01L);
  EXPECT_EQ(c.DevWidth0, 2);
  EXPECT_EQ(c.DevWidth1, 10);  // a step width of 0 would divide by 0
  EXPECT_EQ(c.UseUcontID, 1);  // above 1 is 1
  EXPECT_TRUE(c.UcontWithUnit);
  EXPECT_EQ(c.HLLimit, 0.9L);
  EXPECT_EQ(c.RoundCorr, 1E-5L);
  EXPECT_EQ(c.DOFN, 30);
  EXPECT_EQ(c.UncRelUnit, "(rel)");
  EXPECT_EQ(c.UncRelPpmUnit, "ppm");
  const TCorrTableTexts t = ReadCorrTableTexts(*ini);
  EXPECT_EQ(t.Zero, "-");
  EXPECT_EQ(t.One, "one");

  TCustomCfgFile out;
  WriteBudgetConfig(out, c);
  EXPECT_EQ(out.ReadExtended("Config", "HLLimit", 0), 0.9L);
}

// Start-up with a copy of the shipped program folder.
class BudgetStartUp : public ::testing::Test {
 protected:
  BudgetStartUp() {
    std::filesystem::create_directories(prog_);
    std::filesystem::copy_file(test::ProgramDir() / "tarvik.INI", prog_ / "tarvik.INI");
    std::filesystem::copy(test::ProgramDir() / "etc", prog_ / "etc",
                          std::filesystem::copy_options::recursive);
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) xdg_ = v;
    ::setenv("XDG_CONFIG_HOME", (dir_ / "home").c_str(), 1);
    SetProgramFile((prog_ / "tarvik").string());
  }
  ~BudgetStartUp() override {
    SetProgramFile("");
    if (xdg_) {
      ::setenv("XDG_CONFIG_HOME", xdg_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    SetTTables(saved_tables_);
    SetBudgetConfig(saved_config_);
  }
  void SetIniKey(const std::string& key, const std::string& value) {
    TCustomCfgFile ini((prog_ / "tarvik.INI").string());
    if (value.empty()) {
      ini.DeleteKey("Config", key);
    } else {
      ini.WriteString("Config", key, value);
    }
    ini.UpdateFile();
  }

  test::TempDir dir_;
  std::filesystem::path prog_ = dir_ / "prog";
  std::optional<std::string> xdg_;
  TTTables saved_tables_ = TTables();
  TBudgetConfig saved_config_ = BudgetConfig();
};

TEST_F(BudgetStartUp, ReadsTheShippedTables) {
  AttachBudgetSettings();
  SetIniKey("DOFN", "40");
  TAppSettings settings;
  settings.Open();
  EXPECT_EQ(TTables().TableIDs(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(TTables().IsFixedTable(7));
  EXPECT_EQ(BudgetConfig().DOFN, 40);
  // The coverage choices of the language file name the tables.
  const TDisplayList& choices = settings.DisplayList("Coverage");
  ASSERT_EQ(choices.size(), 8u);
  EXPECT_EQ(choices[0].Id, 0);
  EXPECT_EQ(choices[1].Text, "t-table 95.45 %");
  EXPECT_EQ(choices[7].Id, 7);
  EXPECT_EQ(settings.DisplayList("Uncertainty").size(), 4u);
}

TEST_F(BudgetStartUp, TablesOfTheSettingsFileWithoutKTabFile) {
  AttachBudgetSettings();
  SetIniKey("kTABFILE", "");
  {
    TCustomCfgFile ini((prog_ / "tarvik.INI").string());
    ini.WriteString("t-table 3", "1", "2.5");
    ini.UpdateFile();
  }
  TAppSettings settings;
  settings.Open();
  EXPECT_EQ(TTables().TableIDs(), (std::vector<int>{3}));
  EXPECT_EQ(TTables().Lookup(3, 12, 50), 2.5L);
}

}  // namespace
}  // namespace tarvik
