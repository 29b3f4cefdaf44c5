// Compiles arbitrary text as an equation system, evaluates, differentiates and formats
// whatever compiles: every failure must be a numbered error. The same text, read as markup,
// is converted into runs and measured, normalised as a symbol name and escaped for RTF and
// HTML: malformed markup is literal text or a numbered error, never a crash or a hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "equation/CompiledSystem.h"
#include "equation/Converter.h"
#include "equation/Equ.h"
#include "equation/FontMaps.h"
#include "equation/Markup.h"
#include "equation/SymbolFont.h"
#include "lib/CfgFile.h"

namespace {

// A conversion file with an entry of every kind, some of them malformed.
const char* const kTables =
    "[Config]\n"
    "subscript.size=80\nsubscript.offset=50\nsuperscript.size=-70\nsuperscript.offset=-30\n"
    "[Fonts]\n"
    "greek=Symbol,0,[]\nbig=Courier,500000,[Bold,Italic]\nnone=,,\n"
    "[convert]\n"
    "alpha=a,greek\nbeta=b,greek,c,big\nodd=#xyz,greek\nquote='a,,#65#,none\n"
    "[additional convert]\n"
    "pm=#177\nle=#163,greek\n"
    "[hidden convert]\n"
    "bs=\\\nus=_\nup=^\nderive=#182,greek\nsl=/\n"
    "[commands]\n"
    "b=fontstyle,[Bold]\ni=fontstyle,[Italic],fontsize,50\nrm=fontname,'Times'\n"
    "n=newline\ntab=tab\nw=wobble,3,fontstyle,[Underline\nbig=fontsize,100000\n";

const std::shared_ptr<const tarvik::TConversionTables>& Tables() {
  static const auto tables = [] {
    tarvik::TCustomCfgFile file;
    file.LoadFromBytes(kTables);
    return std::make_shared<const tarvik::TConversionTables>(file);
  }();
  return tables;
}

void ExerciseMarkup(const std::string& text, uint8_t flags) {
  using namespace tarvik;
  Tconverter converter(Tables());
  converter.Convert(text, flags & 1, flags & 2);
  TFixedFontMeasure measure;
  converter.LineWidth(&measure);
  converter.LineHeight(&measure);
  for (int i = 0; i < converter.Count(); ++i) {
    const TCNVRec& run = converter.Run(i);
    if (run.Text.empty() && !run.LineBreak && !run.Tab) __builtin_trap();
    converter.RunsWidth(i, &measure);
    FontTextToUtf8(run.Font.Name, run.Text);
    THTMLmanager::EscapeText(run.Font.Name, run.Text);
    TRTFmanager::EscapeText(run.Font.Name, run.Text);
  }
  MarkupPlainText(text, Tables());
  try {
    const std::string name = NormaliseName(text, flags >> 6, *Tables());
    if (NormaliseName(name, flags >> 6, *Tables()) != name) __builtin_trap();
  } catch (const ESymbolParsError&) {
  }
  if (StripMarkup(EscapeMarkup(text)) != text) __builtin_trap();
}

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
  ExerciseMarkup(text, flags);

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
