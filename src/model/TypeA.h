#pragma once

#include <string>
#include <vector>

#include "model/ModelConfig.h"
#include "model/TypeObj.h"

// Type A evaluations from observations.
namespace tarvik {

// n observations formed from readings by the quantity's observation mode: with ReadMul r and
// ReadAdd a there are n * r + a readings; when that is more than n the observations are a list
// of their own, computed group by group, else observation i is reading i.
class TTypeA : public TInpSymType {
 public:
  ~TTypeA() override;

  int Mode() const { return mode_; }
  // A mode that does not exist raises 1301, one that would need 65536 readings or more 1302.
  void SetMode(int mode);
  const TObsModeCfgEntry& ModeCfg() const;
  // The entered number of observations (its integer part is n).
  TValueObj& Count() const { return *count_; }

  int ObservationCount() const { return n_; }
  int ReadingCount() const { return static_cast<int>(readings_.size()); }
  TValueObj& Readings(int i) const;
  void SetReadingText(int i, const std::string& text);
  TValueObj& Observation(int i) const;
  // The experimental standard deviation s of the observations (output).
  TValueObj& Sdev() const { return *sdev_; }

  void InputChanged(TValueObj* value) override;
  void CalcValue() override;
  void AssignFrom(const TCustomTypeObj& previous) override;

 protected:
  TTypeA(TCustomSymbol& quantity, int type_index);
  // s from the observations and the best estimate; false when an observation or the best
  // estimate has no value.
  bool ExperimentalSdev(Extended& s) const;

 private:
  class TReading;
  TValueParser CountParser();
  void RebuildLists();
  void UpdateObservation(int i);
  void ReadingChanged(TValueObj* reading);
  bool SeparateObservations() const { return !observations_.empty(); }

  int mode_ = 0;
  int n_ = 0;
  TValueObj* count_;
  TValueObj* sdev_;
  TValueCollection reading_values_;
  TValueCollection observation_values_;
  std::vector<TReading*> readings_;
  std::vector<TValueObj*> observations_;
};

class TTypeAExper : public TTypeA {
 public:
  explicit TTypeAExper(TCustomSymbol& quantity) : TTypeA(quantity, tiTypAExper) {}
  void CalcUncertainty() override;

 protected:
  using TTypeA::TTypeA;
};

class TTypeAExperBayesian : public TTypeAExper {
 public:
  explicit TTypeAExperBayesian(TCustomSymbol& quantity) : TTypeAExper(quantity, tiTypAExpBay) {}
  bool IsBayesian() const override { return true; }
};

// Observations pooled with a standard deviation sp of earlier series with nu_p degrees of
// freedom.
class TTypeAPooled : public TTypeA {
 public:
  explicit TTypeAPooled(TCustomSymbol& quantity) : TTypeAPooled(quantity, tiTypAPooled) {}

  TValueObj& PooledSdevInput() const { return *sp_; }
  TValueObj& PooledDof() const { return *nu_p_; }
  // The pooled standard deviation of the last calculation (output).
  TValueObj& PooledSdev() const { return *pooled_; }

  void CalcUncertainty() override;
  void AssignFrom(const TCustomTypeObj& previous) override;

 protected:
  TTypeAPooled(TCustomSymbol& quantity, int type_index);

 private:
  TValueObj* sp_;
  TValueObj* nu_p_;
  TValueObj* pooled_;
};

class TTypeAPooledBayesian : public TTypeAPooled {
 public:
  explicit TTypeAPooledBayesian(TCustomSymbol& quantity) : TTypeAPooled(quantity, tiTypAPldBay) {}
  bool IsBayesian() const override { return true; }
};

}  // namespace tarvik
