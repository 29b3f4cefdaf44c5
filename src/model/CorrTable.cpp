#include "model/CorrTable.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "lib/Exceptions.h"
#include "lib/Trace.h"
#include "model/BudgetErrors.h"
#include "model/Rounding.h"
#include "model/ValueKinds.h"

namespace tarvik {
namespace {

TCorrTableTexts& Texts() {
  static TCorrTableTexts texts;
  return texts;
}

// Decimals of the coefficient kind (4 unless the rounding table says otherwise).
int CorrDecimals() {
  const int digits = DisplayDigits(vkCorr);
  return digits < 0 ? -digits : 4;
}

}  // namespace

TCorrTableTexts ReadCorrTableTexts(const TCustomCfgFile& ini) {
  TCorrTableTexts texts;
  texts.Zero = ini.ReadString("Config", "CorrTable.Zero", texts.Zero);
  texts.One = ini.ReadString("Config", "CorrTable.One", texts.One);
  return texts;
}

const TCorrTableTexts& CorrTableTexts() {
  return Texts();
}

void SetCorrTableTexts(TCorrTableTexts texts) {
  Texts() = std::move(texts);
}

// --- TCorrTabEntry

TCorrTabEntry::TCorrTabEntry(int first_id, int second_id, Extended value)
    : TValueObj(vkCorr, first_id, {}, FormatComputedValue),
      first_id_(first_id),
      second_id_(second_id) {
  SetValue(value);
}

TCorrTabEntry::TCorrTabEntry(int first_id, int second_id, const std::string& text)
    : TValueObj(vkCorr, first_id, StandardParser()), first_id_(first_id), second_id_(second_id) {
  SetText(text);
}

std::unique_ptr<TCorrTabEntry> TCorrTabEntry::Constant(Extended value) {
  return std::make_unique<TCorrTabEntry>(-1, -1, value);
}

std::string TCorrTabEntry::GetText() {
  if (HasValue() && GetValue() == 0) return {};
  if (HasValue() && GetValue() == 1) return "1";
  if (Parser()) return TValueObj::GetText();
  return HasValue() ? ShortestText(GetValue()) : std::string();
}

std::string TCorrTabEntry::FormatText(const TNumFormatObj& format) {
  if (!HasValue() || ValueMode() == vmFormula) return TValueObj::FormatText(format);
  const Extended r = GetValue();
  if (Derived) {
    const int decimals = CorrDecimals();
    const Extended rounded = RoundDec(-decimals, r);
    return rounded == 0 ? std::string() : FixedText(rounded, decimals);
  }
  if (r == 0) return ShowZero ? CorrTableTexts().Zero : std::string();
  if (r == 1) return CorrTableTexts().One;
  return TValueObj::FormatText(format);
}

// --- TCustomCorrTable

TCustomCorrTable::TCustomCorrTable(bool show_zero, bool owns_entries)
    : one_entry_(TCorrTabEntry::Constant(1)),
      zero_entry_(TCorrTabEntry::Constant(0)),
      owns_entries_(owns_entries) {
  zero_entry_->ShowZero = show_zero;
}

TCustomCorrTable::~TCustomCorrTable() {
  if (owns_entries_) {
    for (TCorrTabEntry* e : entries_) delete e;
  }
}

std::uint64_t TCustomCorrTable::Key(int a, int b) {
  if (b < a) std::swap(a, b);
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
         static_cast<std::uint32_t>(b);
}

void TCustomCorrTable::Changed() {
  OnChange(this);
}

TCorrTabEntry* TCustomCorrTable::Find(int a, int b) const {
  if (a == b) return nullptr;
  const auto it = index_.find(Key(a, b));
  return it == index_.end() ? nullptr : it->second;
}

TCorrTabEntry& TCustomCorrTable::Get(int a, int b) const {
  if (a == b) return *one_entry_;
  TCorrTabEntry* e = Find(a, b);
  return e != nullptr ? *e : *zero_entry_;
}

Extended TCustomCorrTable::Coefficient(int a, int b) const {
  if (a == b) return 1;
  const TCorrTabEntry* e = Find(a, b);
  return e != nullptr && e->HasValue() ? e->GetValue() : 0;
}

bool TCustomCorrTable::Contains(int id) const {
  return id_count_.contains(id);
}

void TCustomCorrTable::Adopt(std::unique_ptr<TCorrTabEntry> entry) {
  entry->ShowZero = ShowZero();
  Append(entry.release());
}

void TCustomCorrTable::Append(TCorrTabEntry* entry) {
  entries_.push_back(entry);
  index_.emplace(Key(entry->FirstID(), entry->SecondID()), entry);
  ++id_count_[entry->FirstID()];
  ++id_count_[entry->SecondID()];
}

void TCustomCorrTable::Release(TCorrTabEntry* entry) {
  index_.erase(Key(entry->FirstID(), entry->SecondID()));
  for (int id : {entry->FirstID(), entry->SecondID()}) {
    const auto it = id_count_.find(id);
    if (it != id_count_.end() && --it->second <= 0) id_count_.erase(it);
  }
}

void TCustomCorrTable::Remove(TCorrTabEntry* entry) {
  Release(entry);
  entries_.erase(std::find(entries_.begin(), entries_.end(), entry));
  if (owns_entries_) delete entry;
}

void TCustomCorrTable::SetValue(int a, int b, Extended x) {
  if (b < a) std::swap(a, b);
  const bool near_zero = RemoveNearZero && std::fabs(x) <= kZeroThreshold;
  if (TCorrTabEntry* e = Find(a, b)) {
    if (near_zero) {
      Remove(e);
      Changed();
    } else if (!e->HasValue() || e->GetValue() != x) {
      e->SetValue(x);
      Changed();
    }
    return;
  }
  if (near_zero) return;
  Adopt(std::make_unique<TCorrTabEntry>(a, b, x));  // 701 outside [-1, 1]
  Changed();
}

void TCustomCorrTable::AddValue(int a, int b, Extended x) {
  // A pair that does have an entry must not get a second one.
  if (Find(a, b) != nullptr || a == b) {
    SetValue(a, b, x);
    return;
  }
  if (b < a) std::swap(a, b);
  if (RemoveNearZero && std::fabs(x) <= kZeroThreshold) return;
  Adopt(std::make_unique<TCorrTabEntry>(a, b, x));
  Changed();
}

void TCustomCorrTable::MarkInvalid(int a, int b) {
  if (a == b) return;  // a quantity is always fully correlated with itself
  if (b < a) std::swap(a, b);
  TCorrTabEntry* e = Find(a, b);
  if (e == nullptr) {
    Adopt(std::make_unique<TCorrTabEntry>(a, b, Extended{1}));
    e = entries_.back();
  }
  e->Clear();
  Changed();
}

void TCustomCorrTable::SetText(int a, int b, const std::string& text, bool derived) {
  if (a == b) return;  // the diagonal is fixed at 1
  if (b < a) std::swap(a, b);
  if (TCorrTabEntry* e = Find(a, b)) {
    if (!RemoveNearZero || !text.empty()) {
      // Only a change is reported: imports re-take their texts before every budget.
      bool changed = e->Derived != derived;
      if (!e->Parser() || e->Text() != text || !e->TextCurrent()) {
        changed = true;
        // An entered coefficient is shown as typed; a refused text keeps the entry as it was.
        TValueParser parser = e->Parser();
        TValueFormatter formatter = e->Formatter();
        e->SetParser(StandardParser());
        e->SetFormatter({});
        try {
          e->SetText(text);
        } catch (...) {
          e->SetParser(std::move(parser));
          e->SetFormatter(std::move(formatter));
          throw;
        }
      }
      e->Derived = derived;
      if (changed) Changed();
    } else {
      Remove(e);
      Changed();
    }
    return;
  }
  if (RemoveNearZero && text.empty()) return;
  auto entry = std::make_unique<TCorrTabEntry>(a, b, text);
  entry->Derived = derived;
  if (!RemoveNearZero || (entry->HasValue() && entry->GetValue() != 0)) {
    Adopt(std::move(entry));
    Changed();
  }
}

void TCustomCorrTable::SetDerived(int a, int b, bool derived) {
  if (TCorrTabEntry* e = Find(a, b)) e->Derived = derived;
}

void TCustomCorrTable::RemoveQuantity(int id) {
  if (!Contains(id)) return;
  trace::Log(trace::kCollections, "Delete SID %d", {id});
  std::vector<TCorrTabEntry*> kept;
  kept.reserve(entries_.size());
  for (TCorrTabEntry* e : entries_) {
    if (e->FirstID() != id && e->SecondID() != id) {
      kept.push_back(e);
      continue;
    }
    if (trace::Enabled(trace::kCollections)) {
      trace::Log(trace::kCollections, "Delete %d,%d,%s",
                 {e->FirstID(), e->SecondID(), e->FormatText(ScreenFormat())});
    }
    Release(e);
    if (owns_entries_) delete e;
  }
  entries_ = std::move(kept);
  Changed();
}

void TCustomCorrTable::Clear() {
  if (owns_entries_) {
    for (TCorrTabEntry* e : entries_) delete e;
  }
  entries_.clear();
  index_.clear();
  id_count_.clear();
}

TCorrTabEntry& TCustomCorrTable::EntryAt(int index) const {
  if (index < 0 || index >= Count()) throw EUncertError(kErrCorrIndex, std::to_string(index));
  return *entries_[static_cast<size_t>(index)];
}

std::string TCustomCorrTable::TextOf(int a, int b) const {
  return Get(a, b).FormatText(TNumFormatObj::Plain());
}

// --- TCTBlockManager

TCTBlockManager::TCTBlockManager(const TCustomCorrTable& table) : table_(table) {
  // Which block holds each ID; blocks are connected components, so an ID is in one at most.
  std::unordered_map<int, TCustomCorrTable*> block_of;
  auto position = [this](const TCustomCorrTable* block) {
    for (size_t i = blocks_.size(); i-- > 0;) {
      if (blocks_[i].get() == block) return i;
    }
    return blocks_.size();
  };
  for (TCorrTabEntry* e : table.Entries()) {
    TCustomCorrTable* a = nullptr;
    TCustomCorrTable* b = nullptr;
    if (const auto it = block_of.find(e->FirstID()); it != block_of.end()) a = it->second;
    if (const auto it = block_of.find(e->SecondID()); it != block_of.end()) b = it->second;
    if (a == b) b = nullptr;
    if (a == nullptr) std::swap(a, b);
    if (a == nullptr) {
      blocks_.push_back(std::make_unique<TCustomCorrTable>(table.ShowZero(), false));
      a = blocks_.back().get();
    }
    // The later of two blocks takes the entry, then the earlier block's entries.
    size_t pb = b != nullptr ? position(b) : 0;
    if (b != nullptr && pb > position(a)) {
      std::swap(a, b);
      pb = position(b);
    }
    a->Append(e);
    block_of[e->FirstID()] = a;
    block_of[e->SecondID()] = a;
    if (b != nullptr) {
      for (TCorrTabEntry* moved : b->Entries()) {
        a->Append(moved);
        block_of[moved->FirstID()] = a;
        block_of[moved->SecondID()] = a;
      }
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(pb));
    }
  }
}

}  // namespace tarvik
