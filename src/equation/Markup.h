#pragma once

#include <string>
#include <string_view>

#include "equation/ConversionTables.h"
#include "equation/Equ.h"

// Markup text: the form in which names, equations and descriptions are kept and shown.
// Escapes between backslashes stand for symbols or font commands, "_" toggles subscript and
// "^" superscript.
namespace tarvik {

// Flags of NormaliseName.
inline constexpr int kNameDigitsAnywhere = 1;  // parameters: digits and "." anywhere
inline constexpr int kNameUnitChars = 2;       // unit mode: the unit characters

// Plain text as markup: "\" becomes "\bs\", "^" "\up\" and "_" "\us\".
std::string EscapeMarkup(std::string_view text);
// Only "^" becomes "\up\".
std::string EscapeSuperscript(std::string_view text);
// Markup as plain text: "\bs\", "\us\" and "\up\" become "\", "_" and "^"; the font commands
// \b+\ \b-\ \i+\ \i-\ \u+\ \u-\ \rm+\ \rm-\ \ss+\ \ss-\ are removed.
std::string StripMarkup(std::string_view text);

// The canonical form of a symbol name: subscripts closed explicitly ("x_1" is "x_1_"), an
// empty subscript removed, escapes closed. Raises ESymbolParsError 136 for a character not
// allowed in a name and 137 for an escape of "additional convert" outside parentheses and
// subscripts (those stand for signs, not letters).
std::string NormaliseName(std::string_view name, int flags, const TConversionTables& tables);
// The same with the process-wide conversion tables.
std::string NormaliseName(std::string_view name, int flags = 0);

// NormaliseName as the name normaliser of equation engines.
TNameNormaliser MarkupNameNormaliser();

// Start-up of the markup: registers the module, makes NormaliseName the name normaliser of
// new equation engines and has the conversion tables read again whenever the definition
// files are opened again.
void InitMarkup();

}  // namespace tarvik
