// How long the model takes to follow its equations: analysis of wide models and of long chains
// of interim results, and the calculation of inputs and of Type A observations.
#include <benchmark/benchmark.h>

#include <string>

#include "model/Model.h"
#include "model/ResultType.h"
#include "model/TypeA.h"
#include "model/TypeObj.h"

namespace {

using tarvik::TCustomModel;

// y = s0 + ... , each s the sum of 100 inputs.
std::string WideModel(int inputs) {
  std::string text;
  const int sums = inputs / 100;
  for (int i = 0; i < sums; ++i) {
    text += "s" + std::to_string(i) + " =";
    for (int j = 0; j < 100; ++j) {
      text += (j == 0 ? " a" : " + a") + std::to_string(i) + "_" + std::to_string(j);
    }
    text += ";\n";
  }
  text += "y =";
  for (int i = 0; i < sums; ++i) text += (i == 0 ? " s" : " + s") + std::to_string(i);
  return text;
}

std::string Chain(int links) {
  std::string text = "y = c" + std::to_string(links - 1) + ";\n";
  for (int i = links - 1; i > 0; --i) {
    text += "c" + std::to_string(i) + " = c" + std::to_string(i - 1) + " + a" + std::to_string(i) +
            ";\n";
  }
  return text + "c0 = a0";
}

// A new model analysed from its equation text: quantities created, lists and dependencies built.
void BM_AnalyseWideModel(benchmark::State& state) {
  const std::string text = WideModel(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TCustomModel model;
    model.Equations().SetText(text);
    model.Analyse();
    benchmark::DoNotOptimize(model.Quantities().Count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnalyseWideModel)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The derived and dependency lists of a chain of interim results, built again.
void BM_RebuildChainLists(benchmark::State& state) {
  TCustomModel model;
  model.Equations().SetText(Chain(static_cast<int>(state.range(0))));
  model.Analyse();
  for (auto _ : state) {
    model.SetListsDirty();
    model.RebuildLists();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebuildChainLists)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// Best estimate and uncertainty of 10,000 rectangular inputs.
void BM_CalculateInputs(benchmark::State& state) {
  TCustomModel model;
  model.Equations().SetText(WideModel(10000));
  model.Analyse();
  for (int i = 0; i < model.Quantities().Count(); ++i) {
    if (auto* rect = model.Quantities().Symbol(i)->TypeAs<tarvik::TTypeBRectang>()) {
      rect->InputValue().SetText("1.5");
      rect->HalfWidth().SetText("1 %");
    }
  }
  for (auto _ : state) model.CalculateAll(false);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CalculateInputs)->Unit(benchmark::kMillisecond);

// A Type A quantity: readings entered one by one, then its mean and deviation.
void BM_TypeAReadings(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TCustomModel model;
    tarvik::TCustomSymbol* q = model.AddQuantity("x");
    q->SetTypeClass(tarvik::tiTypAExper);
    auto& a = *q->TypeAs<tarvik::TTypeAExper>();
    a.Count().SetText(std::to_string(n));
    for (int i = 0; i < n; ++i) a.SetReadingText(i, std::to_string(10 + (i % 7) * 0.001));
    q->Calculate();
    benchmark::DoNotOptimize(q->Uncertainty().GetValue());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TypeAReadings)->Arg(100)->Arg(9999)->Unit(benchmark::kMillisecond);

}  // namespace
