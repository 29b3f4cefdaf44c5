/*
 * Tests TSIUnitManager, which compiles unit definition lines into a table of base units and turns
 * unit texts into unit vectors and back into canonical texts. A UnitVector holds the factor at
 * index 0 and the exponent of the base unit at position i at index i. The defined base units take
 * the first positions, and each new unknown name takes the next free one, which it keeps until
 * ResetUnits. Canonical texts write the factor as a mantissa and a power of ten, then each base
 * unit in position order, joined by the middle dot. Failures raise ECommonError, whose number
 * ErrorNumberOf extracts, and the ShippedUnits fixture reads the shipped definitions through the
 * program file setting.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/CfgFile.h"
#include "lib/Exceptions.h"
#include "lib/FilePaths.h"
#include "support/TestSupport.h"
#include "units/SIUnitManager.h"

namespace tarvik {
namespace {

// Texts are code page 1252: "·" is byte 183.
#define DOT "\xB7"

// Prefixable m, g and s in this order, and the newton.
std::vector<std::string> SmallDefinitions() {
  // The three plain names make base units 1 to 3; N, defined from them, adds none.
  return {"{$PREFIX} m; g; s;", "N = kg*m/s^2;"};
}

// Runs f once and returns the number of the ECommonError it throws, or 0 if it returns, so a test
// can tell no error from any numbered one.
int ErrorNumberOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECommonError& e) {
    return e.Number();
  }
  return 0;
}

TEST(SIUnitManager, CanonicalTextsOfUnitTexts) {
  TSIUnitManager units(SmallDefinitions());
  EXPECT_EQ(units.BaseUnitCount(), 3);
  const struct {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"N", "m" DOT "kg" DOT "s^-2"},  // gram rule: factor 1000 and g^1 make kg
      {"kg*m/s^2", "m" DOT "kg" DOT "s^-2"},
      {"km", "10^3" DOT "m"},
      {"g", "10^-3" DOT "kg"},
      {"mg", "10^-6" DOT "kg"},
      {"mm^2", "10^-6" DOT "m^2"},
      {"m^0.5", "m^0.5"},
      {"2*m", "2" DOT "10^0" DOT "m"},
      {"20*m", "2" DOT "10" DOT "m"},
      {"2.5*km", "2.5" DOT "10^3" DOT "m"},
      {"1000", "10^3"},
      {"", "1"},
      {"m/m", "1"},
      {"s^-1", "s^-1"},
      {"kN/mm^2", "10^9" DOT "m^-1" DOT "kg" DOT "s^-2"},
      {"g^2", "10^-6" DOT "kg^2"},
      {"\xB5m" DOT "\\mu\\s", "10^-12" DOT "m" DOT "s"},
      {"Qm/qs", "10^60" DOT "m" DOT "s^-1"},  // the prefixes of 2022
      {"rg", "10^-30" DOT "kg"},
  };
  for (const auto& c : cases) {
    // Each text is read with UnitOf and written back with UnitText. kN/mm^2 gives 10^3 / 10^-6 =
    // 10^9 and m^(1-2) = m^-1. g alone is written 10^-3·kg, because the gram base unit is shown as
    // kg. A factor of 20 becomes 2·10, since UnitText drops an exponent of 1, unlike FactorText.
    // In the µm case, both spellings of micro count 10^-6 each.
    EXPECT_EQ(units.UnitText(units.UnitOf(c.text)), c.canonical) << c.text;
  }
  const UnitVector km = units.UnitOf("km");
  // Index 0 holds the factor 1000, and index 1 the exponent of the first base unit, m.
  EXPECT_EQ(km[0], 1000);
  EXPECT_EQ(km[1], 1);
}

TEST(SIUnitManager, BareNumbersAreFlagged) {
  TSIUnitManager units(SmallDefinitions());
  const struct {
    const char* text;
    bool number;
  } cases[] = {{"1000", true}, {"1", true},    {"0", true}, {"", false},
               {"2*m", false}, {"2*3", false}, {"m", false}};
  for (const auto& c : cases) {
    bool number = !c.number;
    // The flag starts at the opposite of the expected value, so a call that never writes it fails
    // the check; "2*3" is a product and the empty text is no number, so neither is flagged.
    units.UnitOf(c.text, number);
    EXPECT_EQ(number, c.number) << c.text;
  }
}

TEST(SIUnitManager, UnknownUnitsTakePositionsUntilReset) {
  TSIUnitManager units(SmallDefinitions());
  // With three base units, the first free position is 4.
  EXPECT_EQ(units.FirstUnknownPosition(), 4);
  const UnitVector v = units.UnitOf("furlong/s");
  // UnitOf registers furlong at position 4, and from then on it counts as a base unit.
  EXPECT_EQ(v[4], 1);
  EXPECT_EQ(units.BaseUnitCount(), 4);
  EXPECT_EQ(units.UnknownUnitCount(v), 1);
  EXPECT_EQ(units.UnknownUnitNames(v), "furlong");
  EXPECT_EQ(units.UnknownUnitName(v, 1), "furlong");
  // Asking for the second unknown name of a vector that holds one gives an empty text.
  EXPECT_EQ(units.UnknownUnitName(v, 2), "");
  // s comes first because its position 3 precedes furlong's 4.
  EXPECT_EQ(units.UnitText(v), "s^-1" DOT "furlong");

  // Later texts of the same run see the same position.
  const UnitVector w = units.UnitOf("fortnight*furlong");
  EXPECT_EQ(w[4], 1);
  EXPECT_EQ(w[5], 1);
  // Names follow their positions, furlong at 4 and then fortnight at 5, not the order in the text.
  EXPECT_EQ(units.UnknownUnitNames(w), "furlong,fortnight");
  EXPECT_EQ(units.UnknownUnitCount(units.UnitOf("m")), 0);

  // ResetUnits drops every unknown name; an index of 0 means no base unit has that name.
  units.ResetUnits();
  EXPECT_EQ(units.BaseUnitCount(), 3);
  EXPECT_EQ(units.BaseUnitIndex("furlong"), 0);
  const UnitVector x = units.UnitOf("fortnight");
  EXPECT_EQ(x[4], 1);  // the same position, given anew
  EXPECT_EQ(units.UnknownUnitNames(x), "fortnight");
}

TEST(SIUnitManager, BaseUnitIndexIsExact) {
  TSIUnitManager units(SmallDefinitions());
  // Lookup is exact, with no case folding and no prefix stripping, so S and kg give 0 while g
  // gives 2.
  EXPECT_EQ(units.BaseUnitIndex("s"), 3);
  EXPECT_EQ(units.BaseUnitIndex("S"), 0);
  EXPECT_EQ(units.BaseUnitIndex("g"), 2);
  EXPECT_EQ(units.BaseUnitIndex("kg"), 0);
  EXPECT_EQ(units.BaseUnitLookup("m"), 1);
  // degree_unit is -1 when the definitions hold no degree unit.
  EXPECT_EQ(units.UnitRules().degree_unit, -1);
}

TEST(SIUnitManager, FactorTexts) {
  const struct {
    Extended x;
    const char* text;
  } cases[] = {{1, "1"},
               {1000, "10^3"},
               {2500, "2.5" DOT "10^3"},
               {0, "0" DOT "10^0"},
               {10, "10^1"},
               {2, "2" DOT "10^0"},
               {20, "2" DOT "10^1"},
               {0.001L, "10^-3"},
               {1.000000000001L, "1.000000000001" DOT "10^0"},
               {1.0000000000001L, "1"},  // 13 significant digits
               {1e-300L, "10^-300"},
               {3.6e6L, "3.6" DOT "10^6"}};
  // FactorText writes 1 as "1", a power of ten as 10^n, and any other value as mantissa·10^n. The
  // mantissa keeps 13 significant digits, so 1.0000000000001 rounds to 1. A factor of 0 gives
  // 0·10^0 here, although UnitText refuses a zero factor.
  for (const auto& c : cases) EXPECT_EQ(TSIUnitManager::FactorText(c.x), c.text) << c.text;

  Extended m = -1;
  int n = -1;
  // SplitFactor gives 0.00012345 as 1.2345 times 10^-4; both outputs start at -1 so that an
  // unwritten one would fail.
  TSIUnitManager::SplitFactor(0.00012345L, m, n);
  EXPECT_EQ(n, -4);
  EXPECT_NEAR(static_cast<double>(m), 1.2345, 1e-15);
}

TEST(SIUnitManager, ZeroFactorCannotBeWritten) {
  TSIUnitManager units(SmallDefinitions());
  // UnitOf("0") returns normally in BareNumbersAreFlagged; the error comes when UnitText has to
  // write the factor 0.
  EXPECT_EQ(ErrorNumberOf([&] { units.UnitText(units.UnitOf("0")); }), kErrUnitFactorZero);
  EXPECT_EQ(ErrorNumberOf([&] { units.UnitText(units.UnitOf("0*m")); }), kErrUnitFactorZero);
  UnitVector tiny = units.UnitOf("m");
  // A factor this small is still not zero, so it is written as 10^-4000 rather than refused.
  tiny[0] = 1e-4000L;
  EXPECT_EQ(units.UnitText(tiny), "10^-4000" DOT "m");
}

TEST(SIUnitManager, UnitUsesNameOnlyForTheNameItself) {
  TSIUnitManager units(
      {"{$PREFIX} K; {$NOPREFIX} \xB0"
       "C = K;"});
  const char* const celsius =
      "\xB0"
      "C";
  // UnitUsesName is true only where the name itself stands in the text: mK holds the prefixed
  // unit, °C is only defined from K, and the empty text names nothing.
  EXPECT_TRUE(units.UnitUsesName(celsius, celsius));
  EXPECT_FALSE(units.UnitUsesName(celsius, "K"));
  EXPECT_TRUE(units.UnitUsesName("K/s", "K"));
  EXPECT_FALSE(units.UnitUsesName("mK", "K"));
  EXPECT_FALSE(units.UnitUsesName("", "K"));
  // Both give the same unit: a temperature difference.
  EXPECT_EQ(units.UnitText(units.UnitOf(celsius)), "K");
}

TEST(SIUnitManager, ErrorsOfUnitTextsPropagate) {
  TSIUnitManager units(SmallDefinitions());
  const struct {
    const char* text;
    int number;
  } cases[] = {{"m/", 114},  {"-m", 122},  {"sqrt(m)", 127}, {"|m|", 125},
               {"m^s", 151}, {"m+s", 419}, {"m/0", 410},     {"m;s", 150},
               {"m s", 109}, {"m=1", 117}, {"(m", 103},      {"m^", 152}};
  for (const auto& c : cases) {
    // Each malformed text raises its own error number from UnitOf.
    EXPECT_EQ(ErrorNumberOf([&] { units.UnitOf(c.text); }), c.number) << c.text;
  }
  // The manager is usable after each error.
  EXPECT_EQ(units.UnitText(units.UnitOf("km")), "10^3" DOT "m");
}

TEST(SIUnitManager, AHundredthBaseUnitRaises2002) {
  // 3 defined base units and 96 unknown ones fill positions 1 to 99.
  TSIUnitManager units(SmallDefinitions());
  // u0 to u95 take positions 4 to 99.
  for (int i = 0; i < 96; ++i) units.UnitOf("u" + std::to_string(i));
  EXPECT_EQ(units.BaseUnitCount(), 99);
  EXPECT_EQ(units.BaseUnitName(99), "u95");
  // The hundredth name is refused, and the count stays at 99.
  EXPECT_EQ(ErrorNumberOf([&] { units.UnitOf("extra"); }), kErrTooManyBaseUnits);
  EXPECT_EQ(units.BaseUnitCount(), 99);
  // The refused name did not become a dimensionless symbol: it is refused again.
  EXPECT_EQ(ErrorNumberOf([&] { units.UnitOf("m*extra"); }), kErrTooManyBaseUnits);
  // Known units still work.
  EXPECT_EQ(units.UnitText(units.UnitOf("u95*km")), "10^3" DOT "m" DOT "u95");
  // Resetting frees the positions, so extra then gets position 4.
  units.ResetUnits();
  EXPECT_EQ(units.UnitText(units.UnitOf("extra")), "extra");

  // A hundred base units in the definitions.
  std::string all;
  for (int i = 0; i < 100; ++i) all += "b" + std::to_string(i) + "; ";
  // The same limit holds for base units in the definitions, raised by the constructor.
  EXPECT_EQ(ErrorNumberOf([&] { TSIUnitManager too_many({all}); }), kErrTooManyBaseUnits);
}

TEST(SIUnitManager, DefinitionsThatDoNotCompileRaise) {
  // Errors in compiling the definitions leave the constructor. The three cases are a name defined
  // twice, a text cut off after +, and a sum of two different base units, which raises the same
  // 419 as the unit text m+s.
  EXPECT_EQ(ErrorNumberOf([] { TSIUnitManager bad({"m; m;"}); }), 147);
  EXPECT_EQ(ErrorNumberOf([] { TSIUnitManager bad({"m; x = m + "}); }), 114);
  EXPECT_EQ(ErrorNumberOf([] { TSIUnitManager bad({"m; s; x = m + s;"}); }), 419);
}

TEST(SIUnitManager, NoDefinitionsMakeEveryNameUnknown) {
  TSIUnitManager units(std::vector<std::string>{});
  // With no definitions no name is known, so every name in a text becomes an unknown base unit in
  // the order first seen.
  EXPECT_EQ(units.BaseUnitCount(), 0);
  const UnitVector v = units.UnitOf("m/s");
  EXPECT_EQ(units.UnknownUnitNames(v), "m,s");
  EXPECT_EQ(units.UnitText(v), "m" DOT "s^-1");
  // g is only an unknown name here, so it is not rewritten as kg.
  EXPECT_EQ(units.UnitText(units.UnitOf("g")), "g");
}

// --- the shipped definitions ----------------------------------------------------------------

class ShippedUnits : public ::testing::Test {
 protected:
  // These tests find their files through the program file, which is set to the test program
  // directory and cleared after each test so that other tests start without it.
  void SetUp() override { SetProgramFile((test::ProgramDir() / "tarvik").string()); }
  void TearDown() override { SetProgramFile(""); }
};

TEST_F(ShippedUnits, SettingNamesTheDefinitions) {
  TCustomCfgFile ini((test::ProgramDir() / "tarvik.INI").string());
  // ReadDefinitionLines reads the file and section that the settings name; with no settings it
  // uses the default, which gives the same lines here.
  const std::vector<std::string> lines = TSIUnitManager::ReadDefinitionLines(&ini);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines, TSIUnitManager::ReadDefinitionLines(nullptr));  // the default is the same

  TCustomCfgFile other;
  // The setting holds a file path, a comma and a section name; a file that does not exist yields
  // an empty list rather than an error.
  other.WriteString("Config", "SIUnitSection", "etc\\missing.ini,SI units");
  EXPECT_TRUE(TSIUnitManager::ReadDefinitionLines(&other).empty());
}

TEST_F(ShippedUnits, ConversionsAndNames) {
  TSIUnitManager units(TSIUnitManager::ReadDefinitionLines(nullptr));
  // m, g, s, A, K, mol, cd, then the degree, neper and bel.
  EXPECT_EQ(units.BaseUnitCount(), 10);
  EXPECT_EQ(units.BaseUnitIndex("m"), 1);
  EXPECT_EQ(units.BaseUnitIndex("cd"), 7);
  // The degree is base unit 8, right after cd at 7.
  EXPECT_EQ(units.UnitRules().degree_unit, 8);
  const struct {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"N", "m" DOT "kg" DOT "s^-2"},
      {"kN/mm^2", "10^9" DOT "m^-1" DOT "kg" DOT "s^-2"},
      {"Pa", "m^-1" DOT "kg" DOT "s^-2"},
      {"hPa", "10^2" DOT "m^-1" DOT "kg" DOT "s^-2"},
      {"J", "m^2" DOT "kg" DOT "s^-2"},
      {"W", "m^2" DOT "kg" DOT "s^-3"},
      {"V", "m^2" DOT "kg" DOT "s^-3" DOT "A^-1"},
      {"Ohm", "m^2" DOT "kg" DOT "s^-3" DOT "A^-2"},
      {"k\\Omega\\", "10^3" DOT "m^2" DOT "kg" DOT "s^-3" DOT "A^-2"},
      {"S*Ohm", "1"},
      {"F", "m^-2" DOT "kg^-1" DOT "s^4" DOT "A^2"},
      {"T", "kg" DOT "s^-2" DOT "A^-1"},
      {"H", "m^2" DOT "kg" DOT "s^-2" DOT "A^-2"},
      {"Hz", "s^-1"},
      {"Bq/Hz", "1"},
      {"Gy", "m^2" DOT "s^-2"},
      {"lx", "m^-2" DOT "cd"},
      {"kat", "s^-1" DOT "mol"},
      {"rad", "1"},
      {"sr", "1"},
      {"\xB0"
       "C",
       "K"},
      {"mK", "10^-3" DOT "K"},
      {"min", "6" DOT "10" DOT "s"},
      {"h", "3.6" DOT "10^3" DOT "s"},
      {"d", "8.64" DOT "10^4" DOT "s"},
      {"ha", "10^4" DOT "m^2"},
      {"L", "10^-3" DOT "m^3"},
      {"mL", "10^-6" DOT "m^3"},
      {"l/dm^3", "1"},
      {"t", "10^3" DOT "kg"},
      {"Da", "1.66053906892" DOT "10^-27" DOT "kg"},
      {"eV", "1.602176634" DOT "10^-19" DOT "m^2" DOT "kg" DOT "s^-2"},
      {"keV", "1.602176634" DOT "10^-16" DOT "m^2" DOT "kg" DOT "s^-2"},
      {"au", "1.495978707" DOT "10^11" DOT "m"},
      {"\xB0", "\xB0"},
      {"arcmin", "1.666666666667" DOT "10^-2" DOT "\xB0"},
      {"arcsec*3600", "\xB0"},
      {"dB", "10^-1" DOT "B"},
      {"Np", "Np"},
      {"%", "10^-2"},
      {"ppm", "10^-6"},
      {"\xB5m", "10^-6" DOT "m"},
      {"Rm", "10^27" DOT "m"},
  };
  for (const auto& c : cases) {
    // The canonical text must read back to itself, so it may only use names and forms that UnitOf
    // accepts, such as kg and the middle dot.
    EXPECT_EQ(units.UnitText(units.UnitOf(c.text)), c.canonical) << c.text;
    // A canonical text reads back to itself.
    EXPECT_EQ(units.UnitText(units.UnitOf(c.canonical)), c.canonical) << c.text;
  }
  // Names that are no units of the definitions, prefixed or not.
  for (const char* text : {"ft", "yd", "kB", "mmin", "Nm",
                           "\xB0"
                           "F",
                           "kt", "rpm"}) {
    // Each of these texts is kept whole as one unknown name rather than split into a prefix and a
    // known unit.
    const UnitVector v = units.UnitOf(text);
    EXPECT_EQ(units.UnknownUnitNames(v), text) << text;
  }
}

}  // namespace
}  // namespace tarvik
