#include "simulation/engine/McModelBuilder.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "equation/Equ.h"
#include "simulation/engine/McErrors.h"

namespace tarvik {
namespace {

TMcInput Input(const std::string& body) {
  return ParseMcInput("tarvik-mc 1\ntrials 20000\n" + body, "m.mci");
}

// Every trial of the block program against the equation engine's own scalar evaluation of
// the same equations at the same input values: equal to rounding where the engine gives a
// value, NaN where it raises an error.
void CompareWithEquationEngine(const std::string& body, std::uint64_t seed) {
  SCOPED_TRACE(body);
  const TMcInput input = Input(body);
  const TMcModel model = McBuildModel(input);
  TMcBlockEvaluator evaluator(model, seed);
  double* const* col = evaluator.Evaluate(3, kMcBlockTrials);

  std::vector<std::string> lines = input.equations;
  for (std::string& l : lines) {
    if (l.back() != ';') l += ';';
  }
  TEqu equ(lines);
  equ.options.MultipleStatements = true;
  equ.options.AllowUserFunctions = true;
  equ.options.MaxResults = 1000;
  equ.Compile();
  // const() caches its first value: evaluate once at the expectations, as the engine does.
  for (std::size_t i = 0; i < model.inputNames.size(); ++i) {
    equ.SetValueByName(model.inputNames[i], model.samplers[i].Distribution().Mean());
  }
  for (const std::string& out : model.outputNames) {
    try {
      equ.GetValue(equ.IndexOfSymbol(out));
    } catch (const ECommonError&) {
    }
  }
  int failures = 0;
  for (std::size_t t = 0; t < kMcBlockTrials; ++t) {
    for (std::size_t i = 0; i < model.inputNames.size(); ++i) {
      equ.SetValueByName(model.inputNames[i], col[i][t]);
    }
    for (std::size_t o = 0; o < model.outputNames.size(); ++o) {
      const double got = col[model.program.Outputs()[o]][t];
      bool raised = false;
      Extended want = 0;
      try {
        want = equ.GetValue(equ.IndexOfSymbol(model.outputNames[o])).value;
      } catch (const ECommonError&) {
        raised = true;
      }
      if (raised) {
        ++failures;
        EXPECT_TRUE(std::isnan(got)) << "trial " << t << ": " << got;
      } else {
        ASSERT_FALSE(std::isnan(got)) << "trial " << t << " expected " << static_cast<double>(want);
        EXPECT_NEAR(got, static_cast<double>(want), 1e-12 * std::max(1.0, std::fabs(got)))
            << "trial " << t;
      }
    }
  }
  (void)failures;
}

TEST(McModelBuilder, BlockProgramsComputeWhatTheEquationEngineComputes) {
  const std::string gaussAB = "input a gauss 1.5 1\ninput b rect 2 1.5\ninput c gauss -0.5 2\n";
  const char* models[] = {
      "equation y = (a + b)*c - a/b + b^2 - 2^-1 + |a - 7|\noutput y\n",
      "equation y = sqrt(a) + ln(b) - log(c) + exp(c/3)\noutput y\n",
      "equation y = sin(a)*cos(b) + tan(c) + cot(a) + atan(b) + acot(c)\noutput y\n",
      "equation y = asin(a/3) + acos(c/4) + sinh(b) - cosh(c) + tanh(a) + coth(b)\noutput y\n",
      "equation y = asinh(a) + acosh(b) + atanh(c/5) + acoth(b + 0.5)\noutput y\n",
      "equation y = sqr(a) + rad(b) + deg(c) + root3(c)\noutput y\n",
      "equation y = a^b + c^2 + c^-3 + b^0.5 + a^0 + (-b)^3\noutput y\n",
      "equation y = average(a, b, c) + \\frac\\(a, b)\noutput y\n",
      "equation z = a*b + 1; y = z^2 - z/c\nequation w = y + z\noutput w\noutput z\n",
      "equation w = y - 1\nequation y = 2*a + b\noutput w\n",  // used before defined
      "equation f(x, u) = x*u + x\nequation g(v) = f(v, 2)/v\nequation y = f(a, b) + g(c)\noutput "
      "y\n",
      "equation y = a - const(a) + const(b*c)\noutput y\n",
      "equation y = 2.0*3.0 + sqrt(4.0) - a\noutput y\n",
  };
  std::uint64_t seed = 1;
  for (const char* m : models) CompareWithEquationEngine(std::string(m) + gaussAB, seed++);
}

TEST(McModelBuilder, ConstantFoldingAndFusion) {
  const TMcModel m =
      McBuildModel(Input("equation y = a*2.0 + 3.0*4.0\ninput a gauss 1 1\noutput y\n"));
  // One fused multiply-add of the input with two constants, written into y's column.
  ASSERT_EQ(m.program.Ops().size(), 1u) << m.program.Dump();
  EXPECT_EQ(m.program.Ops()[0].code, TBlockOpCode::kMulAdd);
  EXPECT_EQ(m.program.Ops()[0].c.value, 12.0);
}

TEST(McModelBuilder, OnlyWhatTheOutputsNeedIsEvaluated) {
  std::vector<std::string> warnings;
  const TMcModel m =
      McBuildModel(Input("equation y = a + 1; z = sqrt(b)\ninput a gauss 1 1\ninput b gauss 1 1\n"
                         "input c rect 0 1\noutput y\n"),
                   &warnings);
  EXPECT_EQ(m.inputNames, (std::vector<std::string>{"a"}));
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("input b is not needed"), std::string::npos);
  EXPECT_NE(warnings[1].find("input c is not needed"), std::string::npos);
}

TEST(McModelBuilder, CorrelatedNonGaussianInputsWarnOfTheCopula) {
  std::vector<std::string> warnings;
  McBuildModel(Input("equation y = a + b + c\ninput a gauss 1 1\ninput b rect 0 1\n"
                     "input c gauss 0 1\ncorrelation a b 0.5\ncorrelation a c 0.2\noutput y\n"),
               &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("correlated inputs b are not Gaussian"), std::string::npos);
}

TEST(McModelBuilder, ModelErrorsNameTheLine) {
  struct TCase {
    std::string body;
    int number;
    const char* text;
  } cases[] = {
      {"input a gauss 1 1\nequation y = a +\noutput y\n", kMcEquation, "m.mci(4): "},
      {"equation y = a\ninput a gauss 1 1\noutput q\n", kMcEquation,
       "m.mci(5): output q is no result"},
      {"equation y = a\ninput a gauss 1 1\noutput a\n", kMcEquation, "output a is no result"},
      {"equation y = a*b\ninput a gauss 1 1\noutput y\n", kMcMissing,
       "no input line for the input quantity b"},
      {"equation y = a\ninput a gauss 1 1\ncorrelation a zz 0.5\noutput y\n", kMcMissing,
       "correlation names zz, which is no input"},
      {"equation y = a + b\ninput a gauss 1 1\ninput b gauss 1 1\ncorrelation a b 1.5\noutput y\n",
       kMcCorrelation, "outside"},
      {"equation y = a; a = y\noutput y\n", kMcEquation, "m.mci"},
  };
  for (const TCase& c : cases) {
    try {
      McBuildModel(Input(c.body));
      ADD_FAILURE() << c.body;
    } catch (const EMcError& e) {
      EXPECT_EQ(e.Number(), c.number) << e.Message();
      EXPECT_NE(e.Message().find(c.text), std::string::npos) << e.Message();
    }
  }
}

// Every result takes a column of its own and the operations name columns in 16 bits: a
// model that needs more columns is refused, not evaluated in the wrong ones.
TEST(McModelBuilder, ModelsBeyondTheColumnLimitAreRefused) {
  std::string body = "input x gauss 1 1\n";
  for (int i = 1; i <= 65600; ++i) {
    const std::string y = "y" + std::to_string(i);
    body += "equation " + y + " = x*" + std::to_string(i) + "\noutput " + y + "\n";
  }
  try {
    McBuildModel(Input(body));
    ADD_FAILURE() << "built";
  } catch (const EMcError& e) {
    EXPECT_EQ(e.Number(), kMcEquation);
    EXPECT_NE(e.Message().find("the equations are too large"), std::string::npos) << e.Message();
  }
}

// What the outputs need is found without recursion: a long chain of results (each from the one
// before) cannot exhaust the stack. A chain too long for the columns is refused; a shorter one
// is evaluated in full.
TEST(McModelBuilder, LongChainsOfResults) {
  auto chain = [](int n) {
    std::string body = "input x gauss 1 1\nequation y1 = x\n";
    for (int i = 2; i <= n; ++i) {
      body += "equation y" + std::to_string(i) + " = y" + std::to_string(i - 1) + " + 1\n";
    }
    return body + "output y" + std::to_string(n) + "\n";
  };
  try {
    McBuildModel(Input(chain(200000)));
    ADD_FAILURE() << "built";
  } catch (const EMcError& e) {
    EXPECT_NE(e.Message().find("the equations are too large"), std::string::npos) << e.Message();
  }
  const TMcModel m = McBuildModel(Input(chain(2000)));
  TMcBlockEvaluator evaluator(m, 1);
  double* const* col = evaluator.Evaluate(0, 10);
  // 1999 additions of 1, each rounded to the double near 2000.
  for (std::size_t t = 0; t < 10; ++t) {
    EXPECT_NEAR(col[m.program.Outputs()[0]][t], col[0][t] + 1999, 1e-9);
  }
}

// Trials that overflow double in an intermediate value but not in extended precision are
// rescued by the re-evaluation; real domain errors are counted under their number.
TEST(McModelBuilder, FailedTrialsAreReevaluatedByTheEquationEngine) {
  const TMcModel m =
      McBuildModel(Input("equation y = exp(x)/exp(x - 1); z = sqrt(x - 710)\ninput x rect 705 10\n"
                         "output y\noutput z\n"));
  TMcRunParams p;
  p.trials = 20000;
  TMcRunOptions o;
  o.seed = 5;
  const TMcRunResult r = RunMcSimulation(m, p, o);
  EXPECT_EQ(r.outputs[0].failed, 0u);
  EXPECT_NEAR(r.outputs[0].summary.q.mean, std::exp(1.0), 1e-12);
  // sqrt of a negative number (x below 710, three quarters of the trials): error 414.
  EXPECT_EQ(r.outputs[1].failures.at(414), r.outputs[1].failed);
  EXPECT_NEAR(static_cast<double>(r.outputs[1].failed), 15000, 5 * std::sqrt(20000 * 0.75 * 0.25));
}

}  // namespace
}  // namespace tarvik
