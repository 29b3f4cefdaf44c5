#pragma once

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "lib/Exceptions.h"
#include "model/Budget.h"
#include "model/BudgetConfig.h"
#include "model/Model.h"
#include "model/ResultType.h"
#include "model/TTables.h"
#include "model/TypeA.h"
#include "model/TypeObj.h"
#include "support/TestSupport.h"

namespace tarvik::test {

// Budget settings for the length of one test.
class ScopedBudgetConfig {
 public:
  explicit ScopedBudgetConfig(const TBudgetConfig& config) : saved_(BudgetConfig()) {
    SetBudgetConfig(config);
  }
  ~ScopedBudgetConfig() { SetBudgetConfig(saved_); }
  ScopedBudgetConfig(const ScopedBudgetConfig&) = delete;
  ScopedBudgetConfig& operator=(const ScopedBudgetConfig&) = delete;

 private:
  TBudgetConfig saved_;
};

// The shipped t-tables for the length of one test.
class ScopedShippedTTables {
 public:
  ScopedShippedTTables() : saved_(TTables()) {
    SetTTables(TTTables(TCustomCfgFile((ProgramDir() / "etc" / "TTables.ini").string())));
  }
  ~ScopedShippedTTables() { SetTTables(saved_); }
  ScopedShippedTTables(const ScopedShippedTTables&) = delete;
  ScopedShippedTTables& operator=(const ScopedShippedTTables&) = delete;

 private:
  TTTables saved_;
};

inline int ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECommonError& e) {
    return e.Number();
  }
  return 0;
}

// A model built from equations, with inputs given directly by their estimate, standard
// uncertainty and degrees of freedom.
class BudgetModel {
 public:
  explicit BudgetModel(const std::string& equations, bool multiple_results = false) {
    model.SetMultipleResults(multiple_results);
    model.Equations().SetText(equations);
    model.Analyse();
  }

  TCustomSymbol& Q(const std::string& name) {
    TCustomSymbol* q = model.Find(name);
    EXPECT_NE(q, nullptr) << name;
    return *q;
  }
  int ID(const std::string& name) { return Q(name).ID(); }
  TCustomResult& R(const std::string& name) { return *Q(name).TypeAs<TCustomResult>(); }

  // x, u and nu as entered ("" leaves a value empty; "10000" is infinite).
  TCustomSymbol& Input(const std::string& name, const std::string& x, const std::string& u,
                       const std::string& dof = "10000") {
    TCustomSymbol& q = Q(name);
    q.SetTypeClass(tiTypBtDist);
    auto& t = *q.TypeAs<TTypeBtDist>();
    t.InputValue().SetText(x);
    t.Ustd().SetText(u);
    t.Dof().SetText(dof);
    return q;
  }

  // A Type A quantity from the observations.
  TCustomSymbol& Observed(const std::string& name, const std::vector<std::string>& obs) {
    TCustomSymbol& q = Q(name);
    q.SetTypeClass(tiTypAExper);
    auto& t = *q.TypeAs<TTypeA>();
    t.Count().SetText(std::to_string(obs.size()));
    for (size_t i = 0; i < obs.size(); ++i) t.SetReadingText(static_cast<int>(i), obs[i]);
    return q;
  }

  void Correlate(const std::string& a, const std::string& b, const std::string& r) {
    model.InputCorr().SetText(ID(a), ID(b), r, false);
  }

  // A value of a budget list of result y for input x; NaN when it has none.
  static Extended Of(const TValueObj* v) {
    return v != nullptr && v->HasValue() ? v->GetValue()
                                         : std::numeric_limits<Extended>::quiet_NaN();
  }
  Extended Ui(const std::string& y, const std::string& x) { return Of(R(y).Contribution(ID(x))); }
  Extended Ci(const std::string& y, const std::string& x) { return Of(R(y).Sensitivity(ID(x))); }
  Extended Corr(const std::string& y, const std::string& x) { return Of(R(y).Correlation(ID(x))); }
  Extended Idx(const std::string& y, const std::string& x) { return Of(R(y).Index(ID(x))); }
  Extended Uc(const std::string& y) { return Of(&Q(y).Uncertainty()); }
  Extended Y(const std::string& y) { return Of(&Q(y).Value()); }
  Extended Dof(const std::string& y) { return Of(&Q(y).Dof()); }
  Extended U(const std::string& y) { return Of(&R(y).Uexp()); }
  Extended K(const std::string& y) { return Of(&R(y).Coverage()); }

  TCustomModel model;
};

}  // namespace tarvik::test
