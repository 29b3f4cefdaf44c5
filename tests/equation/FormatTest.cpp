#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "equation/Equ.h"

namespace tarvik {
namespace {

std::unique_ptr<TEqu> Model(std::vector<std::string> lines) {
  auto equ = std::make_unique<TEqu>(std::move(lines));
  equ->options.MultipleStatements = true;
  equ->options.AllowUserFunctions = true;
  equ->options.MaxResults = 1000;
  equ->Compile();
  return equ;
}

// The right-hand side of y's equation as the formatter writes it.
std::string Formatted(std::vector<std::string> lines, const TFormatRules& rules = {}) {
  auto equ = Model(std::move(lines));
  std::string text = equ->EquationTextWith(equ->IndexOfSymbol("y"), rules);
  EXPECT_EQ(equ->TextStack().Count(), 0);
  const std::string head = "y = ";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.back(), ';');
  return text.substr(head.size(), text.size() - head.size() - 1);
}

TEST(Formatter, BracketsOnlyWhereTheyChangeTheMeaning) {
  const std::pair<const char*, const char*> cases[] = {
      {"y = (a+b)/c", "(a + b)/c"},
      {"y = a/(b*c)",
       "a/(b\xB7"
       "c)"},
      {"y = a - (b - c)", "a - (b - c)"},
      {"y = a - (b + c)", "a - (b + c)"},
      {"y = a + (b - c)", "a + b - c"},
      {"y = a/(b/c)", "a/(b/c)"},
      {"y = (a/b)/c", "a/b/c"},
      {"y = -(a+b)", "-(a + b)"},
      {"y = -(a*b)",
       "-a\xB7"
       "b"},
      {"y = (-a)*b",
       "(-a)\xB7"
       "b"},
      {"y = a*-b", "a\xB7(-b)"},
      {"y = (a^b)^c", "(a^b)^c"},
      {"y = a^(b^c)", "a^b^c"},
      {"y = (-a)^b", "(-a)^b"},
      {"y = -a^b", "-a^b"},
      {"y = a^-b", "a^(-b)"},
      {"y = (a*b)^c",
       "(a\xB7"
       "b)^c"},
      {"y = |a - b|*c",
       "|a - b|\xB7"
       "c"},
      {"y = sin(a + b)^2", "sin(a + b)^2.0"},
      {"y = a - -b", "a - -b"},
      {"y = --a", "--a"},
      {"y = average(a, b)", "(a + b)/2.0"},
      {"y = \\frac\\(a, b + c)", "a/(b + c)"},
      {"y = const(a)", "const(a)"},
  };
  for (const auto& [equation, text] : cases) EXPECT_EQ(Formatted({equation}), text) << equation;
}

TEST(Formatter, ForcedDecimalPoint) {
  TFormatRules plain;
  plain.ForceDecimalPoint = false;
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"y = x^2", "x^2.0", "x^2"},
      {"y = x^-2", "x^-2.0", "x^-2"},
      {"y = 5", "5.0", "5"},
      {"y = 1e-3", "1.0E-3", "1E-3"},
      {"y = 2.5e3*x", "2.5E3\xB7x", "2.5E3\xB7x"},
      {"y = .5", ".5", ".5"},
  };
  for (const auto& [equation, forced, as_written] : cases) {
    EXPECT_EQ(Formatted({equation}), forced) << equation;
    EXPECT_EQ(Formatted({equation}, plain), as_written) << equation;
  }
}

TEST(Formatter, ReplacedRules) {
  TFormatRules rules;
  rules.OperatorTemplates[kOpPowerC] = "pow(%P1%, %P2%)";
  rules.OperatorTemplates[kOpMul] = "%P1% * %P2%";
  rules.BracketTemplates[kOpMul] = "[%P1%]";
  rules.FunctionTemplates[kFnSqrt] = "SQRT(%P1%)";
  rules.AssignTemplate = "%P1% := %P2%   {%P1%}";
  rules.SetSymbolText("a", "\\alpha\\");
  rules.SetSymbolText("b", "");  // an empty text keeps the name
  auto equ = Model({"y = sqrt(a + b)*(b - c)^2*(a + c)"});
  EXPECT_EQ(equ->EquationTextWith(0, rules),
            "y := SQRT(\\alpha\\ + b) * pow((b - c), 2.0) * [\\alpha\\ + c]   {y}");
  rules.ConstTemplate.clear();
  equ = Model({"y = 2*const(a)"});
  try {
    equ->EquationTextWith(0, rules);
    FAIL();
  } catch (const EEquError& e) {
    EXPECT_EQ(e.Number(), 433);
    EXPECT_EQ(e.Argument(), "const()");
  }
  rules.FunctionTemplates[kFnSin].clear();
  equ = Model({"y = sin(a)"});
  try {
    equ->EquationTextWith(0, rules);
    FAIL();
  } catch (const EFunctionError& e) {
    EXPECT_EQ(e.Number(), 405);
  }
  EXPECT_EQ(equ->TextStack().Count(), 0);
  EXPECT_EQ(equ->EquationText(equ->IndexOfSymbol("a")), "");  // an input has no equation
  EXPECT_THROW(equ->EquationText(99), EEquError);
}

// Formatting a compiled equation and compiling the text again gives the same values.
TEST(Formatter, RoundTripKeepsTheValues) {
  const std::vector<std::string> functions = {
      "f(t) = t^2;",
      "g(s, t) = f(s)/t - s;",
      "h(t) = -t + 1;",
  };
  const char* const cases[] = {
      "y = (a + b)/c - a/(b*c) + a/(b/c)",
      "y = -(a + b)*c - -a^b + (-a)^2",
      "y = a^b^c + (a^b)^c + a^-b + a^-2 + 2^-1",
      "y = a*(b/c) + a + (b - c) - (a - b)",
      "y = |a - b|*c/|c - 7|",
      "y = sqr(a) + sqrt(b) + exp(-c) + ln(b) + log(c) + root3(a - 9)",
      "y = sin(a) + cos(b) + tan(c) + cot(a) + asin(0.3) + acos(-0.2) + atan(b) + acot(c)",
      "y = sinh(a) + cosh(b) + tanh(c) + coth(a) + asinh(b) + acosh(c) + atanh(0.1)",
      "y = acoth(c) + rad(a) + deg(b)",
      "y = average(a, b, c, 1e-3) + const(b)*2.5E2 + \\frac\\(a, b - c)",
      "y = f(a) + g(b, c)*h(a - b) - f(g(a, h(c)))",
      "y = h(a)^2 + 1/h(b) - h(c)*h(c)",
  };
  for (bool expand : {false, true}) {
    TFormatRules rules;
    rules.ExpandUserFunctions = expand;
    for (const char* equation : cases) {
      SCOPED_TRACE(std::string(equation) + (expand ? " expanded" : ""));
      std::vector<std::string> lines = functions;
      lines.push_back(equation);
      auto original = Model(lines);
      const std::string text = original->EquationTextWith(original->IndexOfSymbol("y"), rules);
      lines.back() = text;
      auto again = Model(lines);
      for (auto* equ : {original.get(), again.get()}) {
        equ->SetValueByName("a", 1.25L);
        equ->SetValueByName("b", 2.5L);
        equ->SetValueByName("c", 3.75L);
      }
      const Extended before = original->GetValueChecked(original->IndexOfSymbol("y"));
      const Extended after = again->GetValueChecked(again->IndexOfSymbol("y"));
      EXPECT_NEAR(static_cast<double>(after), static_cast<double>(before),
                  1e-15 * std::fabs(static_cast<double>(before)))
          << text;
      // The text of the recompiled equation is the same text.
      EXPECT_EQ(again->EquationTextWith(again->IndexOfSymbol("y"), rules), text);
    }
  }
}

TEST(UserFunctions, FormattedAsCallsOrByTheirBodies) {
  TFormatRules expand;
  expand.ExpandUserFunctions = true;
  EXPECT_EQ(Formatted({"f(t) = t^2;", "y = f(a) + f(b)"}), "f(a) + f(b)");
  EXPECT_EQ(Formatted({"f(t) = t^2;", "y = f(a) + f(b)"}, expand), "a^2.0 + b^2.0");
  EXPECT_EQ(Formatted({"f(t) = t + 1;", "y = f(a)*c"}, expand),
            "(a + 1.0)\xB7"
            "c");
  EXPECT_EQ(Formatted({"f(t) = t + 1;", "y = f(a)*c"}),
            "f(a)\xB7"
            "c");
  EXPECT_EQ(Formatted({"f(u, v) = u/v;", "y = f(a + b, c*d)/e"}, expand),
            "(a + b)/(c\xB7"
            "d)/e");
  EXPECT_EQ(Formatted({"f(t) = t^2;", "g(t) = f(t) + 1;", "y = g(x - 1)"}, expand),
            "(x - 1.0)^2.0 + 1.0");
  EXPECT_EQ(Formatted({"f(t) = t^2;", "g(t) = f(t) + 1;", "y = g(x - 1)"}), "g(x - 1.0)");
}

TEST(UserFunctions, BodiesNest64Deep) {
  // f1(t) = t + 1; f2(t) = f1(t); ...: y = fn(x) runs y's statement and n bodies inside it.
  auto chain = [](int n) {
    std::vector<std::string> lines{"f1(t) = t + 1;"};
    for (int i = 2; i <= n; ++i)
      lines.push_back("f" + std::to_string(i) + "(t) = f" + std::to_string(i - 1) + "(t);");
    lines.push_back("y = f" + std::to_string(n) + "(x)");
    return lines;
  };
  TFormatRules expand;
  expand.ExpandUserFunctions = true;
  EXPECT_EQ(Formatted(chain(63), expand), "x + 1.0");
  auto ok = Model(chain(63));
  ok->SetValueByName("x", 2);
  EXPECT_EQ(ok->GetValue(ok->IndexOfSymbol("y")).value, 3);
  EXPECT_NO_THROW(ok->CompileDerivatives());

  auto deep = Model(chain(64));
  const int y = deep->IndexOfSymbol("y");
  deep->SetValueByName("x", 2);
  const struct {
    const char* run;
    std::function<void()> f;
  } runs[] = {
      {"formatting", [&] { deep->EquationTextWith(y, expand); }},
      {"evaluation", [&] { deep->GetValue(y); }},
      {"derivatives", [&] { deep->CompileDerivatives(); }},
  };
  for (const auto& r : runs) {
    try {
      r.f();
      ADD_FAILURE() << r.run;
    } catch (const EEquLimitsError& e) {
      EXPECT_EQ(e.Number(), 420) << r.run;
    }
  }
  // Nothing is left behind: written as calls, the same statement formats.
  EXPECT_EQ(deep->TextStack().Count(), 0);
  EXPECT_EQ(deep->EquationText(y), "y = f64(x);");
}

TEST(UserFunctions, ExpandedTextsStopBeyond4MiB) {
  // f(t) = t + t doubles its argument's text: n nested calls of x write 4*2^n - 3 characters.
  auto nested = [](int n) {
    std::string call = "x";
    for (int i = 0; i < n; ++i) call = "f(" + call + ")";
    return std::vector<std::string>{"f(t) = t + t;", "y = " + call};
  };
  TFormatRules expand;
  expand.ExpandUserFunctions = true;
  EXPECT_EQ(Formatted(nested(2), expand), "x + x + x + x");
  EXPECT_EQ(Formatted(nested(19), expand).size(), 4u * (1u << 19) - 3);  // 2 MiB
  auto equ = Model(nested(21));                                          // 8 MiB
  try {
    equ->EquationTextWith(equ->IndexOfSymbol("y"), expand);
    FAIL();
  } catch (const EEquLimitsError& e) {
    EXPECT_EQ(e.Number(), 119);
  }
  EXPECT_EQ(equ->TextStack().Count(), 0);
}

TEST(UserFunctions, ErrorsInABodyCarryTheBodysLine) {
  auto equ = Model({"f(t) = 1/t;", "g(t) = f(t - 1)*2;", "y = g(a)"});
  equ->SetValueByName("a", 1);
  try {
    equ->GetValue(equ->IndexOfSymbol("y"));
    FAIL();
  } catch (const EOperatorError& e) {
    EXPECT_EQ(e.Number(), 410);
    EXPECT_EQ(e.Detail(), 0);
  }
}

TEST(UserFunctions, NoFunctionCanReachItself) {
  auto error = [](std::vector<std::string> lines) {
    try {
      Model(std::move(lines));
    } catch (const EParserError& e) {
      return e.Number();
    }
    return 0;
  };
  // A body can call only functions defined before it, so no two call each other.
  EXPECT_EQ(error({"f(t) = g(t);", "g(t) = f(t);", "y = f(1)"}), 127);
  EXPECT_EQ(error({"f(t) = t;", "g(t) = f(t);", "f(t) = g(t)"}), 129);
  EXPECT_EQ(error({"f(s, t) = t;", "y = f(a)"}), 133);
  EXPECT_EQ(error({"f(t, t) = t"}), 131);
  EXPECT_EQ(error({"f(2) = 1"}), 130);
  // Reaching the function through a result is a loop of the equations.
  auto equ = Model({"f(t) = t + z + a;", "z = f(1)"});
  EXPECT_THROW(equ->GetValue(equ->IndexOfSymbol("z")), EEquMathLoop);
  try {
    equ->CompileDerivatives();
    FAIL();
  } catch (const EEquMathLoop& e) {
    EXPECT_EQ(e.Number(), 411);
  }
}

}  // namespace
}  // namespace tarvik
