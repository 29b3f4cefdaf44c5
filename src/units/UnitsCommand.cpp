#include "units/UnitsCommand.h"

#include <nlohmann/json.hpp>

#include "lib/CfgFile.h"
#include "lib/Encoding.h"
#include "lib/Messages.h"
#include "model/Model.h"
#include "units/ModelUnits.h"
#include "units/UnitReportWriter.h"

namespace tarvik {

TUnitsCommandResult UnitsCommand(TCustomModel& model, TSIUnitManager& units,
                                 const TCustomCfgFile* lng, bool json) {
  TUnitsCommandResult result;
  if (model.Quantities().Count() == 0) {
    const std::string message = Cp1252ToUtf8(lng ? MsgFrom(*lng, "Msg", 59) : "59");
    result.Output =
        json ? nlohmann::json({{"consistent", true}, {"message", message}}).dump(2) + "\n"
             : message + "\n";
    return result;
  }
  const TUnitReport report = ValidateModelUnits(model, units, lng);
  result.Output = json ? UnitReportJson(report) : Cp1252ToUtf8(UnitReportText(report, lng));
  result.ExitCode = report.Consistent() ? 0 : 1;
  return result;
}

}  // namespace tarvik
