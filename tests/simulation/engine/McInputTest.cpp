#include "simulation/engine/McInput.h"

#include <gtest/gtest.h>

#include "simulation/engine/McErrors.h"

namespace tarvik {
namespace {

constexpr const char* kComplete =
    "; written by a template\r\n"
    "TARVIK-MC 1\r\n"
    "trialunit 10000\r\n"
    "trials a\r\n"
    "maxtrials 2000\r\n"
    "digits 2\n"
    "checkinterval 3\n"
    "k 2\n"
    "tolerancedivisor 2\n"
    "probability 0.95\n"
    "bins 100\n"
    "widthprobability 0.99\n"
    "extension 1.2\n"
    "binary 0\n"
    "seed 42\n"
    "equation l = l_s + d\n"
    "equation   y = 2.0*l;  \n"
    "input l_s t 50000623 25 18\n"
    "input d typea 215 216 214.5 215.5\n"
    "correlation l_s d 0.25\n"
    "output y\n"
    "output l\n"
    "varfile C:\\results\\model.var\n"
    "stafile /tmp/my results/model.sta\n"
    "datfile out.dat\n";

TEST(McInput, ReadsACompleteFile) {
  const TMcInput in = ParseMcInput(kComplete, "model.mci");
  EXPECT_TRUE(in.params.adaptive);
  EXPECT_EQ(in.params.TrialCount(), 20000000u);
  EXPECT_EQ(in.params.digits, 2);
  EXPECT_EQ(in.params.bins, 100);
  EXPECT_EQ(in.params.seed, 42u);
  ASSERT_EQ(in.equations.size(), 2u);
  EXPECT_EQ(in.equations[1], "y = 2.0*l;");
  EXPECT_EQ(in.equationLines[1], 17);
  ASSERT_EQ(in.inputs.size(), 2u);
  EXPECT_EQ(in.inputs[0].distribution.kind, TMcDistKind::kStudent);
  EXPECT_EQ(in.inputs[0].distribution.dof, 18);
  EXPECT_EQ(in.inputs[1].distribution.value, 215.25);
  ASSERT_EQ(in.correlations.size(), 1u);
  EXPECT_EQ(in.correlations[0].r, 0.25);
  ASSERT_EQ(in.outputs.size(), 2u);
  EXPECT_EQ(in.outputs[1].name, "l");
  EXPECT_EQ(in.varFile, "C:/results/model.var");
  EXPECT_EQ(in.staFile, "/tmp/my results/model.sta");
}

TEST(McInput, ManualTrialsInUnits) {
  const TMcInput in = ParseMcInput(
      "tarvik-mc 1\ntrials 100\ntrialunit 10000\nequation y = x\ninput x const 1\noutput y\n", "f");
  EXPECT_FALSE(in.params.adaptive);
  EXPECT_EQ(in.params.TrialCount(), 1000000u);
}

TEST(McInput, SeedWithoutValueIsDrawn) {
  const TMcInput in =
      ParseMcInput("tarvik-mc 1\nseed\nequation y = x\ninput x const 1\noutput y\n", "f");
  EXPECT_FALSE(in.params.seed.has_value());
}

TEST(McInput, BadFilesNameTheLineAndTheFault) {
  const std::string head = "tarvik-mc 1\nequation y = x\noutput y\n";
  struct TCase {
    std::string text;
    int number;
    const char* message;
  } cases[] = {
      {"", kMcSyntax, "f: empty file"},
      {"trials 5\n", kMcSyntax, "f(1): not an engine input file"},
      {"tarvik-mc 2\n", kMcSyntax, "f(1): format version 2"},
      {head + "input x gauss 1\n", kMcDistribution, "f(4): input x: gauss needs 2 parameters"},
      {head + "input x weibull 1 2\n", kMcDistribution, "unknown distribution \"weibull\""},
      {head + "input x rect 1 -2\n", kMcParameter, "f(4): input x: negative half-width"},
      {head + "input x rect 1 2,5\n", kMcNumber, "f(4): \"2,5\" is not a number"},
      {head + "input x rect 1 2\ninput x rect 1 2\n", kMcMissing, "f(5): input x given twice"},
      {head + "trials 0\n", kMcParameter, "f(4): the number of trials must be above 0"},
      {head + "trials 1000\ntrialunit 100000000\n", kMcTooLarge, "1e+11 trials requested"},
      {head + "trials 1e12\n", kMcTooLarge, "1e+12 trials requested"},
      {head + "bins 0\n", kMcParameter, "\"0\" must be a whole number from 1 to 100000"},
      {head + "digits 2.5\n", kMcParameter, "must be a whole number from 1 to 6"},
      {head + "probability 1\n", kMcParameter, "probability must lie between 0 and 1"},
      {head + "frobnicate 1\n", kMcSyntax, "f(4): unknown keyword \"frobnicate\""},
      {head + "k 2\nk 3\n", kMcMissing, "f(5): k given twice"},
      {head + "binary 1\n", kMcMissing, "binary data requested but no binfile"},
      {head + "correlation a b\n", kMcSyntax, "correlation needs two names"},
      {"tarvik-mc 1\noutput y\n", kMcMissing, "f: no equation"},
      {"tarvik-mc 1\nequation y = x\n", kMcMissing, "f: no output selected"},
      {head + "output y\n", kMcMissing, "output y given twice"},
      {head + "stafile\n", kMcSyntax, "file name missing"},
  };
  for (const TCase& c : cases) {
    try {
      ParseMcInput(c.text, "f");
      ADD_FAILURE() << c.text << " accepted";
    } catch (const EMcError& e) {
      EXPECT_EQ(e.Number(), c.number) << e.Message();
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

TEST(McInput, MissingFileIsAClearError) {
  try {
    ReadMcInputFile("/nonexistent/folder/model.mci");
    ADD_FAILURE();
  } catch (const EMcError& e) {
    EXPECT_EQ(e.Number(), kMcFile);
    EXPECT_NE(e.Message().find("/nonexistent/folder/model.mci"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvik
