#include "model/PresentationSettings.h"

#include <string>

#include "equation/Markup.h"
#include "lib/Messages.h"
#include "lib/Settings.h"

namespace tarvik {

TNumFormatObj ReadNumFormat(const TCustomCfgFile& lng) {
  constexpr std::string_view kSection = "Config";
  TNumFormatObj f;
  f.NumFormat = lng.ReadString(kSection, "NumFormat", f.NumFormat);
  f.NumEFormat = lng.ReadString(kSection, "NumEFormat", f.NumEFormat);
  f.RelFormat = lng.ReadString(kSection, "RelFormat", f.RelFormat);
  f.PercentFormat = lng.ReadString(kSection, "PercentFormat", f.PercentFormat);
  f.Notvalid = lng.ReadString(kSection, "Notvalid", f.Notvalid);
  f.Infinity = lng.ReadString(kSection, "Infinity", f.Infinity);
  f.Error = lng.ReadString(kSection, "Error", f.Error);
  f.LimitedFormat = lng.ReadString(kSection, "LimitedFormat", f.LimitedFormat);
  f.SupportsConvert = lng.ReadBool(kSection, "SupportsConvert", f.SupportsConvert);
  f.DecSep = lng.ReadString(kSection, "DecSep", f.DecSep);
  return f;
}

TDisplaySettings ReadDisplaySettings(const TCustomCfgFile& ini) {
  TDisplaySettings s;
  for (int kind = 0; kind < kValueKindCount; ++kind) {
    auto& digits = s.Digits[static_cast<size_t>(kind)];
    digits = ini.ReadInteger("Rounding Table", ValueTypeInfo(kind).Name, digits);
  }
  s.Exponent.FormatGZ = ini.ReadInteger("Config", "FormatGZ", s.Exponent.FormatGZ);
  s.Exponent.FormatLZ = ini.ReadInteger("Config", "FormatLZ", s.Exponent.FormatLZ);
  s.Exponent.FormatM3 = ini.ReadInteger("Config", "FormatM3", s.Exponent.FormatM3);
  return s;
}

void LoadPresentationSettings(const TCustomCfgFile& ini, const TCustomCfgFile& lng) {
  SetDisplaySettings(ReadDisplaySettings(ini));
  TNumFormatObj screen = ReadNumFormat(lng);
  // Reading the texts keeps the markup converter of the screen.
  screen.ConvertMarkup = ScreenFormat().ConvertMarkup;
  SetScreenFormat(std::move(screen));
}

void AttachPresentationSettings() {
  static bool attached = false;
  if (attached) return;
  attached = true;
  InitMarkup();
  InitModule("tarvik_model", [] {
    RegisterModule("tarvik_model", TARVIK_VERSION, "12/13/2026");
    TAppSettings::AddReader([](const TAppSettings& settings) {
      LoadPresentationSettings(settings.Ini(), settings.Lng());
    });
  });
}

}  // namespace tarvik
