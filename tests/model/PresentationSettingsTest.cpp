#include "model/PresentationSettings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "lib/Exceptions.h"
#include "lib/FilePaths.h"
#include "lib/Messages.h"
#include "lib/Settings.h"
#include "model/ValueObj.h"
#include "support/TestSupport.h"

namespace tarvik {
namespace {

TEST(PresentationSettings, ShippedLanguageFileGivesTheBuiltInTexts) {
  const TCustomCfgFile lng((test::ProgramDir() / "etc" / "lang" / "English.LNG").string());
  ASSERT_TRUE(lng.SectionExists("Config"));
  const TNumFormatObj read = ReadNumFormat(lng);
  const TNumFormatObj built_in;
  EXPECT_EQ(read.NumFormat, built_in.NumFormat);
  EXPECT_EQ(read.NumEFormat,
            "%s\xB7"
            "10^%s %s");
  EXPECT_EQ(read.RelFormat, built_in.RelFormat);
  EXPECT_EQ(read.PercentFormat, built_in.PercentFormat);
  EXPECT_EQ(read.Notvalid, built_in.Notvalid);
  EXPECT_EQ(read.Infinity, built_in.Infinity);
  EXPECT_EQ(read.Error, built_in.Error);
  EXPECT_EQ(read.LimitedFormat, built_in.LimitedFormat);
  EXPECT_EQ(read.SupportsConvert, built_in.SupportsConvert);
  EXPECT_EQ(read.DecSep, built_in.DecSep);
}

TEST(PresentationSettings, SettingsOverrideDigitsAndThresholds) {
  TCustomCfgFile ini;
  ini.WriteInteger("Rounding Table", "Ustd", 2);
  ini.WriteInteger("Rounding Table", "Corr", -2);
  ini.WriteString("Rounding Table", "Sdev", "many");  // not a number: the default stays
  ini.WriteInteger("Config", "FormatGZ", 0);
  ini.WriteInteger("Config", "FormatM3", 1);
  const TDisplaySettings s = ReadDisplaySettings(ini);
  EXPECT_EQ(s.Digits[vkUstd], 2);
  EXPECT_EQ(s.Digits[vkCorr], -2);
  EXPECT_EQ(s.Digits[vkSdev], 3);
  EXPECT_EQ(s.Digits[vkNom], 14);
  EXPECT_EQ(s.Exponent.FormatGZ, 0);
  EXPECT_EQ(s.Exponent.FormatLZ, 3);
  EXPECT_EQ(s.Exponent.FormatM3, 1);
}

TEST(PresentationSettings, LoadedSettingsShapeTheTexts) {
  const TDisplaySettings saved_settings = DisplaySettings();
  const TNumFormatObj saved_format = ScreenFormat();

  TCustomCfgFile ini;
  ini.WriteInteger("Rounding Table", "Ustd", 2);
  TCustomCfgFile lng;
  lng.WriteString("Config", "DecSep", ",");
  lng.WriteString("Config", "NumFormat", "'%s [%s]'");
  lng.WriteString("Config", "Infinity", "#8734");  // a "#" code: byte 8734 % 256
  LoadPresentationSettings(ini, lng);

  TValueObj u(vkUstd, 1, {}, FormatComputedValue);
  u.SetValueAndUnit("mm", 0.012345L);
  EXPECT_EQ(u.FormatText(ScreenFormat()), "0,012 [mm]");
  EXPECT_EQ(ScreenFormat().Infinity, std::string(1, static_cast<char>(8734 % 256)));

  SetDisplaySettings(saved_settings);
  SetScreenFormat(saved_format);
}

// The application settings read the presentation settings with the definition files: the
// shipped language file gives the texts and error messages, the settings file the digits.
TEST(PresentationSettings, ReadWhenTheApplicationOpensItsFiles) {
  const TDisplaySettings saved_settings = DisplaySettings();
  const TNumFormatObj saved_format = ScreenFormat();
  test::TempDir dir;
  const auto prog = dir / "prog";
  std::filesystem::create_directories(prog / "etc" / "lang");
  std::filesystem::copy_file(test::ProgramDir() / "etc" / "lang" / "English.LNG",
                             prog / "etc" / "lang" / "English.LNG");
  test::WriteFileBytes(prog / "tarvik.INI",
                       "[Config]\r\nLanguageFile=etc\\lang\\English.LNG\r\nFormatLZ=0\r\n"
                       "[Rounding Table]\r\nUstd=2\r\n");
  std::optional<std::string> old_xdg;
  if (const char* v = std::getenv("XDG_CONFIG_HOME")) old_xdg = v;
  ::setenv("XDG_CONFIG_HOME", (dir / "home").c_str(), 1);
  SetProgramFile((prog / "tarvik").string());

  AttachPresentationSettings();
  AttachPresentationSettings();  // once is enough
  EXPECT_EQ(std::count_if(ModuleList().begin(), ModuleList().end(),
                          [](const std::string& m) { return m.rfind("tarvik_model ", 0) == 0; }),
            1);
  {
    TAppSettings settings;
    settings.Open();
    EXPECT_EQ(DisplaySettings().Digits[vkUstd], 2);
    EXPECT_EQ(DisplaySettings().Exponent.FormatLZ, 0);
    EXPECT_EQ(ScreenFormat().NumEFormat,
              "%s\xB7"
              "10^%s %s");
    TValueObj u(vkUstd, 1, {}, FormatComputedValue);
    u.SetValueAndUnit("V", 0.012345L);
    EXPECT_EQ(u.FormatText(ScreenFormat()),
              "12\xB7"
              "10^-3 V");
    EXPECT_EQ(EUncertError(508, "-1").Message(),
              "508 : A standard deviation or uncertainty cannot be negative (-1).");
    TValueObj entered(vkUstd, 1, StandardParser());
    try {
      entered.SetText("1 V");
      ADD_FAILURE() << "unit accepted";
    } catch (const EUncertError& e) {
      EXPECT_NE(e.Message().find("accept only \"%\" and \"(rel)\""), std::string::npos)
          << e.Message();
    }
  }

  SetProgramFile("");
  if (old_xdg) {
    ::setenv("XDG_CONFIG_HOME", old_xdg->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  SetDisplaySettings(saved_settings);
  SetScreenFormat(saved_format);
}

}  // namespace
}  // namespace tarvik
