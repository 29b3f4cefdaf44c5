#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text encodings of picture bytes in model files.
namespace tarvik {

// Base64 with the standard alphabet and "=" padding, cut into lines of 76 characters.
std::vector<std::string> Base64Lines(std::string_view bytes);
// Decodes Base64 text; line breaks and blanks are skipped. Nothing for any other character,
// misplaced padding or a length that is no whole number of groups.
std::optional<std::string> DecodeBase64(std::string_view text);

// basE91 with the alphabet of model files: the standard one with "]", "-" and "\" in place of
// ";", "[" and "]" (positions 75, 81, 82), so that no line can look like a section header or a
// comment. Characters outside the alphabet are skipped.
std::string EncodeBase91(std::string_view bytes);
std::string DecodeBase91(std::string_view text);

// Whether the coded text (Base64, else basE91) holds less than the coding of `size` bytes
// needs, as the rest of a text cut off does. Base64 with a character outside its alphabet is
// damaged rather than short.
bool CodingStopsShort(std::string_view text, bool base64, std::size_t size);

}  // namespace tarvik
