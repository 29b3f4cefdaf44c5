// Converts arbitrary markup into runs and measures them, normalises it as a symbol name and
// escapes it for RTF and HTML: malformed markup is literal text or a numbered error, never a
// crash or a hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "equation/Converter.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace tarvik;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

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
  try {
    const std::string name = NormaliseName(text, flags >> 6, *Tables());
    if (NormaliseName(name, flags >> 6, *Tables()) != name) __builtin_trap();
  } catch (const ESymbolParsError&) {
  }
  if (StripMarkup(EscapeMarkup(text)) != text) __builtin_trap();
  return 0;
}
