#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "equation/ConversionTables.h"
#include "equation/Program.h"  // EListError

// The markup converter: splits a markup text into runs of plain text, each with its font,
// sub- or superscript state and vertical offset, for the screen, the printer and the RTF and
// HTML writers.
namespace tarvik {

class TStrChrSource;

// Measures texts in a font: a canvas of the windowing system, or a stand-in without one.
class TFontMeasure {
 public:
  virtual ~TFontMeasure() = default;
  // Width and height in pixels of the text (bytes in code page 1252, or in the symbol
  // encoding for a symbol font).
  virtual int TextWidth(const TMarkupFont& font, std::string_view text) = 0;
  virtual int TextHeight(const TMarkupFont& font, std::string_view text) = 0;
};

// A deterministic stand-in for a canvas: every character is 3/5 of the font's pixel height
// wide and a text is as high as the font.
class TFixedFontMeasure : public TFontMeasure {
 public:
  int TextWidth(const TMarkupFont& font, std::string_view text) override;
  int TextHeight(const TMarkupFont& font, std::string_view text) override;
};

// One run of converted text.
struct TCNVRec {
  TMarkupFont Font;  // after sub- or superscript scaling
  std::string Text;
  int FontHeight = 0;  // pixel height before sub- or superscript scaling
  int FontSize = 0;    // size in points before that scaling
  bool Subscript = false;
  bool Superscript = false;
  bool NameChanged = false;   // the font differs from the converter's current font...
  bool StyleChanged = false;  // ...in style
  bool SizeChanged = false;   // ...in size
  bool LineBreak = false;
  bool Tab = false;
  std::string Escape;    // the name of the escape the run stands for; empty for plain text
  int EscapeIndex = -1;  // which escape of the text (from 0): the runs of one escape share it
  int OffsetPixels = 0;  // vertical offset, positive downwards
  int OffsetPoints = 0;

  bool FontChanged() const { return NameChanged || StyleChanged || SizeChanged; }
};

class Tconverter {
 public:
  // The tables default to the process-wide ones, taken on first use.
  explicit Tconverter(std::shared_ptr<const TConversionTables> tables = nullptr);

  // The base font, which is also the current font of following conversions. Runs made in
  // another name, style or size are discarded.
  void SetBaseFont(const TMarkupFont& font);
  const TMarkupFont& BaseFont() const { return base_; }
  // The font conversions start from: the base font changed by font commands since.
  const TMarkupFont& CurrentFont() const { return current_; }
  void SaveBaseFont() { saved_ = base_; }
  void RestoreBaseFont() { SetBaseFont(saved_); }

  // Replaces the runs by those of the markup text. `rich` enables superscripts and font
  // commands; `accelerator` makes "&" underline the next character.
  void Convert(std::string_view markup, bool rich, bool accelerator = false);

  int Count() const { return static_cast<int>(runs_.size()); }
  // A run; an index outside 0..Count()-1 raises EListError.
  const TCNVRec& Run(int i) const;
  const std::vector<TCNVRec>& Runs() const { return runs_; }
  const TConversionTables& Tables() const;

  // Measuring, on the canvas given or, without one, on the default measure.
  // Where run n starts: the width of the runs before it (n limited to Count()-1).
  int RunsWidth(int n, TFontMeasure* canvas = nullptr) const;
  int LineWidth(TFontMeasure* canvas = nullptr) const;
  int LineHeight(TFontMeasure* canvas = nullptr) const;

  // The measure used without a canvas (the windowing layer installs its own).
  static void SetDefaultMeasure(std::shared_ptr<TFontMeasure> measure);
  static TFontMeasure& DefaultMeasure();

 private:
  struct TState;
  void AddRun(std::string text, const TConversionFont* item_font, bool underline, bool sub,
              bool super);
  void AddControlRun(bool line_break);
  void Escape(TStrChrSource& source, TState& state, bool rich);
  int Advance(const TCNVRec& run, int width, TFontMeasure& measure) const;

  mutable std::shared_ptr<const TConversionTables> tables_;
  TMarkupFont base_;
  TMarkupFont current_;
  TMarkupFont saved_;
  std::vector<TCNVRec> runs_;
};

// The process-wide converter, created on first use.
Tconverter& MarkupConverter();

// A markup text as plain code page 1252 text, for places that show text without fonts: the
// runs of a conversion without rich mode, joined. An escape whose characters code page 1252
// lacks (most Greek letters) stays as written. The tables default to the process-wide ones.
std::string MarkupPlainText(std::string_view markup,
                            std::shared_ptr<const TConversionTables> tables = nullptr);

}  // namespace tarvik
