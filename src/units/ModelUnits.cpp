#include "units/ModelUnits.h"

#include "model/Model.h"

namespace tarvik {

TUnitCheckInput UnitCheckInput(TCustomModel& model) {
  TUnitCheckInput input;
  const TSymbolCollection& quantities = model.Quantities();
  input.Quantities.reserve(static_cast<std::size_t>(quantities.Count()));
  for (int i = 0; i < quantities.Count(); ++i) {
    const TCustomSymbol* q = quantities.Symbol(i);
    input.Quantities.push_back({q->Name(), q->Unit()});
  }
  for (const TCustomSymbol* r : model.ResultList()) input.Results.push_back(r->Name());
  if (!model.Tabular && model.Equations().Compiled()) input.Equations = &model.Equations().System();
  return input;
}

TUnitReport ValidateModelUnits(TCustomModel& model, TSIUnitManager& units,
                               const TCustomCfgFile* lng) {
  TUnitValidation validation(units, lng);
  return validation.Run(UnitCheckInput(model));
}

}  // namespace tarvik
