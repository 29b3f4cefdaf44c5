#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/CfgValues.h"

// The conversion file of the markup: markup characters, fonts, the texts that escapes stand
// for and the font commands.
namespace tarvik {

class TCustomCfgFile;

// a·b/c rounded to the nearest integer, halves away from zero (0 when c is 0).
int MulDiv(int a, int b, int c);

// The markup characters and the shape of sub- and superscripts (percentages).
struct TMarkupSyntax {
  char Start = '\\';
  char End = '\\';
  char Subscript = '_';
  char Superscript = '^';
  int SubscriptSize = 80;
  int SubscriptOffset = 50;
  int SuperscriptSize = 70;
  int SuperscriptOffset = -30;
  std::string TabWidth = "MMMMMM";  // the width of one tab step
};

// A font: name, size in points, style, colour (0xBBGGRR) and the resolution its pixel
// height is for.
struct TMarkupFont {
  std::string Name = "Arial";
  int Size = 10;
  TFontStyles Style = 0;
  uint32_t Color = 0;
  int PixelsPerInch = 96;

  // The height in pixels as the windowing framework keeps it: negative, the character height.
  int Height() const { return -MulDiv(Size, PixelsPerInch, 72); }
  bool operator==(const TMarkupFont&) const = default;
};

// A font of the conversion file. An empty name keeps the current font's name; the size is a
// percentage of the current size (0 keeps it); the style is added to the current style.
struct TConversionFont {
  std::string Name;
  int SizePercent = 0;
  TFontStyles Style = 0;
};

// One text of an escape's conversion, in a font of the file (null: the current font).
struct TConversionItem {
  std::string Text;
  const TConversionFont* Font = nullptr;
};
using TConversionEntry = std::vector<TConversionItem>;

enum class TCommandKind : uint8_t { FontStyle, FontName, FontSize, NewLine, Tab, Other };

struct TMarkupCommand {
  TCommandKind Kind = TCommandKind::Other;
  TFontStyles Style = 0;  // FontStyle
  std::string Name;       // FontName
  int Percent = 100;      // FontSize
};
using TCommandEntry = std::vector<TMarkupCommand>;

// The tables of one conversion file. "Config" and "Fonts" are read when the file is loaded;
// the entries of the other sections are parsed on first use and kept. Names are matched
// exactly, letter case included.
class TConversionTables {
 public:
  static constexpr std::size_t kMaxEntryLength = 255;

  // Empty tables: every escape stays literal.
  TConversionTables();
  explicit TConversionTables(const TCustomCfgFile& file);
  ~TConversionTables();
  TConversionTables(const TConversionTables&) = delete;
  TConversionTables& operator=(const TConversionTables&) = delete;

  const TMarkupSyntax& Syntax() const { return syntax_; }
  const TConversionFont* Font(std::string_view name) const;
  // The conversion of an escape from "convert", else "additional convert", else "hidden
  // convert"; null when none of them has it.
  const TConversionEntry* Conversion(std::string_view name) const;
  bool InConvert(std::string_view name) const;
  bool InAdditionalConvert(std::string_view name) const;
  const TCommandEntry* Command(std::string_view name) const;
  // The escape names of a section in file order ("convert", "additional convert", ...).
  std::vector<std::string> Names(std::string_view section) const;

  // The process-wide tables, read from the conversion file ("CNV") on first use.
  static std::shared_ptr<const TConversionTables> Shared();
  // Replaces them; null makes the next use read the conversion file again.
  static void SetShared(std::shared_ptr<const TConversionTables> tables);

 private:
  struct TSection;
  enum Section { kConvert, kAdditional, kHidden, kCommands, kSectionCount };

  const TConversionEntry* ParsedConversion(int section, std::string_view name) const;

  TMarkupSyntax syntax_;
  std::unordered_map<std::string, std::unique_ptr<TConversionFont>> fonts_;
  std::unique_ptr<TSection[]> sections_;
};

}  // namespace tarvik
