#include "model/TTables.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "lib/Exceptions.h"
#include "support/TestSupport.h"

namespace tarvik {
namespace {

int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECommonError& e) {
    return e.Number();
  }
  return 0;
}

TTTables FromText(const std::string& text) {
  TCustomCfgFile file;
  file.LoadFromBytes(text);
  return TTTables(file);
}

TEST(TTables, LookupTakesTheLastKeyNotAboveTheDegreesOfFreedom) {
  const TTTables t = FromText(
      "[t-table 1]\n1=13.97\n2=4.53\n3=3.31\n5=2.65\n10=2.28\n"
      "[t-table 2]\n1=2.0\n");
  EXPECT_EQ(t.Lookup(1, 4, 50), 3.31L);
  EXPECT_EQ(t.Lookup(1, 3, 50), 3.31L);
  EXPECT_EQ(t.Lookup(1, 1, 50), 13.97L);
  EXPECT_EQ(t.Lookup(1, 49, 50), 2.28L);
  EXPECT_EQ(t.Lookup(1, 60, 50), 2.28L);  // from DOFN on: the last key
  EXPECT_EQ(t.Lookup(1, 0.5, 50), -1);    // no key qualifies
  EXPECT_EQ(t.Lookup(1, 4, 3), 2.28L);    // a smaller DOFN switches earlier
  EXPECT_FALSE(t.IsFixedTable(1));
  EXPECT_TRUE(t.IsFixedTable(2));
  EXPECT_EQ(t.Lookup(2, 1, 50), 2.0L);
  EXPECT_EQ(t.Lookup(2, 10000, 50), 2.0L);
  EXPECT_EQ(t.TableIDs(), (std::vector<int>{1, 2}));
}

TEST(TTables, MissingEmptyOrBrokenTablesAre329) {
  const TTTables t = FromText("[t-table 1]\n[t-table 2]\n1=2.1\n2=x\n3=\n");
  EXPECT_EQ(ErrorNumber([&] { t.Lookup(1, 4, 50); }), 329);
  EXPECT_EQ(ErrorNumber([&] { t.IsFixedTable(1); }), 329);
  EXPECT_EQ(ErrorNumber([&] { t.Lookup(9, 4, 50); }), 329);
  EXPECT_EQ(ErrorNumber([&] { t.IsFixedTable(9); }), 329);
  EXPECT_EQ(t.Lookup(2, 1, 50), 2.1L);
  EXPECT_EQ(ErrorNumber([&] { t.Lookup(2, 2, 50); }), 329);  // not a number
  EXPECT_EQ(ErrorNumber([&] { t.Lookup(2, 7, 50); }), 329);  // empty
}

// The shipped tables against GUM Table G.2 (t_p(nu) to two decimals).
TEST(TTables, ShippedTablesAgreeWithTheGum) {
  const TCustomCfgFile file((test::ProgramDir() / "etc" / "TTables.ini").string());
  const TTTables t(file);
  ASSERT_EQ(t.TableIDs(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  struct Case {
    int table;
    int dof;
    double k;
  };
  const Case cases[] = {
      {5, 1, 1.84},     {6, 1, 6.31},     {2, 1, 12.71},    {1, 1, 13.97},     {3, 1, 63.66},
      {4, 1, 235.80},   {4, 2, 19.21},    {1, 2, 4.53},     {5, 5, 1.11},      {6, 5, 2.02},
      {2, 10, 2.23},    {3, 10, 3.17},    {1, 16, 2.17},    {2, 16, 2.12},     {5, 20, 1.03},
      {4, 20, 3.42},    {6, 45, 1.68},    {1, 45, 2.06},    {2, 10000, 1.96},  {1, 10000, 2.00},
      {3, 10000, 2.58}, {4, 10000, 3.00}, {5, 10000, 1.00}, {6, 10000, 1.645},
  };
  for (const Case& c : cases) {
    const double tolerance = c.k < 2 && c.dof == 10000 ? 0.0005 : 0.005 + 1e-9;
    EXPECT_NEAR(static_cast<double>(t.Lookup(c.table, c.dof, 50)), c.k, tolerance)
        << "table " << c.table << ", dof " << c.dof;
  }
  for (int n = 1; n <= 6; ++n) {
    const TTTables::TTable& table = *t.Table(n);
    ASSERT_EQ(table.size(), 50u) << n;
    for (int dof = 1; dof <= 49; ++dof) EXPECT_EQ(table[dof - 1].Key, std::to_string(dof));
    EXPECT_EQ(table.back().Key, "10000");
    EXPECT_FALSE(t.IsFixedTable(n));
    // The factor falls as the degrees of freedom grow.
    for (int dof = 2; dof <= 49; ++dof) EXPECT_LT(t.Lookup(n, dof, 50), t.Lookup(n, dof - 1, 50));
  }
  EXPECT_TRUE(t.IsFixedTable(7));
  EXPECT_EQ(t.Lookup(7, 3, 50), 2.0L);
}

}  // namespace
}  // namespace tarvik
