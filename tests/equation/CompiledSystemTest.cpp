#include <gtest/gtest.h>

#include "equation/CompiledSystem.h"
#include "equation/Equ.h"

namespace tarvik {
namespace {

TEST(CompiledSystem, StatementsInCalculationOrderWithTheirSteps) {
  TEqu equ({"y = 2*z + f(x);", "z = x^2;", "f(t) = t + 1;", "w = y - z"});
  equ.options.MultipleStatements = true;
  equ.options.AllowUserFunctions = true;
  equ.options.MaxResults = 10;
  // f is used before its definition: not allowed.
  EXPECT_THROW(equ.Compile(), EParserError);

  equ.Lines() = {"f(t) = t + 1;", "y = 2*z + f(x);", "z = x^2;", "w = y - z"};
  equ.Compile();
  const TCompiledSystem sys = BuildCompiledSystem(equ);

  auto name_of = [&](const TCompiledStatement& s) {
    return sys.symbols[static_cast<std::size_t>(s.symbol)].name;
  };
  ASSERT_EQ(sys.statements.size(), 3u);
  EXPECT_EQ(name_of(sys.statements[0]), "z");
  EXPECT_EQ(name_of(sys.statements[1]), "y");
  EXPECT_EQ(name_of(sys.statements[2]), "w");
  for (std::size_t i = 0; i < sys.statements.size(); ++i)
    EXPECT_EQ(sys.symbols[static_cast<std::size_t>(sys.statements[i].symbol)].statement,
              static_cast<int>(i));

  const TCompiledStatement& z = sys.statements[0];
  ASSERT_EQ(z.steps.size(), 3u);
  EXPECT_EQ(z.steps[0].kind, kUpnSymbol);
  EXPECT_EQ(sys.symbols[static_cast<std::size_t>(z.steps[0].arg)].name, "x");
  EXPECT_EQ(sys.symbols[static_cast<std::size_t>(z.steps[0].arg)].kind, kSymInput);
  EXPECT_EQ(z.steps[1].kind, kUpnConstNumber);
  EXPECT_EQ(z.steps[1].number, 2);
  EXPECT_EQ(z.steps[2].kind, kUpnOperator);
  EXPECT_EQ(z.steps[2].arg, kOpPowerC);
  EXPECT_EQ(z.steps[2].line, 2);

  ASSERT_EQ(sys.functions.size(), 1u);
  EXPECT_EQ(sys.functions[0].name, "f");
  EXPECT_EQ(sys.functions[0].parameters, 1);
  ASSERT_EQ(sys.functions[0].body.size(), 3u);
  EXPECT_EQ(sys.functions[0].body[0].kind, kUpnParam);
  EXPECT_EQ(sys.functions[0].body[1].number, 1);
  EXPECT_EQ(sys.max_stack_depth, 2);
}

TEST(CompiledSystem, CirclesAreReported) {
  TEqu equ({"a = b + 1;", "b = c;", "c = a"});
  equ.options.MultipleStatements = true;
  equ.options.MaxResults = 10;
  equ.Compile();
  try {
    BuildCompiledSystem(equ);
    FAIL();
  } catch (const EEquMathLoop& e) {
    EXPECT_EQ(e.Number(), 411);
  }
}

TEST(CompiledSystem, LongChainsNeedNoRecursion) {
  std::vector<std::string> lines{"y0 = a;"};
  for (int i = 1; i < 5000; ++i)
    lines.push_back("y" + std::to_string(i) + " = y" + std::to_string(i - 1) + " + 1;");
  TEqu equ(lines);
  equ.options.MultipleStatements = true;
  equ.options.MaxResults = 10;
  equ.Compile();
  const std::vector<int> order = equ.CalculationOrder();
  ASSERT_EQ(order.size(), 5000u);
  for (int i = 0; i < 5000; ++i)
    EXPECT_EQ(equ.SymbolName(order[static_cast<std::size_t>(i)]), "y" + std::to_string(i));
}

}  // namespace
}  // namespace tarvik
