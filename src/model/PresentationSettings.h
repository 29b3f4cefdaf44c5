#pragma once

#include "lib/CfgFile.h"
#include "model/NumFormat.h"
#include "model/ValueKinds.h"

namespace tarvik {

// The number formats of section "Config" of the language file; a missing key keeps the
// built-in text.
TNumFormatObj ReadNumFormat(const TCustomCfgFile& lng);

// The digits of section "Rounding Table" (key: the kind's name) and the exponent thresholds
// "FormatGZ", "FormatLZ", "FormatM3" of section "Config" of the settings file.
TDisplaySettings ReadDisplaySettings(const TCustomCfgFile& ini);

// Reads both and makes them the process-wide presentation settings (start-up, and again after
// the configuration dialog).
void LoadPresentationSettings(const TCustomCfgFile& ini, const TCustomCfgFile& lng);

// Starts the markup (symbol-name normalisation, conversion tables), registers the model module
// and makes the application settings load the presentation settings whenever they open the
// definition files. Call once before the settings are opened; later calls do nothing.
void AttachPresentationSettings();

}  // namespace tarvik
