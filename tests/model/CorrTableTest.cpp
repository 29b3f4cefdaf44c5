#include "model/CorrTable.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lib/Exceptions.h"
#include "model/NumFormat.h"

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

// A table that counts its change notifications.
struct CountedTable {
  CountedTable() {
    table.OnChange = TCustomCorrTable::TChangeEvent(
        std::function<void(TCustomCorrTable*)>([this](TCustomCorrTable*) { ++changes; }));
  }
  TCorrTable table;
  int changes = 0;
};

TEST(CorrTable, PairsAreUnorderedAndTheDiagonalIsOne) {
  CountedTable c;
  TCorrTable& t = c.table;
  t.SetValue(7, 3, 0.5);
  EXPECT_EQ(c.changes, 1);
  ASSERT_EQ(t.Count(), 1);
  EXPECT_EQ(&t.Get(3, 7), &t.Get(7, 3));
  EXPECT_EQ(t.Get(3, 7).GetValue(), 0.5);
  EXPECT_EQ(t.EntryAt(0).FirstID(), 3);
  EXPECT_EQ(t.EntryAt(0).SecondID(), 7);
  EXPECT_EQ(t.EntryAt(0).OwnerID(), 3);
  EXPECT_TRUE(t.Contains(3));
  EXPECT_TRUE(t.Contains(7));
  EXPECT_FALSE(t.Contains(5));
  EXPECT_EQ(t.Get(5, 5).GetValue(), 1);
  EXPECT_EQ(t.Get(3, 5).GetValue(), 0);
  EXPECT_EQ(t.Coefficient(7, 3), 0.5);
  EXPECT_EQ(t.Coefficient(4, 4), 1);

  t.SetValue(3, 7, 0.5);  // same value: no change
  EXPECT_EQ(c.changes, 1);
  t.SetValue(3, 7, -0.25);
  EXPECT_EQ(c.changes, 2);
  EXPECT_EQ(t.Get(7, 3).GetValue(), -0.25);
}

TEST(CorrTable, NearZeroCoefficientsAreNotKept) {
  CountedTable c;
  TCorrTable& t = c.table;
  t.SetValue(3, 7, 0.0000005);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(c.changes, 0);
  t.SetValue(3, 7, 0.3);
  t.SetValue(7, 3, 0);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_FALSE(t.Contains(3));
  EXPECT_EQ(c.changes, 2);

  t.SetText(1, 2, "0", false);  // an entered 0 is not stored either
  EXPECT_EQ(t.Count(), 0);
  t.SetText(1, 2, "0.2", false);
  t.SetText(2, 1, "", false);  // an empty text removes
  EXPECT_EQ(t.Count(), 0);

  TCorrTable keep;
  keep.RemoveNearZero = false;
  keep.SetValue(1, 2, 0);
  keep.SetText(3, 4, "0", false);
  EXPECT_EQ(keep.Count(), 2);
}

TEST(CorrTable, RefusedCoefficientsLeaveTheTableAsItWas) {
  TCorrTable t;
  EXPECT_EQ(ErrorNumber([&] { t.SetValue(1, 2, 1.5); }), 701);
  EXPECT_EQ(t.Count(), 0);
  t.SetText(1, 2, "0.4", false);
  EXPECT_EQ(ErrorNumber([&] { t.SetText(1, 2, "-1.2", false); }), 701);
  EXPECT_EQ(ErrorNumber([&] { t.SetText(2, 1, "abc", false); }), 503);
  EXPECT_EQ(ErrorNumber([&] { t.SetValue(2, 1, -3); }), 701);
  ASSERT_EQ(t.Count(), 1);
  EXPECT_EQ(t.Get(1, 2).GetValue(), 0.4L);
  EXPECT_EQ(t.Get(1, 2).GetText(), "0.4");
  EXPECT_EQ(ErrorNumber([&] { t.SetText(5, 6, "x", false); }), 503);
  EXPECT_EQ(t.Count(), 1);
}

TEST(CorrTable, EntryIndexOutsideTheTableIs702) {
  TCorrTable t;
  t.SetValue(1, 2, 0.1);
  EXPECT_EQ(ErrorNumber([&] { t.EntryAt(-1); }), 702);
  EXPECT_EQ(ErrorNumber([&] { t.EntryAt(1); }), 702);
  EXPECT_EQ(ErrorNumber([&] { t.EntryAt(0); }), 0);
}

TEST(CorrTable, RemoveQuantityTakesEveryEntryOfIt) {
  TCorrTable t;
  t.SetValue(1, 2, 0.1);
  t.SetValue(3, 2, 0.2);
  t.SetValue(3, 4, 0.3);
  t.SetValue(1, 4, 0.4);
  t.RemoveQuantity(2);
  ASSERT_EQ(t.Count(), 2);
  EXPECT_FALSE(t.Contains(2));
  EXPECT_EQ(t.EntryAt(0).GetValue(), Extended{0.3});
  EXPECT_EQ(t.EntryAt(1).GetValue(), Extended{0.4});
  EXPECT_EQ(t.Coefficient(1, 2), 0);
  t.Clear();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_FALSE(t.Contains(1));
}

TEST(CorrTable, EntryTexts) {
  SetCorrTableTexts({"zero", "one"});
  const TNumFormatObj& plain = TNumFormatObj::Plain();
  TCorrTable t;
  t.SetValue(1, 2, 0.123456);
  t.SetValue(1, 3, 1);
  t.SetText(1, 4, "0.25000", false);
  t.SetText(1, 5, "-0.123456", true);
  t.SetText(1, 6, "0.00004", true);
  t.MarkInvalid(1, 7);
  EXPECT_EQ(t.TextOf(2, 1), "0.1235");  // computed: 4 decimals
  EXPECT_EQ(t.TextOf(1, 3), "one");
  EXPECT_EQ(t.TextOf(1, 4), "0.25000");  // entered: as typed
  EXPECT_EQ(t.TextOf(1, 5), "-0.1235");  // taken over: fixed decimals
  EXPECT_EQ(t.TextOf(1, 6), "");         // rounds to 0
  EXPECT_EQ(t.TextOf(1, 7), plain.Notvalid);
  EXPECT_EQ(t.TextOf(1, 1), "one");
  EXPECT_EQ(t.TextOf(1, 9), "");  // no entry, zeros not shown
  EXPECT_FALSE(t.Get(1, 7).HasValue());

  EXPECT_EQ(t.Get(1, 2).GetText(), ShortestText(0.123456L));
  EXPECT_EQ(t.Get(1, 3).GetText(), "1");
  EXPECT_EQ(t.Get(1, 4).GetText(), "0.25000");

  TCorrTable results(true);
  results.RemoveNearZero = false;
  results.AddValue(1, 2, 0);
  EXPECT_EQ(results.TextOf(1, 2), "zero");
  EXPECT_EQ(results.TextOf(3, 4), "zero");
  EXPECT_EQ(results.Get(1, 2).FormatText(ScreenFormat()), "zero");
  SetCorrTableTexts({});
  EXPECT_EQ(results.TextOf(1, 1), "1");
}

TEST(CorrTable, EnteredTextReplacesAComputedCoefficient) {
  CountedTable c;
  TCorrTable& t = c.table;
  t.SetValue(1, 2, 0.123456);
  t.SetText(2, 1, "0.5", true);
  EXPECT_TRUE(t.Get(1, 2).Derived);
  EXPECT_EQ(t.Get(1, 2).GetValue(), 0.5L);
  EXPECT_EQ(t.TextOf(1, 2), "0.5000");
  EXPECT_EQ(c.changes, 2);
  t.SetText(1, 2, "0.5", true);  // the same again: no change
  EXPECT_EQ(c.changes, 2);
  t.SetDerived(2, 1, false);
  EXPECT_EQ(t.TextOf(1, 2), "0.5");
}

std::vector<std::vector<std::pair<int, int>>> Blocks(const TCorrTable& t) {
  TCTBlockManager blocks(t);
  std::vector<std::vector<std::pair<int, int>>> out;
  for (int i = 0; i < blocks.BlockCount(); ++i) {
    auto& pairs = out.emplace_back();
    const TCustomCorrTable& b = blocks.Block(i);
    for (int j = 0; j < b.Count(); ++j)
      pairs.emplace_back(b.EntryAt(j).FirstID(), b.EntryAt(j).SecondID());
  }
  return out;
}

TEST(CorrTable, BlocksAreConnectedSetsOfQuantities) {
  using B = std::vector<std::vector<std::pair<int, int>>>;
  TCorrTable t;
  t.SetValue(1, 2, 0.1);
  t.SetValue(3, 4, 0.2);
  EXPECT_EQ(Blocks(t), (B{{{1, 2}}, {{3, 4}}}));
  t.SetValue(2, 3, 0.3);
  EXPECT_EQ(Blocks(t), (B{{{3, 4}, {2, 3}, {1, 2}}}));

  // The later block takes the joining entry first, then the earlier block's entries.
  TCorrTable u;
  u.SetValue(1, 2, 0.1);
  u.SetValue(3, 4, 0.2);
  u.SetValue(5, 6, 0.3);
  u.SetValue(2, 5, 0.4);
  u.SetValue(4, 7, 0.5);
  EXPECT_EQ(Blocks(u), (B{{{3, 4}, {4, 7}}, {{5, 6}, {2, 5}, {1, 2}}}));

  TCTBlockManager blocks(u);
  EXPECT_FALSE(blocks.Block(0).OwnsEntries());
  EXPECT_EQ(&blocks.Block(0).Get(4, 3), &u.Get(3, 4));
  EXPECT_TRUE(blocks.Block(1).Contains(6));
  EXPECT_FALSE(blocks.Block(1).Contains(7));
  EXPECT_EQ(TCTBlockManager(TCorrTable()).BlockCount(), 0);
}

}  // namespace
}  // namespace tarvik
