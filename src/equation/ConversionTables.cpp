/*
 * Loads the markup conversion file and parses its entries lazily. The constructor reads the markup
 * characters and the sub- and superscript shape from "Config" and parses every "Fonts" entry at
 * once. It keeps the other four sections as raw name/value text in file order. ParsedConversion
 * and Command parse a raw value on its first lookup and cache the result in the section's mutable
 * maps, so the pointers they return live as long as the tables. Shared holds one process-wide
 * instance, which is built on first use and can be replaced through SetShared.
 */
#include "equation/ConversionTables.h"

#include <cstdlib>

#include "lib/AnsiText.h"
#include "lib/CfgFile.h"

namespace tarvik {

// Adds |c|/2 to |a·b|, divides by |c| and puts the sign back, so halves round away from zero. For
// example, MulDiv(10, 96, 72) is (960 + 36) / 72 = 13 and MulDiv(-5, 1, 2) is -((5 + 1) / 2) = -3.
// The product is taken in 64 bits.
int MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  const long long p = static_cast<long long>(a) * b;
  const long long q = std::llabs(p) + std::llabs(static_cast<long long>(c)) / 2;
  const long long r = q / std::llabs(static_cast<long long>(c));
  return static_cast<int>((p < 0) != (c < 0) ? -r : r);
}

namespace {

constexpr std::string_view kSectionNames[] = {"convert", "additional convert", "hidden convert",
                                              "commands"};

// The next argument; an argument that does not decode ends the list.
bool TakeArgument(std::string& text, std::string& out) {
  // The size before the call detects an argument that consumed nothing. If decoding throws, the
  // rest of the text is dropped and false is returned, which ends the caller's loop.
  const std::size_t before = text.size();
  try {
    out = NextArgument(text);
  } catch (const std::exception&) {
    text.clear();
    return false;
  }
  if (text.size() == before) text.clear();  // never loop on an argument that takes nothing
  return true;
}

// The plain text up to the next comma, which is removed with it.
std::string TakePlain(std::string& text) {
  // Without a comma the whole text is taken and left empty, so loops that run until the text is
  // empty terminate.
  const std::size_t comma = text.find(',');
  std::string out = Trim(text.substr(0, comma));
  text.erase(0, comma == std::string::npos ? text.size() : comma + 1);
  return out;
}

// An empty value falls back to the default; only the first character of a longer value counts.
char MarkupChar(const TCustomCfgFile& file, std::string_view key, char def) {
  const std::string v = file.ReadString("Config", key, std::string(1, def));
  return v.empty() ? def : v[0];
}

}  // namespace

// raw holds each value as read, cut to kMaxEntryLength characters, and order keeps first
// appearances for Names. The mutable maps cache parsed entries, which lets const lookups fill
// them.
struct TConversionTables::TSection {
  std::unordered_map<std::string, std::string> raw;  // name -> value as written
  std::vector<std::string> order;
  mutable std::unordered_map<std::string, std::unique_ptr<TConversionEntry>> conversions;
  mutable std::unordered_map<std::string, std::unique_ptr<TCommandEntry>> commands;

  const std::string* Raw(std::string_view name) const {
    const auto it = raw.find(std::string(name));
    return it == raw.end() ? nullptr : &it->second;
  }
};

TConversionTables::TConversionTables() : sections_(new TSection[kSectionCount]) {}

TConversionTables::~TConversionTables() = default;

TConversionTables::TConversionTables(const TCustomCfgFile& file) : TConversionTables() {
  syntax_.Start = MarkupChar(file, "startchr", '\\');
  syntax_.End = MarkupChar(file, "endchr", '\\');
  syntax_.Subscript = MarkupChar(file, "subscriptchr", '_');
  syntax_.Superscript = MarkupChar(file, "superscriptchr", '^');
  syntax_.SubscriptSize = file.ReadInteger("Config", "subscript.size", 80);
  syntax_.SubscriptOffset = file.ReadInteger("Config", "subscript.offset", 50);
  syntax_.SuperscriptSize = file.ReadInteger("Config", "superscript.size", 70);
  syntax_.SuperscriptOffset = file.ReadInteger("Config", "superscript.offset", -30);
  syntax_.TabWidth = file.ReadString("Config", "tabwidth", "MMMMMM");

  // Lines with no '=', or starting with '=', are skipped, as are names that are empty after
  // trimming. Because of that, no font or entry has an empty name.
  auto entries = [&](std::string_view section, auto&& take) {
    for (const std::string& line : file.GetSectionLines(section)) {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      std::string name = Trim(line.substr(0, eq));
      if (!name.empty()) take(std::move(name), line.substr(eq + 1, kMaxEntryLength));
    }
  };
  entries("Fonts", [&](std::string name, std::string value) {
    if (fonts_.count(name)) return;
    auto font = std::make_unique<TConversionFont>();
    std::string font_name;
    if (TakeArgument(value, font_name)) font->Name = Trim(font_name);
    bool error = false;
    // A size that fails to decode becomes 0, which keeps the current size; the text that remains
    // is read as the style set.
    const int size = NextIntArgument(value, error);
    font->SizePercent = error ? 0 : size;
    font->Style = ParseFontStyles(Trim(value));
    fonts_.emplace(std::move(name), std::move(font));
  });
  for (int s = 0; s < kSectionCount; ++s) {
    TSection& section = sections_[s];
    entries(kSectionNames[s], [&](std::string name, std::string value) {
      // If a name repeats, its first entry wins and order lists it once.
      if (section.raw.count(name)) return;
      section.order.push_back(name);
      section.raw.emplace(std::move(name), std::move(value));
    });
  }
}

const TConversionFont* TConversionTables::Font(std::string_view name) const {
  const auto it = fonts_.find(std::string(name));
  return it == fonts_.end() ? nullptr : it->second.get();
}

const TConversionEntry* TConversionTables::ParsedConversion(int s, std::string_view name) const {
  const TSection& section = sections_[s];
  const std::string key(name);
  // The cache is checked first, so each name is parsed at most once per section.
  if (const auto it = section.conversions.find(key); it != section.conversions.end())
    return it->second.get();
  const std::string* raw = section.Raw(name);
  if (!raw) return nullptr;
  auto entry = std::make_unique<TConversionEntry>();
  std::string text = *raw;
  // Each item is an argument followed by an optional font name up to the next comma. A font name
  // missing from "Fonts", or left empty, gives a null font, which means the current font.
  while (!text.empty()) {
    TConversionItem item;
    if (!TakeArgument(text, item.Text)) break;
    item.Font = Font(TakePlain(text));
    entry->push_back(std::move(item));
  }
  return section.conversions.emplace(key, std::move(entry)).first->second.get();
}

const TConversionEntry* TConversionTables::Conversion(std::string_view name) const {
  // The sections are searched in this fixed order, so a name in "convert" hides the same name in
  // the other two.
  for (int s : {kConvert, kAdditional, kHidden})
    if (const TConversionEntry* entry = ParsedConversion(s, name)) return entry;
  return nullptr;
}

bool TConversionTables::InConvert(std::string_view name) const {
  return sections_[kConvert].Raw(name) != nullptr;
}

bool TConversionTables::InAdditionalConvert(std::string_view name) const {
  return sections_[kAdditional].Raw(name) != nullptr;
}

const TCommandEntry* TConversionTables::Command(std::string_view name) const {
  const TSection& section = sections_[kCommands];
  const std::string key(name);
  if (const auto it = section.commands.find(key); it != section.commands.end())
    return it->second.get();
  const std::string* raw = section.Raw(name);
  if (!raw) return nullptr;
  auto entry = std::make_unique<TCommandEntry>();
  std::string text = *raw;
  while (!text.empty()) {
    const std::size_t before = text.size();
    const std::string word = TakePlain(text);
    TMarkupCommand command;
    if (AnsiSameText(word, "fontstyle")) {
      command.Kind = TCommandKind::FontStyle;
      // The style set ends at its "]"; a comma after it separates the next command.
      const std::string rest = Trim(text);
      const std::size_t close = rest.find(']');
      if (!rest.empty() && rest[0] == '[' && close != std::string::npos) {
        command.Style = ParseFontStyles(rest.substr(0, close + 1));
        text = Trim(rest.substr(close + 1));
        if (!text.empty() && text[0] == ',') text.erase(0, 1);
      } else {
        // Without a bracketed set, the style text runs to the next comma.
        command.Style = ParseFontStyles(TakePlain(text));
      }
    } else if (AnsiSameText(word, "fontname")) {
      command.Kind = TCommandKind::FontName;
      TakeArgument(text, command.Name);
      command.Name = Trim(command.Name);
    } else if (AnsiSameText(word, "fontsize")) {
      command.Kind = TCommandKind::FontSize;
      bool error = false;
      const int percent = NextIntArgument(text, error);
      // A size that fails to decode falls back to 100 percent.
      command.Percent = error ? 100 : percent;
    } else if (AnsiSameText(word, "newline")) {
      command.Kind = TCommandKind::NewLine;
    } else if (AnsiSameText(word, "tab")) {
      command.Kind = TCommandKind::Tab;
    } else {
      // An unknown word is kept as an Other command; its argument is consumed and discarded.
      std::string skipped;
      TakeArgument(text, skipped);
    }
    entry->push_back(std::move(command));
    // A pass that did not shorten the text ends the parse, so malformed text cannot loop forever.
    if (text.size() >= before) break;
  }
  return section.commands.emplace(key, std::move(entry)).first->second.get();
}

std::vector<std::string> TConversionTables::Names(std::string_view section) const {
  // Section names match ignoring letter case, unlike entry names. An unknown section gives an
  // empty list.
  for (int s = 0; s < kSectionCount; ++s)
    if (AnsiSameText(section, kSectionNames[s])) return sections_[s].order;
  return {};
}

namespace {

std::shared_ptr<const TConversionTables>& SharedSlot() {
  static std::shared_ptr<const TConversionTables> tables;
  return tables;
}

}  // namespace

std::shared_ptr<const TConversionTables> TConversionTables::Shared() {
  std::shared_ptr<const TConversionTables>& slot = SharedSlot();
  if (!slot) {
    // If no configuration file is registered as "CNV", empty tables are used and every escape
    // stays literal.
    const TCustomCfgFile* file = CfgByName("CNV");
    slot = file ? std::make_shared<const TConversionTables>(*file)
                : std::make_shared<const TConversionTables>();
  }
  return slot;
}

void TConversionTables::SetShared(std::shared_ptr<const TConversionTables> tables) {
  SharedSlot() = std::move(tables);
}

}  // namespace tarvik
