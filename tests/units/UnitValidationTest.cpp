/*
 * Tests TUnitValidation, which first checks the unit text of each quantity and then the units of
 * each result's equation. It fills a TUnitReport with quantity and result rows, three summary
 * sections and sorted name lists. The local Model class compiles equation lines with TEqu and
 * lists as results the quantities whose symbols are results or interims, giving a TUnitCheckInput
 * like the one a model gives. The fixture builds one unit manager from the shipped definitions and
 * one validation over it with the English texts. Each Run checks one input, and Msg gives the text
 * expected for a message number and argument.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "equation/Equ.h"
#include "lib/CfgFile.h"
#include "lib/FilePaths.h"
#include "support/TestSupport.h"
#include "units/SIUnitManager.h"
#include "units/UnitValidation.h"

namespace tarvik {
namespace {

#define DOT "\xB7"
// Two literals keep the hex escape from taking C, itself a hex digit, into the byte.
#define CELSIUS \
  "\xB0"        \
  "C"
#define DEGREE "\xB0"

using Quantities = std::vector<TUnitCheckQuantity>;

// A model as the validation sees it: equation lines compiled like the model's equation
// system, quantities with unit texts, results in quantity order.
class Model {
 public:
  Model(std::vector<std::string> lines, Quantities quantities)
      : equ_(std::make_unique<TEqu>(std::move(lines))) {
    // Multiple statements, user functions and up to 1000 results are switched on before Compile,
    // since one line set may define several results.
    equ_->options.MultipleStatements = true;
    equ_->options.AllowUserFunctions = true;
    equ_->options.MaxResults = 1000;
    equ_->Compile();
    input_.Quantities = std::move(quantities);
    for (const TUnitCheckQuantity& q : input_.Quantities) {
      // Only quantities that name a result or interim symbol become results, in quantity order; a
      // quantity absent from the equations gets a negative index and is skipped.
      const int s = equ_->IndexOfSymbol(q.Name);
      if (s >= 0 && (equ_->Symbol(s).kind == kSymResult || equ_->Symbol(s).kind == kSymInterim))
        input_.Results.push_back(q.Name);
    }
    // The input points into equ_, so it stays valid only while this Model lives; the unique_ptr
    // keeps that address fixed.
    input_.Equations = equ_.get();
  }
  const TUnitCheckInput& Input() const { return input_; }

 private:
  std::unique_ptr<TEqu> equ_;
  TUnitCheckInput input_;
};

std::vector<std::string> ShippedDefinitions() {
  TStrings lines;
  ReadRawSection((test::ProgramDir() / "etc" / "SIUnits.ini").string(), "SI units", lines);
  return lines;
}

class UnitValidation : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramFile((test::ProgramDir() / "tarvik").string()); }
  void TearDown() override { SetProgramFile(""); }

  TUnitReport Run(const Model& model) { return validation_.Run(model.Input()); }
  // Returns the language text the validation would write for message n with its argument.
  std::string Msg(int n, const std::string& argument = {}) const {
    return TUnitManTexts(&lng_).Message(n, argument);
  }
  // Finds a row by the name in its first cell, or returns nullptr.
  static const TUnitRow* Row(const std::vector<TUnitRow>& rows, const std::string& name) {
    for (const TUnitRow& row : rows)
      if (row.Cells[0] == name) return &row;
    return nullptr;
  }

  TCustomCfgFile lng_{(test::ProgramDir() / "etc" / "lang" / "English.LNG").string()};
  TSIUnitManager units_{ShippedDefinitions()};
  // Declared after units_ and lng_, so both exist before validation_ is built from them; one
  // manager serves every Run of a test.
  TUnitValidation validation_{units_, &lng_};
};

TEST_F(UnitValidation, ConsistentModel) {
  const Model model({"v = s/t;", "a = v/t"},
                    {{"v", "m/s"}, {"s", "km"}, {"t", "h"}, {"a", "m/s^2"}});
  const TUnitReport r = Run(model);
  EXPECT_EQ(r.Syntax.Status, usOk);
  EXPECT_EQ(r.Syntax.Lines, (std::vector<std::string>{Msg(10)}));
  // km and h are units of the definitions, but v and a are not written in them: the
  // equations disagree by factors.
  EXPECT_EQ(r.SI.Status, usOk);
  EXPECT_TRUE(r.EquationPage);
  ASSERT_EQ(r.Quantities.size(), 4u);
  // A quantity's third cell holds its unit in SI form: km is 10^3·m, and h is 3600 s.
  EXPECT_EQ(r.Quantities[1].Cells[2], "10^3" DOT "m");
  EXPECT_EQ(r.Quantities[2].Cells[2], "3.6" DOT "10^3" DOT "s");
  ASSERT_EQ(r.Results.size(), 2u);
  // v: km/h is 1/3.6 m/s.
  EXPECT_EQ(r.Results[0].Cells[1], "m" DOT "s^-1");
  // v = s/t in km/h gives 10^3 / (3.6·10^3) ≈ 0.2778 of m/s, and message 2 reports this as the
  // factor.
  EXPECT_EQ(r.Results[0].Cells[2], "2.777777777778" DOT "10^-1" DOT "m" DOT "s^-1");
  EXPECT_EQ(r.Results[0].Messages,
            (std::vector<std::string>{Msg(1), Msg(2, "2.777777777778" DOT "10^-1")}));
  // a uses v with its declared unit m/s: (m/s)/h.
  EXPECT_EQ(r.Results[1].Messages,
            (std::vector<std::string>{Msg(1), Msg(2, "2.777777777778" DOT "10^-4")}));
  // ResultErrors is sorted by name, not kept in result order.
  EXPECT_EQ(r.ResultErrors, (TUnitNameList{"a", "v"}));
  EXPECT_EQ(r.Equation.Status, usError);
  // The error section lists the names with errors, joined by commas.
  EXPECT_EQ(r.Equation.Lines, (std::vector<std::string>{Msg(24), Msg(25, "a,v")}));
  EXPECT_FALSE(r.Consistent());

  // Declaring v and a in the units the equations give removes every factor.
  const Model fixed({"v = s/t;", "a = v/t"},
                    {{"v", "km/h"}, {"s", "km"}, {"t", "h"}, {"a", "km/h^2"}});
  const TUnitReport ok = Run(fixed);
  EXPECT_EQ(ok.Equation.Status, usOk);
  EXPECT_EQ(ok.Equation.Lines, (std::vector<std::string>{Msg(21)}));
  EXPECT_TRUE(ok.Results[0].Messages.empty());  // message 28 is empty
  EXPECT_TRUE(ok.Consistent());
}

TEST_F(UnitValidation, VerdictsOfOneEquation) {
  const struct {
    const char* equation;
    const char* declared;
    const char* computed;
    std::vector<std::string> messages;
  } cases[] = {
      // m against km: the same base units, another factor.
      {"y = x", "m", "10^3" DOT "m", {Msg(1), Msg(2, "10^3")}},
      // m against m·s: another base unit.
      {"y = l*t", "m", "m" DOT "s", {Msg(1), Msg(3, "s")}},
      {"y = x/t", "m", "10^3" DOT "m" DOT "s^-1", {Msg(1), Msg(3, "10^3" DOT "s^-1")}},
      // Written numbers: 100 warns, 2 does not, nor does a constant exponent.
      {"y = 100*l", "m", "m", {Msg(5)}},
      {"y = 2*l", "m", "m", {}},
      {"y = 0.05*l", "m", "m", {Msg(5)}},
      {"y = l^10/l^9", "m", "m", {}},
  };
  // Message 2 carries the factor when only the factor differs. Message 3 carries the quotient that
  // remains when base units differ; for example, km/s against m leaves 10^3·s^-1. The written
  // numbers 100 and 0.05 warn with message 5, while 2 and the exponents 10 and 9 do not.
  for (const auto& c : cases) {
    // x, t and l feed the equation, and only y is a result.
    const Model model({c.equation}, {{"y", c.declared}, {"x", "km"}, {"t", "s"}, {"l", "m"}});
    const TUnitReport r = Run(model);
    ASSERT_EQ(r.Results.size(), 1u) << c.equation;
    EXPECT_EQ(r.Results[0].Cells[1], c.declared) << c.equation;
    EXPECT_EQ(r.Results[0].Cells[2], c.computed) << c.equation;
    EXPECT_EQ(r.Results[0].Messages, c.messages) << c.equation;
  }
}

TEST_F(UnitValidation, LengthPlusTimeIsReportedInItsRow) {
  const Model model({"y = a + b;", "z = 2*a"}, {{"y", "m"}, {"z", "m"}, {"a", "m"}, {"b", "s"}});
  const TUnitReport r = Run(model);
  const TUnitRow& y = r.Results[0];
  EXPECT_EQ(y.Cells[1], "m");
  // The error replaces the computed unit with message 4, and the row's messages describe both
  // operands.
  EXPECT_EQ(y.Cells[2], Msg(4));
  EXPECT_EQ(y.Errors, std::vector<int>{419});
  EXPECT_EQ(y.Messages, (std::vector<std::string>{"The units of the operands of '+' differ.",
                                                  "Left operand m, right operand s."}));
  // MessageText joins the messages with newlines.
  EXPECT_EQ(y.MessageText(),
            "The units of the operands of '+' differ.\nLeft operand m, right operand s.");
  // The next equation is checked all the same.
  EXPECT_EQ(r.Results[1].Cells[2], "m");
  EXPECT_TRUE(r.Results[1].Messages.empty());
  EXPECT_EQ(r.ResultErrors, TUnitNameList{"y"});
}

TEST_F(UnitValidation, EachEquationUsesTheDeclaredUnitsOfInterimResults) {
  // w is wrong (km declared as m); u uses w and is right with w's declared unit.
  const Model model({"w = x;", "u = 3*w;", "p = w*u"},
                    {{"w", "m"}, {"u", "m"}, {"p", "m^2"}, {"x", "km"}});
  // w's equation gives km against its declared m, but u and p read w with its declared m, so only
  // w is flagged.
  const TUnitReport r = Run(model);
  EXPECT_EQ(r.ResultErrors, TUnitNameList{"w"});
  EXPECT_TRUE(Row(r.Results, "u")->Messages.empty());
  EXPECT_TRUE(Row(r.Results, "p")->Messages.empty());
  // A second run gives the same report.
  EXPECT_EQ(Run(model).ResultErrors, TUnitNameList{"w"});
}

TEST_F(UnitValidation, CelsiusWithKelvinWarns) {
  const Model mixed({"T = t + d"}, {{"T", "K"}, {"t", CELSIUS}, {"d", "K"}});
  const TUnitReport r = Run(mixed);
  // °C in t next to K in T and d gives message 6, which is a warning only, so the report stays
  // consistent.
  EXPECT_EQ(r.Results[0].Messages, std::vector<std::string>{Msg(6)});
  EXPECT_EQ(r.ResultWarnings, TUnitNameList{"T"});
  EXPECT_EQ(r.Equation.Status, usWarning);
  EXPECT_EQ(r.Equation.Lines, (std::vector<std::string>{Msg(22), Msg(23, "T")}));
  EXPECT_TRUE(r.Consistent());

  // The result's own unit text counts.
  const Model own({"T = t"}, {{"T", "K"}, {"t", CELSIUS}});
  EXPECT_EQ(Run(own).Results[0].Messages, std::vector<std::string>{Msg(6)});
  // Millikelvin is not the unit K itself; °C alone does not warn.
  const Model milli({"T = t"}, {{"T", CELSIUS}, {"t", "mK*1000"}});
  EXPECT_TRUE(Run(milli).Results[0].Messages.empty());
}

TEST_F(UnitValidation, AnglesGoThroughRadAndDeg) {
  const Model model({"y = sin(rad(alpha));", "z = sin(alpha);", "b = deg(y)"},
                    {{"y", ""}, {"z", ""}, {"b", DEGREE}, {"alpha", DEGREE}});
  const TUnitReport r = Run(model);
  // rad turns degrees into the plain number that sin needs, and deg turns it back. sin of alpha in
  // degrees raises 418 in z's row, with the expected and found units in the second message.
  EXPECT_TRUE(Row(r.Results, "y")->Messages.empty());
  EXPECT_TRUE(Row(r.Results, "b")->Messages.empty());
  EXPECT_EQ(Row(r.Results, "z")->Errors, std::vector<int>{418});
  EXPECT_EQ(Row(r.Results, "z")->Messages[1], "Expected 1, found " DEGREE ".");
}

TEST_F(UnitValidation, SyntaxErrorsStopTheEquationCheck) {
  const Model model({"y = a*b"}, {{"y", "m"}, {"b", "m/"}, {"a", "m^"}});
  const TUnitReport r = Run(model);
  // A quantity whose unit text fails shows message 8 in place of its unit, along with the error
  // number; the rows follow quantity order, while SyntaxErrors is sorted.
  EXPECT_EQ(r.Quantities[1].Cells[2], Msg(8));
  EXPECT_EQ(r.Quantities[1].Errors, std::vector<int>{114});
  EXPECT_EQ(r.Quantities[1].Messages.size(), 1u);
  EXPECT_EQ(r.Quantities[2].Errors, std::vector<int>{152});
  EXPECT_EQ(r.SyntaxErrors, (TUnitNameList{"a", "b"}));
  EXPECT_EQ(r.Syntax.Status, usError);
  EXPECT_EQ(r.Syntax.Lines, (std::vector<std::string>{Msg(11), Msg(12, "a,b")}));
  // With a unit text unreadable, the SI check can only warn with message 17, and the equation
  // check is skipped with message 26, so there are no result rows and no equation page.
  EXPECT_EQ(r.SI.Status, usWarning);
  EXPECT_EQ(r.SI.Lines, std::vector<std::string>{Msg(17)});
  EXPECT_EQ(r.Equation.Status, usWarning);
  EXPECT_EQ(r.Equation.Lines, std::vector<std::string>{Msg(26)});
  EXPECT_FALSE(r.EquationPage);
  EXPECT_TRUE(r.Results.empty());
  EXPECT_FALSE(r.Consistent());

  const Model both({"y = a*b"}, {{"y", "m"}, {"b", "m/"}, {"a", "furlong"}});
  const TUnitReport r2 = Run(both);
  // Once an unknown unit also appears, the SI section lists it with messages 18 and 19 instead.
  EXPECT_EQ(r2.SI.Lines, (std::vector<std::string>{Msg(18), Msg(19, "a")}));
}

TEST_F(UnitValidation, SIProblems) {
  const Model model({"y = a*b*c"},
                    {{"y", "furlong"}, {"a", "furlong"}, {"b", "1"}, {"c", ""}, {"d", "1000"}});
  const TUnitReport r = Run(model);
  // An unknown unit gets message 7, and an explicit 1 gets message 29, while the empty text, also
  // 1, gets none; the bare 1000 is listed as well.
  EXPECT_EQ(r.Quantities[1].Messages, std::vector<std::string>{Msg(7, "furlong")});
  EXPECT_EQ(r.Quantities[2].Messages, std::vector<std::string>{Msg(29, "1")});
  EXPECT_EQ(r.Quantities[2].Cells[2], "1");
  EXPECT_TRUE(r.Quantities[3].Messages.empty());
  EXPECT_EQ(r.Quantities[3].Cells[2], "1");
  EXPECT_EQ(r.Quantities[4].Cells[2], "10^3");
  // y counts as well, since it is declared in furlong.
  EXPECT_EQ(r.SIProblems, (TUnitNameList{"a", "b", "d", "y"}));
  EXPECT_EQ(r.SI.Status, usWarning);
  EXPECT_EQ(r.SI.Lines, (std::vector<std::string>{Msg(15), Msg(16, "a,b,d,y")}));
  // Unknown units act as base units: the equation agrees.
  EXPECT_EQ(r.Equation.Status, usOk);
  // The report is consistent despite the SI warnings, because furlong·1·1 equals furlong when the
  // unknown unit acts as a base unit.
  EXPECT_TRUE(r.Consistent());
}

TEST_F(UnitValidation, NoResults) {
  const Model model({""}, {{"a", "m"}, {"b", "kg"}});
  const TUnitReport r = Run(model);
  EXPECT_EQ(r.Syntax.Status, usOk);
  EXPECT_EQ(r.SI.Status, usOk);
  EXPECT_EQ(r.Equation.Lines, std::vector<std::string>{Msg(27)});
  // Without results, the equation section gets message 27 and no status at all.
  EXPECT_EQ(r.Equation.Status, usNone);
  EXPECT_FALSE(r.EquationPage);
}

// Rows that cannot be checked say so with a numbered error; the others are checked.
TEST_F(UnitValidation, BadRowsNeverStopTheRun) {
  // A name of 300 characters, longer than names may be, raises 145.
  const std::string long_name(300, 'x');
  std::string long_product = "m";
  // m followed by *m 5000 times is long but valid, giving m^5001.
  for (int i = 0; i < 5000; ++i) long_product += "*m";
  const Model model({"y = a*b;", "z = c*2;", "w = e*2"},
                    {{"y", "m^2"},
                     {"z", "0*m"},  // declared factor 0
                     {"w", "m"},
                     {"a", "0"},  // a bare number 0
                     {"b", "m"},
                     {"c", "m"},
                     {"e", "m"},
                     {"f", long_name},     // a name longer than names may be
                     {"g", long_product},  // long, but a unit
                     {"h", "m+s"},         // compiles, but is no unit
                     {"i", "km/0"},
                     {"j", "\x01\xFF"}});
  const TUnitReport r = Run(model);
  // Zero factors raise kErrUnitFactorZero in their own rows, yet SyntaxErrors below lists only f,
  // h, i and j.
  EXPECT_EQ(r.Quantities[1].Errors, std::vector<int>{kErrUnitFactorZero});
  EXPECT_EQ(r.Quantities[3].Errors, std::vector<int>{kErrUnitFactorZero});
  EXPECT_EQ(r.Quantities[3].Messages.front(), Msg(29, "0"));
  EXPECT_EQ(r.Quantities[7].Errors, std::vector<int>{145});
  EXPECT_EQ(r.Quantities[8].Cells[2], "m^5001");
  EXPECT_EQ(r.Quantities[9].Errors, std::vector<int>{419});
  EXPECT_EQ(r.Quantities[10].Errors, std::vector<int>{410});
  EXPECT_EQ(r.Quantities[11].Errors, std::vector<int>{100});
  EXPECT_EQ(r.SyntaxErrors, (TUnitNameList{"f", "h", "i", "j"}));

  // Without the syntax errors, the equations with a zero factor fail in their own rows.
  const Model zeros(
      {"y = a*b;", "z = c*2;", "w = e*2"},
      {{"y", "m^2"}, {"z", "0*m"}, {"w", "m"}, {"a", "0"}, {"b", "m"}, {"c", "m"}, {"e", "m"}});
  const TUnitReport z = Run(zeros);
  // y's equation multiplies by a, whose unit is the bare number 0, so y's computed unit fails and
  // shows message 4.
  EXPECT_EQ(Row(z.Results, "y")->Errors, std::vector<int>{kErrUnitFactorZero});
  EXPECT_EQ(Row(z.Results, "y")->Cells[2], Msg(4));
  EXPECT_EQ(Row(z.Results, "z")->Errors, std::vector<int>{kErrUnitFactorZero});
  // z's own declared unit 0*m fails, so its declared cell shows message 8.
  EXPECT_EQ(Row(z.Results, "z")->Cells[1], Msg(8));
  EXPECT_TRUE(Row(z.Results, "w")->Messages.empty());
  EXPECT_EQ(z.ResultErrors, (TUnitNameList{"y", "z"}));
}

TEST_F(UnitValidation, TooManyUnknownUnitsFailRowByRow) {
  // 10 base units are defined; 89 unknown ones fit, the rest raise 2002 in their rows.
  Quantities quantities;
  for (int i = 0; i < 100; ++i)
    quantities.push_back({"q" + std::to_string(i), "unit" + std::to_string(i) + "*m"});
  const Model model({""}, quantities);
  const TUnitReport r = Run(model);
  // 10 defined units plus 89 unknown names fill the 99 positions; unit88 is the 89th and still
  // fits.
  EXPECT_EQ(r.Quantities[88].Cells[2], "m" DOT "unit88");
  for (int i = 89; i < 100; ++i)
    EXPECT_EQ(r.Quantities[static_cast<std::size_t>(i)].Errors,
              std::vector<int>{kErrTooManyBaseUnits});
  // The 11 refused rows count as syntax errors, and the 89 accepted unknown units count as SI
  // problems.
  EXPECT_EQ(r.SyntaxErrors.size(), 11u);
  EXPECT_EQ(r.SIProblems.size(), 89u);
  // Each run starts afresh.
  const Model small({""}, {{"a", "unit99"}});
  // unit99 was refused above but fits here, so the positions the previous run took are free again.
  EXPECT_EQ(Run(small).Quantities[0].Cells[2], "unit99");
}

TEST_F(UnitValidation, MissingTextsShowTheirNumbers) {
  TUnitValidation bare(units_, nullptr);
  const Model model({"y = x"}, {{"y", "m"}, {"x", "m"}});
  // Without a language file, each text falls back to its message number, and the titles are empty.
  const TUnitReport r = bare.Run(model.Input());
  EXPECT_EQ(r.Syntax.Caption, "Message No.:9");
  // Message 28, empty in English and so dropped there, appears here as its number.
  EXPECT_EQ(r.Results[0].Messages, std::vector<std::string>{"Message No.:28"});
  EXPECT_EQ(r.QuantityTitles[0], "");
  EXPECT_EQ(Run(model).QuantityTitles[0], "Quantity");
}

// An instrument's power from voltage and resistance with a temperature coefficient, and the
// energy over a time. The energy is declared in kW·h but the time is in minutes.
TEST_F(UnitValidation, RealisticModelWithAUnitError) {
  const Model model(
      {"P = U^2/(R0*(1 + alpha*(T - T0)));", "E = P*t;", "I = U/(R0*(1 + alpha*(T - T0)))"},
      {{"P", "W"},
       {"E", "kW*h"},
       {"I", "mA"},
       {"U", "V"},
       {"R0", "k\\Omega\\"},
       {"alpha", "1/K"},
       {"T", CELSIUS},
       {"T0", CELSIUS},
       {"t", "min"}});
  const TUnitReport r = Run(model);
  EXPECT_EQ(r.Syntax.Status, usOk);
  EXPECT_EQ(r.SI.Status, usOk);
  const TUnitRow& p = *Row(r.Results, "P");
  // V^2/kΩ = 10^-3 W, so message 2 carries 10^-3; message 6 comes from T and T0 in °C next to
  // alpha in 1/K.
  EXPECT_EQ(p.Cells[2], "10^-3" DOT "m^2" DOT "kg" DOT "s^-3");  // V^2/kOhm = mW
  EXPECT_EQ(p.Messages, (std::vector<std::string>{Msg(1), Msg(2, "10^-3"), Msg(6)}));
  // W·min against kW·h: 60 / 3.6e6.
  const TUnitRow& e = *Row(r.Results, "E");
  // W·min against kW·h gives 60 s / (10^3 · 3600 s) = 1.666…·10^-5.
  EXPECT_EQ(e.Messages[1], Msg(2, "1.666666666667" DOT "10^-5"));
  // V/kOhm = mA.
  EXPECT_EQ(Row(r.Results, "I")->Messages, std::vector<std::string>{Msg(6)});
  EXPECT_EQ(r.ResultErrors, (TUnitNameList{"E", "P"}));
  EXPECT_EQ(r.ResultWarnings, (TUnitNameList{"I", "P"}));
  // Error lines come before warning lines, each with its names sorted.
  EXPECT_EQ(r.Equation.Lines,
            (std::vector<std::string>{Msg(24), Msg(25, "E,P"), Msg(22), Msg(23, "I,P")}));
  EXPECT_FALSE(r.Consistent());
}

}  // namespace
}  // namespace tarvik
