#include "model/Symbol.h"

#include <bit>
#include <cmath>
#include <utility>

#include "lib/Exceptions.h"
#include "model/Model.h"
#include "model/ModelConfig.h"
#include "model/ModelErrors.h"

namespace tarvik {
namespace {

int NextQuantityID() {
  static int last = 0;
  return ++last;
}

TMBaseObj* ModelBase(TCustomModel* model) {
  return model;
}

}  // namespace

// --- TCustomSymbol

TCustomSymbol::TCustomSymbol(const std::string& name, TCustomModel* model,
                             TSymbolCollection* collection, int type_index)
    : TMBaseWithImages(name, ModelBase(model), nullptr),
      id_(NextQuantityID()),
      model_(model),
      inputs_(ModelBase(model), this),
      outputs_(ModelBase(model), this) {
  // Checked here rather than by the collection scan of SetName: models hold many quantities.
  if (collection != nullptr && collection->Find(name) != nullptr) {
    throw ENameNotUnique("Error: " + name + " exists allready in collection");
  }
  value_ = NewOutput(vkNom);
  value_->SetReferable(true);
  uncertainty_ = NewOutput(vkUstd);
  dof_ = NewOutput(vkDoF);
  outputs_.SameExponent = [model] { return model != nullptr && model->SameExponent(); };
  inputs_.OnValueChange = TValueCollection::TValueChangeEvent(this, &TCustomSymbol::ValueChanged);
  changing_type_ = true;
  type_ = CreateTypeObj(type_index, *this);
  changing_type_ = false;
  if (collection != nullptr) {
    SetCollection(collection);
    collection->Indexed(this);
  }
  if (model_ != nullptr && !IsResultType()) Register();
}

TCustomSymbol::~TCustomSymbol() {
  if (TSymbolCollection* symbols = Symbols()) symbols->Unindexed(this);
  if (model_ != nullptr) Unregister();
  changing_type_ = true;
  inputs_.OnValueChange = {};
  type_.reset();
}

TSymbolCollection* TCustomSymbol::Symbols() const {
  return dynamic_cast<TSymbolCollection*>(Collection());
}

TValueObj* TCustomSymbol::NewOutput(int kind) {
  return new TValueObj(kind, id_, StandardParser(), FormatComputedValue, &outputs_);
}

void TCustomSymbol::SetDefinition(const std::string& text) {
  if (text == definition_) return;
  if (static_cast<int>(text.size()) > kMaxQuantityText) {
    throw ECommonError(kErrDefinitionTooLong, std::to_string(text.size()));
  }
  BeginUpdate();
  definition_ = text;
  EndUpdate(ckText, id_);
}

void TCustomSymbol::SetUnit(const std::string& text) {
  if (text == unit_) return;
  if (static_cast<int>(text.size()) > kMaxQuantityText) {
    throw ECommonError(kErrUnitTooLong, std::to_string(text.size()));
  }
  BeginUpdate();
  unit_ = text;
  for (int i = 0; i < inputs_.Count(); ++i) {
    TValueObj* v = inputs_.Value(i);
    switch (v->Kind()) {
      case vkNom:
      case vkSdev:
      case vkUstd:
      case vkUexp:
      case vkHlim:
      case vkPSdev:
        v->SetUnit(text);
        break;
      default:
        break;
    }
  }
  EndUpdate(ckUnit, id_);
}

TValueObj& TCustomSymbol::RelativeUncertainty() {
  if (relative_ == nullptr) relative_ = NewOutput(vkUstdRel);
  relative_->Clear();
  if (value_->HasValue() && uncertainty_->HasValue()) {
    const Extended x = std::fabs(value_->GetValue());
    if (x == 0) {
      uncertainty_->AssignTo(*relative_);
    } else {
      relative_->SetValueAndUnit(ModelConfig().UnitRel, uncertainty_->GetValue() / x);
    }
  }
  return *relative_;
}

TValueObj& TCustomSymbol::PercentUncertainty() {
  if (percent_ == nullptr) percent_ = NewOutput(vkUstdPC);
  percent_->Clear();
  if (value_->HasValue() && uncertainty_->HasValue()) {
    const Extended x = std::fabs(value_->GetValue());
    if (x == 0) {
      uncertainty_->AssignTo(*percent_);
    } else {
      percent_->SetValueAndUnit(ModelConfig().UnitPC, uncertainty_->GetValue() * 100 / x);
    }
  }
  return *percent_;
}

void TCustomSymbol::ResetValue() {
  value_->Clear();
}

void TCustomSymbol::ResetUncertainty() {
  uncertainty_->Clear();
  dof_->Clear();
  type_->ResetResults();
}

void TCustomSymbol::SetTypeClass(int type_index) {
  BeginUpdate();
  try {
    changing_type_ = true;
    std::unique_ptr<TCustomTypeObj> fresh = CreateTypeObj(type_index, *this);
    if (model_ != nullptr) Unregister();
    std::unique_ptr<TCustomTypeObj> previous = std::exchange(type_, std::move(fresh));
    value_->SetReferable(true);
    if (model_ != nullptr && !IsResultType()) Register();
    changing_type_ = false;
    type_->AssignFrom(*previous);
    changing_type_ = true;
    previous.reset();
    changing_type_ = false;
  } catch (...) {
    changing_type_ = false;
    EndUpdate(ckContent, id_);
    throw;
  }
  EndUpdate(ckContent, id_);
}

void TCustomSymbol::SetTypeByKind(int kind, std::optional<int> sub_index) {
  if (model_ == nullptr || !type_->Info().Selectable) return;
  if (kind == type_->Kind() && (!sub_index || *sub_index == type_->SubIndex())) return;
  SetTypeClass(TypeIndexByKind(kind, sub_index));
}

const TNamedValueList* TCustomSymbol::RegistryView() {
  return model_ != nullptr ? &model_->RegistryView(*this) : nullptr;
}

const TNamedValueList* TCustomSymbol::FullRegistry() const {
  return model_ != nullptr ? &model_->Registry() : nullptr;
}

void TCustomSymbol::Calculate() {
  type_->CalcValue();
  type_->CalcUncertainty();
}

void TCustomSymbol::Rename(const std::string& name) {
  const std::string old_name = Name();
  if (model_ != nullptr) model_->CheckQuantityName(*this, name);
  TMBaseWithImages::Rename(name);
  if (TSymbolCollection* symbols = Symbols()) symbols->Renamed(this, old_name);
  if (model_ != nullptr) model_->QuantityRenamed(*this, old_name);
}

void TCustomSymbol::ValueChanged(TValueCollection*, TValueObj* value) {
  if (changing_type_ || !type_) return;
  type_->InputChanged(value);
  BeginUpdate();
  EndUpdate(ckContent, id_);
}

void TCustomSymbol::Register() {
  model_->RegisterValue(Name(), value_);
}

void TCustomSymbol::Unregister() {
  model_->UnregisterValue(Name(), value_);
}

// --- TSymbolCollection

TSymbolCollection::TSymbolCollection(TCustomModel* model)
    : TMBaseCollection(model), owner_(model) {}

TSymbolCollection::~TSymbolCollection() {
  // The quantities leave the name and ID maps as they go, so they must go first.
  Clear();
}

TCBaseObj* TSymbolCollection::FindByName(const std::string& name) const {
  return Find(name);
}

TCustomSymbol* TSymbolCollection::Find(const std::string& name) const {
  const auto it = by_name_.find(name);
  return it != by_name_.end() ? it->second : nullptr;
}

TCustomSymbol* TSymbolCollection::FindID(int id) const {
  const auto it = by_id_.find(id);
  return it != by_id_.end() ? it->second : nullptr;
}

void TSymbolCollection::Indexed(TCustomSymbol* symbol) {
  by_name_[symbol->Name()] = symbol;
  by_id_[symbol->ID()] = symbol;
}

void TSymbolCollection::Unindexed(TCustomSymbol* symbol) {
  if (const auto it = by_name_.find(symbol->Name()); it != by_name_.end() && it->second == symbol) {
    by_name_.erase(it);
  }
  if (const auto it = by_id_.find(symbol->ID()); it != by_id_.end() && it->second == symbol) {
    by_id_.erase(it);
  }
}

void TSymbolCollection::Renamed(TCustomSymbol* symbol, const std::string& old_name) {
  if (const auto it = by_name_.find(old_name); it != by_name_.end() && it->second == symbol) {
    by_name_.erase(it);
  }
  by_name_[symbol->Name()] = symbol;
}

// --- TDependencyList

TCustomSymbol* TDependencyList::Iterator::operator*() const {
  return (*list_->order_)[static_cast<size_t>(at_)];
}

TDependencyList::Iterator& TDependencyList::Iterator::operator++() {
  at_ = list_->Next(at_ + 1);
  return *this;
}

int TDependencyList::Next(int from) const {
  const int size = Size();
  if (from >= size) return size;
  size_t word = static_cast<size_t>(from) >> 6;
  std::uint64_t bits = bits_[word] & (~std::uint64_t{0} << (from & 63));
  while (bits == 0) {
    if (++word >= bits_.size()) return size;
    bits = bits_[word];
  }
  return static_cast<int>(word * 64 + static_cast<size_t>(std::countr_zero(bits)));
}

bool TDependencyList::Contains(const TCustomSymbol* quantity) const {
  if (quantity == nullptr) return false;
  const int i = quantity->ListIndex();
  return i >= 0 && i < Size() && (*order_)[static_cast<size_t>(i)] == quantity && Test(i);
}

TCustomSymbol* TDependencyList::Items(int index) const {
  if (index < 0 || index >= count_) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  int at = Next(0);
  for (int k = 0; k < index; ++k) at = Next(at + 1);
  return (*order_)[static_cast<size_t>(at)];
}

int TDependencyList::IndexOf(const TCustomSymbol* quantity) const {
  if (!Contains(quantity)) return -1;
  const int i = quantity->ListIndex();
  int before = 0;
  for (size_t w = 0; w < static_cast<size_t>(i) >> 6; ++w) before += std::popcount(bits_[w]);
  const std::uint64_t mask = (std::uint64_t{1} << (i & 63)) - 1;
  return before + std::popcount(bits_[static_cast<size_t>(i) >> 6] & mask);
}

TQuantityList TDependencyList::ToVector() const {
  TQuantityList list;
  list.reserve(static_cast<size_t>(count_));
  for (TCustomSymbol* q : *this) list.push_back(q);
  return list;
}

void TDependencyList::Clear() {
  order_.reset();
  bits_.clear();
  count_ = 0;
}

void TDependencyList::Reset(std::shared_ptr<const TQuantityList> order) {
  order_ = std::move(order);
  bits_.assign((static_cast<size_t>(Size()) + 63) / 64, 0);
  count_ = 0;
}

void TDependencyList::Add(const TCustomSymbol* quantity) {
  const int i = quantity->ListIndex();
  if (i < 0 || i >= Size() || Test(i)) return;
  bits_[static_cast<size_t>(i) >> 6] |= std::uint64_t{1} << (i & 63);
  ++count_;
}

void TDependencyList::Merge(const TDependencyList& other) {
  if (other.order_ != order_) return;
  count_ = 0;
  for (size_t w = 0; w < bits_.size(); ++w) {
    bits_[w] |= other.bits_[w];
    count_ += std::popcount(bits_[w]);
  }
}

}  // namespace tarvik
