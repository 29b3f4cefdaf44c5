#include "units/UnitReportWriter.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "lib/CfgFile.h"
#include "lib/Encoding.h"
#include "lib/Messages.h"

namespace tarvik {

namespace {

std::string StatusWord(int status, const TCustomCfgFile* lng) {
  const int number = status == usOk ? 29 : status == usError ? 39 : status == usWarning ? 38 : 0;
  if (number == 0) return {};
  return lng ? MsgFrom(*lng, "Msg", number) : std::to_string(number);
}

const char* StatusKey(int status) {
  switch (status) {
    case usOk:
      return "ok";
    case usError:
      return "error";
    case usWarning:
      return "warning";
    default:
      return "none";
  }
}

// Column titles may hold line breaks; the text form shows them on one line.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

void Table(std::string& out, const std::string& caption, const std::array<std::string, 4>& titles,
           const std::vector<TUnitRow>& rows) {
  out += caption + "\n";
  std::size_t width[3] = {0, 0, 0};
  for (std::size_t c = 0; c < 3; ++c) {
    width[c] = OneLine(titles[c]).size();
    for (const TUnitRow& row : rows) width[c] = std::max(width[c], row.Cells[c].size());
    width[c] = std::min<std::size_t>(width[c], 40);
  }
  auto line = [&](const std::string& a, const std::string& b, const std::string& c) {
    std::string text = "  ";
    const std::string cells[3] = {a, b, c};
    for (std::size_t i = 0; i < 3; ++i) {
      text += cells[i];
      if (i < 2) text += std::string(width[i] + 2 - std::min(width[i], cells[i].size()), ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  };
  line(OneLine(titles[0]), OneLine(titles[1]), OneLine(titles[2]));
  for (const TUnitRow& row : rows) {
    line(row.Cells[0], row.Cells[1], row.Cells[2]);
    for (const std::string& m : row.Messages) out += "      " + m + "\n";
  }
}

nlohmann::json Names(const TUnitNameList& names) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& name : names) list.push_back(Cp1252ToUtf8(name));
  return list;
}

nlohmann::json Texts(const std::vector<std::string>& texts) {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& text : texts) list.push_back(Cp1252ToUtf8(text));
  return list;
}

nlohmann::json Frame(const char* check, const TUnitFrame& frame) {
  return {{"check", check},
          {"caption", Cp1252ToUtf8(frame.Caption)},
          {"status", StatusKey(frame.Status)},
          {"lines", Texts(frame.Lines)}};
}

nlohmann::json Rows(const std::vector<TUnitRow>& rows, const char* unit_key,
                    const char* value_key) {
  nlohmann::json list = nlohmann::json::array();
  for (const TUnitRow& row : rows) {
    list.push_back({{"name", Cp1252ToUtf8(row.Cells[0])},
                    {unit_key, Cp1252ToUtf8(row.Cells[1])},
                    {value_key, Cp1252ToUtf8(row.Cells[2])},
                    {"messages", Texts(row.Messages)},
                    {"errors", row.Errors}});
  }
  return list;
}

}  // namespace

std::string UnitReportText(const TUnitReport& report, const TCustomCfgFile* lng) {
  std::string out = "Summary\n";
  for (const TUnitFrame* frame : {&report.Syntax, &report.SI, &report.Equation}) {
    std::string head = "  " + frame->Caption;
    const std::string status = StatusWord(frame->Status, lng);
    if (!status.empty()) head += ": " + status;
    out += head + "\n";
    for (const std::string& line : frame->Lines) out += "    " + line + "\n";
  }
  out += "\n";
  Table(out, "Quantity Details", report.QuantityTitles, report.Quantities);
  if (report.EquationPage) {
    out += "\n";
    Table(out, "Equation Details", report.ResultTitles, report.Results);
  }
  return out;
}

std::string UnitReportJson(const TUnitReport& report) {
  const nlohmann::json doc = {
      {"consistent", report.Consistent()},
      {"summary", nlohmann::json::array({Frame("syntax", report.Syntax), Frame("si", report.SI),
                                         Frame("equations", report.Equation)})},
      {"quantities", Rows(report.Quantities, "unit", "si_unit")},
      {"equations_checked", report.EquationPage},
      {"results", Rows(report.Results, "declared_unit", "computed_unit")},
      {"syntax_errors", Names(report.SyntaxErrors)},
      {"si_problems", Names(report.SIProblems)},
      {"result_errors", Names(report.ResultErrors)},
      {"result_warnings", Names(report.ResultWarnings)},
  };
  return doc.dump(2) + "\n";
}

}  // namespace tarvik
