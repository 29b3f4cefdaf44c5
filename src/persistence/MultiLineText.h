#pragma once

#include <string>
#include <string_view>
#include <vector>

// How descriptions are stored in model files: the text is wrapped into lines below 80
// characters; an empty stored line is a paragraph break, the markup "\n" a line break.
namespace tarvik {

// At most this many stored lines are read.
inline constexpr int kMaxStoredLines = 1000;

// Wraps a text (lines separated by line feeds) into stored lines. A single line break is a
// word separator, an empty line becomes one empty stored line, a word ending in the markup
// "\n" or "\n\" ends its stored line.
std::vector<std::string> WrapStoredText(std::string_view text);
// The text of stored lines, as WrapStoredText reads it: lines joined by one blank, a line
// break after every line-break markup at the end of a line or before "\" or a blank, an empty
// line for every empty stored line.
std::string UnwrapStoredText(const std::vector<std::string>& lines);

// The same for the line lists the model keeps (one text line per entry).
std::vector<std::string> WrapStoredLines(const std::vector<std::string>& text_lines);
std::vector<std::string> UnwrapStoredLines(const std::vector<std::string>& stored);

}  // namespace tarvik
