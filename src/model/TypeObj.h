#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/Types.h"
#include "model/ChangeCtrl.h"
#include "model/TypeTable.h"
#include "model/ValueObj.h"

// The type objects of input quantities: which parameters the user enters and how best
// estimate, standard uncertainty and degrees of freedom follow from them.
namespace tarvik {

class TCustomSymbol;

// Base of every type object. It lives with its quantity, and the value objects it creates are
// items of the quantity's input and output collections, removed when the type object goes.
class TCustomTypeObj : public TMBaseObj {
 public:
  TCustomTypeObj(TCustomSymbol& quantity, int type_index);
  ~TCustomTypeObj() override;

  TCustomSymbol& Quantity() const { return quantity_; }
  int TypeIndex() const { return type_index_; }
  const TTypeInfo& Info() const { return TypeInfo(type_index_); }
  virtual int Kind() const { return Info().Kind; }
  virtual int SubIndex() const { return Info().SubIndex; }

  // One of the quantity's input values closed an update.
  virtual void InputChanged(TValueObj* value);
  virtual void ResetResults() {}
  // Best estimate from the parameters; always called before CalcUncertainty.
  virtual void CalcValue() {}
  // Standard uncertainty, degrees of freedom and the type's own outputs.
  virtual void CalcUncertainty() {}
  // Takes over what this type has in common with the quantity's previous type.
  virtual void AssignFrom(const TCustomTypeObj& previous);

 protected:
  // An entered parameter, read by the standard parser with the quantity's view of the value
  // registry (or the given parser); uncertainties and estimates take the quantity's unit.
  TValueObj* AddInput(int kind);
  TValueObj* AddInput(int kind, TValueParser parser);
  // A computed value, shown through the standard display of computed values.
  TValueObj* AddOutput(int kind);
  // Opens and closes an update group that reports kind for the quantity.
  void ReportChange(int kind);
  // Copies an entered text; a text the new parameter refuses is not taken over.
  static void CopyEntered(TValueObj& target, const TValueObj& source);
  // What a parser of an entry hands on as named values: the registry view, needed (and built)
  // only for formulas.
  static const TNamedValueList* NamedFor(TCustomSymbol& quantity, const std::string& text);

 private:
  TCustomSymbol& quantity_;
  int type_index_;
  std::vector<TValueObj*> values_;  // owned by the quantity's collections
};

// Input quantities: a variance conversion for the Bayesian variants.
class TInpSymType : public TCustomTypeObj {
 public:
  TInpSymType(TCustomSymbol& quantity, int type_index);

  virtual bool IsBayesian() const { return false; }
  int VarConvTableID() const { return var_conv_table_id_; }
  void SetVarConvTableID(int id);
  // The factor of the last conversion (Bayesian types; 0 when it failed).
  TValueObj& VarConv() const { return *var_conv_; }

  void CalcUncertainty() override;

  // s / sqrt(n), with the Bayesian factor of table VarConvTableID (1-based; 0: sqrt(nu/(nu-2)))
  // for the Bayesian types, which then have infinite degrees of freedom. False when the
  // conversion is not possible (unknown table, fewer than 3 degrees of freedom).
  bool BayesConvert(Extended s, int n, int& dof, Extended& u);
  // An entered uncertainty as an absolute number: relative and percent forms scaled by
  // |best estimate|, formulas evaluated with the registry view (or named).
  std::optional<Extended> AbsoluteUncertainty(TValueObj& entered,
                                              const TNamedValueList* named = nullptr);
  // target := factor * entered (after a square root when asked) in absolute form, with the
  // quantity's unit; target stays cleared when that is not possible.
  void ScaleInto(TValueObj& target, TValueObj& entered, bool square_root, Extended factor);

 private:
  int var_conv_table_id_ = 0;
  TValueObj* var_conv_;
};

// Types with an entered best estimate.
class TInpValType : public TInpSymType {
 public:
  TInpValType(TCustomSymbol& quantity, int type_index);

  TValueObj& InputValue() const { return *input_value_; }

  void InputChanged(TValueObj* value) override;
  void CalcValue() override;
  void AssignFrom(const TCustomTypeObj& previous) override;

 protected:
  // For parsers that accept more than the standard forms.
  TInpValType(TCustomSymbol& quantity, int type_index, TValueParser parser);
  // The estimate from a plain number or a formula; false for a range (limited types).
  bool CommonValue();

 private:
  TValueObj* input_value_;
};

class TConstant : public TInpValType {
 public:
  explicit TConstant(TCustomSymbol& quantity) : TInpValType(quantity, tiConst) {}
  void CalcUncertainty() override;
};

// A count whose uncertainty is its square root.
class TTypeBPoisson : public TInpValType {
 public:
  explicit TTypeBPoisson(TCustomSymbol& quantity) : TInpValType(quantity, tiTypBPoisson) {}
  void CalcUncertainty() override;
};

// Expanded uncertainty U and coverage factor k.
class TTypeBNormal : public TInpValType {
 public:
  explicit TTypeBNormal(TCustomSymbol& quantity);

  TValueObj& Uexp() const { return *uexp_; }
  TValueObj& Coverage() const { return *coverage_; }
  // U in absolute form.
  TValueObj& AbsoluteUexp() const { return *abs_uexp_; }

  void CalcUncertainty() override;
  void AssignFrom(const TCustomTypeObj& previous) override;

 private:
  TValueObj* uexp_;
  TValueObj* coverage_;
  TValueObj* abs_uexp_;
};

// Standard uncertainty u with its degrees of freedom.
class TTypeBtDist : public TInpValType {
 public:
  explicit TTypeBtDist(TCustomSymbol& quantity) : TTypeBtDist(quantity, tiTypBtDist) {}

  TValueObj& Ustd() const { return *ustd_; }
  TValueObj& Dof() const { return *dof_; }

  void CalcUncertainty() override;
  void AssignFrom(const TCustomTypeObj& previous) override;

 protected:
  TTypeBtDist(TCustomSymbol& quantity, int type_index);

 private:
  TValueObj* ustd_;
  TValueObj* dof_;
};

// A Type A evaluation done elsewhere, given by u and its degrees of freedom.
class TTypeASum : public TTypeBtDist {
 public:
  explicit TTypeASum(TCustomSymbol& quantity) : TTypeBtDist(quantity, tiTypASum) {}
};

// A Type A evaluation given by the experimental standard deviation s of n observations.
class TTypeAExtSum : public TInpValType {
 public:
  explicit TTypeAExtSum(TCustomSymbol& quantity) : TTypeAExtSum(quantity, tiTypAExpSum) {}

  TValueObj& Sdev() const { return *sdev_; }
  TValueObj& Count() const { return *count_; }

  void CalcUncertainty() override;
  void AssignFrom(const TCustomTypeObj& previous) override;

 protected:
  TTypeAExtSum(TCustomSymbol& quantity, int type_index);

 private:
  TValueObj* sdev_;
  TValueObj* count_;
};

class TTypeABayesianSum : public TTypeAExtSum {
 public:
  explicit TTypeABayesianSum(TCustomSymbol& quantity) : TTypeAExtSum(quantity, tiTypABaySum) {}
  bool IsBayesian() const override { return true; }
};

// Distributions limited to best estimate +- a half-width a. The best estimate may be entered
// as a range "lo...hi", which also gives the half-width.
class TTypeBLimited : public TInpValType {
 public:
  TValueObj& HalfWidth() const { return *half_width_; }

  void CalcValue() override;
  void CalcUncertainty() override;
  void AssignFrom(const TCustomTypeObj& previous) override;

 protected:
  TTypeBLimited(TCustomSymbol& quantity, int type_index);
  // u / a; nothing when the distribution is not fully given.
  virtual std::optional<Extended> UncertaintyFactor() const = 0;

 private:
  static TValueParser RangeParser(TTypeBLimited* self);
  TValueObj* half_width_;
};

class TTypeBRectang : public TTypeBLimited {
 public:
  explicit TTypeBRectang(TCustomSymbol& quantity) : TTypeBLimited(quantity, tiTypBRectang) {}

 protected:
  std::optional<Extended> UncertaintyFactor() const override;
};

class TTypeBTriangl : public TTypeBLimited {
 public:
  explicit TTypeBTriangl(TCustomSymbol& quantity) : TTypeBLimited(quantity, tiTypBTriangl) {}

 protected:
  std::optional<Extended> UncertaintyFactor() const override;
};

class TTypeBUShaped : public TTypeBLimited {
 public:
  explicit TTypeBUShaped(TCustomSymbol& quantity) : TTypeBLimited(quantity, tiTypBUShaped) {}

 protected:
  std::optional<Extended> UncertaintyFactor() const override;
};

// Trapezoid with shape factor beta (0: triangle, 1: rectangle).
class TTypeBTrapez : public TTypeBLimited {
 public:
  explicit TTypeBTrapez(TCustomSymbol& quantity);

  TValueObj& ShapeFactor() const { return *shape_; }
  void AssignFrom(const TCustomTypeObj& previous) override;

 protected:
  std::optional<Extended> UncertaintyFactor() const override;

 private:
  TValueObj* shape_;
};

// Values written by someone else (automation); the model computes nothing for it.
class TCalculated : public TInpSymType {
 public:
  explicit TCalculated(TCustomSymbol& quantity) : TInpSymType(quantity, tiCalculated) {}
};

}  // namespace tarvik
