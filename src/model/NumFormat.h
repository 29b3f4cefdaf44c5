#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarvik {

// How a value was entered.
enum TValueMode : std::uint8_t {
  vmAbsolute = 0,
  vmRelative = 1,  // suffix "(rel)"
  vmPercent = 2,   // suffix "%"
  vmFormula = 3,   // text starting with "="
  vmRange = 4,     // two numbers joined by "..."
};

// The display record of a value: the pieces a text is built from.
struct TTxtRec {
  std::uint8_t Mode = vmAbsolute;
  std::string Mantissa;
  std::string Exponent;  // empty when there is no exponent
  std::string Unit;
};

// Presentation settings: the templates and texts that turn a display record into a text. The
// screen settings come from section "Config" of the language file; the plain settings serve
// machine-readable texts.
class TNumFormatObj {
 public:
  std::string NumFormat = "%s %s";  // mantissa, unit
  std::string NumEFormat =
      "%s\xB7"
      "10^%s %s";                       // mantissa, exponent, unit (middle dot)
  std::string RelFormat = "%s (rel)";   // mantissa
  std::string PercentFormat = "%s %%";  // mantissa
  std::string Notvalid = "not valid!";
  std::string Infinity = "infinity";
  std::string Error = "Error!";
  std::string LimitedFormat = "< %s";
  bool SupportsConvert = true;  // formula texts go through ConvertMarkup
  std::string DecSep = ".";
  // The markup converter for formula texts; the text is shown unchanged while none is set.
  std::function<std::string(const std::string&)> ConvertMarkup;

  // "%s", "%sE%s", no relative or not-valid texts, "10000" for infinity, no error text.
  static const TNumFormatObj& Plain();

  // DecSep applied, then the template of the record's mode filled, trailing blanks removed.
  std::string TextFromRecord(const TTxtRec& rec) const;
  // A formula text as shown: through the markup converter when SupportsConvert is on.
  std::string FormulaText(const std::string& text) const;
};

// The screen settings of the process (filled from the language file at start-up).
const TNumFormatObj& ScreenFormat();
void SetScreenFormat(TNumFormatObj format);

}  // namespace tarvik
