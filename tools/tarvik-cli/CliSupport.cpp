#include "CliSupport.h"

#include "equation/Markup.h"
#include "lib/Encoding.h"
#include "lib/Exceptions.h"
#include "lib/Settings.h"
#include "model/BudgetConfig.h"
#include "model/Equations.h"
#include "model/Model.h"
#include "model/ModelConfig.h"
#include "model/PresentationSettings.h"
#include "persistence/ModelFile.h"
#include "persistence/Persistence.h"

namespace tarvik::cli {

void OpenEnvironment() {
  static TAppSettings* settings = nullptr;
  if (settings != nullptr) return;
  // Names in files and equations are compared in the normalised markup form, as the program
  // compares them.
  InitMarkup();
  SetEquationNameNormaliser(MarkupNameNormaliser());
  AttachModelConfig();
  AttachPresentationSettings();
  AttachBudgetSettings();
  InitPersistence();
  static TAppSettings instance;
  instance.Open();
  settings = &instance;
}

std::unique_ptr<TCustomModel> LoadModelFile(const std::string& file_name) {
  OpenEnvironment();
  auto model = std::make_unique<TCustomModel>();
  LoadModel(*model, file_name);
  return model;
}

void AnalyseModel(TCustomModel& model) {
  if (model.NeedsAnalysis()) model.Analyse();
}

std::string ErrorLine(const ECommonError& e) {
  std::string line = e.Message();
  if (!ErrorText(e.Number()) && !e.Argument().empty()) line += " (" + e.Argument() + ")";
  return Cp1252ToUtf8(line);
}

int& ExitStatus() {
  static int status = 0;
  return status;
}

}  // namespace tarvik::cli
