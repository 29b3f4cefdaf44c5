#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/Exceptions.h"
#include "lib/Types.h"

// Unit validation of a model: do the unit texts compile, are they made of known units, and
// does every equation give the unit declared for its result. The outcome is a report that a
// dialog or the command line only renders.
namespace tarvik {

class TCustomCfgFile;
class TCustomEqu;
class TSIUnitManager;

// What the validation reads from a model.
struct TUnitCheckQuantity {
  std::string Name;
  std::string Unit;  // as entered
};

struct TUnitCheckInput {
  std::vector<TUnitCheckQuantity> Quantities;  // in model order
  std::vector<std::string> Results;            // results and interim results, in model order
  // The model's compiled equation system; its unit values are overwritten by the check.
  TCustomEqu* Equations = nullptr;
};

// Status icons of the summary frames.
enum TUnitStatus : int { usNone = 0, usOk = 1, usError = 2, usWarning = 3 };

// One summary frame: caption, lines and status.
struct TUnitFrame {
  std::string Caption;
  std::vector<std::string> Lines;
  int Status = usNone;
};

// One table row: columns 0 to 2, the messages of column 3 and the numbers of the errors met.
struct TUnitRow {
  std::array<std::string, 3> Cells;
  std::vector<std::string> Messages;
  std::vector<int> Errors;
  std::string MessageText() const;  // column 3: one message per line
};

// Name lists: sorted, case-sensitive, without duplicates.
using TUnitNameList = std::set<std::string>;

struct TUnitReport {
  TUnitFrame Syntax;
  TUnitFrame SI;
  TUnitFrame Equation;
  bool EquationPage = false;  // the "Equation Details" page is shown
  std::array<std::string, 4> QuantityTitles;
  std::array<std::string, 4> ResultTitles;
  std::vector<TUnitRow> Quantities;  // "Quantity Details"
  std::vector<TUnitRow> Results;     // "Equation Details"
  TUnitNameList SyntaxErrors;
  TUnitNameList SIProblems;
  TUnitNameList ResultErrors;
  TUnitNameList ResultWarnings;

  // No unit text fails and every checked equation agrees (warnings and SI problems allowed).
  bool Consistent() const { return Syntax.Status != usError && Equation.Status != usError; }
};

// The texts of the report: section "UnitMan" of the language file.
class TUnitManTexts {
 public:
  explicit TUnitManTexts(const TCustomCfgFile* lng) : lng_(lng) {}
  // Key n with "%s" replaced by the argument; "Message No.:n" when missing.
  std::string Message(int n, const std::string& argument = {}) const;
  // Column titles: "Sym." or "Equ." with "ColName[i]" ("|" is a line break).
  std::string ColumnTitle(bool results, int column) const;
  // The text of a caught error: key n (else the error's own message) with its argument.
  std::string ErrorText(const ECommonError& e) const;
  // The hint under key "n.H" with both unit texts; empty when there is none.
  std::string Hint(int number, const std::string& left, const std::string& right) const;

 private:
  const TCustomCfgFile* lng_;
};

// One run over a model with its own unit manager.
class TUnitValidation {
 public:
  TUnitValidation(TSIUnitManager& units, const TCustomCfgFile* lng) : units_(units), texts_(lng) {}

  TUnitReport Run(const TUnitCheckInput& model);

  // The vector of each quantity's unit text found by the last run (by model order); none for
  // a unit text that does not compile.
  const std::vector<std::optional<UnitVector>>& QuantityUnits() const { return vectors_; }

 private:
  void CheckQuantities(const TUnitCheckInput& model, TUnitReport& report);
  void FillFrames(const TUnitCheckInput& model, TUnitReport& report);
  void CheckEquations(const TUnitCheckInput& model, TUnitReport& report);
  void CheckResult(TCustomEqu& equ, const std::string& name, TUnitReport& report, TUnitRow& row);
  void Warnings(TCustomEqu& equ, const TUnitCheckInput& model, const std::string& name,
                TUnitReport& report, TUnitRow& row);
  void AddError(const ECommonError& e, TUnitRow& row);
  std::string SafeUnitText(const UnitVector& unit) const;
  const UnitVector& DeclaredUnit(const std::string& name) const;
  int QuantityIndex(const std::string& name) const;

  TSIUnitManager& units_;
  TUnitManTexts texts_;
  std::vector<std::optional<UnitVector>> vectors_;
  std::unordered_map<std::string, int> index_;           // quantity name -> model order
  std::vector<signed char> uses_celsius_, uses_kelvin_;  // -1 not yet known
};

}  // namespace tarvik
