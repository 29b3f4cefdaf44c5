// Unit texts and whole models of arbitrary content: every failure must be a numbered error in
// a report row, and a canonical unit text must read back to itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "equation/Equ.h"
#include "units/SIUnitManager.h"
#include "units/UnitValidation.h"

namespace {

using namespace tarvik;

TSIUnitManager& Units() {
  static TSIUnitManager units(
      {"{$PREFIX} m; g; s; A; K; {$NOPREFIX} \xB0; \xB0"
       "C = K;",
       "{$PREFIX} N = kg*m/s^2; J = N*m; W = J/s; V = W/A; Ohm = V/A;",
       "{$NOPREFIX} min = 60*s; h = 60*min; % = 1/100;"});
  return units;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  return lines;
}

void UnitTexts(const std::vector<std::string>& texts) {
  TSIUnitManager& units = Units();
  units.ResetUnits();
  for (const std::string& text : texts) {
    UnitVector unit;
    try {
      unit = units.UnitOf(text);
      units.UnitUsesName(text, "K");
    } catch (const ECommonError&) {
      continue;
    }
    std::string canonical;
    try {
      canonical = units.UnitText(unit);
    } catch (const ECommonError& e) {
      if (e.Number() != kErrUnitFactorZero) __builtin_trap();
      continue;
    }
    // Exponents are written with 15 digits; only small whole ones read back exactly.
    bool whole = true;
    for (int p = 1; p <= units.BaseUnitCount(); ++p)
      whole = whole && std::fabs(unit[p]) < 1e9L && unit[p] == std::trunc(unit[p]);
    if (!whole) continue;
    try {
      if (units.UnitText(units.UnitOf(canonical)) != canonical) __builtin_trap();
    } catch (const ECommonError& e) {
      // A factor beyond the range written back.
      if (e.Number() != 425 && e.Number() != kErrUnitFactorZero) __builtin_trap();
    }
  }
}

// First line: the equations; then "name unit" per line.
void Model(const std::vector<std::string>& lines) {
  TEqu equ({lines[0]});
  equ.options.MultipleStatements = true;
  equ.options.AllowUserFunctions = true;
  equ.options.MaxResults = 1000;
  try {
    equ.Compile();
  } catch (const ECommonError&) {
    return;
  }
  TUnitCheckInput input;
  input.Equations = &equ;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t blank = lines[i].find(' ');
    TUnitCheckQuantity q{lines[i].substr(0, blank),
                         blank == std::string::npos ? std::string() : lines[i].substr(blank + 1)};
    const int s = equ.IndexOfSymbol(q.Name);
    if (s >= 0 && (equ.Symbol(s).kind == kSymResult || equ.Symbol(s).kind == kSymInterim))
      input.Results.push_back(q.Name);
    input.Quantities.push_back(std::move(q));
  }
  TUnitValidation validation(Units(), nullptr);
  const TUnitReport report = validation.Run(input);
  if (report.Quantities.size() != input.Quantities.size()) __builtin_trap();
  if (report.EquationPage && report.Results.size() != input.Results.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::string> lines =
      Lines(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  if (data[0] & 1) {
    Model(lines);
  } else {
    UnitTexts(lines);
  }
  return 0;
}
