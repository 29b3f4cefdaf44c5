#include "model/Rounding.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(Rounding, HalfEvenTiesGoToTheEvenNeighbour) {
  struct Case {
    Extended x, expected;
  };
  const Case cases[] = {
      {2.5L, 2},
      {3.5L, 4},
      {0.5L, 0},
      {1.5L, 2},
      {-2.5L, -2},
      {-3.5L, -4},
      {2.4L, 2},
      {2.6L, 3},
      {-2.6L, -3},
      {0, 0},
      {1E18L, 1E18L},
      // Within half an ulp of double from a tie: the conversion to double makes it a tie.
      {2.5L + 1E-17L, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.x), c.expected) << static_cast<double>(c.x);
  // Above 9E18 the number comes back as the double it converts to.
  EXPECT_EQ(RoundHalfEven(1.25E19L), 1.25E19L);
  // Beyond the range of double it stays as it is instead of becoming infinite.
  EXPECT_EQ(RoundHalfEven(1E400L), 1E400L);
}

TEST(Rounding, ExponentOfTheLeadingDigit) {
  struct Case {
    Extended x;
    int expected;
  };
  const Case cases[] = {
      {0, -15},
      {1, 0},
      {9.99L, 0},
      {10, 1},
      {1000, 3},
      {999.9999L, 2},
      {0.001L, -3},
      {0.00099L, -4},
      {-0.05L, -2},
      {123456, 5},
      {1E-300L, -300},
      {1E300L, 300},
      // A power of ten computed with a rounding error still counts as that power.
      {0.1L * 3 / 3, -1},
      {1E-3L * (1 - 1E-18L), -3},
      {std::numeric_limits<Extended>::max(), 4932},
      {std::numeric_limits<Extended>::min(), -4932},
  };
  for (const auto& c : cases) EXPECT_EQ(Exponent(c.x), c.expected) << static_cast<double>(c.x);
  EXPECT_EQ(Exponent(std::numeric_limits<Extended>::infinity()), 0);
}

TEST(Rounding, FloorWithToleranceForgivesTinyShortfalls) {
  EXPECT_EQ(FloorWithTolerance(2.9999999999999999L), 3);
  EXPECT_EQ(FloorWithTolerance(2.5L), 2);
  EXPECT_EQ(FloorWithTolerance(-2.5L), -3);
  EXPECT_EQ(FloorWithTolerance(-3), -3);
  EXPECT_EQ(FloorWithTolerance(-3.0000000000000001L), -3);
  EXPECT_EQ(FloorWithTolerance(0), 0);
  EXPECT_EQ(FloorWithTolerance(-1.0L / 3), -1);
}

TEST(Rounding, SignificantDigitsAndDecimals) {
  // Results compared with the decimal number nearest to the expected rounding.
  struct Sig {
    int n;
    bool integer;
    Extended x, expected;
  };
  const Sig sig[] = {
      {3, false, 0.012345L, 0.0123L},
      {3, false, 1234567, 1230000},
      {3, false, 0.9996L, 1},
      {2, false, 0.0345L, 0.034L},  // tie: 34.5 -> 34
      {2, false, 0.0355L, 0.036L},
      {1, false, 2.5L, 2},
      {1, false, 3.5L, 4},
      {3, false, -0.00012345L, -0.000123L},
      {2, true, 12.5L, 12},
      {2, true, 13.5L, 14},
      {2, true, 123, 120},
      {2, true, 9999, 10000},
      {14, false, 0.1L + 0.2L, 0.3L},
      {3, false, 0, 0},
  };
  for (const auto& c : sig) {
    const Extended r = RoundSig(c.n, c.integer, c.x);
    EXPECT_NEAR(static_cast<double>(r), static_cast<double>(c.expected),
                std::fabs(static_cast<double>(c.expected)) * 1E-15)
        << "RoundSig(" << c.n << ", " << static_cast<double>(c.x) << ")";
  }
  struct Dec {
    int p;
    Extended x, expected;
  };
  const Dec dec[] = {
      {0, 2.5L, 2},        {0, 3.5L, 4},        {-4, 0.123456L, 0.1235L},
      {-3, 0.0004L, 0},    {-3, 0.0005L, 0},    {-3, 0.0015L, 0.002L},
      {-1, 12.25L, 12.2L}, {-4, -0.99995L, -1}, {1, 1234.5678L, 1230},
      {2, 150, 200},       {2, 250, 200},
  };
  for (const auto& c : dec) {
    const Extended r = RoundDec(c.p, c.x);
    EXPECT_NEAR(static_cast<double>(r), static_cast<double>(c.expected),
                std::fabs(static_cast<double>(c.expected)) * 1E-15 + 1E-300)
        << "RoundDec(" << c.p << ", " << static_cast<double>(c.x) << ")";
  }
}

TEST(Rounding, RoundingAtTheLimitsStaysFinite) {
  const Extended max = std::numeric_limits<Extended>::max();  // 1.18973149535723176502e4932
  EXPECT_EQ(RoundSig(3, false, max), max);                    // 1.19e4932 does not exist
  EXPECT_NEAR(static_cast<double>(RoundSig(14, false, max) / 1E4932L), 1.1897314953572, 1E-13);
  const Extended min = std::numeric_limits<Extended>::min();  // 3.36210314311209350626e-4932
  EXPECT_NEAR(static_cast<double>(RoundSig(3, false, min) * 1E4932L), 3.36, 1E-14);
  const Extended tiny = std::numeric_limits<Extended>::denorm_min();
  EXPECT_TRUE(std::isfinite(RoundSig(14, false, tiny)));
  // Decimals far below the number: the number is already that exact.
  EXPECT_EQ(RoundDec(-4000, 1E300L), 1E300L);
}

TEST(Rounding, EngineeringExponent) {
  const TExponentRule defaults;
  struct Case {
    Extended x;
    TExponentRule rule;
    int expected;
  };
  const Case cases[] = {
      {1234567, defaults, 6},      {999999, defaults, 0},     {123456789, defaults, 6},
      {1E9L, defaults, 9},         {0.001L, defaults, 0},     {0.00099L, defaults, -6},
      {0.00012345L, defaults, -6}, {1.5E-20L, defaults, -21}, {5, defaults, 0},
      {-1234567, defaults, 6},     {123456789, {3, 3, 1}, 9}, {12345678, {3, 3, 1}, 6},
      {123456789, {3, 3, 2}, 9},   {1234, {0, 3, 0}, 3},      {0.0123L, {3, 0, 0}, -3},
      {0.000123L, {3, 3, 1}, -3},  {1E20L, {20, 3, 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EngExp(c.x, c.rule), c.expected)
        << static_cast<double>(c.x) << " GZ " << c.rule.FormatGZ << " LZ " << c.rule.FormatLZ
        << " M3 " << c.rule.FormatM3;
  }
}

TEST(Rounding, NumberTexts) {
  EXPECT_EQ(FixedText(0.0123L, 4), "0.0123");
  EXPECT_EQ(FixedText(1.2345L, 0), "1");
  EXPECT_EQ(FixedText(-2.5L, 1), "-2.5");
  EXPECT_EQ(GeneralText(1.23L, 15), "1.23");
  EXPECT_EQ(GeneralText(1.229999999999999999L, 15), "1.23");
  EXPECT_EQ(GeneralText(120, 15), "120");
  EXPECT_EQ(ShortestText(0.1), "0.1");   // a double reads as that double
  EXPECT_EQ(ShortestText(0.1L), "0.1");  // and an extended as itself
  EXPECT_EQ(ShortestText(10000), "10000");
  for (const Extended x : {1.0L / 3, 1E-4000L, -6.02214076E23L}) {
    const std::string text = ShortestText(x);
    Extended back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, x) << text;
  }
}

}  // namespace
}  // namespace tarvik
