#include "reports/ChrFromStrings.h"

namespace tarvik {

TChrFromStrings::TChrFromStrings(const std::vector<std::string>& lines, bool paragraph_mode)
    : lines_(lines), paragraph_mode_(paragraph_mode) {}

bool TChrFromStrings::AtEnd() const {
  return line_ >= lines_.size();
}

int TChrFromStrings::Peek() const {
  if (AtEnd()) return 0;
  const std::string& s = lines_[line_];
  if (col_ >= s.size()) return 10;
  // "\n" is a line break at the end of the line or before "\" or a blank.
  if (s[col_] == '\\' && col_ + 1 < s.size() && s[col_ + 1] == 'n') {
    const size_t after = col_ + 2;
    if (after >= s.size() || s[after] == '\\' || s[after] == ' ') return 13;
  }
  return static_cast<unsigned char>(s[col_]);
}

void TChrFromStrings::Next() {
  if (AtEnd()) return;
  const std::string& s = lines_[line_];
  if (col_ >= s.size()) {
    ++line_;
    col_ = 0;
    return;
  }
  if (Peek() == 13) {
    col_ += 2;
    if (col_ < s.size() && s[col_] == '\\') ++col_;  // "\n\" closes the escape
    return;
  }
  ++col_;
}

std::string TChrFromStrings::ReadWord() {
  while (Peek() == ' ' || Peek() == '\t') Next();
  const int c = Peek();
  if (c == 0) return {};
  if (c == 13) {
    Next();
    return kForcedBreak;
  }
  if (c == 10) {
    Next();
    if (paragraph_mode_) {
      while (Peek() == 10 || Peek() == ' ' || Peek() == '\t') Next();
    }
    return kLineEnd;
  }
  std::string word;
  for (int ch = Peek(); ch != 0 && ch != 10 && ch != 13 && ch != ' ' && ch != '\t'; ch = Peek()) {
    word += ch == '~' ? ' ' : static_cast<char>(ch);
    Next();
  }
  return word;
}

}  // namespace tarvik
