// What opening a large model costs: a generated model file of 1,000 and 10,000 quantities read,
// analysed and its budget calculated, and a save of it. Peak memory is the process's high-water
// mark after the run of each size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "model/Budget.h"
#include "model/Model.h"
#include "model/Symbol.h"
#include "model/TypeObj.h"
#include "persistence/ModelFile.h"

namespace {

namespace fs = std::filesystem;
using tarvik::TCustomModel;

// y = s0 + s1 + ..., each s the sum of 99 inputs: quantities = inputs + sums + 1.
std::string Equations(int quantities) {
  const int sums = std::max(1, quantities / 100);
  std::string text;
  for (int i = 0; i < sums; ++i) {
    text += "s" + std::to_string(i) + " =";
    for (int j = 0; j < 99; ++j) {
      text += (j == 0 ? " a" : " + a") + std::to_string(i) + "_" + std::to_string(j);
    }
    text += ";\n";
  }
  text += "y =";
  for (int i = 0; i < sums; ++i) text += (i == 0 ? " s" : " + s") + std::to_string(i);
  return text;
}

// A model file of about that many quantities, inputs alternating between normal and
// rectangular distributions; written once per size.
std::string ModelFile(int quantities) {
  const fs::path file =
      fs::temp_directory_path() / ("tarvik-bench-" + std::to_string(quantities) + ".SMU");
  TCustomModel model;
  model.SetMultipleResults(true);
  model.Equations().SetText(Equations(quantities));
  model.Analyse();
  for (int i = 0; i < model.Quantities().Count(); ++i) {
    tarvik::TCustomSymbol& q = *model.Quantities().Symbol(i);
    if (q.IsResultType()) continue;
    if (i % 2 == 0) {
      q.SetTypeClass(tarvik::tiTypBNormal);
      auto& t = *q.TypeAs<tarvik::TTypeBNormal>();
      t.InputValue().SetText(std::to_string(i) + ".5");
      t.Uexp().SetText("0.02");
      t.Coverage().SetText("2");
    } else {
      q.SetTypeClass(tarvik::tiTypBRectang);
      auto& t = *q.TypeAs<tarvik::TTypeBRectang>();
      t.InputValue().SetText("1.25");
      t.HalfWidth().SetText("0.1");
    }
  }
  tarvik::SaveModel(model, file.string());
  return file.string();
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_LoadAnalyseBudget(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string file = ModelFile(n);
  int quantities = 0;
  for (auto _ : state) {
    TCustomModel model;
    tarvik::LoadModel(model, file);
    if (model.NeedsAnalysis()) model.Analyse();
    tarvik::BudgetRun(model);
    quantities = model.Quantities().Count();
    benchmark::DoNotOptimize(model.Find("y")->Uncertainty().GetValue());
  }
  state.counters["quantities"] = quantities;
  state.counters["file_KiB"] = static_cast<double>(fs::file_size(file)) / 1024;
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakRssKiB()) / 1024;
  fs::remove(file);
}
BENCHMARK(BM_LoadAnalyseBudget)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  const std::string file = ModelFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TCustomModel model;
    tarvik::LoadModel(model, file);
    benchmark::DoNotOptimize(model.Quantities().Count());
  }
  fs::remove(file);
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
  const std::string file = ModelFile(static_cast<int>(state.range(0)));
  TCustomModel model;
  tarvik::LoadModel(model, file);
  const std::string copy = file + ".copy.SMU";
  for (auto _ : state) tarvik::SaveModelCopy(model, copy);
  fs::remove(file);
  fs::remove(copy);
}
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
