// Speed of what is shown of a model: compiling all partial derivatives, formatting equations
// and derivatives, converting markup into runs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "equation/Converter.h"
#include "equation/Equ.h"
#include "lib/CfgFile.h"

namespace {

using tarvik::TEqu;

// `results` results, each a sum of products over `inputs` inputs, and one interim result that
// every result reads.
std::vector<std::string> Model(int results, int inputs) {
  std::vector<std::string> lines = {"z = sqrt(x0^2 + x1^2);"};
  for (int r = 0; r < results; ++r) {
    std::string line = "y" + std::to_string(r) + " = z";
    for (int i = 0; i < inputs; ++i)
      line += (i % 2 ? " - " : " + ") + std::to_string(r + 1) + "*x" + std::to_string(i) +
              "^2/sin(w" + std::to_string(i % 5) + ")";
    lines.push_back(line + ";");
  }
  return lines;
}

void BM_CompileDerivatives(benchmark::State& state) {
  const int results = static_cast<int>(state.range(0));
  const int inputs = static_cast<int>(state.range(1));
  TEqu equ(Model(results, inputs));
  equ.options.MultipleStatements = true;
  equ.options.MaxResults = 100000;
  int statements = 0;
  for (auto _ : state) {
    equ.Compile();
    equ.CompileDerivatives();
    state.PauseTiming();
    statements = equ.CountSymbols(tarvik::kSymDerivative);
    state.ResumeTiming();
  }
  state.counters["derivatives"] = statements;
  state.counters["per_derivative"] = benchmark::Counter(
      statements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompileDerivatives)->Args({1, 10})->Args({10, 100})->Args({40, 30});

void BM_FormatEquationsAndDerivatives(benchmark::State& state) {
  TEqu equ(Model(10, 100));
  equ.options.MultipleStatements = true;
  equ.options.MaxResults = 100000;
  equ.Compile();
  equ.CompileDerivatives();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (int s = 0; s < equ.SymbolCount(); ++s) {
      bytes += equ.EquationText(s).size();
      for (int v = 0; v < 110; ++v) bytes += equ.DerivativeText(s, v).size();
    }
  }
  state.counters["text_bytes"] = static_cast<double>(bytes);
  state.counters["bytes_per_second"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FormatEquationsAndDerivatives);

void BM_ConvertMarkup(benchmark::State& state) {
  tarvik::TCustomCfgFile file;
  file.LoadFromBytes(
      "[Fonts]\ngreek=Symbol,0,[]\n[convert]\nalpha=a,greek\nDelta=D,greek\n"
      "[hidden convert]\nderive=#182,greek\nsl=/\n[commands]\nb=fontstyle,[Bold]\n");
  tarvik::Tconverter converter(std::make_shared<const tarvik::TConversionTables>(file));
  const std::string text =
      "\\derive\\U_\\alpha\\_c\\sl\\\\derive\\T_1_ = 2.0\xB7\\Delta\\T_1_\xB7\\b+\\k\\b-\\^2.0";
  tarvik::TFixedFontMeasure measure;
  for (auto _ : state) {
    converter.Convert(text, true);
    benchmark::DoNotOptimize(converter.LineWidth(&measure));
  }
  state.counters["runs"] = converter.Count();
  state.counters["chars_per_second"] = benchmark::Counter(
      static_cast<double>(text.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ConvertMarkup);

}  // namespace
