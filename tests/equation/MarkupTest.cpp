#include <random>

#include <gtest/gtest.h>

#include "MarkupTestSupport.h"
#include "equation/Markup.h"

namespace tarvik {
namespace {

TEST(Markup, EscapeAndStripAreInverse) {
  EXPECT_EQ(EscapeMarkup("a_b^c\\d"), "a\\us\\b\\up\\c\\bs\\d");
  EXPECT_EQ(EscapeSuperscript("a_b^c\\d"), "a_b\\up\\c\\d");
  EXPECT_EQ(StripMarkup("\\b+\\x\\b-\\\\i+\\\\us\\\\rm+\\y\\ss-\\\\u+\\\\up\\2\\i-\\\\bs\\"),
            "x_y^2\\");
  EXPECT_EQ(StripMarkup("\\alpha\\ \\b+"), "\\alpha\\ \\b+");  // other escapes stay

  std::mt19937 random(7);
  const std::string alphabet = "\\_^ab+-\\bs\\up";
  for (int n = 0; n < 500; ++n) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += alphabet[random() % alphabet.size()];
    EXPECT_EQ(StripMarkup(EscapeMarkup(text)), text) << text;
  }
}

struct TNameCase {
  const char* name;
  int flags;
  const char* normalised;  // null: error 136; "137": error 137
};

const TNameCase kNames[] = {
    {"x", 0, "x"},
    {"x_1", 0, "x_1_"},  // a subscript is closed explicitly
    {"x_1_", 0, "x_1_"},
    {"x_1_2", 0, "x_1_2"},
    {"x__", 0, "x"},  // an empty subscript vanishes
    {"x_", 0, "x"},
    {"x1.5", 0, "x1.5"},
    {"x_a.b", 0, "x_a_.b"},        // "." ends a subscript
    {"f_a(x,y)", 0, "f_a_(x,y)"},  // so does "("
    {"x_(1)", 0, "x(1)"},
    {"U_\\alpha", 0, "U_\\alpha\\_"},
    {"\\alpha_i", 0, "\\alpha\\_i_"},
    {"\\Delta\\T_1", 0, "\\Delta\\T_1_"},
    {"\\xyz\\q", 0, "\\xyz\\q"},  // escapes defined nowhere are allowed
    {"a[1]", 0, "a[1]"},
    {"\xC4rger_\xE9", 0, "\xC4rger_\xE9_"},
    {"x_{1}", 0, nullptr},
    {"1x", 0, nullptr},
    {"1x", kNameDigitsAnywhere, "1x"},
    {"2.5", kNameDigitsAnywhere, "2.5"},
    {".x", 0, nullptr},  // taken by no segment
    {"x y", 0, nullptr},
    {"x+y", 0, nullptr},
    {"\xB5m", 0, nullptr},
    {"\xB5m", kNameUnitChars, "\xB5m"},
    {"%", kNameUnitChars, "%"},
    {"a\\pm\\b", 0, "137"},  // a sign, not a letter
    {"f(\\pm\\)", 0, "f(\\pm\\)"},
    {"x_\\pm", 0, "x_\\pm\\_"},
    {"\\Ohm\\", 0, "\\Ohm\\"},
};

TEST(Markup, NormaliseName) {
  const auto tables = test::ShippedTables();
  for (const TNameCase& c : kNames) {
    SCOPED_TRACE(c.name);
    if (c.normalised == nullptr || std::string(c.normalised) == "137") {
      try {
        NormaliseName(c.name, c.flags, *tables);
        ADD_FAILURE() << "accepted";
      } catch (const ESymbolParsError& e) {
        EXPECT_EQ(e.Number(), c.normalised ? 137 : 136);
        EXPECT_EQ(e.Argument(), c.normalised ? "\\pm" : c.name);
      }
      continue;
    }
    const std::string once = NormaliseName(c.name, c.flags, *tables);
    EXPECT_EQ(once, c.normalised);
    EXPECT_EQ(NormaliseName(once, c.flags, *tables), once);  // canonical
  }
}

TEST(Markup, NormaliseNameIsTheCompilersNormaliser) {
  TConversionTables::SetShared(test::ShippedTables());
  TEqu equ({"y_1 = x_a + \\alpha"});
  equ.SetNameNormaliser(MarkupNameNormaliser());
  equ.Compile();
  EXPECT_EQ(equ.SymbolName(0), "y_1_");
  EXPECT_EQ(equ.IndexOfSymbol("x_a"), equ.IndexOfSymbol("x_a_"));
  EXPECT_GE(equ.IndexOfSymbol("\\alpha\\"), 0);

  equ.SetLines({"y = a\\pm\\b"});
  try {
    equ.Compile();
    FAIL();
  } catch (const EParserDetailError& e) {
    EXPECT_EQ(e.Number(), 137);
    EXPECT_EQ(e.Column(), 10);  // the position of the name's end
  }

  // Unit mode admits the unit characters, in the compiler and in lookups alike.
  TStringEqu units(
      "\xB0"
      "C*k\\Omega\\");
  units.options.SymbolMode = 3;
  units.SetNameNormaliser(MarkupNameNormaliser());
  units.OnUnknownSymbol = [](const std::string&, UnitVector& unit) { unit[1] = 1; };
  units.Compile();
  EXPECT_GE(units.IndexOfSymbol("\xB0"
                                "C"),
            0);
  EXPECT_GE(units.IndexOfSymbol("k\\Omega\\"), 0);
  TConversionTables::SetShared(nullptr);
}

TEST(Markup, HostileNamesEndInErrorsOrTerminate) {
  const auto tables = test::ShippedTables();
  std::mt19937 random(11);
  const std::string alphabet = "ab1_.\\(),^ \xB5";
  for (int n = 0; n < 3000; ++n) {
    std::string name;
    const int length = static_cast<int>(random() % 20);
    for (int i = 0; i < length; ++i) name += alphabet[random() % alphabet.size()];
    for (int flags = 0; flags < 4; ++flags) {
      try {
        const std::string once = NormaliseName(name, flags, *tables);
        EXPECT_EQ(NormaliseName(once, flags, *tables), once) << name;
      } catch (const ESymbolParsError& e) {
        EXPECT_TRUE(e.Number() == 136 || e.Number() == 137);
      }
    }
  }
  EXPECT_EQ(NormaliseName(std::string(100000, 'x') + "_1", 0, *tables).size(), 100003u);
}

}  // namespace
}  // namespace tarvik
