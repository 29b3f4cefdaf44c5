#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "equation/OperatorTable.h"
#include "lib/IdentList.h"
#include "lib/Types.h"

// Compiled programs and the tables they refer to: postfix steps, symbols, numbers,
// constant caches and user functions.
namespace tarvik {

// Kinds of program steps.
enum TUPNKind : uint8_t {
  kUpnFunction = 0,      // function call: code 0-23 standard, 24+ user function
  kUpnOperator = 1,      // operator code
  kUpnSymbol = 2,        // push a symbol's value: symbol index
  kUpnNumber = 3,        // push a number: number index
  kUpnAssign = 4,        // pop into a symbol: symbol index
  kUpnEnd = 5,           // end of program or of a user function body
  kUpnConst = 6,         // const(): constant cache index
  kUpnParam = 8,         // user function parameter: parameter index
  kUpnEndStatement = 9,  // end of statement
  kUpnFuncStart = 10,    // start of a user function body: function index
  kUpnConstNumber = 12,  // number the unit evaluator keeps with its value: number index
  kUpnDistribution = 13  // density call: distribution index
};

// One program step: 12 bytes.
struct TUPNEntry {
  uint8_t kind;
  int32_t arg;
  int32_t line;  // source line of the token that produced the step; -1 without lines
};

class EListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// A postfix program: a flat array of steps.
class TUPNList {
 public:
  void Add(uint8_t kind, int32_t arg, int32_t line) { entries_.push_back({kind, arg, line}); }
  void Append(const TUPNList& other) {
    entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
  }
  void Clear() { entries_.clear(); }
  void Truncate(int count) {
    if (count >= 0 && count < Count()) entries_.resize(static_cast<std::size_t>(count));
  }
  int Count() const { return static_cast<int>(entries_.size()); }
  // Checked read: an index at or beyond the count raises EListError.
  const TUPNEntry& Entry(int i) const;
  const TUPNEntry* Data() const { return entries_.data(); }
  const TUPNEntry& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }
  void Reserve(int n) { entries_.reserve(static_cast<std::size_t>(n)); }

 private:
  std::vector<TUPNEntry> entries_;
};

// Symbol kinds.
enum TSymbolKind : uint8_t {
  kSymResult = 0,
  kSymInterim = 1,
  kSymInput = 2,
  kSymUndefined = 4,
  kSymDerivative = 8,
};

// One symbol of the table. The unit value is kept only when it is not dimensionless one,
// which saves 1.6 kB per symbol in large models.
class TSymbolEntry {
 public:
  virtual ~TSymbolEntry() = default;

  uint8_t kind = kSymUndefined;
  Extended value = kUndefinedValue;
  bool valid = false;
  bool evaluating = false;  // guard while the symbol's own statement runs
  bool unit_known = false;
  bool prefixable = false;
  bool used = false;
  bool fixed = false;
  bool declared_only = false;
  int start = -1;  // first program step of the defining statement

  const UnitVector& UnitValue() const { return unit_ ? *unit_ : DimensionlessOne(); }
  void SetUnitValue(const UnitVector& u);

 private:
  std::unique_ptr<UnitVector> unit_;
};

// A user function parameter.
class TLocalSymbolEntry : public TSymbolEntry {
 public:
  std::string text;  // formatting
  int precedence = 0;
  std::unique_ptr<TUPNList> derive_value;  // differentiation
  std::unique_ptr<TUPNList> derive_derivative;
};

using TSymbolList = TIdentList<TSymbolEntry>;
using TLocalSymbolList = TIdentList<TLocalSymbolEntry>;

// Numbers as written, with their values.
class TNumberList {
 public:
  int Add(std::string text, Extended value, bool generated) {
    texts_.push_back(std::move(text));
    values_.push_back(value);
    generated_.push_back(generated);
    return static_cast<int>(values_.size()) - 1;
  }
  void Clear() {
    texts_.clear();
    values_.clear();
    generated_.clear();
  }
  int Count() const { return static_cast<int>(values_.size()); }
  const std::string& Text(int i) const { return texts_[static_cast<std::size_t>(i)]; }
  Extended Value(int i) const { return values_[static_cast<std::size_t>(i)]; }
  bool Generated(int i) const { return generated_[static_cast<std::size_t>(i)]; }
  const Extended* Values() const { return values_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<Extended> values_;
  std::vector<bool> generated_;
};

// The cache of one call of const().
struct TFCEntry {
  Extended value = kUndefinedValue;
  bool valid = false;
  bool cached = false;
};

// A user function or a declared function symbol.
class TUsrFuncEntry {
 public:
  std::string name;
  int param_count = 0;
  bool is_user_function = true;  // false for a declared function symbol
  TLocalSymbolList params;
  int body_start = -1;
};

using TUsrFuncList = TIdentList<TUsrFuncEntry>;

}  // namespace tarvik
