#include <gtest/gtest.h>

#include "equation/Equ.h"

namespace tarvik {
namespace {

// Hostile sources end in a numbered error (or compile), never in a crash or a hang.
int CompileError(std::vector<std::string> lines, bool model = true) {
  TEqu equ(std::move(lines));
  if (model) {
    equ.options.MultipleStatements = true;
    equ.options.AllowUserFunctions = true;
    equ.options.FunctionSymbols = true;
    equ.options.MaxResults = 1000000;
  }
  try {
    equ.Compile();
  } catch (const EParserError& e) {
    return e.Number();
  }
  return 0;
}

TEST(Robustness, DeepNestingOfEveryKind) {
  const std::size_t n = 10000;
  EXPECT_EQ(CompileError({"y = " + std::string(n, '(') + "a" + std::string(n, ')')}), 126);
  EXPECT_EQ(CompileError({"y = " + std::string(n, '(')}), 126);
  std::string calls = "y = ";
  for (std::size_t i = 0; i < n; ++i) calls += "sin(";
  EXPECT_EQ(CompileError({calls + "a"}), 126);
  EXPECT_EQ(CompileError({"y = " + std::string(n, '-') + "a"}), 119);
  EXPECT_EQ(CompileError({"y = " + std::string(n, '|') + "a"}), 119);
  std::string power = "y = a";
  for (std::size_t i = 0; i < n; ++i) power += "^a";
  EXPECT_EQ(CompileError({power}), 119);
  std::string sums = "y = ";
  for (std::size_t i = 0; i < 100000; ++i) sums += "a+";
  EXPECT_EQ(CompileError({sums + "a"}), 0);  // long but flat
}

TEST(Robustness, LongLinesHugeLiteralsAndBinaryBytes) {
  EXPECT_EQ(CompileError({"y = " + std::string(100000, 'x')}), 145);
  EXPECT_EQ(CompileError({"y = " + std::string(100000, '1')}), 112);
  EXPECT_EQ(CompileError({"y = 1e4933"}), 112);
  EXPECT_EQ(CompileError({"y = 1e-4960"}), 112);
  EXPECT_EQ(CompileError({"y = 1e4000*a"}), 0);  // large, but an extended number
  EXPECT_EQ(CompileError({"y = " + std::string(100000, '.')}), 112);
  std::string binary = "y = a";
  for (int c = 0; c < 256; ++c) binary += static_cast<char>(c);
  EXPECT_EQ(CompileError({binary}), 100);
  EXPECT_EQ(CompileError({std::string("y = \0a", 6)}), 100);
  EXPECT_EQ(CompileError({"y = y"}), 0);  // self-reference compiles, evaluation finds it
}

TEST(Robustness, SelfReferenceIsALoopWhenEvaluated) {
  TEqu equ({"y = y + 1"});
  equ.Compile();
  EXPECT_THROW(equ.GetValue(equ.IndexOfSymbol("y")), EEquMathLoop);
}

TEST(Robustness, HugeValuesNeverBecomeValidInfinities) {
  TEqu equ({"y = exp(a)*exp(a)*exp(a)"});
  equ.Compile();
  equ.SetValueByName("a", 11000);
  try {
    equ.GetValue(equ.IndexOfSymbol("y"));
    FAIL();
  } catch (const EOperatorError& e) {
    EXPECT_EQ(e.Number(), 425);
  }
  EXPECT_FALSE(equ.Symbol(equ.IndexOfSymbol("y")).valid);
}

}  // namespace
}  // namespace tarvik
