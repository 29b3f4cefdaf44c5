#pragma once

#include <string>
#include <string_view>

// Case rules of code page 1252 text: what the configuration files and the language file
// mean by "compared without case".
namespace tarvik {

char AnsiUpper(char c);
char AnsiLower(char c);
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);

// True when both texts are equal without regard to case.
bool AnsiSameText(std::string_view a, std::string_view b);

// <0, 0, >0 like strcmp, without regard to case.
int AnsiCompareText(std::string_view a, std::string_view b);

// True when text begins with prefix, without regard to case.
bool AnsiStartsText(std::string_view prefix, std::string_view text);

// Removes blanks and control characters at both ends / at the end only.
std::string Trim(std::string_view text);
std::string TrimRight(std::string_view text);

}  // namespace tarvik
