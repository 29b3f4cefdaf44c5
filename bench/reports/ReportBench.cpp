// How long an export takes: the whole report of a model y = x1 + ... + xN (symbol list, data
// of every input, budget) written to text, RTF and HTML in one pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "equation/ConversionTables.h"
#include "lib/CfgFile.h"
#include "model/Budget.h"
#include "model/Model.h"
#include "model/TypeObj.h"
#include "reports/ExportReportGen.h"

namespace {

using namespace tarvik;

std::unique_ptr<TCustomCfgFile> Shipped(const std::string& relative) {
  return std::make_unique<TCustomCfgFile>(std::string(TARVIK_PROGRAM_DIR) + "/" + relative);
}

std::unique_ptr<TCustomModel> SumModel(int n) {
  auto model = std::make_unique<TCustomModel>();
  std::string equation = "y = x1";
  for (int i = 2; i <= n; ++i) equation += " + x" + std::to_string(i);
  model->Equations().SetText(equation);
  model->Analyse();
  for (int i = 1; i <= n; ++i) {
    TCustomSymbol& q = *model->Find("x" + std::to_string(i));
    q.SetDefinition("input quantity number " + std::to_string(i) + " of the sum");
    q.SetTypeClass(tiTypBRectang);
    q.TypeAs<TTypeBRectang>()->InputValue().SetText(std::to_string(i) + ".5");
    q.TypeAs<TTypeBRectang>()->HalfWidth().SetText("0.01");
  }
  model->CalculateAll(false);
  BudgetRun(*model);
  return model;
}

void BM_ExportReport(benchmark::State& state) {
  TConversionTables::SetShared(
      std::make_shared<const TConversionTables>(*Shipped("etc/Convert.ini")));
  auto exs = Shipped("etc/rpt/Export_en.ini");
  auto htm = Shipped("etc/rpt/Html.ini");
  auto rtf = Shipped("etc/rpt/Rtf.ini");
  auto lng = Shipped("etc/lang/English.LNG");
  auto model = SumModel(static_cast<int>(state.range(0)));
  TReportOptions options;
  for (bool& c : options.BudgetCol) c = true;
  size_t bytes = 0;
  for (auto _ : state) {
    TExportReportGen gen(*model, {exs.get(), htm.get(), rtf.get(), lng.get()}, options);
    gen.Run();
    bytes = gen.Text().size() + gen.Rtf().size() + gen.Html().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExportReport)
    ->RangeMultiplier(4)
    ->Range(4, 1024)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
