#include <algorithm>
#include <charconv>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CliSupport.h"
#include "Commands.h"
#include "lib/Encoding.h"
#include "lib/Exceptions.h"
#include "lib/Messages.h"
#include "lib/Settings.h"
#include "model/Budget.h"
#include "model/Model.h"
#include "model/NumFormat.h"
#include "model/ResultType.h"
#include "model/Symbol.h"
#include "model/TypeTable.h"

namespace tarvik::cli {
namespace {

struct TBudgetArgs {
  std::string model;
  bool json = false;
};

// One input row of a result's budget.
struct TRow {
  TCustomSymbol* input;
  TValueObj* ci;
  TValueObj* ui;
  TValueObj* index;
  TValueObj* index_pc;
  TValueObj* r;
};

std::vector<TRow> BudgetRows(const TCustomResult& result) {
  std::vector<TRow> rows;
  for (TCustomSymbol* q : result.DependencyList()) {
    const int id = q->ID();
    TValueObj* ci = result.Sensitivity(id);
    TValueObj* ui = result.Contribution(id);
    if (ci == nullptr && ui == nullptr) continue;  // no row of this budget
    rows.push_back({q, ci, ui, result.Index(id), result.IndexPC(id), result.Correlation(id)});
  }
  return rows;
}

// --- text

std::string Shown(TValueObj* v) {
  return v != nullptr ? Cp1252ToUtf8(v->FormatText(ScreenFormat())) : std::string();
}

// Display width of a UTF-8 text: its code points.
size_t Width(const std::string& s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Width(row[c]));
  }
  for (const auto& row : rows) {
    std::string line = "  ";
    for (size_t c = 0; c < row.size(); ++c) {
      // Names and types left, numbers right.
      const std::string pad(widths[c] - Width(row[c]), ' ');
      line += c < 2 ? row[c] + pad : pad + row[c];
      if (c + 1 < row.size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
}

void PrintText(std::ostream& out, TCustomModel& model, const std::vector<TCustomSymbol*>& results) {
  const std::string title = Cp1252ToUtf8(model.Info().Title);
  out << Cp1252ToUtf8(model.FileName()) << '\n';
  if (!title.empty()) out << title << '\n';
  for (TCustomSymbol* y : results) {
    auto& result = *y->TypeAs<TCustomResult>();
    out << '\n' << (y->IsResult() ? "Result " : "Interim result ") << Cp1252ToUtf8(y->Name());
    if (!y->Unit().empty()) out << " [" << Cp1252ToUtf8(y->Unit()) << ']';
    out << '\n';
    std::vector<std::vector<std::string>> table{{"Quantity", "Type", "Value", "Std. uncertainty",
                                                 "DOF", "Sensitivity", "Contribution", "Index"}};
    for (const TRow& row : BudgetRows(result)) {
      TCustomSymbol& x = *row.input;
      table.push_back({Cp1252ToUtf8(x.Name()), std::string(TypeInfo(x.TypeIndex()).FileName),
                       Shown(&x.Value()), Shown(&x.Uncertainty()), Shown(&x.Dof()), Shown(row.ci),
                       Shown(row.ui), Shown(model.UncIndexIP() ? row.index_pc : row.index)});
    }
    PrintTable(out, table);
    out << '\n';
    PrintTable(out, {{"Best estimate:", "", Shown(&y->Value())},
                     {"Combined standard uncertainty:", "", Shown(&y->Uncertainty())},
                     {"Effective degrees of freedom:", "", Shown(&y->Dof())},
                     {"Coverage factor:", "", Shown(&result.Coverage())},
                     {"Expanded uncertainty:", "", Shown(&result.Uexp())}});
  }
}

// --- JSON

// Full precision: 17 significant digits, as a JSON number.
nlohmann::json Number(const TValueObj* v) {
  if (v == nullptr || !v->HasValue() || v->IsNotValid()) return nullptr;
  const double x = v->IsInfinite() ? 10000.0 : static_cast<double>(v->GetValue());
  char buffer[40];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 17);
  return nlohmann::json::parse(std::string(buffer, end.ptr));
}

nlohmann::json Json(TCustomModel& model, const std::vector<TCustomSymbol*>& results) {
  nlohmann::json doc;
  doc["file"] = Cp1252ToUtf8(model.FileName());
  doc["title"] = Cp1252ToUtf8(model.Info().Title);
  doc["results"] = nlohmann::json::array();
  for (TCustomSymbol* y : results) {
    auto& result = *y->TypeAs<TCustomResult>();
    nlohmann::json inputs = nlohmann::json::array();
    for (const TRow& row : BudgetRows(result)) {
      TCustomSymbol& x = *row.input;
      inputs.push_back({{"name", Cp1252ToUtf8(x.Name())},
                        {"type", std::string(TypeInfo(x.TypeIndex()).FileName)},
                        {"value", Number(&x.Value())},
                        {"u", Number(&x.Uncertainty())},
                        {"dof", Number(&x.Dof())},
                        {"c", Number(row.ci)},
                        {"ui", Number(row.ui)},
                        {"index", Number(row.index)},
                        {"r", Number(row.r)}});
    }
    doc["results"].push_back({{"name", Cp1252ToUtf8(y->Name())},
                              {"kind", y->IsResult() ? "result" : "interim"},
                              {"unit", Cp1252ToUtf8(y->Unit())},
                              {"value", Number(&y->Value())},
                              {"u", Number(&y->Uncertainty())},
                              {"dof", Number(&y->Dof())},
                              {"k", Number(&result.Coverage())},
                              {"U", Number(&result.Uexp())},
                              {"value_text", Shown(&y->Value())},
                              {"u_text", Shown(&y->Uncertainty())},
                              {"U_text", Shown(&result.Uexp())},
                              {"inputs", std::move(inputs)}});
  }
  nlohmann::json correlations = nlohmann::json::array();
  const TQuantityList& all = model.ResultList();
  for (size_t a = 0; a < all.size(); ++a) {
    for (size_t b = a + 1; b < all.size(); ++b) {
      const TCorrTabEntry* entry = model.ResultCorr().Find(all[a]->ID(), all[b]->ID());
      correlations.push_back({{"a", Cp1252ToUtf8(all[a]->Name())},
                              {"b", Cp1252ToUtf8(all[b]->Name())},
                              {"r", entry != nullptr ? Number(entry) : nlohmann::json(0)}});
    }
  }
  doc["result_correlations"] = std::move(correlations);
  return doc;
}

void Budget(const TBudgetArgs& args) {
  std::unique_ptr<TCustomModel> model = LoadModelFile(args.model);
  AnalyseModel(*model);
  model->CalculateAll(false);
  BudgetRun(*model);
  ResultCorrelations(*model);
  const TQuantityList& results = model->BudgetList();
  if (args.json) {
    std::cout << Json(*model, results).dump(2) << '\n';
  } else {
    PrintText(std::cout, *model, results);
  }
  // A budget that could not be calculated is no success, though its rows are shown.
  for (TCustomSymbol* y : results) {
    if (!y->Value().HasValue() || !y->Uncertainty().HasValue()) {
      std::cerr << ErrorLine(EUncertError(kErrBudgetIncomplete, Cp1252ToUtf8(y->Name()))) << '\n';
      ExitStatus() = kExitModelError;
    }
  }
}

}  // namespace

void AddBudgetCommand(CLI::App& app) {
  auto args = std::make_shared<TBudgetArgs>();
  CLI::App* budget = app.add_subcommand(
      "budget",
      "Load a model file, calculate its uncertainty budget and print, per result, the inputs "
      "with best estimate, standard uncertainty, degrees of freedom, sensitivity coefficient, "
      "contribution and index, then best estimate, combined and expanded uncertainty, "
      "effective degrees of freedom and coverage factor, rounded as the model presents them.");
  budget->add_option("MODEL", args->model, "Model file to read (.SMU, .SMT)")->required();
  budget->add_flag("--json", args->json,
                   "Print one JSON document: numbers in full precision, null where a value is "
                   "missing, degrees of freedom 10000 for infinite, texts in UTF-8");
  budget->callback([args] { Budget(*args); });
}

}  // namespace tarvik::cli
