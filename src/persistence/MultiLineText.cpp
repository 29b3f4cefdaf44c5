#include "persistence/MultiLineText.h"

namespace tarvik {
namespace {

constexpr std::size_t kStoredLineWidth = 80;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsBreak(char c) {
  return c == '\n' || c == '\r';
}

bool IsSeparator(char c) {
  return IsBlank(c) || IsBreak(c);
}

// Length of the line-break markup at text[i] ("\n\" or "\n" before a separator or the end),
// 0 when there is none. "\n" before a letter begins another escape ("\nu\").
std::size_t BreakMarkupAt(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size() || text[i] != '\\' || text[i + 1] != 'n') return 0;
  if (i + 2 < text.size() && text[i + 2] == '\\') return 3;
  if (i + 2 == text.size() || IsSeparator(text[i + 2])) return 2;
  return 0;
}

}  // namespace

std::vector<std::string> WrapStoredText(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  const auto emit = [&] {
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
  };
  bool paragraph_start = true;  // blanks and line breaks before the first word are skipped
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (IsBreak(text[i])) {
      int breaks = 0;
      while (i < n && IsBreak(text[i])) {
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        ++breaks;
        ++i;
      }
      if (breaks >= 2 && !paragraph_start) {
        emit();
        lines.emplace_back();
        paragraph_start = true;
      }
      continue;
    }
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool ends_line = false;
    while (i < n && !IsSeparator(text[i])) {
      if (const std::size_t markup = BreakMarkupAt(text, i)) {
        i += markup;
        ends_line = true;
        break;
      }
      ++i;
    }
    const std::string_view word = text.substr(start, i - start);
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() < kStoredLineWidth) {
      line += ' ';
      line += word;
    } else {
      emit();
      line = word;
    }
    if (ends_line) emit();
    paragraph_start = false;
  }
  emit();
  return lines;
}

std::string UnwrapStoredText(const std::vector<std::string>& lines) {
  std::string text;
  bool previous_empty = false;
  for (const std::string& line : lines) {
    if (line.empty()) {
      if (!text.empty() && !previous_empty && text.back() != '\n') text += '\n';
      text += '\n';
      previous_empty = true;
      continue;
    }
    if (!text.empty() && text.back() != ' ' && text.back() != '\n' && line.front() != ' ') {
      text += ' ';
    }
    for (std::size_t i = 0; i < line.size();) {
      if (const std::size_t markup = BreakMarkupAt(line, i)) {
        text.append(line, i, markup);
        text += '\n';
        i += markup;
      } else {
        text += line[i++];
      }
    }
    previous_empty = false;
  }
  return text;
}

std::vector<std::string> WrapStoredLines(const std::vector<std::string>& text_lines) {
  std::string text;
  for (std::size_t i = 0; i < text_lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += text_lines[i];
  }
  return WrapStoredText(text);
}

std::vector<std::string> UnwrapStoredLines(const std::vector<std::string>& stored) {
  std::vector<std::string> lines;
  const std::string text = UnwrapStoredText(stored);
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t eol = text.find('\n', start);
    lines.push_back(text.substr(start, eol == std::string::npos ? std::string::npos : eol - start));
    if (eol == std::string::npos) break;
    start = eol + 1;
  }
  return lines;
}

}  // namespace tarvik
