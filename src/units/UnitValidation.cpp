#include "units/UnitValidation.h"

#include <cmath>

#include "equation/Equ.h"
#include "lib/CfgFile.h"
#include "lib/TextFormat.h"
#include "units/SIUnitManager.h"

namespace tarvik {

namespace {

constexpr const char* kSection = "UnitMan";
constexpr const char* kCelsius =
    "\xB0"
    "C";
constexpr const char* kKelvin = "K";

std::string Joined(const TUnitNameList& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ',';
    text += name;
  }
  return text;
}

// The model's unit rules are the manager's for the time of a check.
class TUnitRulesScope {
 public:
  TUnitRulesScope(TCustomEqu& equ, const TUnitRuleContext& rules)
      : equ_(equ), saved_(equ.unit_rules) {
    equ_.unit_rules = rules;
  }
  ~TUnitRulesScope() { equ_.unit_rules = saved_; }
  TUnitRulesScope(const TUnitRulesScope&) = delete;
  TUnitRulesScope& operator=(const TUnitRulesScope&) = delete;

 private:
  TCustomEqu& equ_;
  TUnitRuleContext saved_;
};

}  // namespace

std::string TUnitRow::MessageText() const {
  std::string text;
  for (const std::string& m : Messages) {
    if (!text.empty()) text += '\n';
    text += m;
  }
  return text;
}

// --- texts ----------------------------------------------------------------------------------

std::string TUnitManTexts::Message(int n, const std::string& argument) const {
  const std::string key = std::to_string(n);
  if (!lng_ || !lng_->HasKey(kSection, key)) return "Message No.:" + key;
  return Format(lng_->ReadString(kSection, key, ""), {argument});
}

std::string TUnitManTexts::ColumnTitle(bool results, int column) const {
  if (!lng_) return {};
  const std::string key =
      std::string(results ? "Equ." : "Sym.") + "ColName[" + std::to_string(column) + "]";
  return lng_->ReadText(kSection, key, "");
}

std::string TUnitManTexts::ErrorText(const ECommonError& e) const {
  const std::string key = std::to_string(e.Number());
  if (!lng_ || !lng_->HasKey(kSection, key)) return e.Message();
  return Format(lng_->ReadString(kSection, key, ""), {e.Argument(), std::string()});
}

std::string TUnitManTexts::Hint(int number, const std::string& left,
                                const std::string& right) const {
  if (!lng_) return {};
  const std::string hint = lng_->ReadString(kSection, std::to_string(number) + ".H", "");
  return hint.empty() ? std::string() : Format(hint, {left, right});
}

// --- the run --------------------------------------------------------------------------------

TUnitReport TUnitValidation::Run(const TUnitCheckInput& model) {
  units_.ResetUnits();
  TUnitReport report;
  for (int c = 0; c < 4; ++c) {
    report.QuantityTitles[static_cast<std::size_t>(c)] = texts_.ColumnTitle(false, c);
    report.ResultTitles[static_cast<std::size_t>(c)] = texts_.ColumnTitle(true, c);
  }
  index_.clear();
  for (std::size_t i = 0; i < model.Quantities.size(); ++i)
    index_.emplace(model.Quantities[i].Name, static_cast<int>(i));
  CheckQuantities(model, report);
  FillFrames(model, report);
  return report;
}

int TUnitValidation::QuantityIndex(const std::string& name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? -1 : it->second;
}

void TUnitValidation::AddError(const ECommonError& e, TUnitRow& row) {
  row.Errors.push_back(e.Number());
  row.Messages.push_back(texts_.ErrorText(e));
  if (const auto* detail = dynamic_cast<const EUnitDetailError*>(&e)) {
    const std::string hint =
        texts_.Hint(e.Number(), SafeUnitText(detail->Left()), SafeUnitText(detail->Right()));
    if (!hint.empty()) row.Messages.push_back(hint);
  }
}

// Units in an error hint: a unit that cannot be written shows as its factor.
std::string TUnitValidation::SafeUnitText(const UnitVector& unit) const {
  try {
    return units_.UnitText(unit);
  } catch (const ECommonError&) {
    return TSIUnitManager::FactorText(unit[0]);
  }
}

void TUnitValidation::CheckQuantities(const TUnitCheckInput& model, TUnitReport& report) {
  vectors_.assign(model.Quantities.size(), std::nullopt);
  report.Quantities.assign(model.Quantities.size(), TUnitRow());
  for (std::size_t i = 0; i < model.Quantities.size(); ++i) {
    const TUnitCheckQuantity& q = model.Quantities[i];
    TUnitRow& row = report.Quantities[i];
    row.Cells[0] = q.Name;
    row.Cells[1] = q.Unit;

    // A text that does not compile, or whose unit cannot be evaluated (m/0, m+s), is a
    // syntax error of the row.
    UnitVector unit;
    bool is_number = false;
    try {
      unit = units_.UnitOf(q.Unit, is_number);
    } catch (const ECommonError& e) {
      AddError(e, row);
      report.SyntaxErrors.insert(q.Name);
      row.Cells[2] = texts_.Message(8);
      continue;
    }
    if (is_number) {
      row.Messages.push_back(texts_.Message(29, q.Unit));
      report.SIProblems.insert(q.Name);
    }
    vectors_[i] = unit;
    try {
      row.Cells[2] = units_.UnitText(unit);
    } catch (const ECommonError& e) {
      // A factor of 0: the row says so; equations using the quantity fail on their own rows.
      AddError(e, row);
      report.SIProblems.insert(q.Name);
      row.Cells[2] = texts_.Message(8);
    }
    if (units_.UnknownUnitCount(unit) > 0) {
      row.Messages.push_back(texts_.Message(7, units_.UnknownUnitNames(unit)));
      report.SIProblems.insert(q.Name);
    }
  }
}

void TUnitValidation::FillFrames(const TUnitCheckInput& model, TUnitReport& report) {
  const bool syntax_errors = !report.SyntaxErrors.empty();

  report.Syntax.Caption = texts_.Message(9);
  if (syntax_errors) {
    report.Syntax.Lines = {texts_.Message(11), texts_.Message(12, Joined(report.SyntaxErrors))};
    report.Syntax.Status = usError;
  } else {
    report.Syntax.Lines = {texts_.Message(10)};
    report.Syntax.Status = usOk;
  }

  report.SI.Caption = texts_.Message(13);
  if (syntax_errors) {
    if (!report.SIProblems.empty()) {
      report.SI.Lines = {texts_.Message(18), texts_.Message(19, Joined(report.SIProblems))};
    } else {
      report.SI.Lines = {texts_.Message(17)};
    }
    report.SI.Status = usWarning;
  } else if (!report.SIProblems.empty()) {
    report.SI.Lines = {texts_.Message(15), texts_.Message(16, Joined(report.SIProblems))};
    report.SI.Status = usWarning;
  } else {
    report.SI.Lines = {texts_.Message(14)};
    report.SI.Status = usOk;
  }

  report.Equation.Caption = texts_.Message(20);
  if (model.Results.empty()) {
    report.Equation.Lines = {texts_.Message(27)};
    report.Equation.Status = usNone;
    return;
  }
  if (syntax_errors) {
    report.Equation.Lines = {texts_.Message(26)};
    report.Equation.Status = usWarning;
    return;
  }
  report.EquationPage = true;
  CheckEquations(model, report);
  if (report.ResultErrors.empty() && report.ResultWarnings.empty()) {
    report.Equation.Lines = {texts_.Message(21)};
    report.Equation.Status = usOk;
    return;
  }
  if (!report.ResultErrors.empty()) {
    report.Equation.Lines.push_back(texts_.Message(24));
    report.Equation.Lines.push_back(texts_.Message(25, Joined(report.ResultErrors)));
  }
  if (!report.ResultWarnings.empty()) {
    report.Equation.Lines.push_back(texts_.Message(22));
    report.Equation.Lines.push_back(texts_.Message(23, Joined(report.ResultWarnings)));
  }
  report.Equation.Status = report.ResultErrors.empty() ? usWarning : usError;
}

const UnitVector& TUnitValidation::DeclaredUnit(const std::string& name) const {
  const int i = QuantityIndex(name);
  if (i < 0 || !vectors_[static_cast<std::size_t>(i)]) return DimensionlessOne();
  return *vectors_[static_cast<std::size_t>(i)];
}

void TUnitValidation::CheckEquations(const TUnitCheckInput& model, TUnitReport& report) {
  report.Results.assign(model.Results.size(), TUnitRow());
  if (!model.Equations) {
    // Nothing to evaluate: every result row says so rather than claiming agreement.
    for (std::size_t r = 0; r < model.Results.size(); ++r) {
      TUnitRow& row = report.Results[r];
      row.Cells[0] = model.Results[r];
      AddError(EEquError(335), row);
      row.Cells[2] = texts_.Message(4);
      report.ResultErrors.insert(model.Results[r]);
    }
    return;
  }
  TCustomEqu& equ = *model.Equations;
  TUnitRulesScope rules(equ, units_.UnitRules());
  uses_celsius_.assign(model.Quantities.size(), -1);
  uses_kelvin_.assign(model.Quantities.size(), -1);

  // Declared units go in, inputs first: a new input unit makes every result unit unknown,
  // while the results' declared units must stand for them wherever they are used.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < model.Quantities.size(); ++i) {
      const int s = equ.IndexOfSymbol(model.Quantities[i].Name);
      if (s < 0 || !vectors_[i]) continue;
      const int kind = equ.Symbol(s).kind;
      const bool result = kind == kSymResult || kind == kSymInterim;
      if (kind == kSymDerivative || result != (pass == 1)) continue;
      equ.SetUnitValue(s, *vectors_[i]);
    }
  }

  for (std::size_t r = 0; r < model.Results.size(); ++r) {
    const std::string& name = model.Results[r];
    TUnitRow& row = report.Results[r];
    row.Cells[0] = name;
    bool failed = false;
    try {
      CheckResult(equ, name, report, row);
    } catch (const ECommonError& e) {
      AddError(e, row);
      report.ResultErrors.insert(name);
      if (row.Cells[1].empty()) row.Cells[1] = texts_.Message(8);
      row.Cells[2] = texts_.Message(4);
      failed = true;
    }
    // The statement overwrote the result's unit with the computed one; later equations that
    // use it must see the declared unit again.
    const int s = equ.IndexOfSymbol(name);
    if (s >= 0) {
      const int kind = equ.Symbol(s).kind;
      if (kind == kSymResult || kind == kSymInterim) equ.SetUnitValue(s, DeclaredUnit(name));
    }
    if (!failed) Warnings(equ, model, name, report, row);
  }
}

void TUnitValidation::CheckResult(TCustomEqu& equ, const std::string& name, TUnitReport& report,
                                  TUnitRow& row) {
  const UnitVector& declared = DeclaredUnit(name);
  row.Cells[1] = units_.UnitText(declared);
  const UnitVector computed = equ.UnitValueByName(name);
  row.Cells[2] = units_.UnitText(computed);
  if (row.Cells[1] == row.Cells[2]) {
    const std::string agree = texts_.Message(28);
    if (!agree.empty()) row.Messages.push_back(agree);
    return;
  }
  row.Messages.push_back(texts_.Message(1));
  report.ResultErrors.insert(name);
  UnitVector difference{};
  difference[0] = computed[0] / declared[0];
  bool same_base_units = true;
  for (int p = 1; p <= units_.BaseUnitCount(); ++p) {
    difference[p] = computed[p] - declared[p];
    if (difference[p] != 0) same_base_units = false;
  }
  if (same_base_units) {
    if (difference[0] != 1)
      row.Messages.push_back(texts_.Message(2, TSIUnitManager::FactorText(difference[0])));
  } else {
    row.Messages.push_back(texts_.Message(3, SafeUnitText(difference)));
  }
}

void TUnitValidation::Warnings(TCustomEqu& equ, const TUnitCheckInput& model,
                               const std::string& name, TUnitReport& report, TUnitRow& row) {
  if (equ.HasExtremeLiteral(name)) {
    report.ResultWarnings.insert(name);
    row.Messages.push_back(texts_.Message(5));
  }

  // The quantities the statement reads, and the result itself.
  std::vector<int> quantities;
  if (const int self = QuantityIndex(name); self >= 0) quantities.push_back(self);
  const int s = equ.IndexOfSymbol(name);
  if (s >= 0) {
    const TUPNList& program = equ.Program();
    for (int pc = std::max(equ.Symbol(s).start, 0); pc < program.Count(); ++pc) {
      const TUPNEntry& e = program[pc];
      if (e.kind == kUpnEndStatement || e.kind == kUpnEnd) break;
      if (e.kind != kUpnSymbol || e.arg < 0 || e.arg >= equ.SymbolCount()) continue;
      if (const int q = QuantityIndex(equ.SymbolName(e.arg)); q >= 0) quantities.push_back(q);
    }
  }
  auto uses = [&](std::vector<signed char>& cache, int q, const char* unit) {
    signed char& known = cache[static_cast<std::size_t>(q)];
    if (known < 0) {
      try {
        known = units_.UnitUsesName(model.Quantities[static_cast<std::size_t>(q)].Unit, unit);
      } catch (const ECommonError&) {
        known = 0;
      }
    }
    return known == 1;
  };
  bool celsius = false;
  bool kelvin = false;
  for (const int q : quantities) {
    celsius = celsius || uses(uses_celsius_, q, kCelsius);
    kelvin = kelvin || uses(uses_kelvin_, q, kKelvin);
  }
  if (celsius && kelvin) {
    report.ResultWarnings.insert(name);
    row.Messages.push_back(texts_.Message(6));
  }
}

}  // namespace tarvik
