#include <gtest/gtest.h>

#include "equation/Equ.h"
#include "equation/ValueText.h"

namespace tarvik {
namespace {

std::vector<std::string> Tokens(TCustomEqu& equ) {
  std::vector<std::string> out;
  TSymRec t;
  for (;;) {
    equ.NextSymbol(t);
    if (t.kind == kTokEnd) break;
    const char* kind = t.kind == kTokIdent ? "I:" : t.kind == kTokNumber ? "N:" : "";
    out.push_back(kind + t.text);
  }
  return out;
}

using V = std::vector<std::string>;

TEST(Scanner, SplitsIdentifiersNumbersAndOperators) {
  TStringEqu equ("x1.5");
  EXPECT_EQ(Tokens(equ), (V{"I:x1", "N:.5"}));
  TStringEqu dots("x1.5 + a.b");
  dots.options.DotsInNames = true;
  EXPECT_EQ(Tokens(dots), (V{"I:x1.5", "+", "I:a.b"}));
  TStringEqu e("2e 2ex 1.5E+03*4e-2");
  EXPECT_EQ(Tokens(e), (V{"N:2e", "N:2e", "I:x", "N:1.5E+03", "*", "N:4e-2"}));
  TStringEqu ops(
      "(a\xB7"
      "b)\xD7"
      "c\xF7"
      "d|e|^f;g:h,=");
  EXPECT_EQ(Tokens(ops), (V{"(",   "I:a", "\xB7", "I:b", ")", "\xD7", "I:c", "\xF7", "I:d", "|",
                            "I:e", "|",   "^",    "I:f", ";", "I:g",  ":",   "I:h",  ",",   "="}));
  TStringEqu high("\xC4rger \\alpha\\_1");
  EXPECT_EQ(Tokens(high), (V{"I:\xC4rger", "I:\\alpha\\_1"}));
}

TEST(Scanner, TokensNeverRunAcrossLineEnds) {
  TEqu equ({"ab", "cd"});
  TSymRec t;
  equ.NextSymbol(t);
  EXPECT_EQ(t.text, "ab");
  EXPECT_EQ(t.line, 0);
  equ.NextSymbol(t);
  EXPECT_EQ(t.text, "cd");
  EXPECT_EQ(t.line, 1);
}

TEST(Scanner, CommentsAndPrefixDirectives) {
  TStringEqu equ("{$prefix} a {$NoPrefix} b {$other} {plain} c");
  TSymRec t;
  equ.NextSymbol(t);
  EXPECT_TRUE(equ.PrefixMode());
  equ.NextSymbol(t);
  EXPECT_EQ(t.text, "b");
  EXPECT_FALSE(equ.PrefixMode());
  equ.NextSymbol(t);
  EXPECT_EQ(t.text, "c");

  TStringEqu open("a {never closed b");
  open.NextSymbol(t);
  EXPECT_EQ(t.text, "a");
  open.NextSymbol(t);
  EXPECT_EQ(t.kind, kTokEnd);
}

TEST(Scanner, JoinFlagMakesNumberAndNameOneToken) {
  TStringEqu equ("2x 3 y");
  TSymRec t;
  equ.ScanSymbol(t);
  EXPECT_EQ(t.kind, kTokNumber);
  EXPECT_EQ(t.text, "2x");
  equ.ScanSymbol(t);
  EXPECT_EQ(t.text, "3");  // not joined across a blank
}

TEST(Scanner, UnitModeAdmitsUnitCharacters) {
  TStringEqu plain("\xB5m");
  EXPECT_THROW(Tokens(plain), EParserError);
  TStringEqu unit("\xB5m \xB0 % $ \x80");
  unit.options.SymbolMode = 3;
  EXPECT_EQ(Tokens(unit), (V{"I:\xB5m", "I:\xB0", "I:%", "I:$", "I:\x80"}));
}

TEST(Scanner, BadTokensRaiseNumberedErrors) {
  const struct {
    std::string text;
    int code;
    const char* detail;
  } cases[] = {
      {"a # b", 100, "#"}, {std::string("a \x01"), 100, "\x01"},   {"\\1\\", 134, "\\1\\"},
      {"a__b", 138, ""},   {"x" + std::string(255, 'y'), 145, ""},
  };
  for (const auto& c : cases) {
    TStringEqu equ(c.text);
    try {
      Tokens(equ);
      ADD_FAILURE() << c.text;
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Number(), c.code) << c.text;
      EXPECT_EQ(e.Argument(), c.detail) << c.text;
    }
  }
  TStringEqu longest(std::string(255, 'y'));
  EXPECT_EQ(Tokens(longest).size(), 1u);
}

TEST(ValueText, SplitsNumberExponentAndUnit) {
  const struct {
    const char* text;
    Extended value;
    int error;
    const char* mantissa;
    const char* exponent;
    bool no_point;
    const char* unit;
  } cases[] = {
      {"12,5", 12.5L, 0, "12.5", "", false, ""},
      {"3.2 kg", 3.2L, 0, "3.2", "", false, "kg"},
      {"  -007e-05 mm ", -7e-5L, 0, "-7", "-5", true, "mm"},
      {"00.5", 0.5L, 0, "0.5", "", false, ""},
      {"+1.5E3", 1500, 0, "+1.5", "3", false, ""},
      {"-12\xB0"
       "30'",
       -12.5L, 0,
       "-12\xB0"
       "30'",
       "", true, ""},
      {"12\xB0"
       "30'36\"",
       12.51L, 0,
       "12\xB0"
       "30'36\"",
       "", true, ""},
      {"1\xB0"
       "0\xB4"
       "4.5\"",
       1 + 4.5L / 3600, 0,
       "1\xB0"
       "0'4.5\"",
       "", false, ""},
      {"12\xB0"
       "60'",
       0, -1,
       "12\xB0"
       "60'",
       "", true, ""},
      {"1.5\xB0", 0, -1, "1.5\xB0", "", false, ""},
      {"abc", -4711.0815L, -1, "", "", true, ""},
      {"1e", -4711.0815L, -1, "1", "", true, ""},
      {"1.2.3", -4711.0815L, -1, "1.2.3", "", false, ""},
  };
  for (const auto& c : cases) {
    const TValueText v = SplitValueText(c.text);
    EXPECT_NEAR(static_cast<double>(v.value), static_cast<double>(c.value), 1e-15) << c.text;
    EXPECT_EQ(v.error, c.error) << c.text;
    EXPECT_EQ(v.mantissa, c.mantissa) << c.text;
    EXPECT_EQ(v.exponent, c.exponent) << c.text;
    EXPECT_EQ(v.no_decimal_point, c.no_point) << c.text;
    EXPECT_EQ(v.unit, c.unit) << c.text;
  }
}

}  // namespace
}  // namespace tarvik
