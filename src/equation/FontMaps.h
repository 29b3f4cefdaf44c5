#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the RTF and HTML writers need to render converted markup runs: the RTF font table and
// the HTML font tags, the settings of their definition files, and run texts escaped for the
// format (a run in a symbol font is written as the Unicode characters it stands for).
namespace tarvik {

class TCustomCfgFile;

class TRTFmanager {
 public:
  // The settings come from the given definition file, or else from the RTF definition file
  // ("RTF") at each use.
  explicit TRTFmanager(const TCustomCfgFile* definitions = nullptr);

  // Enters a font at an index; a negative index does nothing, an index beyond the end fills
  // the gap with names made of one blank.
  void SetFont(int index, const std::string& name);
  std::string FontName(int index) const;  // empty outside the table
  int FontCount() const { return static_cast<int>(fonts_.size()); }
  void Clear() { fonts_.clear(); }
  // The index of a font name (exact comparison) as decimal text; "-1" when it is missing.
  std::string FontIndexText(std::string_view name) const;
  // The number made of the digits after the first "f" ("\f12" gives 12); -1 without "f" or
  // digits.
  static int FontNumber(std::string_view text);
  // A setting of the definition file's "Config" section; empty when missing.
  std::string Config(std::string_view key) const;

  // A run's text for RTF: tab "\tab ", line feed a blank, "\", "{", "}" and the characters
  // from 127 as "\'hh"; "\-" passes. In a symbol font every other character is written as
  // "\uN" with its own code as the fallback.
  static std::string EscapeText(std::string_view font_name, std::string_view text);

 private:
  const TCustomCfgFile* File() const;

  const TCustomCfgFile* definitions_;
  std::vector<std::string> fonts_;
};

class THTMLmanager {
 public:
  // The settings come from the given definition file, or else from the HTML definition file
  // ("HTM") at each use.
  explicit THTMLmanager(const TCustomCfgFile* definitions = nullptr);

  // The opening and closing texts of a font from the section "HTML Fonts" (value split with
  // the argument-list syntax); both empty without an entry. Asking again for the last font
  // (letter case ignored) reads nothing.
  const std::string& FontBegin(std::string_view font_name);
  const std::string& FontEnd(std::string_view font_name);
  // A setting of the definition file's "Config" section; empty when missing.
  std::string Config(std::string_view key) const;
  // Forgets the last font, so that the next question reads the file again.
  void Reset();

  // A run's text for HTML: "\-" "-<br>", line feed and "|" "<br>", the characters " & < >
  // as entities and every other character beyond ASCII, or of a symbol font, as the numeric
  // reference of the Unicode character it stands for.
  static std::string EscapeText(std::string_view font_name, std::string_view text);

 private:
  const TCustomCfgFile* File() const;
  void Lookup(std::string_view font_name);

  const TCustomCfgFile* definitions_;
  bool known_ = false;
  std::string last_;
  std::string begin_;
  std::string end_;
};

// The process-wide managers, created on first use.
TRTFmanager& RTFManager();
THTMLmanager& HTMLManager();

}  // namespace tarvik
