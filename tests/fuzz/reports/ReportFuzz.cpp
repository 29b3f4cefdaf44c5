// Export definitions and model texts of arbitrary content: the input is a definition file, a
// NUL, and markup that becomes the model's title, description and a quantity's definition.
// Nothing may crash, hang or grow without bound; failures are numbered errors.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/CfgFile.h"
#include "lib/Exceptions.h"
#include "model/Model.h"
#include "model/TypeObj.h"
#include "reports/ExportReportGen.h"

namespace {

using namespace tarvik;

// The frame files the fuzzer does not touch.
const TCustomCfgFile& Fixed(const char* text) {
  auto* file = new TCustomCfgFile();
  file->LoadFromBytes(text);
  return *file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TCustomCfgFile& html = Fixed(
      "[Config]\nHtmlHead=1\nHtmlHead[0]=<title>%s</title>\n[HTML Styles]\nT.begin=<h1>\n"
      "T.end=</h1>\n");
  static const TCustomCfgFile& rtf =
      Fixed("[RTF Fonts]\nf0=\\fswiss Arial;,System\n[RTF Styles]\nT=\\s1\\b\n");
  static const TCustomCfgFile& lng = Fixed(
      "[Export]\n0=a,Title,Description,Equation,Symbollist,Symboldata,Correlation,ICM\n"
      "1=b,InterimResults,Budgets,Budget,Result,Results,RCM,Diagrams,Newpage\n");
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string defs_text = input.substr(0, nul);
  const std::string markup = nul == std::string::npos ? std::string() : input.substr(nul + 1);
  try {
    TCustomCfgFile defs;
    defs.LoadFromBytes(defs_text);
    TCustomModel model;
    model.SetTitle(markup.substr(0, 200));
    model.Description() = {markup, markup.substr(0, markup.size() / 2)};
    model.Equations().SetText("y = a*b + c");
    model.Analyse();
    if (TCustomSymbol* a = model.Find("a")) a->SetDefinition(markup.substr(0, 255));
    model.CalculateAll(true);
    TReportOptions options;
    for (bool& c : options.BudgetCol) c = true;
    TExportReportGen gen(model, {&defs, &html, &rtf, &lng}, options);
    gen.Run();
  } catch (const ECommonError&) {
  } catch (const std::exception&) {
    // Errors that carry only a text (invalid type names and the like).
  }
  return 0;
}
