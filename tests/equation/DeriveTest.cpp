/*
 * Compiles a model's equations and then their symbolic derivatives, and checks the derivative
 * statements against central differences, against their expected postfix words, and against
 * counts, limits and error numbers. Model must run before any other helper, since they all
 * dereference equ_, and each call replaces the previous equation system. Run interprets one
 * compiled statement on a value stack. Symbolic builds on Run, while Numeric moves an input, reads
 * the result twice and puts the input back. The plain TEST_F cases and the failing lambda build on
 * these helpers or on their own TEqu objects.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ProgramDump.h"
#include "equation/Equ.h"

namespace tarvik {
namespace {

// A model's equation system with its derivatives compiled.
class DeriveEqu : public ::testing::Test {
 protected:
  // Options must be set before Compile, and CompileDerivatives only works on a compiled program.
  // The returned reference stays valid until the next Model call.
  TEqu& Model(std::vector<std::string> lines) {
    equ_ = std::make_unique<TEqu>(std::move(lines));
    equ_->options.MultipleStatements = true;
    equ_->options.AllowUserFunctions = true;
    equ_->options.MaxResults = 100000;
    equ_->Compile();
    equ_->CompileDerivatives();
    return *equ_;
  }
  // A negative index means the name is not a symbol, which the presence check for w below relies
  // on.
  int Index(const std::string& name) const { return equ_->IndexOfSymbol(name); }
  void Set(const std::string& name, Extended v) { equ_->SetValueByName(name, v); }

  // The derivative statement of y by x in words, without its assignment; "" when none.
  std::string Derivative(const std::string& y, const std::string& x) const {
    // d below zero means no derivative symbol of that pair exists; a start below zero means the
    // symbol exists but has no compiled statement.
    const int d = equ_->IndexOfSymbol(equ_->DerivativeName(Index(y), Index(x)));
    if (d < 0 || equ_->Symbol(d).start < 0) return {};
    const std::string words = test::DumpProgram(*equ_, equ_->Symbol(d).start);
    // The dump ends with the assignment. If " :=" is missing, find gives npos and the whole dump
    // is kept.
    return words.substr(0, words.find(" :="));
  }

  // Runs one statement the way the evaluator does, reading derivative symbols through their
  // own statements (the evaluator itself refuses to read them).
  Extended Run(int start) {
    std::vector<Extended> stack;
    const TUPNList& p = equ_->Program();
    // The loop has no bound of its own: it ends at the statement's kUpnAssign step, or at an
    // unexpected step kind, which fails the test.
    for (int i = start;; ++i) {
      const TUPNEntry& e = p.Entry(i);
      switch (e.kind) {
        case kUpnSymbol:
          if (equ_->Symbol(e.arg).kind == kSymDerivative) {
            // A derivative's value is its own statement run recursively, so a chain such as y by x
            // through z's derivative is evaluated at the current inputs.
            stack.push_back(Run(equ_->Symbol(e.arg).start));
          } else {
            stack.push_back(equ_->GetValueChecked(e.arg));
          }
          break;
        case kUpnNumber:
        case kUpnConstNumber:
          stack.push_back(equ_->Numbers().Value(e.arg));
          break;
        case kUpnOperator: {
          // Unary operators replace the top value. Binary ones pop b and combine it with the value
          // below as left operand, so "x NEG v sqr DIV" gives (-x)/v².
          const Extended b = stack.back();
          if (OperatorTable[e.arg].operands == 1) {
            stack.back() = OperatorValue(e.arg, 0, b);
          } else {
            stack.pop_back();
            stack.back() = ApplyOperator(e.arg, stack.back(), b);
          }
          break;
        }
        case kUpnFunction:
          // Functions take one argument and replace it in place.
          stack.back() = ApplyFunction(e.arg, stack.back());
          break;
        case kUpnAssign:
          // The value on top when the assignment step is reached is the statement's result.
          return stack.back();
        default:
          ADD_FAILURE() << "step kind " << int(e.kind) << " in a derivative statement";
          return 0;
      }
    }
  }

  // The symbolic derivative of y by x at the current inputs; 0 when none was compiled.
  Extended Symbolic(const std::string& y, const std::string& x) {
    const int d = equ_->IndexOfSymbol(equ_->DerivativeName(Index(y), Index(x)));
    if (d < 0 || equ_->Symbol(d).start < 0) return 0;
    return Run(equ_->Symbol(d).start);
  }

  // Central difference with a step scaled to the point.
  Extended Numeric(const std::string& y, const std::string& x, Extended at) {
    // A step of the cube root of epsilon balances rounding against truncation error for central
    // differences. It grows with |at|, so at 40 it is forty times the step at 0.3.
    const Extended h =
        std::cbrt(std::numeric_limits<Extended>::epsilon()) * std::max<Extended>(1, std::fabs(at));
    Set(x, at + h);
    const Extended up = equ_->GetValueChecked(Index(y));
    Set(x, at - h);
    const Extended down = equ_->GetValueChecked(Index(y));
    // Restores x so the symbolic derivative read afterwards sees the same inputs.
    Set(x, at);
    return (up - down) / (2 * h);
  }

  std::unique_ptr<TEqu> equ_;
};

// One equation with the x values at which its derivative is compared.
struct TCheck {
  const char* equation;  // defines y from x (and w = 0.7 where used)
  std::vector<double> points;
};

// Every standard function and operator, alone (derivative of the argument one) and applied to
// an inner expression (the chain rule), each at several points of its domain.
const TCheck kChecks[] = {
    {"y = sqr(x)", {-2, 0.3, 5}},
    {"y = sqr(3*x - 1)", {-2, 0.3, 5}},
    {"y = sqrt(x)", {0.01, 1.5, 40}},
    {"y = sqrt(x*x + 1)", {-3, 0.2, 7}},
    {"y = exp(x)", {-4, 0, 3}},
    {"y = exp(-x^2)", {-1.5, 0.1, 2}},
    {"y = ln(x)", {0.05, 1, 100}},
    {"y = ln(x^2 + 1)", {-2, 0.5, 3}},
    {"y = log(x)", {0.05, 1, 100}},
    {"y = log(2*x)", {0.05, 1, 100}},
    {"y = sin(x)", {-2, 0, 1.2}},
    {"y = sin(x^2)", {-2, 0.4, 1.2}},
    {"y = cos(x)", {-2, 0.5, 3}},
    {"y = cos(2*x + 1)", {-2, 0.5, 3}},
    {"y = tan(x)", {-1.2, 0.1, 1}},
    {"y = tan(x/2)", {-1.2, 0.1, 2}},
    {"y = cot(x)", {-1.2, 0.1, 2}},
    {"y = cot(3*x)", {-0.9, 0.1, 0.7}},
    {"y = asin(x)", {-0.9, 0, 0.7}},
    {"y = asin(x/3)", {-2, 0.4, 2.5}},
    {"y = acos(x)", {-0.9, 0, 0.7}},
    {"y = acos(x/3)", {-2, 0.4, 2.5}},
    {"y = atan(x)", {-5, 0, 2}},
    {"y = atan(x^3)", {-1.5, 0.2, 2}},
    {"y = acot(x)", {-5, 0, 2}},
    {"y = acot(2*x)", {-5, 0.3, 2}},
    {"y = sinh(x)", {-3, 0, 2}},
    {"y = sinh(x*x)", {-1.5, 0.2, 2}},
    {"y = cosh(x)", {-3, 0, 2}},
    {"y = cosh(x/4)", {-3, 0.5, 2}},
    {"y = tanh(x)", {-3, 0, 2}},
    {"y = tanh(2*x)", {-1, 0.1, 0.8}},
    {"y = coth(x)", {-3, 0.2, 2}},
    {"y = coth(x + 3)", {-1, 0.5, 2}},
    {"y = asinh(x)", {-3, 0, 2}},
    {"y = asinh(x^2)", {-2, 0.3, 1.5}},
    {"y = acosh(x)", {1.1, 2, 30}},
    {"y = acosh(x*x + 1.5)", {-2, 0.3, 1.5}},
    {"y = atanh(x)", {-0.9, 0, 0.6}},
    {"y = atanh(x/4)", {-3, 0.5, 2}},
    {"y = acoth(x)", {-3, 1.2, 5}},
    {"y = acoth(x + 4)", {-2, 0.5, 3}},
    {"y = rad(x)", {-90, 0, 270}},
    {"y = rad(x^2)", {-9, 1, 27}},
    {"y = deg(x)", {-2, 0, 3}},
    {"y = deg(sin(x))", {-2, 0.2, 3}},
    {"y = root3(x)", {-8, 0.2, 27}},
    {"y = root3(x + 10)", {-8, 0.5, 17}},
    {"y = -x", {-2, 3}},
    {"y = -(x^3)", {-2, 3}},
    {"y = |x|", {-2, 3}},
    {"y = |x^3 - 2|", {-2, 0.5, 3}},
    {"y = x^3", {-2, 0.5, 3}},
    {"y = x^-2", {-2, 0.5, 3}},
    {"y = x^0.5", {0.1, 2, 30}},
    {"y = (2*x + 1)^1", {-2, 3}},
    {"y = (x^2 + 1)^-1.5", {-2, 0.1, 3}},
    {"y = x^w", {0.2, 1, 4}},
    {"y = w^x", {-2, 0, 3}},
    {"y = x^x", {0.3, 1, 2.5}},
    {"y = x^(w + 2)", {0.2, 1, 4}},
    {"y = x^(0*w + 3)", {-2, 0.5, 3}},  // a negative base with an integral exponent
    {"y = x*w", {-2, 3}},
    {"y = x*x*x", {-2, 0.5, 3}},
    {"y = x/w", {-2, 3}},
    {"y = w/x", {-2, 0.5, 3}},
    {"y = x/(x + 3)", {-2, 0.5, 3}},
    {"y = x + w", {-2, 3}},
    {"y = w - x", {-2, 3}},
    {"y = x - x^2", {-2, 3}},
    {"y = average(x, w, x^2)", {-2, 3}},
    {"y = \\frac\\(x, 1 + x^2)", {-2, 0.5, 3}},
    {"y = const(w)*x", {-2, 3}},
    {"y = sin(x)*exp(x)/(1 + x^2) - ln(x)^2", {0.3, 1, 2.5}},
};

// The tolerance is 1e-8 relative to the numeric value, with an absolute floor for values below
// one.
TEST_F(DeriveEqu, EveryFunctionAndOperatorAgreesWithCentralDifferences) {
  for (const TCheck& check : kChecks) {
    SCOPED_TRACE(check.equation);
    Model({check.equation});
    // w is a symbol only in equations that use it.
    if (Index("w") >= 0) Set("w", 0.7L);
    for (double at : check.points) {
      SCOPED_TRACE(at);
      Set("x", at);
      const Extended numeric = Numeric("y", "x", at);
      const Extended symbolic = Symbolic("y", "x");
      EXPECT_NEAR(static_cast<double>(symbolic), static_cast<double>(numeric),
                  1e-8 * std::max(1.0, std::fabs(static_cast<double>(numeric))));
    }
  }
}

TEST_F(DeriveEqu, ChainsThroughInterimResultsAndUserFunctions) {
  const std::vector<std::string> model = {
      "f(t) = t^2*w;",    "g(s, t) = f(s) + s/t + sin(f(t));", "z = x^3 - w;",
      "v = g(z, x + 2);", "y = v*z + f(g(x, 1 + w));",
  };
  Model(model);
  Set("w", 0.7L);
  for (double at : {-1.3, 0.4, 1.7}) {
    SCOPED_TRACE(at);
    Set("x", at);
    for (const char* result : {"z", "v", "y"}) {
      SCOPED_TRACE(result);
      const Extended numeric = Numeric(result, "x", at);
      EXPECT_NEAR(static_cast<double>(Symbolic(result, "x")), static_cast<double>(numeric),
                  1e-8 * std::max(1.0, std::fabs(static_cast<double>(numeric))));
      // A fixed step of 1e-6 for w, which is why this comparison is looser, at 1e-7.
      const Extended by_w = [&] {
        const Extended h = 1e-6L;
        Set("w", 0.7L + h);
        const Extended up = equ_->GetValueChecked(Index(result));
        Set("w", 0.7L - h);
        const Extended down = equ_->GetValueChecked(Index(result));
        Set("w", 0.7L);
        return (up - down) / (2 * h);
      }();
      EXPECT_NEAR(static_cast<double>(Symbolic(result, "w")), static_cast<double>(by_w),
                  1e-7 * std::max(1.0, std::fabs(static_cast<double>(by_w))));
    }
  }
}

// f(t) = t*t called n times inside itself: x^(2^n). Each call doubles the value program and
// more than doubles the derivative's.
std::vector<std::string> NestedSquares(int n) {
  // For n = 2 the result is {"f(t) = t*t;", "y = f(f(x))"}.
  std::string call = "x";
  for (int i = 0; i < n; ++i) call = "f(" + call + ")";
  return {"f(t) = t*t;", "y = " + call};
}

TEST_F(DeriveEqu, NestedCallsExpandIntoTheDerivative) {
  Model(NestedSquares(10));
  Set("x", 2);
  // y = x^1024, so dy/dx = 1024·x^1023, which at x = 2 is 2^10·2^1023 = 2^1033.
  EXPECT_EQ(Symbolic("y", "x"), std::ldexp(1.0L, 1033));  // 2^10 * 2^1023
}

TEST_F(DeriveEqu, ProgramsAreSimplifiedAsWritten) {
  Model({"y = a*b"});
  EXPECT_EQ(Derivative("y", "a"), "b");  // no multiplication by one
  EXPECT_EQ(Derivative("y", "b"), "a");

  Model({"y = 3*x + c"});
  EXPECT_EQ(Derivative("y", "x"), "3");
  EXPECT_EQ(Derivative("y", "c"), "1");

  Model({"y = x/v"});
  // The quotient rule keeps 1/v as a division rather than a power of v.
  EXPECT_EQ(Derivative("y", "x"), "1 v DIV");
  EXPECT_EQ(Derivative("y", "v"), "x NEG v sqr DIV");

  Model({"y = 2*z;", "z = x^2"});
  EXPECT_EQ(Derivative("y", "x"), "2 " + equ_->DerivativeName(Index("z"), Index("x")) + " MUL");
  EXPECT_EQ(Derivative("z", "x"), "2 x MUL");
  // Interim results are not variables of their own: the chain shows through z's symbol.
  EXPECT_EQ(Derivative("y", "z"), "");

  Model({"y = const(x) + a"});
  EXPECT_EQ(Derivative("y", "x"), "");
  EXPECT_EQ(Derivative("y", "a"), "1");

  Model({"myfun(t) = t^2;", "y = myfun(x)"});
  EXPECT_EQ(Derivative("y", "x"), "2 x MUL");

  Model({"y = a^1 + b^0 + c^3"});
  EXPECT_EQ(Derivative("y", "a"), "1");
  EXPECT_EQ(Derivative("y", "b"), "");
  // c^3 gives 3·c^2, with the exponent lowered as a number.
  EXPECT_EQ(Derivative("y", "c"), "3 c 2 POWER MUL");

  Model({"y = sin(2*x)"});
  // The outer derivative cos(2x) comes first and the inner derivative 2 is the last factor.
  EXPECT_EQ(Derivative("y", "x"), "2 x MUL cos 2 MUL");
}

TEST_F(DeriveEqu, OnlyNonZeroDerivativesAreCompiledOnce) {
  Model({"y = a*b;", "u = y + c;", "q = 5"});
  const int count = equ_->Program().Count();
  // A second call adds no steps to the program.
  equ_->CompileDerivatives();  // once per compile
  EXPECT_EQ(equ_->Program().Count(), count);
  int derivative_symbols = equ_->CountSymbols(kSymDerivative);
  // y by a and b, u by a, b and c.
  EXPECT_EQ(derivative_symbols, 5);
  EXPECT_EQ(equ_->DerivativeText(Index("q"), Index("a")), "");
  EXPECT_EQ(equ_->DerivativeText(Index("a"), Index("y")), "");  // an input has none

  // Derivative symbols hold no values and go with the next compile.
  const int d = equ_->DerivativeSymbol(Index("y"), Index("a"));
  EXPECT_EQ(equ_->Symbol(d).kind, kSymDerivative);
  // GetValue must throw EEquError 301 for a derivative symbol; FAIL is reached only if it returns.
  try {
    equ_->GetValue(d);
    FAIL();
  } catch (const EEquError& e) {
    EXPECT_EQ(e.Number(), 301);
  }
  // Compiling again drops every derivative symbol and the compiled flag.
  equ_->Compile();
  EXPECT_EQ(equ_->CountSymbols(kSymDerivative), 0);
  EXPECT_FALSE(equ_->DerivativesCompiled());
}

TEST_F(DeriveEqu, DerivativeTextsFormatTheStatements) {
  Model({"y = a*b + c/a"});
  const std::string name = equ_->DerivativeName(Index("y"), Index("a"));
  // The name follows the default DeriveFormat, with the result before the slash and the input
  // after it.
  EXPECT_EQ(name, "\\derive\\y\\sl\\\\derive\\a");
  // b, then -c·a'/sqr(a) with the factor a' = 1 left out
  EXPECT_EQ(equ_->DerivativeText(Index("y"), Index("a")), name + " = b + (-c)/sqr(a);");
  // Dropping the last character of the name, the input "a", and appending "c" gives the name of y
  // by c.
  EXPECT_EQ(equ_->DerivativeText(Index("y"), Index("c")),
            name.substr(0, name.size() - 1) + "c = 1.0/a;");
  EXPECT_EQ(equ_->DerivativeText(Index("y"), Index("y")), "");
  // Formatting a text leaves nothing behind on the text stack.
  EXPECT_EQ(equ_->TextStack().Count(), 0);
  // A derivative symbol without a compiled statement.
  Model({"y = a;", "z = 2*y"});
  // After this Compile no derivative statement exists, so the symbol created next has none and its
  // text is "####".
  equ_->Compile();
  equ_->DerivativeSymbol(Index("z"), Index("a"));
  EXPECT_EQ(equ_->DerivativeText(Index("z"), Index("a")), "####");
}

TEST_F(DeriveEqu, MoreThan1024DerivativesStopWithoutError) {
  // 40 results of 30 inputs each: 1200 derivatives.
  std::string sum = "x0";
  for (int i = 1; i < 30; ++i) sum += " + x" + std::to_string(i);
  std::vector<std::string> lines;
  for (int k = 0; k < 40; ++k) lines.push_back("y" + std::to_string(k) + " = " + sum + ";");
  Model(lines);
  int compiled = 0;
  for (int i = 0; i < equ_->SymbolCount(); ++i)
    if (equ_->Symbol(i).kind == kSymDerivative && equ_->Symbol(i).start >= 0) ++compiled;
  // Compilation stops once one more than 1024 derivatives is compiled, without throwing, and the
  // remaining symbols stay without statements.
  EXPECT_EQ(compiled, 1025);
}

TEST_F(DeriveEqu, FailuresLeaveTheProgramAsItWas) {
  // Each case uses its own TEqu, independent of equ_. After the expected error, the step count,
  // the compiled flag and every derivative symbol's start must be as they were before
  // CompileDerivatives.
  auto failing = [&](std::vector<std::string> lines, int number) {
    TEqu equ(std::move(lines));
    equ.options.MultipleStatements = true;
    equ.options.AllowUserFunctions = true;
    equ.options.MaxResults = 1000;
    equ.Compile();
    const int count = equ.Program().Count();
    try {
      equ.CompileDerivatives();
      ADD_FAILURE() << "no error " << number;
    } catch (const ECommonError& e) {
      EXPECT_EQ(e.Number(), number);
    }
    EXPECT_EQ(equ.Program().Count(), count);
    EXPECT_FALSE(equ.DerivativesCompiled());
    for (int i = 0; i < equ.SymbolCount(); ++i)
      if (equ.Symbol(i).kind == kSymDerivative) {
        EXPECT_EQ(equ.Symbol(i).start, -1);
      }
  };
  // a and b depend on each other, so no order of derivatives exists.
  failing({"a = b + x;", "b = a"}, 411);
  std::vector<std::string> chain = {"y1 = x;"};
  for (int i = 2; i <= 66; ++i)
    chain.push_back("y" + std::to_string(i) + " = y" + std::to_string(i - 1) + ";");
  // A chain of 66 results, each depending on the one before, ends with error 420.
  failing(chain, 420);
  failing(NestedSquares(20), 119);  // a derivative program of more than 2^20 steps

  // A derivative name already taken by an ordinary symbol.
  TEqu equ({"y = a + ya"});
  // With "%s%s" the derivative of y by a is named "ya", which the equation already uses as an
  // input.
  equ.DeriveFormat = "%s%s";
  equ.Compile();
  try {
    equ.CompileDerivatives();
    FAIL();
  } catch (const EEquError& e) {
    EXPECT_EQ(e.Number(), 344);
  }
}

TEST_F(DeriveEqu, DeriveLeavesOnePairPerStatement) {
  Model({"y = a*b"});
  // Cleared so the count below reflects only this one Derive call.
  equ_->DerivativeStack().Clear();
  equ_->Derive(equ_->Symbol(Index("y")).start, Index("b"));
  ASSERT_EQ(equ_->DerivativeStack().Count(), 1);
  const TDivPair pair = equ_->DerivativeStack().Pop();
  EXPECT_EQ(pair.value.Count(), 3);  // a b MUL
  EXPECT_TRUE(equ_->IsZeroList(pair.value) == false);
  // A start one past the last program step is rejected with an EEquError.
  EXPECT_THROW(equ_->Derive(equ_->Program().Count(), 0), EEquError);  // 307
}

}  // namespace
}  // namespace tarvik
