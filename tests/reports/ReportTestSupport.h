#pragma once

#include <memory>
#include <string>

#include <pugixml.hpp>

#include "equation/ConversionTables.h"
#include "lib/CfgFile.h"
#include "model/Model.h"
#include "model/ModelConfig.h"
#include "reports/ExportReportGen.h"
#include "support/TestSupport.h"

namespace tarvik::test {

// A definition file given as text.
inline std::unique_ptr<TCustomCfgFile> CfgFromText(const std::string& text) {
  auto file = std::make_unique<TCustomCfgFile>();
  file->LoadFromBytes(text);
  return file;
}

// A shipped file of the program folder.
inline std::unique_ptr<TCustomCfgFile> ShippedCfg(const std::string& relative) {
  return std::make_unique<TCustomCfgFile>((ProgramDir() / relative).string());
}

// The shipped conversion tables and observation modes for the length of one test.
class ScopedShippedConversion {
 public:
  ScopedShippedConversion() : saved_(ModelConfig()) {
    TConversionTables::SetShared(
        std::make_shared<const TConversionTables>(*ShippedCfg("etc/Convert.ini")));
    TModelConfig config;
    config.ObsModes = ReadObsModes(*ShippedCfg("tarvik.INI"), *ShippedCfg("etc/lang/English.LNG"));
    SetModelConfig(std::move(config));
  }
  ~ScopedShippedConversion() {
    TConversionTables::SetShared(nullptr);
    SetModelConfig(saved_);
  }
  ScopedShippedConversion(const ScopedShippedConversion&) = delete;
  ScopedShippedConversion& operator=(const ScopedShippedConversion&) = delete;

 private:
  TModelConfig saved_;
};

// The shipped export, HTML, RTF and language files.
struct ShippedExportFiles {
  std::unique_ptr<TCustomCfgFile> exs = ShippedCfg("etc/rpt/Export_en.ini");
  std::unique_ptr<TCustomCfgFile> htm = ShippedCfg("etc/rpt/Html.ini");
  std::unique_ptr<TCustomCfgFile> rtf = ShippedCfg("etc/rpt/Rtf.ini");
  std::unique_ptr<TCustomCfgFile> lng = ShippedCfg("etc/lang/English.LNG");

  TExportFiles Files() const { return {exs.get(), htm.get(), rtf.get(), lng.get()}; }
};

// Parses an exported HTML document as XML; the document type is the one line an XML parser
// does not take.
inline pugi::xml_parse_result ParseHtml(const std::string& html, pugi::xml_document& doc) {
  const size_t eol = html.find('\n');
  return doc.load_string(eol == std::string::npos ? "" : html.c_str() + eol + 1,
                         pugi::parse_default);
}

// Every budget column shown.
inline TReportOptions AllColumns() {
  TReportOptions o;
  for (bool& c : o.BudgetCol) c = true;
  return o;
}

}  // namespace tarvik::test

#include "model/Budget.h"
#include "model/ResultType.h"
#include "model/TypeA.h"
#include "model/TypeObj.h"

namespace tarvik::test {

// A small calibration model with one quantity of most kinds, its budget calculated.
inline std::unique_ptr<TCustomModel> SampleModel(const std::string& title =
                                                     "Calibration of a "
                                                     "gauge block") {
  auto m = std::make_unique<TCustomModel>();
  m->SetTitle(title);
  m->SetAuthor("A. Metrologist");
  m->Description() = {"Length of a gauge block compared with a reference block.",
                      "Temperature effects are taken as a rectangular distribution.", "",
                      "Second paragraph with {braces}, <angles> & \"quotes\"."};
  m->Equations().SetText("l = l_S_ + d + dT*c;\nd = q*1");
  m->Analyse();
  auto& ls = *m->Find("l_S_");
  ls.SetDefinition("length of the reference block");
  ls.SetUnit("mm");
  ls.SetTypeClass(tiTypBNormal);
  ls.TypeAs<TTypeBNormal>()->InputValue().SetText("50.000623");
  ls.TypeAs<TTypeBNormal>()->Uexp().SetText("0.000050");
  ls.TypeAs<TTypeBNormal>()->Coverage().SetText("2");
  auto& q = *m->Find("q");
  q.SetDefinition("observed difference");
  q.SetUnit("mm");
  q.SetTypeClass(tiTypAExper);
  auto& a = *q.TypeAs<TTypeA>();
  const char* readings[] = {"0.000212", "0.000218", "0.000209", "0.000215", "0.000220"};
  a.Count().SetText("5");
  for (int i = 0; i < 5; ++i) a.SetReadingText(i, readings[i]);
  auto& dt = *m->Find("dT");
  dt.SetDefinition("temperature difference");
  dt.SetUnit("K");
  dt.SetTypeClass(tiTypBRectang);
  dt.TypeAs<TTypeBRectang>()->InputValue().SetText("-0.05...0.05");
  auto& c = *m->Find("c");
  c.SetDefinition("thermal expansion times length");
  c.SetUnit("mm/K");
  c.SetTypeClass(tiConst);
  c.TypeAs<TConstant>()->InputValue().SetText("0.000575");
  auto& d = *m->Find("d");
  d.SetDefinition("difference of the lengths");
  d.SetUnit("mm");
  d.TypeAs<TCustomResult>()->SetHB(false);
  d.TypeAs<TCustomResult>()->SetHR(false);
  auto& l = *m->Find("l");
  l.SetDefinition("length of the gauge block");
  l.SetUnit("mm");
  l.Description() = {"The result for the certificate."};
  m->InputCorr().SetText(ls.ID(), dt.ID(), "0.5", false);
  m->InputCorr().Description = {"Both are read from one thermometer."};
  m->CalculateAll(false);
  BudgetRun(*m);
  return m;
}

// Runs the export of a model with the shipped files.
inline std::unique_ptr<TExportReportGen> Exported(TCustomModel& model,
                                                  const ShippedExportFiles& files,
                                                  const TReportOptions& options = AllColumns()) {
  auto gen = std::make_unique<TExportReportGen>(model, files.Files(), options);
  gen->Run();
  return gen;
}

}  // namespace tarvik::test
