#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/ChangeCtrl.h"
#include "model/ModImage.h"
#include "model/TypeObj.h"
#include "model/ValueObj.h"

// The quantities of a model.
namespace tarvik {

class TCustomModel;
class TSymbolCollection;

// A quantity: its texts, its computed values and the type object that computes them.
class TCustomSymbol : public TMBaseWithImages {
 public:
  // Creates the quantity with the type of that row of the type table, named and appended to the
  // collection (which may be null). A name the collection already holds raises ENameNotUnique.
  TCustomSymbol(const std::string& name, TCustomModel* model, TSymbolCollection* collection,
                int type_index);
  ~TCustomSymbol() override;

  // Process-wide key of value lists and correlation tables.
  int ID() const { return id_; }
  TCustomModel* Model() const { return model_; }
  TSymbolCollection* Symbols() const;
  // Cached index in the compiled equation system, -1 when unknown.
  int EquationIndex() const { return equation_index_; }
  void SetEquationIndex(int index) { equation_index_ = index; }

  const std::string& Definition() const { return definition_; }
  // At most 255 characters (common error 605); reports a text change.
  void SetDefinition(const std::string& text);
  const std::string& Unit() const { return unit_; }
  // At most 255 characters (606); the entered estimates and uncertainties take it too.
  void SetUnit(const std::string& text);

  TValueCollection& Inputs() { return inputs_; }
  TValueCollection& Outputs() { return outputs_; }
  TValueObj& Value() const { return *value_; }
  TValueObj& Uncertainty() const { return *uncertainty_; }
  TValueObj& Dof() const { return *dof_; }
  // u / |x| in the unit "UnitRel" (u itself for x = 0); empty without x or u.
  TValueObj& RelativeUncertainty();
  // 100 u / |x| in the unit "UnitPC".
  TValueObj& PercentUncertainty();

  TCustomTypeObj& TypeObj() const { return *type_; }
  int TypeIndex() const { return type_->TypeIndex(); }
  template <typename T>
  T* TypeAs() const {
    return dynamic_cast<T*>(type_.get());
  }
  bool IsResult() const { return TypeIndex() == tiResult; }
  bool IsInterimResult() const { return TypeIndex() == tiTemp; }
  bool IsResultType() const { return IsResult() || IsInterimResult(); }
  bool IsConstant() const { return TypeIndex() == tiConst; }

  virtual void ResetValue();
  virtual void ResetUncertainty();
  // Replaces the type object by one of that row, taking over what both types share.
  virtual void SetTypeClass(int type_index);
  virtual void SetTypeByIndex(int type_index) { SetTypeClass(type_index); }
  // Only for a quantity of a model whose type may be changed; nothing when the kind (and the
  // sub-index, if given) is the current one.
  void SetTypeByKind(int kind, std::optional<int> sub_index = std::nullopt);

  // The model's value registry without this quantity (null without model). Valid until the
  // registry changes or another quantity asks for its view.
  const TNamedValueList* RegistryView();
  // The whole registry, this quantity included (null without model).
  const TNamedValueList* FullRegistry() const;
  // CalcValue, then CalcUncertainty of the type object.
  void Calculate();

  // Carries the new name into the model (equations, registry, diagrams); refuses a name that
  // the next analysis would not keep (600, 601).
  void Rename(const std::string& name) override;

  // Position in the model's quantity order when the derived lists were last built.
  int ListIndex() const { return list_index_; }

 private:
  friend class TCustomModel;
  void ValueChanged(TValueCollection* collection, TValueObj* value);
  void Register();
  void Unregister();
  TValueObj* NewOutput(int kind);

  int id_;
  TCustomModel* model_;
  int equation_index_ = -1;
  int list_index_ = -1;
  std::string definition_;
  std::string unit_;
  TValueCollection inputs_;
  TValueCollection outputs_;
  TValueObj* value_;
  TValueObj* uncertainty_;
  TValueObj* dof_;
  TValueObj* relative_ = nullptr;
  TValueObj* percent_ = nullptr;
  std::unique_ptr<TCustomTypeObj> type_;
  bool changing_type_ = false;
};

// The quantities of a model (or of a referenced model file), with lookups by name and ID.
class TSymbolCollection : public TMBaseCollection {
 public:
  explicit TSymbolCollection(TCustomModel* model = nullptr);
  ~TSymbolCollection() override;

  TCustomModel* Owner() const { return owner_; }
  TCustomSymbol* Symbol(int index) const { return ItemAs<TCustomSymbol>(index); }
  TCBaseObj* FindByName(const std::string& name) const override;
  TCustomSymbol* Find(const std::string& name) const;
  TCustomSymbol* FindID(int id) const;

 private:
  friend class TCustomSymbol;
  void Indexed(TCustomSymbol* symbol);
  void Unindexed(TCustomSymbol* symbol);
  void Renamed(TCustomSymbol* symbol, const std::string& old_name);

  TCustomModel* owner_;
  std::unordered_map<std::string, TCustomSymbol*> by_name_;
  std::unordered_map<int, TCustomSymbol*> by_id_;
};

// A derived list of quantities (results, budget list, inputs ...).
using TQuantityList = std::vector<TCustomSymbol*>;

// The quantities a result depends on, kept in the model's quantity order as a set over the
// order the lists were last built with: compact and with constant-time membership even for
// long chains of interim results.
class TDependencyList {
 public:
  class Iterator {
   public:
    Iterator(const TDependencyList* list, int at) : list_(list), at_(at) {}
    TCustomSymbol* operator*() const;
    Iterator& operator++();
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    const TDependencyList* list_;
    int at_;
  };

  int Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  bool Contains(const TCustomSymbol* quantity) const;
  // Items in quantity order (linear in the model size per call).
  TCustomSymbol* Items(int index) const;
  int IndexOf(const TCustomSymbol* quantity) const;
  Iterator begin() const { return {this, Next(0)}; }
  Iterator end() const { return {this, Size()}; }
  TQuantityList ToVector() const;

  void Clear();
  // Starts an empty list over the given quantity order.
  void Reset(std::shared_ptr<const TQuantityList> order);
  void Add(const TCustomSymbol* quantity);
  // Adds every quantity of other (built over the same order).
  void Merge(const TDependencyList& other);

 private:
  int Size() const { return order_ ? static_cast<int>(order_->size()) : 0; }
  bool Test(int i) const { return (bits_[static_cast<size_t>(i) >> 6] >> (i & 63)) & 1u; }
  int Next(int from) const;

  std::shared_ptr<const TQuantityList> order_;
  std::vector<std::uint64_t> bits_;
  int count_ = 0;
};

}  // namespace tarvik
