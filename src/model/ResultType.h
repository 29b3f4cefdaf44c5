#pragma once

#include <limits>

#include "lib/Types.h"
#include "model/Symbol.h"
#include "model/TypeObj.h"
#include "model/ValueObj.h"

// The type objects of results and interim results: what the model's structure keeps for them.
// The budget fills their outputs and value lists.
namespace tarvik {

class TCustomResult : public TCustomTypeObj {
 public:
  TCustomResult(TCustomSymbol& quantity, int type_index);

  // Member of the budget list.
  bool HB() const { return hb_; }
  // Shown in the result-correlation display.
  bool HC() const { return hc_; }
  // Listed in the result list.
  bool HR() const { return hr_; }
  // Opaque: an interim result with a budget of its own shown as one row in other budgets.
  bool IO() const { return io_; }
  void SetHB(bool on);
  void SetHC(bool on);
  void SetHR(bool on);
  void SetIO(bool on);

  int CovID() const { return cov_id_; }
  void SetCovID(int id);
  int UncID() const { return unc_id_; }
  void SetUncID(int id);

  Extended MajorThreshold = std::numeric_limits<Extended>::max();

  TValueObj& ResultValue() const { return *result_value_; }
  TValueObj& Uexp() const { return *uexp_; }
  TValueObj& UexpRel() const { return *uexp_rel_; }
  TValueObj& UexpPC() const { return *uexp_pc_; }
  TValueObj& UexpPPM() const { return *uexp_ppm_; }
  TValueObj& Coverage() const { return *coverage_; }
  // The coverage factor the user entered (text from "DefCoverage").
  TValueObj& EnteredCoverage() const { return *entered_coverage_; }

  // Inputs, constants and interim results the result depends on (built by the model).
  TDependencyList& DependencyList() { return dependencies_; }
  const TDependencyList& DependencyList() const { return dependencies_; }

  // Budget lists, keyed by input ID.
  TValueList Contributions;
  TValueList RelContributions;
  TValueList Sensitivities;
  TValueList Indices;
  TValueList IndicesPC;
  TValueList Correlations;

  // The result's best estimate is the quantity's own.
  void CalcValue() override;
  void ResetResults() override;
  // The four flags, except from an interim result to a result, which keeps its own.
  void AssignFrom(const TCustomTypeObj& previous) override;

 private:
  void SetFlag(bool& flag, bool on);

  bool hb_;
  bool hr_;
  bool hc_ = false;
  bool io_ = false;
  int cov_id_;
  int unc_id_;
  TValueObj* result_value_;
  TValueObj* uexp_;
  TValueObj* uexp_rel_;
  TValueObj* uexp_pc_;
  TValueObj* uexp_ppm_;
  TValueObj* coverage_;
  TValueObj* entered_coverage_;
  TDependencyList dependencies_;
};

class TResult : public TCustomResult {
 public:
  explicit TResult(TCustomSymbol& quantity);
};

class TInterimResult : public TCustomResult {
 public:
  explicit TInterimResult(TCustomSymbol& quantity) : TCustomResult(quantity, tiTemp) {}
};

}  // namespace tarvik
