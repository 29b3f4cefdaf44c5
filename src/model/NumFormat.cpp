#include "model/NumFormat.h"

#include "equation/Converter.h"
#include "lib/TextFormat.h"

namespace tarvik {
namespace {

void TrimRight(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

TNumFormatObj MakePlain() {
  TNumFormatObj f;
  f.NumFormat = "%s";
  f.NumEFormat = "%sE%s";
  f.RelFormat.clear();
  f.Notvalid.clear();
  f.Infinity = "10000";
  f.Error.clear();
  f.SupportsConvert = false;
  return f;
}

TNumFormatObj& Screen() {
  static TNumFormatObj format = [] {
    TNumFormatObj f;
    f.ConvertMarkup = [](const std::string& text) { return MarkupPlainText(text); };
    return f;
  }();
  return format;
}

}  // namespace

const TNumFormatObj& TNumFormatObj::Plain() {
  static const TNumFormatObj plain = MakePlain();
  return plain;
}

std::string TNumFormatObj::TextFromRecord(const TTxtRec& rec) const {
  std::string mantissa = rec.Mantissa;
  if (DecSep != ".") {
    const size_t dot = mantissa.find('.');
    if (dot != std::string::npos) mantissa.replace(dot, 1, DecSep);
  }
  std::string text;
  if (rec.Mode == vmRelative || rec.Mode == vmPercent) {
    // These templates take the mantissa only; a number with an exponent keeps it in front of
    // the suffix.
    if (!rec.Exponent.empty()) {
      mantissa = Format(NumEFormat, {mantissa, rec.Exponent, ""});
      TrimRight(mantissa);
    }
    text = Format(rec.Mode == vmRelative ? RelFormat : PercentFormat, {mantissa});
  } else if (!rec.Exponent.empty()) {
    text = Format(NumEFormat, {mantissa, rec.Exponent, rec.Unit});
  } else {
    text = Format(NumFormat, {mantissa, rec.Unit});
  }
  TrimRight(text);
  return text;
}

std::string TNumFormatObj::FormulaText(const std::string& text) const {
  return SupportsConvert && ConvertMarkup ? ConvertMarkup(text) : text;
}

const TNumFormatObj& ScreenFormat() {
  return Screen();
}

void SetScreenFormat(TNumFormatObj format) {
  Screen() = std::move(format);
}

}  // namespace tarvik
