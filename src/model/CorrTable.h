#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/CfgFile.h"
#include "lib/Types.h"
#include "model/Event.h"
#include "model/ValueObj.h"

// Sparse symmetric tables of correlation coefficients keyed by quantity IDs. A pair without
// entry has coefficient 0, a quantity with itself coefficient 1.
namespace tarvik {

// The texts shown for a coefficient of exactly 0 (when zeros are shown) and exactly 1: keys
// "CorrTable.Zero" and "CorrTable.One" of section "Config" of the settings file.
struct TCorrTableTexts {
  std::string Zero = "0";
  std::string One = "1";
};
TCorrTableTexts ReadCorrTableTexts(const TCustomCfgFile& ini);
const TCorrTableTexts& CorrTableTexts();
void SetCorrTableTexts(TCorrTableTexts texts);

// One coefficient of a pair of quantities, the smaller ID first (also the OwnerID).
class TCorrTabEntry : public TValueObj {
 public:
  // A computed coefficient: shown through the standard display of computed values.
  TCorrTabEntry(int first_id, int second_id, Extended value);
  // An entered coefficient: parsed by the standard parser and shown as typed.
  TCorrTabEntry(int first_id, int second_id, const std::string& text);

  int FirstID() const { return first_id_; }
  int SecondID() const { return second_id_; }
  bool ShowZero = false;
  // Taken over from a referenced model file: shown with the kind's fixed decimals.
  bool Derived = false;

  // Empty for 0, "1" for 1, else the entered text (the number itself for computed entries).
  std::string GetText() override;
  // 0 shows the Zero text (with ShowZero) or nothing, exactly 1 the One text; a derived
  // coefficient shows its value with the kind's fixed decimals, or nothing when that is 0.
  std::string FormatText(const TNumFormatObj& format) override;

 private:
  friend class TCustomCorrTable;
  static std::unique_ptr<TCorrTabEntry> Constant(Extended value);

  int first_id_;
  int second_id_;
};

// A correlation table: one entry per unordered pair of IDs.
class TCustomCorrTable {
 public:
  using TChangeEvent = TEvent<TCustomCorrTable*>;

  // Coefficients of at most this magnitude are not stored while RemoveNearZero is set.
  static constexpr Extended kZeroThreshold = 1E-6L;

  explicit TCustomCorrTable(bool show_zero = false, bool owns_entries = true);
  virtual ~TCustomCorrTable();
  TCustomCorrTable(const TCustomCorrTable&) = delete;
  TCustomCorrTable& operator=(const TCustomCorrTable&) = delete;

  // Calls OnChange.
  virtual void Changed();
  // The One entry for a = b; else the pair's entry, or the Zero entry.
  virtual TCorrTabEntry& Get(int a, int b) const;
  virtual int Count() const { return static_cast<int>(entries_.size()); }
  // Some entry names the ID.
  virtual bool Contains(int id) const;

  // The pair's entry or nullptr (a = b: nullptr).
  TCorrTabEntry* Find(int a, int b) const;
  // The coefficient of a pair: 1 for a = b, 0 without entry or without value.
  Extended Coefficient(int a, int b) const;

  // Sets the coefficient (701 outside [-1, 1]); a near-zero coefficient removes the entry
  // while RemoveNearZero is set.
  void SetValue(int a, int b, Extended x);
  // SetValue for a pair that has no entry yet (after Clear).
  void AddValue(int a, int b, Extended x);
  // The pair's entry (created as 1 when missing) loses its value.
  void MarkInvalid(int a, int b);
  // Sets an entered coefficient (errors of the standard parser: 503, 701, ...); an empty text
  // removes the entry while RemoveNearZero is set.
  void SetText(int a, int b, const std::string& text, bool derived);
  void SetDerived(int a, int b, bool derived);
  // Removes every entry that names the ID.
  void RemoveQuantity(int id);
  void Clear();
  // Entry i in table order; outside 0..Count-1 the uncertainty error 702.
  TCorrTabEntry& EntryAt(int index) const;
  // The display text of Get(a, b) in the plain format.
  std::string TextOf(int a, int b) const;

  bool ShowZero() const { return zero_entry_->ShowZero; }
  bool OwnsEntries() const { return owns_entries_; }
  bool RemoveNearZero = true;
  TChangeEvent OnChange;

  // Entries in table order.
  const std::vector<TCorrTabEntry*>& Entries() const { return entries_; }

 protected:
  friend class TCTBlockManager;
  // Appends an entry (owned or not, as the table is); the pair must have none.
  void Append(TCorrTabEntry* entry);
  void Release(TCorrTabEntry* entry);

 private:
  // Appends a new entry of this table, shown as the table shows zeros.
  void Adopt(std::unique_ptr<TCorrTabEntry> entry);

  static std::uint64_t Key(int a, int b);
  void Remove(TCorrTabEntry* entry);

  std::unique_ptr<TCorrTabEntry> one_entry_;
  std::unique_ptr<TCorrTabEntry> zero_entry_;
  std::vector<TCorrTabEntry*> entries_;
  std::unordered_map<std::uint64_t, TCorrTabEntry*> index_;
  std::unordered_map<int, int> id_count_;  // entries naming each ID
  bool owns_entries_;
};

// The table of a model, with description lines stored with it.
class TCorrTable : public TCustomCorrTable {
 public:
  using TCustomCorrTable::TCustomCorrTable;
  std::vector<std::string> Description;
};

// The entries of a table grouped into blocks: one block per set of quantities connected by
// entries. The blocks refer to the table's entries; the table must outlive the manager and not
// change meanwhile.
class TCTBlockManager {
 public:
  explicit TCTBlockManager(const TCustomCorrTable& table);

  const TCustomCorrTable& Table() const { return table_; }
  int BlockCount() const { return static_cast<int>(blocks_.size()); }
  TCustomCorrTable& Block(int index) const { return *blocks_.at(static_cast<size_t>(index)); }

 private:
  const TCustomCorrTable& table_;
  std::vector<std::unique_ptr<TCustomCorrTable>> blocks_;
};

}  // namespace tarvik
