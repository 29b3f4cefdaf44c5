/*
 * Checks both writers of a unit report on one hand-built TUnitReport: the JSON writer, and the
 * plain-text writer, whose status words come from the English language file. SampleReport has
 * summary sections with the statuses ok, warning and error. It also has one quantity row with a
 * code-page degree byte and one result row that holds error 419 and two message lines.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lib/CfgFile.h"
#include "support/TestSupport.h"
#include "units/UnitReportWriter.h"

namespace tarvik {
namespace {

TUnitReport SampleReport() {
  TUnitReport r;
  // Each section is a caption, its lines and a status.
  r.Syntax = {"Unit syntax", {"All unit texts are valid."}, usOk};
  r.SI = {"SI units", {"Units that are not SI units:", "t"}, usWarning};
  r.Equation = {"Equations", {"Equations whose units disagree:", "T"}, usError};
  r.EquationPage = true;
  r.QuantityTitles = {"Quantity", "Unit", "SI unit", "Messages"};
  r.ResultTitles = {"Result", "Declared\nunit", "Unit of the equation", "Messages"};
  TUnitRow q;
  q.Cells = {"t",
             "\xB0"
             "F",
             "\xB0"
             "F"};
  q.Messages = {
      "Unknown units: \xB0"
      "F"};
  r.Quantities.push_back(q);
  TUnitRow e;
  e.Cells = {"T", "K", "(not computed)"};
  e.Messages = {"The units of the operands of '+' differ.", "Left operand K, right operand s."};
  e.Errors = {419};
  r.Results.push_back(e);
  r.SIProblems = {"t"};
  r.ResultErrors = {"T"};
  return r;
}

TEST(UnitReportWriter, JsonInUtf8) {
  const nlohmann::json doc = nlohmann::json::parse(UnitReportJson(SampleReport()));
  EXPECT_FALSE(doc["consistent"].get<bool>());
  EXPECT_EQ(doc["summary"][2]["status"], "error");
  EXPECT_EQ(doc["summary"][1]["lines"][1], "t");
  // The JSON writer turns the code-page degree byte into its UTF-8 byte pair.
  EXPECT_EQ(doc["quantities"][0]["unit"],
            "\xC2\xB0"
            "F");
  EXPECT_EQ(doc["results"][0]["errors"][0], 419);
  EXPECT_EQ(doc["results"][0]["messages"].size(), 2u);
  EXPECT_EQ(doc["result_errors"][0], "T");
}

TEST(UnitReportWriter, TextWithStatusWords) {
  const TCustomCfgFile lng((test::ProgramDir() / "etc" / "lang" / "English.LNG").string());
  const std::string text = UnitReportText(SampleReport(), &lng);
  // A section line is its caption followed by the status word, and the section's lines follow,
  // indented by four spaces.
  EXPECT_NE(text.find("  Equations: Error\n    Equations whose units disagree:\n    T\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  Unit syntax: OK\n"), std::string::npos);
  // Each column is as wide as its longest cell plus two spaces; for Result that is 6 + 2 = 8. The
  // newline in a title prints as a space, and messages follow on lines indented by six.
  EXPECT_NE(text.find("Equation Details\n  Result  Declared unit  Unit of the equation\n"
                      "  T       K              (not computed)\n"
                      "      The units of the operands of '+' differ.\n"),
            std::string::npos)
      << text;
  TUnitReport hidden = SampleReport();
  hidden.EquationPage = false;
  // With EquationPage false, the result table is left out entirely.
  EXPECT_EQ(UnitReportText(hidden, &lng).find("Equation Details"), std::string::npos);
}

}  // namespace
}  // namespace tarvik
