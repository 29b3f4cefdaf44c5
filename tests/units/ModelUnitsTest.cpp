/*
 * Runs the unit check on whole models, with the shipped SI definitions and the English language
 * file. The first test gives a two-equation model its unit texts and checks what UnitCheckInput
 * takes from it and which results ValidateModelUnits flags. It then rewrites the units so the
 * report becomes consistent. The second test drives UnitsCommand on an empty model, a model with a
 * warning and a model with an error, and checks the text or JSON output and the exit code.
 */
#include <string>

#include <gtest/gtest.h>

#include "lib/CfgFile.h"
#include "model/Model.h"
#include "support/TestSupport.h"
#include "units/ModelUnits.h"
#include "units/SIUnitManager.h"
#include "units/UnitsCommand.h"

namespace tarvik {
namespace {

std::vector<std::string> ShippedDefinitions() {
  TStrings lines;
  ReadRawSection((test::ProgramDir() / "etc" / "SIUnits.ini").string(), "SI units", lines);
  return lines;
}

TEST(ModelUnits, ValidatesAModel) {
  TCustomModel model;
  model.SetMultipleResults(true);
  model.Equations().SetText("rho = m/V;\nV = l*w*h");
  model.Analyse();
  const struct {
    const char* name;
    const char* unit;
  } units[] = {{"rho", "kg/m^3"}, {"m", "g"}, {"V", "m^3"}, {"l", "mm"}, {"w", "mm"}, {"h", "cm"}};
  // Units are set after Analyse, once the quantities exist for Find to return.
  for (const auto& u : units) model.Find(u.name)->SetUnit(u.unit);

  const TUnitCheckInput input = UnitCheckInput(model);
  ASSERT_EQ(input.Quantities.size(), 6u);
  // Results keep the equation order, while ResultErrors below is sorted, so uppercase V comes
  // before rho.
  EXPECT_EQ(input.Results, (std::vector<std::string>{"rho", "V"}));
  ASSERT_NE(input.Equations, nullptr);

  const TCustomCfgFile lng((test::ProgramDir() / "etc" / "lang" / "English.LNG").string());
  TSIUnitManager manager(ShippedDefinitions());
  const TUnitReport report = ValidateModelUnits(model, manager, &lng);
  // rho = g/m^3 against kg/m^3; V = mm*mm*cm = 10^-8 m^3 against m^3.
  EXPECT_EQ(report.ResultErrors, (TUnitNameList{"V", "rho"}));
  // Cells[2] is the unit the equation gives, in canonical order: the factor first, then m before
  // kg.
  EXPECT_EQ(report.Results[0].Cells[2], "10^-3\xB7m^-3\xB7kg");
  EXPECT_EQ(report.Results[1].Cells[2], "10^-8\xB7m^3");

  model.Find("m")->SetUnit("kg");
  for (const char* side : {"l", "w", "h"}) model.Find(side)->SetUnit("m");
  // With kg and metres, rho = kg/(m·m·m) matches kg/m^3 exactly.
  EXPECT_TRUE(ValidateModelUnits(model, manager, &lng).Consistent());
}

TEST(ModelUnits, CommandOutputAndExitCode) {
  const TCustomCfgFile lng((test::ProgramDir() / "etc" / "lang" / "English.LNG").string());
  TSIUnitManager manager(ShippedDefinitions());
  TCustomModel model;
  TUnitsCommandResult empty = UnitsCommand(model, manager, &lng, false);
  EXPECT_EQ(empty.ExitCode, 0);
  EXPECT_EQ(empty.Output, "The model has no quantities whose units could be checked.\n");

  model.Equations().SetText("T = t + dT");
  model.Analyse();
  model.Find("T")->SetUnit("K");
  model.Find("dT")->SetUnit("K");
  // The degree byte and C are split into two literals because a hex escape would otherwise swallow
  // C, itself a hex digit.
  model.Find("t")->SetUnit(
      "\xB0"
      "C");
  const TUnitsCommandResult text = UnitsCommand(model, manager, &lng, false);
  EXPECT_EQ(text.ExitCode, 0);  // a warning only
  // The text output carries the degree sign as its UTF-8 byte pair, not as the single code-page
  // byte set above.
  EXPECT_NE(text.Output.find("\xC2\xB0"
                             "C"),
            std::string::npos)
      << text.Output;

  model.Find("T")->SetUnit("m");
  const TUnitsCommandResult json = UnitsCommand(model, manager, &lng, true);
  // Declaring T in metres makes the equation disagree, and of the three cases only this error
  // gives exit code 1.
  EXPECT_EQ(json.ExitCode, 1);
  EXPECT_NE(json.Output.find("\"consistent\": false"), std::string::npos) << json.Output;
}

}  // namespace
}  // namespace tarvik
