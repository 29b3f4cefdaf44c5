#include "model/ResultType.h"

#include "lib/Exceptions.h"
#include "model/Model.h"
#include "model/ModelConfig.h"

namespace tarvik {

TCustomResult::TCustomResult(TCustomSymbol& quantity, int type_index)
    : TCustomTypeObj(quantity, type_index),
      // Results start with a budget and in the result list; interim results with neither.
      hb_(type_index == tiResult),
      hr_(type_index == tiResult),
      cov_id_(ModelConfig().CovTableID),
      unc_id_(ModelConfig().DefUncID),
      result_value_(AddOutput(vkNomRes)),
      uexp_(AddOutput(vkUexp)),
      uexp_rel_(AddOutput(vkUexpRel)),
      uexp_pc_(AddOutput(vkUexpPC)),
      uexp_ppm_(AddOutput(vkUexpPPM)),
      coverage_(AddOutput(vkCov)),
      entered_coverage_(AddInput(vkCov)) {
  try {
    entered_coverage_->SetText(ModelConfig().DefCoverage);
  } catch (const ECommonError&) {
    // A default the coverage factor refuses leaves the factor to be entered.
  }
}

void TCustomResult::SetFlag(bool& flag, bool on) {
  if (flag == on) return;
  flag = on;
  // The derived lists depend on the flags whatever else the same update group reports.
  if (TCustomModel* model = Quantity().Model()) model->SetListsDirty();
  ReportChange(ckResultFlags);
}

void TCustomResult::SetHB(bool on) {
  const bool changed = hb_ != on;
  SetFlag(hb_, on);
  if (changed) {
    if (TCustomModel* model = Quantity().Model()) model->Equations().DropDerivativeTexts();
  }
}

void TCustomResult::SetHC(bool on) {
  SetFlag(hc_, on);
}

void TCustomResult::SetHR(bool on) {
  SetFlag(hr_, on);
}

void TCustomResult::SetIO(bool on) {
  SetFlag(io_, on);
}

void TCustomResult::SetCovID(int id) {
  if (id == cov_id_) return;
  cov_id_ = id;
  CalcUncertainty();
  ReportChange(ckContent);
}

void TCustomResult::SetUncID(int id) {
  if (id == unc_id_) return;
  unc_id_ = id;
  ReportChange(ckContent);
}

void TCustomResult::CalcValue() {
  const TValueObj& x = Quantity().Value();
  if (x.HasValue()) result_value_->SetValueAndUnit(Quantity().Unit(), x.GetValue());
}

void TCustomResult::ResetResults() {
  MajorThreshold = std::numeric_limits<Extended>::max();
  Contributions.Clear();
  RelContributions.Clear();
  Sensitivities.Clear();
  Indices.Clear();
  IndicesPC.Clear();
  Correlations.Clear();
}

void TCustomResult::AssignFrom(const TCustomTypeObj& previous) {
  TCustomTypeObj::AssignFrom(previous);
  const auto* source = dynamic_cast<const TCustomResult*>(&previous);
  if (source == nullptr) return;
  if (dynamic_cast<const TInterimResult*>(source) != nullptr &&
      dynamic_cast<const TResult*>(this) != nullptr) {
    return;
  }
  hb_ = source->hb_;
  hc_ = source->hc_;
  hr_ = source->hr_;
  io_ = source->io_;
}

TResult::TResult(TCustomSymbol& quantity) : TCustomResult(quantity, tiResult) {}

}  // namespace tarvik
