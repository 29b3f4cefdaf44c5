// How fast numbers become texts and texts numbers: a budget table formats a few values per
// quantity on every refresh, an observation grid parses and formats thousands of cells.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "model/Rounding.h"
#include "model/ValueObj.h"

namespace {

using tarvik::Extended;

std::vector<Extended> Numbers() {
  std::vector<Extended> xs;
  Extended x = 1.2345678901234567L;
  for (int i = 0; i < 256; ++i) {
    xs.push_back((i % 2 ? -x : x));
    x *= (i % 3 == 0) ? 1234.567L : 0.0123L;
  }
  return xs;
}

void BM_RoundSig(benchmark::State& state) {
  const auto xs = Numbers();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarvik::RoundSig(3, false, xs[i++ & 255]));
  }
}
BENCHMARK(BM_RoundSig);

// A best estimate shown at the last digit of its uncertainty: the common budget cell.
void BM_FormatEstimateWithUncertainty(benchmark::State& state) {
  tarvik::TValueCollection values;
  auto* x = new tarvik::TValueObj(tarvik::vkNom, 1, {}, tarvik::FormatComputedValue, &values);
  auto* u = new tarvik::TValueObj(tarvik::vkUstd, 1, {}, tarvik::FormatComputedValue, &values);
  x->SetValueAndUnit("mm", 10.123456L);
  u->SetValueAndUnit("mm", 0.012345L);
  const tarvik::TNumFormatObj screen;
  for (auto _ : state) benchmark::DoNotOptimize(x->FormatText(screen));
}
BENCHMARK(BM_FormatEstimateWithUncertainty);

void BM_FormatComputed(benchmark::State& state) {
  const auto xs = Numbers();
  tarvik::TValueObj v(tarvik::vkUi, 1, {}, tarvik::FormatComputedValue);
  const tarvik::TNumFormatObj screen;
  size_t i = 0;
  for (auto _ : state) {
    v.SetValue(xs[i++ & 255]);
    benchmark::DoNotOptimize(v.FormatText(screen));
  }
}
BENCHMARK(BM_FormatComputed);

// Entering a reading and showing it again, as an observation grid does per cell.
void BM_EnterAndShowReading(benchmark::State& state) {
  tarvik::TValueObj v(tarvik::vkRead, 1, tarvik::StandardParser());
  const std::string texts[] = {"12.3456", "-0.000123e-3", "1234567.89", "9,87"};
  const tarvik::TNumFormatObj screen;
  size_t i = 0;
  for (auto _ : state) {
    v.SetText(texts[i++ & 3]);
    benchmark::DoNotOptimize(v.FormatText(screen));
  }
}
BENCHMARK(BM_EnterAndShowReading);

// A formula-given uncertainty is compiled and evaluated on every calculation of its quantity.
void BM_EvaluateFormula(benchmark::State& state) {
  const int names = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<tarvik::TValueObj>> inputs;
  tarvik::TNamedValueList registry;
  for (int i = 0; i < names; ++i) {
    auto v = std::make_unique<tarvik::TValueObj>(tarvik::vkNom, i);
    v->SetReferable(true);
    v->SetValue(1 + i);
    registry.Add("x" + std::to_string(i), v.get());
    inputs.push_back(std::move(v));
  }
  tarvik::TValueObj own(tarvik::vkNom, 0);
  own.SetValue(200);
  tarvik::TValueObj u(tarvik::vkUstd, 0, tarvik::StandardParser(&registry));
  u.SetText("=val*0.01 + x0/100");
  for (auto _ : state) benchmark::DoNotOptimize(u.EvaluateFormula(&own, &registry));
  state.SetLabel(std::to_string(names) + " named values");
}
BENCHMARK(BM_EvaluateFormula)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
