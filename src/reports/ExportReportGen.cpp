#include "reports/ExportReportGen.h"

#include <algorithm>

#include "equation/SymbolFont.h"
#include "lib/AnsiText.h"
#include "lib/Exceptions.h"
#include "lib/SafeFile.h"
#include "lib/TextFormat.h"
#include "model/CorrTable.h"
#include "model/ModImage.h"
#include "model/Model.h"
#include "reports/ChrFromStrings.h"
#include "reports/ReportErrors.h"

namespace tarvik {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Running text is wrapped before this many characters in the text form.
constexpr size_t kTextLineWidth = 80;

std::string Replace(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// A value's text; a value that cannot show itself shows nothing.
std::string ValueText(TValueObj& value, const TNumFormatObj& format) {
  try {
    return value.FormatValue(format);
  } catch (const ECommonError&) {
    return {};
  }
}

const char* AlignName(int align) {
  switch (align) {
    case caRight:
      return "right";
    case caCenter:
      return "center";
    default:
      return "left";
  }
}

const char* RtfAlignWord(int align) {
  switch (align) {
    case paRight:
      return "\\qr ";
    case paCenter:
      return "\\qc ";
    case paJustify:
      return "\\qj ";
    default:
      return "";
  }
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (n > 2) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += n > 1 ? kDigits[(v >> 6) & 63] : '=';
    out += n > 2 ? kDigits[v & 63] : '=';
  }
  return out;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2 + bytes.size() / 64 * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    if (i % 64 == 63) out += kCrLf;
  }
  return out;
}

}  // namespace

bool ExportFormatFromFileName(std::string_view file_name, TExportFormat& format) {
  const size_t dot = file_name.rfind('.');
  const size_t slash = file_name.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return false;
  }
  const std::string ext = AnsiUpperCase(std::string(file_name.substr(dot)));
  if (ext == ".TXT") {
    format = efText;
  } else if (ext == ".RTF") {
    format = efRtf;
  } else if (ext == ".HTM" || ext == ".HTML") {
    format = efHtml;
  } else {
    return false;
  }
  return true;
}

std::string ExportFileNameFor(std::string_view file_name, TExportFormat format) {
  static constexpr const char* kExt[] = {".TXT", ".RTF", ".HTM"};
  std::string name(file_name);
  const size_t dot = name.rfind('.');
  const size_t slash = name.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  return name + kExt[format];
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

TExportReportGen::TExportReportGen(TCustomModel& model, const TExportFiles& files,
                                   const TReportOptions& options)
    : TReportGenIntf(model, *files.Export, options),
      files_(files),
      rtf_manager_(files.Rtf),
      html_manager_(files.Html) {
  base_font_.Name = "System";
  base_font_.Size = 10;
  // Values as marked-up text: the exponent of ten as a superscript.
  text_format_ = ScreenFormat();
  text_format_.NumEFormat = Defs().ReadString("Config", "NumEFormat",
                                              "%s\xB7"
                                              "10^%s^ %s");
  rich_format_ = text_format_;
  html_br_ = HtmlConfig("HtmlBr", "<br>");
}

TExportReportGen::~TExportReportGen() = default;

std::string TExportReportGen::HtmlConfig(std::string_view key, std::string_view def) const {
  return files_.Html ? files_.Html->ReadString("Config", key, def) : std::string(def);
}

std::string TExportReportGen::RtfConfig(std::string_view key, std::string_view def) const {
  return files_.Rtf ? files_.Rtf->ReadString("Config", key, def) : std::string(def);
}

std::vector<std::vector<std::string>> TExportReportGen::ExportableSections() const {
  std::vector<std::vector<std::string>> list;
  if (!files_.Lng) return list;
  for (int i = 0; i < 10000; ++i) {
    const std::string key = std::to_string(i);
    if (!files_.Lng->HasKey("Export", key)) break;
    std::vector<std::string> items = DefinitionItems(files_.Lng->ReadString("Export", key, ""));
    for (auto& item : items)
      item = TrimRight(item.substr(std::min(item.find_first_not_of(' '), item.size())));
    list.push_back(std::move(items));
  }
  return list;
}

std::vector<std::string> TExportReportGen::Run(const std::vector<bool>& selected) {
  const auto exportable = ExportableSections();
  std::vector<std::string> left_out;
  Start();
  for (const std::string& entry : SectionList()) {
    std::string name;
    std::string heading;
    SplitEntry(entry, name, heading);
    int position = -1;
    for (size_t p = 0; p < exportable.size() && position < 0; ++p) {
      if (std::find(exportable[p].begin(), exportable[p].end(), name) != exportable[p].end()) {
        position = static_cast<int>(p);
      }
    }
    if (position < 0) {
      // Reported to the caller instead of silently ending the report here.
      left_out.push_back(name);
      continue;
    }
    if (selected.empty() || (static_cast<size_t>(position) < selected.size() &&
                             selected[static_cast<size_t>(position)])) {
      Section(entry);
    }
  }
  Finish();
  return left_out;
}

void TExportReportGen::Start() {
  text_.clear();
  rtf_.clear();
  html_.clear();
  // RTF frame: font table and style sheet from the RTF definitions.
  rtf_ += RtfConfig("RTFStart", "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1");
  rtf_ += kCrLf;
  rtf_ += "{\\fonttbl ";
  rtf_manager_.Clear();
  if (files_.Rtf) {
    for (const std::string& key : files_.Rtf->ReadSection("RTF Fonts")) {
      std::vector<std::string> items =
          DefinitionItems(files_.Rtf->ReadString("RTF Fonts", key, ""));
      if (items.empty() || items[0].empty()) continue;
      rtf_ += "{\\" + key + items[0] + "}";
      rtf_ += kCrLf;
      if (items.size() > 1) rtf_manager_.SetFont(TRTFmanager::FontNumber(key), items[1]);
    }
  }
  rtf_ += "}";
  rtf_ += kCrLf;
  rtf_ += "{\\stylesheet ";
  if (files_.Rtf) {
    for (const std::string& key : files_.Rtf->ReadSection("RTF Styles")) {
      const std::string value = files_.Rtf->ReadString("RTF Styles", key, "");
      if (value.empty()) continue;
      rtf_ += "{" + value + " " + key + ";}";
      rtf_ += kCrLf;
    }
  }
  rtf_ += "}";
  rtf_ += kCrLf;
  rtf_ += RtfConfig("Paper", "");
  rtf_ += kCrLf;
  // HTML frame: the head lines carry the title as plain, escaped text.
  const std::string title = HtmlEscape(TextRuns(Model().Info().Title));
  html_ += HtmlConfig("HtmlStart", "<html>");
  html_ += kCrLf;
  const int head =
      files_.Html ? std::clamp(files_.Html->ReadInteger("Config", "HtmlHead", 0), 0, 1000) : 0;
  for (int i = 0; i < head; ++i) {
    html_ += Format(HtmlConfig(Format("HtmlHead[%d]", {i}), ""), {title});
    html_ += kCrLf;
  }
}

void TExportReportGen::Finish() {
  rtf_ += RtfConfig("RTFEnd", "}");
  rtf_ += kCrLf;
  const int tail =
      files_.Html ? std::clamp(files_.Html->ReadInteger("Config", "HtmlTail", 0), 0, 1000) : 0;
  for (int i = 0; i < tail; ++i) {
    html_ += HtmlConfig(Format("HtmlTail[%d]", {i}), "");
    html_ += kCrLf;
  }
  html_ += HtmlConfig("HtmlEnd", "</html>");
  html_ += kCrLf;
}

std::string TExportReportGen::Output(TExportFormat format) const {
  switch (format) {
    case efRtf:
      return rtf_;
    case efHtml:
      return html_;
    default: {
      // One line break at the end, never more.
      std::string text = text_;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      text += kCrLf;
      return text;
    }
  }
}

// --- markup in the three formats

std::string TExportReportGen::TextRuns(const std::string& markup) {
  converter_.SetBaseFont(base_font_);
  converter_.Convert(markup, true);
  std::string out;
  bool sub = false;
  bool super = false;
  for (const TCNVRec& run : converter_.Runs()) {
    if (run.LineBreak) {
      out += kCrLf;
      continue;
    }
    if (run.Tab) {
      out += '\t';
      continue;
    }
    // Plain text keeps sub- and superscripts readable: x_1, 10^3.
    if (run.Subscript && !sub && !run.Text.empty()) out += '_';
    if (run.Superscript && !super && !run.Text.empty()) out += '^';
    sub = run.Subscript;
    super = run.Superscript;
    out += FontTextToUtf8(run.Font.Name, run.Text);
  }
  return out;
}

std::string TExportReportGen::RtfRuns(const std::string& markup) {
  converter_.SetBaseFont(base_font_);
  converter_.Convert(markup, true);
  std::string out;
  for (const TCNVRec& run : converter_.Runs()) {
    if (run.LineBreak) {
      out += "\\line ";
      continue;
    }
    if (run.Tab) {
      out += "\\tab ";
      continue;
    }
    std::string open;
    std::string close;
    // Symbol-font runs are written as the Unicode characters they stand for.
    if (run.Font.Name != base_font_.Name && !IsSymbolFont(run.Font.Name)) {
      const std::string index = rtf_manager_.FontIndexText(run.Font.Name);
      if (index != "-1") {
        open += Format(RtfConfig("RTFFontBeg", "{\\f%s "), {index});
        close = RtfConfig("RTFFontEnd", "}") + close;
      }
    }
    if ((run.Font.Style & fsItalic) && !(base_font_.Style & fsItalic)) {
      open += RtfConfig("RTFItalicBeg", "{\\i ");
      close = RtfConfig("RTFItalicEnd", "}") + close;
    }
    if ((run.Font.Style & fsBold) && !(base_font_.Style & fsBold)) {
      open += RtfConfig("RTFBoldBeg", "{\\b ");
      close = RtfConfig("RTFBoldEnd", "}") + close;
    }
    if (run.Subscript) {
      open += RtfConfig("RTFSubBeg", "{\\sub ");
      close = RtfConfig("RTFSubEnd", "}") + close;
    }
    if (run.Superscript) {
      open += RtfConfig("RTFSuperBeg", "{\\super ");
      close = RtfConfig("RTFSuperEnd", "}") + close;
    }
    out += open + TRTFmanager::EscapeText(run.Font.Name, run.Text) + close;
  }
  return out;
}

std::string TExportReportGen::HtmlRuns(const std::string& markup) {
  converter_.SetBaseFont(base_font_);
  converter_.Convert(markup, true);
  std::string out;
  for (const TCNVRec& run : converter_.Runs()) {
    if (run.LineBreak) {
      out += html_br_;
      continue;
    }
    if (run.Tab) {
      out += ' ';
      continue;
    }
    std::string open;
    std::string close;
    if (run.Font.Name != base_font_.Name && !IsSymbolFont(run.Font.Name)) {
      open += html_manager_.FontBegin(run.Font.Name);
      close = html_manager_.FontEnd(run.Font.Name) + close;
    }
    if ((run.Font.Style & fsItalic) && !(base_font_.Style & fsItalic)) {
      open += HtmlConfig("HTMLItalicBeg", "<i>");
      close = HtmlConfig("HTMLItalicEnd", "</i>") + close;
    }
    if ((run.Font.Style & fsBold) && !(base_font_.Style & fsBold)) {
      open += HtmlConfig("HTMLBoldBeg", "<b>");
      close = HtmlConfig("HTMLBoldEnd", "</b>") + close;
    }
    if (run.Subscript) {
      open += HtmlConfig("HTMLSubBeg", "<sub>");
      close = HtmlConfig("HTMLSubEnd", "</sub>") + close;
    }
    if (run.Superscript) {
      open += HtmlConfig("HTMLSuperBeg", "<sup>");
      close = HtmlConfig("HTMLSuperEnd", "</sup>") + close;
    }
    // The escaping writes line breaks as "<br>"; the definitions say how a break is written.
    out +=
        open + Replace(THTMLmanager::EscapeText(run.Font.Name, run.Text), "<br>", html_br_) + close;
  }
  return out;
}

// --- lines and paragraphs

void TExportReportGen::Emit(const std::string& text_markup, const std::string& rich_markup,
                            int alignment) {
  std::string text = TextRuns(text_markup);
  text = Replace(Replace(Replace(std::move(text), "_:", ":"), "_,", ","), "_)", ")");
  text_ += text;
  text_ += kCrLf;
  const std::string align = RtfAlignWord(alignment);
  rtf_ += align + RtfRuns(rich_markup) + "\\par ";
  if (!align.empty()) rtf_ += "\\pard ";
  rtf_ += kCrLf;
  html_ += HtmlRuns(rich_markup);
  html_ += kCrLf;
}

void TExportReportGen::Paragraph(const std::string& text, int alignment, bool) {
  Emit(text, text, alignment);
}

void TExportReportGen::Line(const std::string& text) {
  Paragraph(text, paLeft, true);
  html_ += html_br_;
  html_ += kCrLf;
}

void TExportReportGen::ValueLine(std::string_view group, int i, TValueObj& value) {
  const std::string entry = EntryText(group, i);
  Emit(Format(entry, {ValueText(value, text_format_)}),
       Format(entry, {ValueText(value, rich_format_)}), paLeft);
  html_ += html_br_;
  html_ += kCrLf;
}

void TExportReportGen::CellLine(std::string_view group, int i, TValueObj& value,
                                const std::string& cell) {
  const std::string entry = EntryText(group, i);
  Emit(Format(entry, {cell, ValueText(value, text_format_)}),
       Format(entry, {cell, ValueText(value, rich_format_)}), paLeft);
  html_ += html_br_;
  html_ += kCrLf;
}

void TExportReportGen::RangeLine(std::string_view group, int i, TValueObj& upper,
                                 TValueObj& lower) {
  const std::string entry = EntryText(group, i);
  Emit(Format(entry, {ValueText(lower, text_format_), ValueText(upper, text_format_)}),
       Format(entry, {ValueText(lower, rich_format_), ValueText(upper, rich_format_)}), paLeft);
  html_ += html_br_;
  html_ += kCrLf;
}

void TExportReportGen::CorrelationLine(std::string_view group, int i, TCorrTabEntry& entry,
                                       const std::string& second, const std::string& first) {
  const std::string format = EntryText(group, i);
  Emit(Format(format, {first, second, ValueText(entry, text_format_)}),
       Format(format, {first, second, ValueText(entry, rich_format_)}), paLeft);
  html_ += html_br_;
  html_ += kCrLf;
}

void TExportReportGen::TextBlock(const std::vector<std::string>& lines, bool paragraph_mode, bool) {
  const std::string par_break = HtmlConfig("HtmlParBreak", "<p>");
  TChrFromStrings reader(lines, paragraph_mode);
  std::string line;
  auto emit = [&] {
    if (line.empty()) return;
    line += ' ';
    line = Replace(std::move(line), "  ", " ");
    // The blank that joins lines in RTF and HTML would only trail a line of text.
    text_ += TrimRight(TextRuns(line));
    rtf_ += RtfRuns(line);
    html_ += HtmlRuns(line);
    line.clear();
  };
  bool forced_last = false;
  while (!reader.AtEnd()) {
    const std::string word = reader.ReadWord();
    if (word.empty()) break;
    if (word == TChrFromStrings::kForcedBreak) {
      emit();
      text_ += kCrLf;
      rtf_ += "\\line ";
      html_ += html_br_;
      html_ += kCrLf;
      forced_last = true;
      continue;
    }
    if (word == TChrFromStrings::kLineEnd) {
      // In paragraph mode the block's own end closes the last paragraph.
      if (paragraph_mode && reader.AtEnd()) break;
      emit();
      text_ += kCrLf;
      rtf_ += "\\par ";
      rtf_ += kCrLf;
      html_ += par_break;
      html_ += kCrLf;
      forced_last = false;
      continue;
    }
    forced_last = false;
    if (!line.empty() && line.size() + 1 + word.size() > kTextLineWidth) {
      emit();
      text_ += kCrLf;
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  emit();
  if (paragraph_mode) {
    if (!forced_last) rtf_ += "\\par ";
    rtf_ += kCrLf;
    text_ += kCrLf;
    html_ += par_break;
    html_ += kCrLf;
  }
}

// --- styles and skips

std::string TExportReportGen::StyleKey(const std::string& name) const {
  const size_t dot = name.find('.');
  const std::string section = name.substr(0, dot);
  const std::string key = dot == std::string::npos ? "Style" : name.substr(dot + 1) + ".Style";
  return Defs().ReadString(section, key, "");
}

void TExportReportGen::BeginStyle(const std::string& name) {
  const std::string style = StyleKey(name);
  const std::string rtf =
      files_.Rtf && !style.empty() ? files_.Rtf->ReadString("RTF Styles", style, "") : "";
  rtf_ += "{" + (rtf.empty() ? std::string() : rtf + " ");
  if (!style.empty() && files_.Html)
    html_ += files_.Html->ReadString("HTML Styles", style + ".begin", "");
}

void TExportReportGen::EndStyle(const std::string& name) {
  const std::string style = StyleKey(name);
  rtf_ += "}";
  rtf_ += kCrLf;
  if (!style.empty() && files_.Html) {
    html_ += files_.Html->ReadString("HTML Styles", style + ".end", "");
    html_ += kCrLf;
  }
}

void TExportReportGen::MediumSkip() {
  rtf_ += "\\par";
  rtf_ += kCrLf;
  text_ += kCrLf;
}

void TExportReportGen::BigSkip() {
  MediumSkip();
}

// --- pictures

void TExportReportGen::Picture(const TImageItem& item, int alignment) {
  const TModImage& picture = item.Picture();
  const bool png = picture.Kind() == TGraphicKind::Png;
  if (!png && picture.Kind() != TGraphicKind::Jpeg) return;  // other kinds have no portable form
  // Size in hundredths of a millimetre, at most the width of a text column.
  long w = picture.Sized() ? picture.Width() : item.DisplayWidth;
  long h = picture.Sized() ? picture.Height() : item.DisplayHeight;
  constexpr long kMaxWidth = 16000;
  if (w <= 0 || h <= 0) return;
  if (w > kMaxWidth) {
    h = h * kMaxWidth / w;
    w = kMaxWidth;
  }
  const long tw = w * 1440 / 2540;
  const long th = h * 1440 / 2540;
  rtf_ += std::string("{\\pard ") + RtfAlignWord(alignment);
  rtf_ += Format(png ? "{\\pict\\pngblip\\picwgoal%d\\pichgoal%d "
                     : "{\\pict\\jpegblip\\picwgoal%d\\pichgoal%d ",
                 {tw, th});
  rtf_ += kCrLf;
  rtf_ += Hex(picture.Save());
  rtf_ += "}\\par}";
  rtf_ += kCrLf;
  const long pw = w * 96 / 2540;
  const long ph = h * 96 / 2540;
  html_ += Format(HtmlConfig("HtmlPicBeg", "<p align=%s>"), {AlignName(alignment)});
  html_ += Format("<img src=\"data:%s;base64,", {png ? "image/png" : "image/jpeg"});
  html_ += Base64(picture.Save());
  html_ += Format("\" width=\"%d\" height=\"%d\" alt=\"%s\" />",
                  {pw, ph, HtmlEscape(TextRuns(item.Caption().Text()))});
  html_ += HtmlConfig("HtmlPicEnd", "</p>");
  html_ += kCrLf;
}

// --- tables

void TExportReportGen::PrepareTable(TTableIntrf& table) {
  // Layout units are points; RTF measures in twips.
  table.Prepare(nullptr, base_font_, 20.0);
}

std::string TExportReportGen::CellMarkup(TTableIntrf& table, int col, int row, bool rich,
                                         bool& highlight) {
  highlight = false;
  if (TValueObj* v = table.CellValue(col, row, highlight)) {
    return ValueText(*v, rich ? rich_format_ : text_format_);
  }
  return table.CellText(col, row);
}

void TExportReportGen::PutTable(TTableIntrf& table) {
  PutTextTable(table);
  PutHtmlTable(table);
  PutRtfTable(table);
}

void TExportReportGen::PutTextTable(TTableIntrf& table) {
  const int first = table.IncludeHeading ? 0 : table.HeadingRows();
  for (int row = first; row < table.RowCount(); ++row) {
    std::string line;
    bool any = false;
    for (int col = 0; col < table.ColCount(); ++col) {
      if (table.ColWidth(col) <= 0) continue;
      bool hl = false;
      std::string cell = CellMarkup(table, col, row, false, hl);
      cell = Replace(std::move(cell), "\\-", "");
      std::replace(cell.begin(), cell.end(), '|', ' ');
      std::replace(cell.begin(), cell.end(), '\n', ' ');
      cell = TrimRight(std::move(cell));
      if (col == 0 && !cell.empty() && cell.back() == '_') cell.pop_back();
      if (any) line += '\t';
      line += TextRuns(cell);
      any = true;
    }
    text_ += TrimRight(std::move(line));
    text_ += kCrLf;
  }
}

void TExportReportGen::PutHtmlTable(TTableIntrf& table) {
  const std::string highlight = HtmlConfig("Htmlhighlight", "bgcolor=#FFFFCC");
  const std::string empty = HtmlConfig("HtmlEmptyCell", "&nbsp;");
  std::string heading_begin;
  std::string heading_end;
  if (!table.HeadingStyle.empty() && files_.Html) {
    heading_begin = files_.Html->ReadString("HTML Styles", table.HeadingStyle + ".begin", "");
    heading_end = files_.Html->ReadString("HTML Styles", table.HeadingStyle + ".end", "");
  }
  if (table.WriteOpening) {
    html_ += HtmlConfig("HtmlTabBeg", "<TABLE>");
    html_ += kCrLf;
  }
  const int first = table.IncludeHeading ? 0 : table.HeadingRows();
  for (int row = first; row < table.RowCount(); ++row) {
    const bool heading = row < table.HeadingRows();
    html_ += HtmlConfig("HtmlRowBeg", "<tr>");
    for (int col = 0; col < table.ColCount(); ++col) {
      if (table.ColWidth(col) <= 0) continue;
      bool hl = false;
      const std::string markup = CellMarkup(table, col, row, true, hl);
      const std::string cell = markup.empty() ? empty : HtmlRuns(markup);
      const std::string hl_text = hl ? highlight : "";
      if (heading) {
        html_ += Format(HtmlConfig("HtmlhlBeg", "<th align=%s valign=top>"),
                        {AlignName(table.ColAlign(col)), hl_text});
        html_ += heading_begin + cell + heading_end;
        html_ += HtmlConfig("HtmlhlEnd", "</th>");
      } else {
        html_ += Format(HtmlConfig("Htmldlbeg", "<td align=%s valign=top %s>"),
                        {AlignName(table.ColAlign(col)), hl_text});
        html_ += cell;
        html_ += HtmlConfig("Htmldlend", "</td>");
      }
    }
    html_ += HtmlConfig("HtmlRowEnd", "</tr>");
    html_ += kCrLf;
  }
  if (table.WriteClosing) {
    html_ += HtmlConfig("HtmlTabEnd", "</table><p>");
    html_ += kCrLf;
  }
}

void TExportReportGen::PutRtfTable(TTableIntrf& table) {
  const int border = std::clamp(std::atoi(RtfConfig("TableBorder", "10").c_str()), 0, 100);
  const int gap = table.Hsep * 20;
  std::string heading_style;
  if (!table.HeadingStyle.empty() && files_.Rtf) {
    heading_style = files_.Rtf->ReadString("RTF Styles", table.HeadingStyle, "");
  }
  if (table.WriteOpening) rtf_ += "{";
  const int first = table.IncludeHeading ? 0 : table.HeadingRows();
  for (int row = first; row < table.RowCount(); ++row) {
    const bool heading = row < table.HeadingRows();
    // Every row carries its own definition, as RTF readers expect.
    rtf_ += Format("\\trowd\\trgaph%d\\trleft%d", {gap, table.Indent * 20});
    for (const char* side : {"t", "l", "b", "r", "h", "v"}) {
      rtf_ += Format("\\trbrdr%s\\brdrs\\brdrw%d", {side, border});
    }
    if (heading) rtf_ += "\\trhdr";
    long edge = table.Indent * 20L;
    for (int col = 0; col < table.ColCount(); ++col) {
      if (table.ColWidth(col) <= 0) continue;
      for (const char* side : {"t", "l", "b", "r"}) {
        rtf_ += Format("\\clbrdr%s\\brdrs\\brdrw%d", {side, border});
      }
      edge += table.ColWidth(col);
      rtf_ += Format("\\cellx%d", {edge});
    }
    rtf_ += kCrLf;
    for (int col = 0; col < table.ColCount(); ++col) {
      if (table.ColWidth(col) <= 0) continue;
      static constexpr const char* kAlign[] = {"\\ql", "\\qr", "\\qc"};
      bool hl = false;
      const std::string markup = CellMarkup(table, col, row, true, hl);
      rtf_ += "\\pard\\intbl";
      rtf_ += kAlign[std::clamp(table.ColAlign(col), 0, 2)];
      rtf_ += "\\sa40\\sb40 {";
      if (heading && !heading_style.empty()) rtf_ += heading_style + " ";
      if (hl) rtf_ += table.RtfHighLight;
      rtf_ += RtfRuns(markup);
      rtf_ += "}\\cell ";
    }
    rtf_ += "\\row";
    rtf_ += kCrLf;
  }
  if (table.WriteClosing) {
    rtf_ += "\\pard }";
    rtf_ += kCrLf;
  }
}

void WriteExport(const TExportReportGen& gen, TExportFormat format, const std::string& file_name) {
  try {
    WriteFileAtomic(file_name, gen.Output(format));
  } catch (const ECommonError&) {
    throw EUncertError(kErrReportCreate, file_name);
  }
}

}  // namespace tarvik
