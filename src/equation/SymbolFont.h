#pragma once

#include <string>
#include <string_view>

#include "equation/ConversionTables.h"

// Fonts with a symbol encoding (the "Symbol" font: "a" is alpha, 0xD6 the radical sign) and
// the Unicode text their runs stand for, so that screens without such a font and writers of
// formats without font encodings (HTML) show the right characters.
namespace tarvik {

// The font name selects the symbol encoding ("Symbol", any letter case).
bool IsSymbolFont(std::string_view font_name);
// The Unicode code point of a character of the symbol encoding; U+FFFD where it has none.
char32_t SymbolCharToUnicode(unsigned char c);
// The code point a character of a run in this font stands for (code page 1252 otherwise).
char32_t FontCharToUnicode(std::string_view font_name, unsigned char c);
// The text of a run in this font as UTF-8.
std::string FontTextToUtf8(std::string_view font_name, std::string_view text);

}  // namespace tarvik
