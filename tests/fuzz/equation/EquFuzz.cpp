// Compiles arbitrary text as an equation system, evaluates, differentiates and formats
// whatever compiles: every failure must be a numbered error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "equation/CompiledSystem.h"
#include "equation/Equ.h"

namespace {

void Exercise(tarvik::TCustomEqu& equ, uint8_t flags) {
  using namespace tarvik;
  try {
    equ.Compile();
  } catch (const ECommonError&) {
    return;
  }
  try {
    BuildCompiledSystem(equ);
  } catch (const ECommonError&) {
  }
  for (int i = 0; i < equ.SymbolCount(); ++i) {
    const uint8_t kind = equ.Symbol(i).kind;
    if (kind == kSymInput) equ.SetValue(i, (i % 7) - 3 + 0.5L * (flags & 3));
  }
  for (int i = 0; i < equ.SymbolCount(); ++i) {
    try {
      const TScalar v = equ.GetValue(i);
      if (v.valid && !std::isfinite(v.value)) __builtin_trap();
    } catch (const ECommonError&) {
    }
    try {
      equ.GetUnitValue(i);
    } catch (const ECommonError&) {
    }
  }
  try {
    equ.ResultValue();
    equ.ResultUnitValue();
  } catch (const ECommonError&) {
  }

  TFormatRules expand;
  expand.ExpandUserFunctions = true;
  expand.ForceDecimalPoint = flags & 0x40;
  for (int i = 0; i < equ.SymbolCount(); ++i) {
    try {
      equ.EquationText(i);
      equ.EquationTextWith(i, expand);
    } catch (const ECommonError&) {
    }
    if (equ.TextStack().Count() != 0) __builtin_trap();
  }
  const int program = equ.Program().Count();
  try {
    equ.CompileDerivatives();
  } catch (const ECommonError&) {
    if (equ.Program().Count() != program) __builtin_trap();  // a failure changes nothing
    return;
  }
  const int symbols = std::min(equ.SymbolCount(), 40);
  for (int s = 0; s < symbols; ++s) {
    for (int v = 0; v < symbols; ++v) {
      try {
        equ.DerivativeText(s, v);
      } catch (const ECommonError&) {
      }
    }
  }
  for (int i = 0; i < equ.SymbolCount(); ++i) {
    if (equ.Symbol(i).kind != kSymDerivative || equ.Symbol(i).start < 0) continue;
    try {
      equ.Evaluate(equ.Symbol(i).start);  // reads of other derivatives fail with 301
    } catch (const ECommonError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  if (flags & 0x80) {
    tarvik::TStringEqu equ(text);
    equ.options.SymbolMode = (flags >> 2) & 3;
    equ.options.Distributions = flags & 0x10;
    equ.options.MultipleStatements = flags & 0x20;
    Exercise(equ, flags);
    return 0;
  }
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
  tarvik::TEqu equ(std::move(lines));
  equ.options.MultipleStatements = true;
  equ.options.AllowUserFunctions = true;
  equ.options.FunctionSymbols = flags & 0x01;
  equ.options.DotsInNames = flags & 0x02;
  equ.options.SymbolMode = (flags & 0x04) ? 3 : 0;
  equ.options.AllowExpressions = flags & 0x08;
  equ.options.Distributions = flags & 0x10;
  equ.options.MaxResults = 1000;
  Exercise(equ, flags);
  return 0;
}
