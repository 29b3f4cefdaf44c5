#include "equation/Converter.h"

#include <algorithm>
#include <cstdlib>

#include "equation/SymbolFont.h"
#include "lib/AnsiText.h"
#include "lib/CharSource.h"
#include "lib/Encoding.h"

namespace tarvik {

namespace {

// Sizes stay in a range every font system accepts, whatever percentages the file holds.
int ClampSize(int size) {
  return std::clamp(size, 1, 4096);
}

bool IsAsciiAlnum(TChr c) {
  return chr::IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::shared_ptr<TFontMeasure>& DefaultMeasureSlot() {
  static std::shared_ptr<TFontMeasure> measure = std::make_shared<TFixedFontMeasure>();
  return measure;
}

}  // namespace

// Each byte is 3/5 of the absolute pixel height wide, rounded. A 10-point font at 96 pixels per
// inch has height -13, so three characters measure MulDiv(13, 9, 5) = 23.
int TFixedFontMeasure::TextWidth(const TMarkupFont& font, std::string_view text) {
  return MulDiv(std::abs(font.Height()),
                static_cast<int>(std::min<std::size_t>(text.size(), 1 << 20)) * 3, 5);
}

int TFixedFontMeasure::TextHeight(const TMarkupFont& font, std::string_view) {
  return std::abs(font.Height());
}

// This is the state of one Convert call. sub and super are the script state, run holds the
// characters not yet emitted, and escapes numbers the converted escapes so that all runs of one
// escape share an EscapeIndex.
struct Tconverter::TState {
  bool sub = false;
  bool super = false;
  std::string run;  // characters of the run being collected
  int escapes = 0;  // escapes converted so far
};

Tconverter::Tconverter(std::shared_ptr<const TConversionTables> tables)
    : tables_(std::move(tables)) {
  saved_ = current_ = base_;
}

const TConversionTables& Tconverter::Tables() const {
  if (!tables_) tables_ = TConversionTables::Shared();
  return *tables_;
}

void Tconverter::SetBaseFont(const TMarkupFont& font) {
  // Runs are dropped only when the name (ignoring case), style or size differs from the current
  // font. Both the base and the current font are reset, which discards font commands.
  if (!AnsiSameText(font.Name, current_.Name) || font.Style != current_.Style ||
      font.Size != current_.Size)
    runs_.clear();
  base_ = font;
  current_ = font;
}

const TCNVRec& Tconverter::Run(int i) const {
  if (i < 0 || i >= Count())
    throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  return runs_[static_cast<std::size_t>(i)];
}

void Tconverter::AddRun(std::string text, const TConversionFont* item_font, bool underline,
                        bool sub, bool super) {
  if (text.empty()) return;
  const TMarkupSyntax& m = Tables().Syntax();
  TCNVRec r;
  r.Font = current_;
  if (item_font) {
    if (!item_font->Name.empty()) r.Font.Name = item_font->Name;
    r.Font.Style |= item_font->Style;
    if (item_font->SizePercent != 0)
      r.Font.Size = ClampSize(MulDiv(current_.Size, item_font->SizePercent, 100));
  }
  if (underline) r.Font.Style |= fsUnderline;
  r.Text = std::move(text);
  r.FontHeight = r.Font.Height();
  r.FontSize = r.Font.Size;
  // Scripts drop bold and italic and shrink by the syntax percentage; with the defaults, a
  // 10-point subscript becomes MulDiv(10, 80, 100) = 8 points. FontHeight and FontSize above keep
  // the unscaled values for the offsets.
  if (sub || super) {
    r.Font.Style &= ~static_cast<TFontStyles>(fsBold | fsItalic);
    r.Font.Size = ClampSize(MulDiv(r.Font.Size, sub ? m.SubscriptSize : m.SuperscriptSize, 100));
  }
  r.Subscript = sub;
  r.Superscript = super && !sub;
  r.NameChanged = !AnsiSameText(r.Font.Name, current_.Name);
  r.StyleChanged = r.Font.Style != current_.Style;
  r.SizeChanged = r.Font.Size != current_.Size;
  if (r.Subscript) {
    // Take a default 10-point subscript at 96 pixels per inch. Its scaled height is -11, so
    // OffsetPixels is MulDiv(-11, 50, 100) + 13 = 7 pixels down, and OffsetPoints is 10 -
    // MulDiv(8, 50, 100) = 6.
    r.OffsetPixels = MulDiv(r.Font.Height(), m.SubscriptOffset, 100) - r.FontHeight;
    r.OffsetPoints = r.FontSize - MulDiv(r.Font.Size, m.SubscriptOffset, 100);
  } else if (r.Superscript) {
    // Take a default 10-point superscript. It becomes 7 points with height -9, so OffsetPixels is
    // -MulDiv(-9, -30, 100) = -3 (upwards) and OffsetPoints is MulDiv(7, -30, 100) = -2.
    r.OffsetPixels = -MulDiv(r.Font.Height(), m.SuperscriptOffset, 100);
    r.OffsetPoints = MulDiv(r.Font.Size, m.SuperscriptOffset, 100);
  }
  runs_.push_back(std::move(r));
}

void Tconverter::AddControlRun(bool line_break) {
  TCNVRec r;
  r.Font = current_;
  r.LineBreak = line_break;
  r.Tab = !line_break;
  runs_.push_back(std::move(r));
}

void Tconverter::Convert(std::string_view markup, bool rich, bool accelerator) {
  runs_.clear();
  const TMarkupSyntax& m = Tables().Syntax();
  const TChr start = static_cast<TChr>(m.Start);
  const TChr sub = static_cast<TChr>(m.Subscript);
  const TChr super = static_cast<TChr>(m.Superscript);
  TStrChrSource source{std::string(markup)};
  TState state;
  // close emits the pending characters in the current script state, so it must run before that
  // state changes.
  const auto close = [&] {
    if (state.run.empty()) return;
    AddRun(std::move(state.run), nullptr, false, state.sub, state.super);
    state.run.clear();
  };
  while (!source.Eos()) {
    const TChr c = source.CurChr();
    if (c == start) {
      close();
      Escape(source, state, rich);
    } else if (accelerator && c == '&') {
      close();
      source.NextChr();
      if (!source.Eos())
        AddRun(std::string(1, static_cast<char>(source.TakeChr())), nullptr, true, state.sub,
               state.super);
    } else if (c == sub) {
      close();
      // A single subscript character toggles subscript, while two or more in a row always end it;
      // either case clears superscript.
      int toggles = 0;
      while (!source.Eos() && source.CurChr() == sub) {
        ++toggles;
        source.NextChr();
      }
      state.sub = toggles == 1 && !state.sub;
      state.super = false;
    } else if (rich && c == super) {
      close();
      source.NextChr();
      state.super = !state.super;
      state.sub = false;
    } else if (chr::IsIdent(c) ||
               (rich && (c == '+' || c == ',' || c == '-' || c == '.' || c == 169 || c == 174))) {
      state.run += static_cast<char>(c);
      source.NextChr();
    } else {
      // Any other character ends a script first, so a script covers only the identifier-like
      // characters after its marker.
      if (state.sub || state.super) {
        close();
        state.sub = state.super = false;
      }
      state.run += static_cast<char>(c);
      source.NextChr();
    }
  }
  close();
}

void Tconverter::Escape(TStrChrSource& source, TState& state, bool rich) {
  const TMarkupSyntax& m = Tables().Syntax();
  source.NextChr();
  std::string name;
  while (!source.Eos() && IsAsciiAlnum(source.CurChr()))
    name += static_cast<char>(source.TakeChr());

  std::string literal;
  bool tab = false;
  // Every run of one conversion is tagged with the escape name and a shared index, which lets
  // MarkupPlainText treat those runs as one unit.
  if (const TConversionEntry* entry = Tables().Conversion(name)) {
    const std::size_t first = runs_.size();
    for (const TConversionItem& item : *entry)
      AddRun(item.Text, item.Font, false, state.sub, state.super);
    for (std::size_t i = first; i < runs_.size(); ++i) {
      runs_[i].Escape = name;
      runs_[i].EscapeIndex = state.escapes;
    }
    ++state.escapes;
  } else if (const TCommandEntry* commands = rich ? Tables().Command(name) : nullptr) {
    const TChr sign = source.Eos() ? 0 : source.CurChr();
    // With a + or - sign, the commands change the current font that later runs start from. For
    // example, FontSize at 150 percent on a 10-point base gives 15 points with +, and - restores
    // the base size.
    if (sign == '+' || sign == '-') {
      source.NextChr();
      const bool on = sign == '+';
      for (const TMarkupCommand& command : *commands) {
        switch (command.Kind) {
          case TCommandKind::FontStyle:
            current_.Style = on ? current_.Style | command.Style : current_.Style & ~command.Style;
            break;
          case TCommandKind::FontName:
            current_.Name = on && !command.Name.empty() ? command.Name : base_.Name;
            break;
          case TCommandKind::FontSize:
            current_.Size = on ? ClampSize(MulDiv(base_.Size, command.Percent, 100)) : base_.Size;
            break;
          default:
            break;
        }
      }
    } else {
      // Without a sign, only line-break and tab commands act.
      for (const TMarkupCommand& command : *commands) {
        if (command.Kind == TCommandKind::NewLine) AddControlRun(true);
        if (command.Kind == TCommandKind::Tab) {
          AddControlRun(false);
          tab = true;
        }
      }
    }
  } else {
    // An unknown escape, or a command outside rich mode, is kept as written, start character
    // included.
    literal = m.Start + name;
  }

  const TChr next = source.Eos() ? 0 : source.CurChr();
  const bool ended = !source.Eos() && next == static_cast<TChr>(m.End);
  if (ended) {
    source.NextChr();
    if (!literal.empty()) literal += m.End;
  }
  state.run += literal;
  // Without an end character, a subscript marker (or, in rich mode, a superscript marker) right
  // after the escape toggles that script, just as it would after a plain character.
  if (!ended && !source.Eos()) {
    const auto toggle = [&](bool subscript) {
      if (!state.run.empty()) {
        AddRun(std::move(state.run), nullptr, false, state.sub, state.super);
        state.run.clear();
      }
      source.NextChr();
      if (subscript) {
        state.sub = !state.sub;
        state.super = false;
      } else {
        state.super = !state.super;
        state.sub = false;
      }
    };
    if (next == static_cast<TChr>(m.Subscript)) {
      toggle(true);
    } else if (rich && next == static_cast<TChr>(m.Superscript)) {
      toggle(false);
    }
  }
  if (tab)
    while (!source.Eos() && source.CurChr() == ' ') source.NextChr();
}

int Tconverter::Advance(const TCNVRec& run, int width, TFontMeasure& measure) const {
  if (run.Tab) {
    const int t = measure.TextWidth(current_, Tables().Syntax().TabWidth);
    // A tab moves to the next multiple of the tab width strictly past the current position. With t
    // = 60, width 0 goes to 60 and width 60 goes to 120. The tab width is measured in the current
    // font.
    return t > 0 ? t * ((width + t) / t) : width;
  }
  if (run.LineBreak) return width;
  return width + measure.TextWidth(run.Font, run.Text);
}

int Tconverter::RunsWidth(int n, TFontMeasure* canvas) const {
  TFontMeasure& measure = canvas ? *canvas : DefaultMeasure();
  // n is capped at Count()-1, so any larger n gives the start of the last run. A negative n, or no
  // runs at all, gives 0.
  n = std::min(n, Count() - 1);
  int width = 0;
  for (int i = 0; i < n; ++i) width = Advance(runs_[static_cast<std::size_t>(i)], width, measure);
  return width;
}

int Tconverter::LineWidth(TFontMeasure* canvas) const {
  TFontMeasure& measure = canvas ? *canvas : DefaultMeasure();
  int width = 0;
  for (const TCNVRec& run : runs_) width = Advance(run, width, measure);
  return width;
}

int Tconverter::LineHeight(TFontMeasure* canvas) const {
  TFontMeasure& measure = canvas ? *canvas : DefaultMeasure();
  // The base font's height for "0" is the minimum, so a line without text still has a height. Each
  // text run's absolute offset is added to its own height.
  int height = measure.TextHeight(base_, "0");
  for (const TCNVRec& run : runs_) {
    if (run.Text.empty()) continue;
    height = std::max(height, measure.TextHeight(run.Font, run.Text) + std::abs(run.OffsetPixels));
  }
  return height;
}

void Tconverter::SetDefaultMeasure(std::shared_ptr<TFontMeasure> measure) {
  DefaultMeasureSlot() = measure ? std::move(measure) : std::make_shared<TFixedFontMeasure>();
}

TFontMeasure& Tconverter::DefaultMeasure() {
  return *DefaultMeasureSlot();
}

Tconverter& MarkupConverter() {
  static Tconverter converter;
  return converter;
}

namespace {

// The code page 1252 text of a run; false when a character has no equivalent there.
bool AppendCp1252(const TCNVRec& run, std::string& out) {
  // Fonts that are not symbol fonts pass through unchanged. Symbol-font bytes are mapped one at a
  // time through Unicode to code page 1252, and a "?" counts as missing only when the symbol
  // character itself is not "?".
  if (!IsSymbolFont(run.Font.Name)) {
    out += run.Text;
    return true;
  }
  for (char c : run.Text) {
    const std::string one = Utf8ToCp1252(FontTextToUtf8(run.Font.Name, std::string_view(&c, 1)));
    if (one == "?" && SymbolCharToUnicode(static_cast<unsigned char>(c)) != U'?') return false;
    out += one;
  }
  return true;
}

}  // namespace

std::string MarkupPlainText(std::string_view markup,
                            std::shared_ptr<const TConversionTables> tables) {
  Tconverter converter(std::move(tables));
  converter.Convert(markup, false);
  const TMarkupSyntax& m = converter.Tables().Syntax();
  const std::vector<TCNVRec>& runs = converter.Runs();
  std::string out;
  for (std::size_t i = 0; i < runs.size();) {
    const TCNVRec& run = runs[i];
    std::size_t end = i + 1;
    // Plain runs are copied as they are. The runs of one escape are gathered by EscapeIndex and
    // written together; if any of them lacks a code page 1252 character, they are replaced by the
    // start character, the escape name and the end character.
    if (run.EscapeIndex < 0) {
      out += run.Text;
    } else {
      while (end < runs.size() && runs[end].EscapeIndex == run.EscapeIndex) ++end;
      std::string text;
      bool complete = true;
      for (std::size_t k = i; k < end && complete; ++k) complete = AppendCp1252(runs[k], text);
      if (complete) {
        out += text;
      } else {
        out += m.Start;
        out += run.Escape;
        out += m.End;
      }
    }
    i = end;
  }
  return out;
}

}  // namespace tarvik
