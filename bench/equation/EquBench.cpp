// Speed and size of the equation engine: evaluation per postfix step, compile time of large
// models, bytes per compiled step.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "equation/Equ.h"

namespace {

using tarvik::TEqu;

// y = a0*b0 + a1/b1 - a2*b2 + ... with 100 distinct inputs; `terms` terms of 3 steps each.
std::string ArithmeticExpression(int terms, bool functions) {
  static const char* ops[] = {"+", "-", "+", "-"};
  std::string text = "y = a0";
  for (int i = 1; i < terms; ++i) {
    const std::string a = "a" + std::to_string(i % 50);
    const std::string b = "b" + std::to_string(i % 50);
    text += ops[i % 4];
    if (functions && i % 4 == 0) {
      text += "sqrt(" + a + ")*" + b;
    } else if (functions && i % 4 == 2) {
      text += "sin(" + a + ")/" + b;
    } else {
      text += a + (i % 3 ? "*" : "/") + b;
    }
  }
  return text;
}

void SetInputs(TEqu& equ) {
  for (int i = 0; i < equ.SymbolCount(); ++i)
    if (equ.Symbol(i).kind == tarvik::kSymInput) equ.SetValue(i, 1.5L + (i % 7) * 0.25L);
}

void EvaluateLong(benchmark::State& state, bool functions) {
  TEqu equ({ArithmeticExpression(static_cast<int>(state.range(0)), functions)});
  equ.Compile();
  SetInputs(equ);
  const int start = equ.Symbol(equ.IndexOfSymbol("y")).start;
  const int steps = equ.Program().Count() - 3;  // without assignment and the two ends
  for (auto _ : state) {
    equ.Evaluate(start);
    benchmark::DoNotOptimize(equ.Symbol(0).value);
  }
  state.counters["steps"] = steps;
  // Printed in seconds with an SI prefix: "2.5n" is 2.5 ns per step.
  state.counters["time_per_step"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_EvaluateArithmetic(benchmark::State& state) {
  EvaluateLong(state, false);
}
void BM_EvaluateWithFunctions(benchmark::State& state) {
  EvaluateLong(state, true);
}
BENCHMARK(BM_EvaluateArithmetic)->Arg(1000)->Arg(10000);
BENCHMARK(BM_EvaluateWithFunctions)->Arg(10000);

// A model of 1000 equations over `inputs` distinct input names: every input is used once,
// nine equations in ten also read the previous result.
std::vector<std::string> Model(int inputs) {
  const int equations = 1000;
  const int per_equation = inputs / equations;
  std::vector<std::string> lines;
  int x = 0;
  for (int i = 0; i < equations; ++i) {
    std::string line = "y" + std::to_string(i) + " = ";
    for (int k = 0; k < per_equation; ++k) {
      if (k) line += k % 2 ? " + " : "*";
      line += "x_" + std::to_string(x++);
    }
    if (i % 10) line += " + 0.5*y" + std::to_string(i - 1);
    line += ";";
    lines.push_back(std::move(line));
  }
  return lines;
}

void ModelOptions(TEqu& equ) {
  equ.options.MultipleStatements = true;
  equ.options.AllowUserFunctions = true;
  equ.options.MaxResults = 1000;
}

void BM_CompileModel(benchmark::State& state) {
  const int inputs = static_cast<int>(state.range(0));
  TEqu equ(Model(inputs));
  ModelOptions(equ);
  for (auto _ : state) equ.Compile();
  state.counters["inputs"] = inputs;
  state.counters["symbols"] = equ.SymbolCount();
  state.counters["steps"] = equ.Program().Count();
  state.counters["time_per_input"] = benchmark::Counter(
      inputs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel("1000 equations");
}
BENCHMARK(BM_CompileModel)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Heap bytes of a compiled engine (program, numbers, symbols and their names) per step.
void BM_BytesPerStep(benchmark::State& state) {
  const int inputs = static_cast<int>(state.range(0));
  std::vector<std::string> lines = Model(inputs);
  double bytes_per_step = 0;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    {
      TEqu equ(lines);
      ModelOptions(equ);
      equ.Compile();
      const std::size_t after = mallinfo2().uordblks;
      std::size_t source = 0;
      for (const std::string& l : equ.Lines()) source += l.capacity() + sizeof(std::string);
      bytes_per_step = static_cast<double>(after - before - source) / equ.Program().Count();
      state.counters["steps"] = equ.Program().Count();
    }
  }
  state.counters["program_bytes_per_step"] = sizeof(tarvik::TUPNEntry);
  state.counters["engine_bytes_per_step"] = bytes_per_step;
}
BENCHMARK(BM_BytesPerStep)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
