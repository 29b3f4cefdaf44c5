#include "model/TypeA.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lib/Exceptions.h"
#include "lib/Trace.h"
#include "model/ModelErrors.h"
#include "model/Symbol.h"

namespace tarvik {
namespace {

void StoreComputed(TValueObj& target, const std::string& unit, Extended x) {
  if (std::isfinite(x)) {
    target.SetValueAndUnit(unit, x);
  } else {
    target.Invalidate();
  }
}

// Refuses a number of observations whose readings would not fit the reading list.
void CheckReadings(int n, const TObsModeCfgEntry& mode) {
  const std::int64_t readings =
      static_cast<std::int64_t>(n) * mode.ReadMul + static_cast<std::int64_t>(mode.ReadAdd);
  if (readings >= kReadingLimit) throw EUncertError(kErrTooManyReadings, std::to_string(n));
}

}  // namespace

// A reading knows its place, so that a change recomputes only its own observation.
class TTypeA::TReading : public TValueObj {
 public:
  TReading(int index, int owner_id, TCollection* collection)
      : TValueObj(vkRead, owner_id, StandardParser(), {}, collection), index_(index) {}
  int Index() const { return index_; }

 private:
  int index_;
};

TTypeA::TTypeA(TCustomSymbol& quantity, int type_index)
    : TInpSymType(quantity, type_index),
      count_(AddInput(vkCount, CountParser())),
      sdev_(AddOutput(vkSdev)),
      reading_values_(quantity.GetModel(), &quantity),
      observation_values_(quantity.GetModel(), &quantity) {
  reading_values_.OnValueChange = TValueCollection::TValueChangeEvent(
      [this](TValueCollection*, TValueObj* reading) { ReadingChanged(reading); });
}

TTypeA::~TTypeA() {
  reading_values_.OnValueChange = {};
}

const TObsModeCfgEntry& TTypeA::ModeCfg() const {
  static const TObsModeCfgEntry plain;
  const std::vector<TObsModeCfgEntry>& modes = ModelConfig().ObsModes;
  // The settings may have been read again with fewer modes.
  if (mode_ >= 0 && static_cast<size_t>(mode_) < modes.size()) {
    return modes[static_cast<size_t>(mode_)];
  }
  return modes.empty() ? plain : modes.front();
}

TValueParser TTypeA::CountParser() {
  return [this](const std::string& text, TValueObj& value, TTxtRec& rec) {
    ParseValueText(text, value, NamedFor(Quantity(), text), rec);
    if (value.HasValue()) CheckReadings(static_cast<int>(value.GetValue()), ModeCfg());
  };
}

void TTypeA::SetMode(int mode) {
  const std::vector<TObsModeCfgEntry>& modes = ModelConfig().ObsModes;
  if (mode < 0 || static_cast<size_t>(mode) >= modes.size()) {
    throw EUncertError(kErrObsModeIndex, std::to_string(mode));
  }
  if (mode == mode_) return;
  CheckReadings(n_, modes[static_cast<size_t>(mode)]);
  mode_ = mode;
  RebuildLists();
  ReportChange(ckContent);
}

TValueObj& TTypeA::Readings(int i) const {
  return *readings_.at(static_cast<size_t>(i));
}

void TTypeA::SetReadingText(int i, const std::string& text) {
  Readings(i).SetText(text);
}

TValueObj& TTypeA::Observation(int i) const {
  if (SeparateObservations()) return *observations_.at(static_cast<size_t>(i));
  if (i < 0 || i >= n_) throw std::out_of_range("Observation " + std::to_string(i));
  return *readings_.at(static_cast<size_t>(i));
}

void TTypeA::InputChanged(TValueObj* value) {
  TInpSymType::InputChanged(value);
  if (value == count_) RebuildLists();
}

void TTypeA::RebuildLists() {
  const TObsModeCfgEntry& mode = ModeCfg();
  n_ = count_->HasValue() ? static_cast<int>(count_->GetValue()) : 0;
  std::int64_t wanted =
      static_cast<std::int64_t>(n_) * mode.ReadMul + static_cast<std::int64_t>(mode.ReadAdd);
  if (wanted >= kReadingLimit || wanted < 0) {  // only after the settings changed under us
    n_ = 0;
    wanted = 0;
  }
  const size_t r = static_cast<size_t>(wanted);
  while (readings_.size() > r) {
    delete readings_.back();
    readings_.pop_back();
  }
  readings_.reserve(r);
  while (readings_.size() < r) {
    readings_.push_back(
        new TReading(static_cast<int>(readings_.size()), Quantity().ID(), &reading_values_));
  }
  const size_t n = static_cast<size_t>(n_) < r ? static_cast<size_t>(n_) : 0;
  while (observations_.size() > n) {
    delete observations_.back();
    observations_.pop_back();
  }
  while (observations_.size() < n) {
    observations_.push_back(new TValueObj(
        vkObs, Quantity().ID(), StandardParser(),
        [this](const TValueObj& v, const TNumFormatObj&, TTxtRec& rec) {
          DisplayRecord(v, ObservationRounding(sdev_), rec);
        },
        &observation_values_));
  }
  for (size_t i = 0; i < observations_.size(); ++i) UpdateObservation(static_cast<int>(i));
}

void TTypeA::ReadingChanged(TValueObj* reading) {
  if (!SeparateObservations()) return;
  const int group = static_cast<TReading*>(reading)->Index() / std::max(1, ModeCfg().ReadMul);
  if (group < static_cast<int>(observations_.size())) UpdateObservation(group);
}

void TTypeA::UpdateObservation(int i) {
  const TObsModeCfgEntry& mode = ModeCfg();
  TValueObj& obs = *observations_[static_cast<size_t>(i)];
  const int needed = CalModeReadings(mode.CalMode);
  if (needed == 0) throw EUncertError(kErrCalMode, std::to_string(mode.CalMode));
  const size_t k = static_cast<size_t>(i) * static_cast<size_t>(mode.ReadMul);
  Extended r[4] = {};
  for (int j = 0; j < needed; ++j) {
    const size_t at = k + static_cast<size_t>(j);
    if (at >= readings_.size() || !readings_[at]->HasValue()) {
      obs.Clear();
      return;
    }
    r[j] = readings_[at]->GetValue();
  }
  Extended x = 0;
  switch (mode.CalMode) {
    case 0:
      x = r[0];
      break;
    case 1:
      x = r[1] - r[0];
      break;
    case 2:
      x = r[0] - r[1];
      break;
    case 3:
      x = r[1] - (r[0] + r[2]) / 2;
      break;
    case 4:
      x = (r[1] + r[2]) / 2 - (r[0] + r[3]) / 2;
      break;
    case 5:
      if (r[0] == 0) {
        obs.Invalidate();
        return;
      }
      x = r[1] / r[0];
      break;
    case 6:
      if (r[1] == 0) {
        obs.Invalidate();
        return;
      }
      x = r[0] / r[1];
      break;
  }
  StoreComputed(obs, Quantity().Unit(), x);
}

void TTypeA::CalcValue() {
  TValueObj& x = Quantity().Value();
  if (n_ <= 0) {
    x.Clear();
    return;
  }
  Extended sum = 0;
  for (int i = 0; i < n_; ++i) {
    const TValueObj& obs = Observation(i);
    if (!obs.HasValue()) {
      x.Clear();
      return;
    }
    sum += obs.GetValue();
  }
  StoreComputed(x, Quantity().Unit(), sum / n_);
}

bool TTypeA::ExperimentalSdev(Extended& s) const {
  const TValueObj& x = Quantity().Value();
  if (!x.HasValue()) return false;
  const Extended mean = x.GetValue();
  if (n_ < 2) {
    s = 0;
    return true;
  }
  // Deviations at the resolution of the mean are rounding noise, not scatter.
  const Extended noise = std::fabs(mean) / 1E15L;
  Extended sum = 0;
  for (int i = 0; i < n_; ++i) {
    const TValueObj& obs = Observation(i);
    if (!obs.HasValue()) return false;
    const Extended d = obs.GetValue() - mean;
    if (std::fabs(d) >= noise) sum += d * d;
  }
  s = std::sqrt(sum / (n_ - 1));
  return std::isfinite(s);
}

void TTypeA::AssignFrom(const TCustomTypeObj& previous) {
  TInpSymType::AssignFrom(previous);
  const auto* source = dynamic_cast<const TTypeA*>(&previous);
  if (source == nullptr) return;
  try {
    SetMode(source->Mode());
  } catch (const ECommonError&) {
    // The mode is gone from the settings: the readings are taken over in mode 0.
  }
  CopyEntered(*count_, source->Count());
  const int readings = std::min(ReadingCount(), source->ReadingCount());
  for (int i = 0; i < readings; ++i) CopyEntered(Readings(i), source->Readings(i));
}

// --- from observations alone

void TTypeAExper::CalcUncertainty() {
  TTypeA::CalcUncertainty();
  TCustomSymbol& q = Quantity();
  Sdev().Clear();
  q.Uncertainty().Clear();
  q.Dof().Clear();
  const int n = ObservationCount();
  if (!q.Value().HasValue() || n <= 1) return;
  int dof = n - 1;
  Extended s = 0;
  Extended u = 0;
  if (ExperimentalSdev(s) && BayesConvert(s, n, dof, u)) {
    StoreComputed(Sdev(), q.Unit(), s);
    StoreComputed(q.Uncertainty(), q.Unit(), u);
    q.Dof().SetValue(dof);
  }
}

// --- pooled

TTypeAPooled::TTypeAPooled(TCustomSymbol& quantity, int type_index)
    : TTypeA(quantity, type_index),
      // The pooled deviation may refer to the quantity itself, e.g. relative to its own mean.
      sp_(AddInput(vkPSdev,
                   [q = &quantity](const std::string& text, TValueObj& value, TTxtRec& rec) {
                     ParseValueText(text, value, q->FullRegistry(), rec);
                   })),
      nu_p_(AddInput(vkDoF)),
      pooled_(AddOutput(vkPSdev)) {}

void TTypeAPooled::CalcUncertainty() {
  TTypeA::CalcUncertainty();
  TCustomSymbol& q = Quantity();
  q.Uncertainty().Clear();
  q.Dof().Clear();
  Sdev().Clear();
  pooled_->Clear();
  const int n = ObservationCount();
  const int dof = n - 1;
  const std::optional<Extended> sp = AbsoluteUncertainty(*sp_, q.FullRegistry());
  Extended s = 0;
  if (!sp || !ExperimentalSdev(s) || !nu_p_->HasValue() || n <= 0) return;
  const Extended nu_p = nu_p_->GetValue();
  const Extended pooled = std::sqrt((s * s * dof + *sp * *sp * nu_p) / (dof + nu_p));
  StoreComputed(*pooled_, q.Unit(), pooled);
  int pooled_dof = dof + static_cast<int>(nu_p);
  Extended u = 0;
  trace::Log(trace::kEvaluation, "dof: %d", {dof});
  trace::Log(trace::kEvaluation, "dof(v): %g", {nu_p});
  trace::Log(trace::kEvaluation, "sdev: %g", {s});
  trace::Log(trace::kEvaluation, "sdev(v): %g", {*sp});
  trace::Log(trace::kEvaluation, "sdev(p): %g", {pooled});
  trace::Log(trace::kEvaluation, "dof(p): %d", {pooled_dof});
  if (BayesConvert(pooled, n, pooled_dof, u)) {
    trace::Log(trace::kEvaluation, "u: %g", {u});
    if (n > 1) StoreComputed(Sdev(), q.Unit(), s);
    StoreComputed(q.Uncertainty(), q.Unit(), u);
    q.Dof().SetValue(pooled_dof);
  }
}

void TTypeAPooled::AssignFrom(const TCustomTypeObj& previous) {
  TTypeA::AssignFrom(previous);
  if (const auto* source = dynamic_cast<const TTypeAPooled*>(&previous)) {
    CopyEntered(*sp_, source->PooledSdevInput());
    CopyEntered(*nu_p_, source->PooledDof());
  }
}

}  // namespace tarvik
