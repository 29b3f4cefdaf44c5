// Texts of computed and entered values. Every expected text below was worked out by hand from
// the rounding rules (significant digits, decimals from the uncertainty, ties to even, exponent
// thresholds); the values are given as extended literals, as a calculation hands them over.
#include <clocale>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "lib/Exceptions.h"
#include "model/NumFormat.h"
#include "model/ValueKinds.h"
#include "model/ValueObj.h"
#include "support/TestSupport.h"

namespace tarvik {
namespace {

constexpr int kNone = -1;

// mantissa·10^exponent [unit] as the screen format writes it.
std::string E(const std::string& mantissa, const std::string& exponent,
              const std::string& unit = "") {
  return mantissa +
         "\xB7"
         "10^" +
         exponent + (unit.empty() ? "" : " " + unit);
}

// The computed values of one quantity, shown with the standard formatter.
class Quantity {
 public:
  TValueObj* Add(int kind, Extended x, const std::string& unit = "") {
    auto* v = new TValueObj(kind, 1, {}, FormatComputedValue, &values_);
    v->SetValueAndUnit(unit, x);
    return v;
  }
  TValueCollection& Values() { return values_; }

 private:
  TValueCollection values_;
};

// Restores the process-wide presentation settings after a test changed them.
class SettingsGuard {
 public:
  SettingsGuard() : saved_(DisplaySettings()) {}
  ~SettingsGuard() { SetDisplaySettings(saved_); }

 private:
  TDisplaySettings saved_;
};

struct ComputedCase {
  int kind;
  Extended x;
  int companion_kind;  // the uncertainty or estimate beside it, kNone for none
  Extended companion;
  std::string expected;
};

void CheckComputed(const ComputedCase& c, const TNumFormatObj& format = {}) {
  Quantity q;
  TValueObj* v = q.Add(c.kind, c.x);
  if (c.companion_kind != kNone) q.Add(c.companion_kind, c.companion);
  EXPECT_EQ(v->FormatText(format), c.expected)
      << "kind " << c.kind << " value " << static_cast<double>(c.x);
}

TEST(Presentation, SignificantDigits) {
  const ComputedCase cases[] = {
      {vkUstd, 0.012345L, kNone, 0, "0.0123"},
      {vkUstd, 0.00012345L, kNone, 0, E("123", "-6")},
      {vkUstd, 1234567, kNone, 0, E("1.23", "6")},
      {vkUstd, 123456, kNone, 0, "123000"},
      // Ties to even on the digit after the last one kept.
      {vkUstd, 0.1225L, kNone, 0, "0.122"},
      {vkUstd, 0.1235L, kNone, 0, "0.124"},
      {vkCov, 2.25L, kNone, 0, "2.2"},
      {vkCov, 2.35L, kNone, 0, "2.4"},
      {vkCov, 2.45L, kNone, 0, "2.4"},
      // Rounding up to the next power of ten counts the digits of the rounded number.
      {vkUstd, 0.9996L, kNone, 0, "1.00"},
      {vkUstd, 999999.6L, kNone, 0, E("1.00", "6")},
      {vkCi, -0.00012345L, kNone, 0, E("-123", "-6")},
      {vkUi, 1.5E-20L, kNone, 0, E("15.0", "-21")},
      // The exponent thresholds: from 0.001 and below 10^6 no exponent.
      {vkUstd, 0.001L, kNone, 0, "0.00100"},
      {vkUstd, 0.000999L, kNone, 0, E("999", "-6")},
      {vkUstd, 999000, kNone, 0, "999000"},
      {vkUstd, 1000000, kNone, 0, E("1.00", "6")},
      {vkUstd, 0, kNone, 0, "0.0"},
      // Best estimates keep 14 digits without trailing zeros.
      {vkNom, 10.123456L, kNone, 0, "10.123456"},
      {vkNom, 3, kNone, 0, "3.0"},
      {vkNom, 100, kNone, 0, "100.0"},
      {vkNom, 1234567.891L, kNone, 0, E("1.234567891", "6")},
      {vkNom, 1.0L / 3, kNone, 0, "0.33333333333333"},
      {vkNom, 0.1 + 0.2, kNone, 0, "0.3"},
      {vkNom, -273.15L, kNone, 0, "-273.15"},
  };
  for (const auto& c : cases) CheckComputed(c);
}

TEST(Presentation, EstimateRoundedAtTheLastDigitOfItsUncertainty) {
  const ComputedCase cases[] = {
      {vkNom, 10.123456L, vkUstd, 0.012345L, "10.1235"},
      {vkNom, 1234567.891L, vkUstd, 0.5L, E("1.234567891", "6")},
      {vkNom, 12345.678L, vkUstd, 12, "12345.7"},
      {vkNom, 12345.678L, vkUstd, 1234, "12350"},
      {vkNom, 2.2345L, vkUstd, 0.1L, "2.234"},  // tie to even
      {vkNom, 2.2355L, vkUstd, 0.1L, "2.236"},
      {vkNom, 0.00012345678L, vkUstd, 0.0000012345L, E("123.46", "-6")},
      {vkNom, 5, vkUstd, 0, "5.0"},  // a zero uncertainty gives no decimals
      // A result follows its expanded uncertainty (2 digits; 0.0345 rounds to 0.034).
      {vkNomRes, 100.04567L, vkUexp, 0.0345L, "100.046"},
      {vkUexp, 0.0345L, vkNomRes, 100.04567L, "0.034"},
      {vkUstd, 0.012345L, vkNom, 10.123456L, "0.0123"},
      // An estimate in another collection than its uncertainty is not affected.
      {vkNom, 10.123456L, vkUexp, 0.012345L, "10.123456"},
  };
  for (const auto& c : cases) CheckComputed(c);
}

TEST(Presentation, FixedDecimalsAndIntegers) {
  const ComputedCase cases[] = {
      {vkCorr, 0.123456L, kNone, 0, "0.1235"},
      {vkCorr, -0.99995L, kNone, 0, "-1.0000"},
      {vkIdx, 0.0004L, kNone, 0, "0.0"},
      {vkIdx, 0.0005L, kNone, 0, "0.0"},
      {vkIdx, 0.0015L, kNone, 0, "0.002"},
      {vkIdxPC, 12.25L, kNone, 0, "12.2"},
      {vkIdxPC, 1234567.89L, kNone, 0, E("1.2345679", "6")},
      {vkDoF, 12.5L, kNone, 0, "12"},
      {vkDoF, 13.5L, kNone, 0, "14"},
      {vkDoF, 123, kNone, 0, "120"},
      {vkDoF, 9999, kNone, 0, "10000"},      // rounded to 2 digits, yet finite
      {vkDoF, 10000, kNone, 0, "infinity"},  // infinite from 10000 on
      {vkDoF, 12000, kNone, 0, "infinity"},
  };
  for (const auto& c : cases) CheckComputed(c);

  // Zero of the integer kind (copied in, as no entry can give it).
  Quantity q;
  TValueObj* zero = q.Add(vkNom, 0);
  TValueObj dof(vkDoF, 1, {}, FormatComputedValue);
  zero->AssignTo(dof);
  EXPECT_EQ(dof.FormatText({}), "0");
}

TEST(Presentation, InfinityFollowsTheFormat) {
  Quantity q;
  TValueObj* dof = q.Add(vkDoF, 1E30L);
  EXPECT_TRUE(dof->IsInfinite());
  EXPECT_EQ(dof->GetValue(), 10000);
  EXPECT_EQ(dof->FormatText({}), "infinity");
  EXPECT_EQ(dof->FormatText(TNumFormatObj::Plain()), "10000");
}

TEST(Presentation, SameExponentForValueAndUncertainty) {
  Quantity q;
  TValueObj* x = q.Add(vkNom, 1234567.8L);
  TValueObj* u = q.Add(vkUstd, 123.4L);
  EXPECT_EQ(x->FormatText({}), E("1.234568", "6"));
  EXPECT_EQ(u->FormatText({}), "123");
  q.Values().SameExponent = [] { return true; };
  EXPECT_EQ(u->FormatText({}), E("0.000123", "6"));
  EXPECT_EQ(x->FormatText({}), E("1.234568", "6"));
  // An estimate that rounds to zero lends no exponent.
  x->SetValue(0);
  EXPECT_EQ(u->FormatText({}), "123");
}

TEST(Presentation, ExponentThresholdsAndRoundingTable) {
  SettingsGuard guard;
  TDisplaySettings s;
  s.Exponent.FormatM3 = 1;
  SetDisplaySettings(s);
  CheckComputed({vkUstd, 123456789, kNone, 0, E("0.123", "9")});
  s = {};
  SetDisplaySettings(s);
  CheckComputed({vkUstd, 123456789, kNone, 0, E("123", "6")});
  s.Exponent.FormatGZ = 0;
  SetDisplaySettings(s);
  CheckComputed({vkUstd, 1234, kNone, 0, E("1.23", "3")});
  s = {};
  s.Exponent.FormatLZ = 0;
  SetDisplaySettings(s);
  CheckComputed({vkUstd, 0.0123L, kNone, 0, E("12.3", "-3")});
  s = {};
  s.Digits[vkUstd] = 2;
  SetDisplaySettings(s);
  CheckComputed({vkUstd, 0.012345L, kNone, 0, "0.012"});
  CheckComputed({vkNom, 10.123456L, vkUstd, 0.012345L, "10.123"});
}

TEST(Presentation, UnitsSeparatorAndPlainTexts) {
  Quantity q;
  TValueObj* u = q.Add(vkUstd, 0.012345L, "mm");
  TValueObj* small = q.Add(vkUi, 0.00012345L, "mm");
  EXPECT_EQ(u->FormatText({}), "0.0123 mm");
  EXPECT_EQ(small->FormatText({}), E("123", "-6", "mm"));
  TNumFormatObj comma;
  comma.DecSep = ",";
  EXPECT_EQ(u->FormatText(comma), "0,0123 mm");
  EXPECT_EQ(TNumFormatObj::Plain().TextFromRecord({vmAbsolute, "1.5", "", "mm"}), "1.5");
  EXPECT_EQ(u->FormatText(TNumFormatObj::Plain()), "0.0123");
  EXPECT_EQ(small->FormatText(TNumFormatObj::Plain()), "123E-6");
  u->SetLimited(true);
  EXPECT_EQ(u->FormatText({}), "< 0.0123 mm");
}

TEST(Presentation, ValuesNearTheLimitsOfTheNumberRange) {
  const Extended max = std::numeric_limits<Extended>::max();  // 1.18973149535723176502e4932
  const Extended min = std::numeric_limits<Extended>::min();  // 3.36210314311209350626e-4932
  const Extended tiny =
      std::numeric_limits<Extended>::denorm_min();  // 3.64519953188247460253e-4951
  const ComputedCase cases[] = {
      {vkNom, max, kNone, 0, E("1.1897314953572", "4932")},
      {vkUstd, max, kNone, 0, E("1.19", "4932")},  // the number, not an overflow
      {vkNom, -max, kNone, 0, E("-1.1897314953572", "4932")},
      {vkNom, min, kNone, 0, E("3.3621031431121", "-4932")},
      {vkNom, tiny, kNone, 0, E("364.51995318825", "-4953")},
      // More decimals than the number holds are not shown (at most 20 digits).
      {vkNom, 1E6L, vkUstd, 1E-15L, E("1.0000000000000000000", "6")},
  };
  for (const auto& c : cases) CheckComputed(c);
}

struct EnteredCase {
  int kind;
  std::string entry;
  std::string unit;
  std::string expected;
};

TEST(Presentation, EnteredValuesShowAsTyped) {
  const EnteredCase cases[] = {
      {vkNom, "12,5", "mm", "12.5 mm"},
      {vkNom, "007", "", "7"},
      {vkNom, "  -0.50", "g", "-0.50 g"},
      {vkNom, "1.000000000000000001", "", "1.000000000000000001"},
      {vkUstd, "1.50e-3", "V", E("1.50", "-3", "V")},
      {vkUstd, "5 %", "V", "5 %"},
      {vkUstd, "0.5(rel)", "V", "0.5 (rel)"},
      {vkUstd, "2e-3 (rel)", "V", E("2", "-3") + " (rel)"},
      {vkDoF, "12000", "", "infinity"},
      {vkDoF, "10000", "", "infinity"},
      {vkDoF, "9999", "", "9999"},
      {vkDoF, "9", "", "9"},
  };
  for (const auto& c : cases) {
    TValueObj v(c.kind, 1, StandardParser());
    v.SetUnit(c.unit);
    v.SetText(c.entry);
    EXPECT_EQ(v.FormatText({}), c.expected) << c.entry;
  }
  TValueObj v(vkNom, 1, StandardParser());
  v.SetText("12.5");
  TNumFormatObj comma;
  comma.DecSep = ",";
  EXPECT_EQ(v.FormatText(comma), "12,5");
}

TEST(Presentation, NoValueShowsTheNotValidOrErrorText) {
  TValueObj v(vkUstd, 1, StandardParser(), FormatComputedValue);
  EXPECT_EQ(v.FormatText({}), "not valid!");
  EXPECT_EQ(v.FormatText(TNumFormatObj::Plain()), "");
  v.Invalidate();
  EXPECT_EQ(v.FormatText({}), "Error!");
  EXPECT_EQ(v.FormatValue({}), "Error!");
}

TEST(Presentation, ObservationsOneDecimalFinerThanTheEstimate) {
  Quantity q;
  TValueObj* s = q.Add(vkSdev, 0.012345L);  // s' = 0.0123: last digit 10^-4, observations 10^-5
  TValueObj* obs = q.Add(vkObs, 10.1234567L, "mm");
  TTxtRec rec;
  DisplayRecord(*obs, ObservationRounding(s), rec);
  EXPECT_EQ(TNumFormatObj().TextFromRecord(rec), "10.12346 mm");
  DisplayRecord(*obs, ObservationRounding(nullptr), rec);
  EXPECT_EQ(TNumFormatObj().TextFromRecord(rec), "10.1234567 mm");
  s->SetValue(0);  // a zero deviation gives no decimals either
  DisplayRecord(*obs, ObservationRounding(s), rec);
  EXPECT_EQ(TNumFormatObj().TextFromRecord(rec), "10.1234567 mm");
}

TEST(Presentation, RangeTexts) {
  const TRangeValue r = SplitRangeText("9.9...10.1");
  EXPECT_NEAR(static_cast<double>(r.mean), 10.0, 1E-15);
  EXPECT_NEAR(static_cast<double>(r.half_width), 0.1, 1E-15);
  const TRangeValue swapped = SplitRangeText(" 10,1 ... -9,9");
  EXPECT_NEAR(static_cast<double>(swapped.mean), 0.1, 1E-15);
  EXPECT_NEAR(static_cast<double>(swapped.half_width), 10.0, 1E-15);
  EXPECT_TRUE(IsRangeText("1...2"));
  EXPECT_FALSE(IsRangeText("1..2"));
  for (const char* bad : {"...", "1...", "...2", "1 mm...2", "a...b", "1..2"}) {
    try {
      SplitRangeText(bad);
      ADD_FAILURE() << bad << " accepted";
    } catch (const EUncertError& e) {
      EXPECT_EQ(e.Number(), 503) << bad;
    }
  }
}

// Number texts never depend on the process locale.
TEST(Presentation, TextsIgnoreADecimalCommaLocale) {
  const test::CommaLocale comma(LC_ALL);
  if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma could be built";

  Quantity q;
  EXPECT_EQ(q.Add(vkUstd, 0.012345L)->FormatText({}), "0.0123");
  EXPECT_EQ(q.Add(vkNom, 1234567.891L)->FormatText({}), E("1.2345678910", "6"));
  EXPECT_EQ(q.Add(vkUi, 1234567.891L)->FormatText({}), E("1.23", "6"));
  TValueObj v(vkNom, 1, StandardParser());
  v.SetText("1.5");
  EXPECT_EQ(v.GetValue(), 1.5L);
  v.SetValue(0.25L);
  EXPECT_EQ(v.GetText(), "0.25");
  v.SetRoundedText(2.0L / 3);
  EXPECT_EQ(v.GetText(), "0.66666666666667");
}

}  // namespace
}  // namespace tarvik
