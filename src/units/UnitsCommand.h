#pragma once

#include <string>

// The command line's "units" command on a model that has been read and analysed.
namespace tarvik {

class TCustomCfgFile;
class TCustomModel;
class TSIUnitManager;

struct TUnitsCommandResult {
  std::string Output;  // UTF-8: the report as text or JSON
  int ExitCode = 0;    // 0 when the units are consistent, 1 when not
};

// Validates the model's units and renders the report. A model without quantities gives
// message 59 of section Msg (and exit code 0: there is nothing inconsistent).
TUnitsCommandResult UnitsCommand(TCustomModel& model, TSIUnitManager& units,
                                 const TCustomCfgFile* lng, bool json);

}  // namespace tarvik
