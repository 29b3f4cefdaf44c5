// Unit texts per second, and a whole validation run over large models.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "equation/Equ.h"
#include "lib/CfgFile.h"
#include "units/SIUnitManager.h"
#include "units/UnitValidation.h"

namespace {

using namespace tarvik;

std::vector<std::string> Definitions() {
  TStrings lines;
  ReadRawSection(std::string(TARVIK_PROGRAM_DIR) + "/etc/SIUnits.ini", "SI units", lines);
  return lines;
}

void BM_UnitOfAndText(benchmark::State& state) {
  TSIUnitManager units(Definitions());
  const char* const texts[] = {"kN/mm^2", "m/s^2", "kW*h", "\xB5mol/L", "mg/kg", "V/A", "furlong"};
  std::size_t i = 0;
  for (auto _ : state) {
    const UnitVector v = units.UnitOf(texts[i++ % std::size(texts)]);
    benchmark::DoNotOptimize(units.UnitText(v));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnitOfAndText);

// A chain of n results, each with 4 inputs: y_k = y_(k-1) * a_k / b_k + c_k - d_k.
void BM_ValidateModel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> lines;
  TUnitCheckInput input;
  for (int k = 0; k < n; ++k) {
    const std::string s = std::to_string(k);
    const std::string prev = k == 0 ? "y0in" : "y" + std::to_string(k - 1);
    lines.push_back("y" + s + " = " + prev + "*a" + s + "/b" + s + " + c" + s + " - d" + s + ";");
    input.Quantities.push_back({"y" + s, "kg/m^3"});
    input.Results.push_back("y" + s);
  }
  input.Quantities.push_back({"y0in", "kg/m^3"});
  for (int k = 0; k < n; ++k) {
    const std::string s = std::to_string(k);
    input.Quantities.push_back({"a" + s, "m/s"});
    input.Quantities.push_back({"b" + s, "m/s"});
    input.Quantities.push_back({"c" + s, "kg/m^3"});
    input.Quantities.push_back({"d" + s, "g/L"});
  }
  TEqu equ(lines);
  equ.options.MultipleStatements = true;
  equ.options.MaxResults = 100000;
  equ.Compile();
  input.Equations = &equ;
  TSIUnitManager units(Definitions());
  TUnitValidation validation(units, nullptr);
  for (auto _ : state) {
    const TUnitReport report = validation.Run(input);
    benchmark::DoNotOptimize(report.ResultErrors.size());
  }
  state.counters["quantities"] = static_cast<double>(input.Quantities.size());
}
BENCHMARK(BM_ValidateModel)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
