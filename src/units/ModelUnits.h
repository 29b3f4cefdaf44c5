#pragma once

#include "units/UnitValidation.h"

// The unit validation's view of a model.
namespace tarvik {

class TCustomModel;

// The quantities with their unit texts in model order, the model's results and interim results,
// and its compiled equation system (none while the equations are not compiled, for example in
// a tabular model: every result then reports error 335).
TUnitCheckInput UnitCheckInput(TCustomModel& model);

// Validates the units of a model with the given manager and language file.
TUnitReport ValidateModelUnits(TCustomModel& model, TSIUnitManager& units,
                               const TCustomCfgFile* lng);

}  // namespace tarvik
