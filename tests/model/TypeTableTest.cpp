#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "model/ModelErrors.h"
#include "model/Symbol.h"
#include "model/TypeTable.h"

namespace tarvik {
namespace {

struct TRowCase {
  int index;
  const char* name;
  int kind;
  int sub;
  bool selectable, correlatable, importable;
};

// The table as a model file and the selection lists rely on it.
constexpr TRowCase kRows[] = {
    {0, "Result", 0, -1, false, false, true},     {1, "Const", 3, -1, true, false, true},
    {2, "TypAExper", 1, 0, true, true, true},     {3, "TypAPooled", 1, 1, true, true, true},
    {4, "TypASum", 6, 0, false, true, true},      {5, "TypBNormal", 2, 0, true, true, true},
    {6, "TypBtDist", 2, 1, true, true, true},     {7, "TypBRectang", 2, 2, true, true, true},
    {8, "TypBUShaped", 2, 3, true, true, true},   {9, "Temp", 4, -1, false, false, true},
    {10, "Import", 5, -1, false, true, false},    {11, "TypBTriangl", 2, 4, true, true, true},
    {12, "TypBTrapez", 2, 5, true, true, true},   {13, "ImportExcel", 7, -1, false, true, false},
    {14, "Calculated", 7, -1, true, true, false}, {15, "TypAExpBay", 1, 2, true, true, true},
    {16, "TypAPldBay", 1, 3, true, true, true},   {17, "TypABaySum", 6, 1, false, true, true},
    {18, "TypAExpSum", 6, 2, false, true, true},  {19, "TypBPoisson", 2, 6, true, true, true},
};

TEST(TypeTable, RowsAndTheObjectsTheyCreate) {
  TSymbolCollection quantities;
  int n = 0;
  for (const TRowCase& row : kRows) {
    SCOPED_TRACE(row.name);
    const TTypeInfo& info = TypeInfo(row.index);
    EXPECT_EQ(info.FileName, row.name);
    EXPECT_EQ(info.Kind, row.kind);
    EXPECT_EQ(info.SubIndex, row.sub);
    EXPECT_EQ(info.Selectable, row.selectable);
    EXPECT_EQ(info.Correlatable, row.correlatable);
    EXPECT_EQ(info.Importable, row.importable);
    EXPECT_EQ(TypeIndexByName(row.name), row.index);
    // A quantity of each type: its type object is named by the file name.
    auto* q = new TCustomSymbol("q" + std::to_string(n++), nullptr, &quantities, row.index);
    EXPECT_EQ(q->TypeIndex(), row.index);
    EXPECT_EQ(q->TypeObj().Name(), row.name);
    EXPECT_EQ(q->TypeObj().Kind(), row.kind);
    EXPECT_EQ(q->TypeObj().SubIndex(), row.sub);
  }
  EXPECT_EQ(n, kTypeCount);
}

TEST(TypeTable, LookupByName) {
  EXPECT_EQ(TypeIndexByName("typbrectang"), tiTypBRectang);
  EXPECT_EQ(TypeIndexByName("TEMP"), tiTemp);
  for (const char* bad : {"", "Rectang", "TypBRectang ", "Type"}) {
    try {
      TypeIndexByName(bad);
      ADD_FAILURE() << bad;
    } catch (const EPlainError& e) {
      EXPECT_STREQ(e.what(), "Error: CompType does not exist!");
    }
  }
  EXPECT_THROW(TypeInfo(20), EPlainError);
  EXPECT_THROW(TypeInfo(-1), EPlainError);
}

TEST(TypeTable, LookupByKind) {
  struct {
    int kind;
    std::optional<int> sub;
    int expected;
  } cases[] = {
      {tkTypeB, std::nullopt, tiTypBRectang},  // the default variant of each kind
      {tkTypeA, std::nullopt, tiTypAExper},
      {tkTypeASummary, std::nullopt, tiTypASum},
      {tkImportEx, std::nullopt, tiImportExcel},  // the first row without sub-index
      {tkResult, std::nullopt, tiResult},
      {tkConstant, std::nullopt, tiConst},
      {tkTypeB, 0, tiTypBNormal},
      {tkTypeB, 6, tiTypBPoisson},
      {tkTypeA, 3, tiTypAPldBay},
      {tkTypeASummary, 2, tiTypAExpSum},
  };
  for (const auto& c : cases) EXPECT_EQ(TypeIndexByKind(c.kind, c.sub), c.expected) << c.kind;
  try {
    TypeIndexByKind(tkTypeB, 9);
    ADD_FAILURE();
  } catch (const EPlainError& e) {
    EXPECT_STREQ(e.what(), "Error: Type Index 2,9 does not exist!");
  }
  EXPECT_THROW(TypeIndexByKind(8), EPlainError);
}

}  // namespace
}  // namespace tarvik
