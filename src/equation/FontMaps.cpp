#include "equation/FontMaps.h"

#include <limits>

#include "equation/SymbolFont.h"
#include "lib/AnsiText.h"
#include "lib/CfgFile.h"
#include "lib/CfgValues.h"

namespace tarvik {

namespace {

constexpr char kHex[] = "0123456789abcdef";

std::string ReadConfig(const TCustomCfgFile* file, std::string_view key) {
  if (!file) return {};
  try {
    return file->ReadString("Config", key, "");
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// --- RTF ------------------------------------------------------------------------------------

TRTFmanager::TRTFmanager(const TCustomCfgFile* definitions) : definitions_(definitions) {}

const TCustomCfgFile* TRTFmanager::File() const {
  return definitions_ ? definitions_ : CfgByName("RTF");
}

void TRTFmanager::SetFont(int index, const std::string& name) {
  if (index < 0) return;
  const std::size_t i = static_cast<std::size_t>(index);
  if (i >= fonts_.size()) fonts_.resize(i + 1, " ");
  fonts_[i] = name;
}

std::string TRTFmanager::FontName(int index) const {
  if (index < 0 || index >= FontCount()) return {};
  return fonts_[static_cast<std::size_t>(index)];
}

std::string TRTFmanager::FontIndexText(std::string_view name) const {
  for (std::size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i] == name) return std::to_string(i);
  return "-1";
}

int TRTFmanager::FontNumber(std::string_view text) {
  const std::size_t f = text.find('f');
  if (f == std::string_view::npos) return -1;
  long long n = -1;
  for (std::size_t i = f + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = (n < 0 ? 0 : n) * 10 + (text[i] - '0');
    if (n > std::numeric_limits<int>::max()) return -1;
  }
  return static_cast<int>(n);
}

std::string TRTFmanager::Config(std::string_view key) const {
  return ReadConfig(File(), key);
}

std::string TRTFmanager::EscapeText(std::string_view font_name, std::string_view text) {
  const bool symbol = IsSymbolFont(font_name);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '-') {
      out += "\\-";
      ++i;
      continue;
    }
    if (c == '\t') {
      out += "\\tab ";
      continue;
    }
    if (c == '\n') {
      out += ' ';
      continue;
    }
    const char32_t u = symbol ? SymbolCharToUnicode(c) : c;
    if (symbol && u != c && u < 0x10000) {
      // Readers without Unicode take the fallback in the symbol font.
      out += "\\u" + std::to_string(u > 32767 ? static_cast<int>(u) - 65536 : static_cast<int>(u));
    }
    if (c == '\\' || c == '{' || c == '}' || c >= 127) {
      out += "\\'";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// --- HTML -----------------------------------------------------------------------------------

THTMLmanager::THTMLmanager(const TCustomCfgFile* definitions) : definitions_(definitions) {}

const TCustomCfgFile* THTMLmanager::File() const {
  return definitions_ ? definitions_ : CfgByName("HTM");
}

void THTMLmanager::Lookup(std::string_view font_name) {
  if (known_ && AnsiSameText(font_name, last_)) return;
  known_ = true;
  last_ = std::string(font_name);
  begin_.clear();
  end_.clear();
  const TCustomCfgFile* file = File();
  if (!file) return;
  try {
    std::string value = file->ReadRawString("HTML Fonts", font_name, "");
    begin_ = NextArgument(value);
    end_ = NextArgument(value);
  } catch (const std::exception&) {
    begin_.clear();
    end_.clear();
  }
}

const std::string& THTMLmanager::FontBegin(std::string_view font_name) {
  Lookup(font_name);
  return begin_;
}

const std::string& THTMLmanager::FontEnd(std::string_view font_name) {
  Lookup(font_name);
  return end_;
}

std::string THTMLmanager::Config(std::string_view key) const {
  return ReadConfig(File(), key);
}

void THTMLmanager::Reset() {
  known_ = false;
  last_.clear();
}

std::string THTMLmanager::EscapeText(std::string_view font_name, std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '-') {
      out += "-<br>";
      ++i;
      continue;
    }
    const char32_t u = FontCharToUnicode(font_name, c);
    if (u != c || c >= 127) {
      out += "&#" + std::to_string(static_cast<unsigned long>(u)) + ";";
      continue;
    }
    switch (c) {
      case '\n':
      case '|':
        out += "<br>";
        break;
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += static_cast<char>(c);
    }
  }
  return out;
}

TRTFmanager& RTFManager() {
  static TRTFmanager manager;
  return manager;
}

THTMLmanager& HTMLManager() {
  static THTMLmanager manager;
  return manager;
}

}  // namespace tarvik
