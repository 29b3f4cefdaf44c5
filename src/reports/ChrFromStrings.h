#pragma once

#include <string>
#include <vector>

// Reads a list of lines (a description) word by word for running text.
namespace tarvik {

class TChrFromStrings {
 public:
  // A forced line break ("\n" escape) and a line or paragraph end as words.
  static constexpr const char* kForcedBreak = "\r";
  static constexpr const char* kLineEnd = "\n";

  TChrFromStrings(const std::vector<std::string>& lines, bool paragraph_mode);

  bool AtEnd() const;
  // The next word: kForcedBreak, kLineEnd, or the characters up to the next blank, tab or line
  // end with "~" as a blank. Empty at the end.
  std::string ReadWord();

 private:
  // Code of the character at the position: 13 for a forced break, 10 at a line end, 0 at the
  // end of the text.
  int Peek() const;
  void Next();

  const std::vector<std::string>& lines_;
  bool paragraph_mode_;
  size_t line_ = 0;
  size_t col_ = 0;
};

}  // namespace tarvik
