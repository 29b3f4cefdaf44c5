#include <string>

#include <gtest/gtest.h>

#include "lib/CfgFile.h"
#include "lib/FilePaths.h"
#include "support/TestSupport.h"
#include "units/InsSIUnitData.h"
#include "units/SIUnitManager.h"

namespace tarvik {
namespace {

class InsSIUnitData : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramFile((test::ProgramDir() / "tarvik").string()); }
  void TearDown() override { SetProgramFile(""); }
  TCustomCfgFile lng_{(test::ProgramDir() / "etc" / "lang" / "English.LNG").string()};
};

TEST_F(InsSIUnitData, TabsTablesAndPrefixesOfTheLanguageFile) {
  TInsSIUnitData data(lng_);
  ASSERT_EQ(data.Tabs().size(), 3u);
  EXPECT_EQ(data.Tabs()[0].Caption, "SI units");
  EXPECT_EQ(data.Tabs()[0].ColCount, 4);
  EXPECT_EQ(data.Tabs()[0].FixedRows, 1);

  const TTabStringList& si = data.Table(0);
  ASSERT_GE(si.Rows.size(), 8u);
  EXPECT_EQ(si.Rows[1], (std::vector<std::string>{"m", "metre", "length", "base unit"}));

  // The 24 prefixes of 2022 and "no prefix", which is selected first.
  ASSERT_EQ(data.Prefixes().size(), 25u);
  EXPECT_EQ(data.Prefixes()[data.InitialPrefix()].Symbol, "");
  EXPECT_EQ(data.PrefixItems()[data.InitialPrefix()], "");
  EXPECT_EQ(data.Prefixes()[0].Factor, 1e30L);
  EXPECT_EQ(data.PrefixItems()[9], "k\\t\\kilo\\t\\10^3 \\t\\thousand");

  EXPECT_EQ(data.Result(9, 0, 3), "ks");
  EXPECT_EQ(data.Result(data.InitialPrefix(), 0, 1), "m");
  EXPECT_EQ(data.Result(9, 1, 2), "min");  // the prefix list belongs to the first tab
  EXPECT_EQ(data.Result(9, 0, 0), "");     // a heading row
  EXPECT_EQ(data.Result(9, 7, 1), "");
  EXPECT_FALSE(data.NeedsReload(lng_, 0));
}

// Every unit the dialog offers, with every prefix where prefixes are offered, is a unit of the
// shipped definitions.
TEST_F(InsSIUnitData, EveryOfferedUnitIsDefined) {
  TInsSIUnitData data(lng_);
  TSIUnitManager units(TSIUnitManager::ReadDefinitionLines(nullptr));
  for (int tab = 0; tab < static_cast<int>(data.Tabs().size()); ++tab) {
    const TTabStringList& table = data.Table(tab);
    ASSERT_GT(table.Rows.size(), static_cast<std::size_t>(table.FixedRows));
    for (int row = table.FixedRows; row < static_cast<int>(table.Rows.size()); ++row) {
      const int prefixes = TInsSIUnitData::PrefixShown(tab) ? data.Prefixes().size() : 1;
      for (int p = 0; p < prefixes; ++p) {
        const std::string text = data.Result(TInsSIUnitData::PrefixShown(tab) ? p : 0, tab, row);
        EXPECT_EQ(units.UnknownUnitCount(units.UnitOf(text)), 0) << text;
      }
    }
  }
}

TEST_F(InsSIUnitData, ANewLanguageFileIsNoticed) {
  TCustomCfgFile lng;
  lng.WriteString("Insert Unit", "0", "Units,etc\\SIUnits.ini,Ratios table,3,1");
  lng.WriteString("Unit Prefix", "0", "k,kilo,1E3,thousand");
  lng.WriteString("Unit Prefix", "1", ",,1,none");
  TInsSIUnitData data(lng);
  EXPECT_EQ(data.InitialPrefix(), 1);
  EXPECT_EQ(data.Table(0).ColCount, 3);
  EXPECT_EQ(data.Table(0).Rows[1][0], "%");

  lng.WriteString("Insert Unit", "0", "UNITS,etc\\SIUnits.ini,Ratios table,3,1");
  EXPECT_FALSE(data.NeedsReload(lng, 0));
  lng.WriteString("Insert Unit", "0", "Units,etc\\other.ini,Ratios table,3,1");
  EXPECT_TRUE(data.NeedsReload(lng, 0));
  data.Read(lng);
  EXPECT_TRUE(data.Table(0).Rows.empty());  // a missing file gives an empty table
}

TEST(InsSIUnitSettings, DefaultsAndColumnWidths) {
  TCustomCfgFile ini;
  TInsSIUnitSettings s = TInsSIUnitSettings::Read(ini);
  EXPECT_EQ(s.GridSize, 100);
  EXPECT_EQ(s.SLSM2, 4);
  s.SLSM1 = 7;
  s.Write(ini);
  EXPECT_EQ(TInsSIUnitSettings::Read(ini).SLSM1, 7);
}

}  // namespace
}  // namespace tarvik
