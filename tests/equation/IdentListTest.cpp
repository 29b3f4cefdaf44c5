#include <gtest/gtest.h>

#include "lib/IdentList.h"

namespace tarvik {
namespace {

TEST(IdentList, KeepsInsertionOrderAndFindsTheFirstOfEqualNames) {
  TIdentList<int> list;
  for (int i = 0; i < 1000; ++i) list.Add("n" + std::to_string(i), std::make_unique<int>(i));
  EXPECT_EQ(list.Add("n5", std::make_unique<int>(-5)), 1000);
  EXPECT_EQ(list.IndexOf("n5"), 5);
  EXPECT_EQ(list.IndexOf("N5"), -1);  // case-sensitive
  EXPECT_EQ(list.IndexOf("n999"), 999);
  EXPECT_EQ(list.Object(1000), -5);

  list.Delete(5);  // the later "n5" is found now
  EXPECT_EQ(list.IndexOf("n5"), 999);
  list.Rename(0, "first");
  EXPECT_EQ(list.IndexOf("n0"), -1);
  EXPECT_EQ(list.IndexOf("first"), 0);
  list.RemoveIf([](const int& v) { return v % 2 != 0; });
  EXPECT_EQ(list.Count(), 500);
  EXPECT_EQ(list.IndexOf("n3"), -1);
  EXPECT_EQ(list.Name(list.IndexOf("n998")), "n998");
  EXPECT_EQ(list.Object(list.IndexOf("n998")), 998);
  list.Clear();
  EXPECT_EQ(list.IndexOf("n998"), -1);
  EXPECT_EQ(list.Add("x", std::make_unique<int>(1)), 0);
  EXPECT_EQ(list.IndexOf("x"), 0);
}

}  // namespace
}  // namespace tarvik
