#pragma once

#include <string>

#include "units/UnitValidation.h"

// The unit validation report as plain text and as JSON, for the command line.
namespace tarvik {

// Plain text in code page 1252: the summary frames, then both tables with their messages.
// Status words come from section Msg of the language file (OK, Warning, Error).
std::string UnitReportText(const TUnitReport& report, const TCustomCfgFile* lng);

// The report as a JSON document in UTF-8.
std::string UnitReportJson(const TUnitReport& report);

}  // namespace tarvik
