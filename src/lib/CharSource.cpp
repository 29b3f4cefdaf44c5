#include "lib/CharSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace tarvik {

namespace {
bool IsAsciiAlnum(TChr c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
}  // namespace

TChr TCustomChrSource::BracketChr() {
  const TChr c = CurChr();
  if (c == '(') ++BracketDepth;
  if (c == ')') --BracketDepth;
  return c;
}

bool TCustomChrSource::SkipTo(TChr c) {
  while (CurChr() != c && !Eos()) NextChr();
  return CurChr() == c;
}

TChr TCustomChrSource::TakeChr() {
  const TChr c = CurChr();
  NextChr();
  return c;
}

bool TCustomChrSource::Eol() const {
  const TChr c = CurChr();
  return c == 13 || c == 10;
}

bool TCustomChrSource::MatchStr(std::string_view s, int* mismatch_index) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (CurChr() != static_cast<TChr>(s[i])) {
      if (mismatch_index) *mismatch_index = static_cast<int>(i);
      return false;
    }
    NextChr();
  }
  return true;
}

void TCustomChrSource::SetError(int code) {
  error_code_ = code;
  if (OnError) OnError(*this, code);
}

std::string TCustomChrSource::ReadItem(TChr delimiter, TChr quote) {
  std::string item;
  while (!Eos()) {
    const TChr c = CurChr();
    if (c == delimiter || c == 9) {
      NextChr();
      break;
    }
    if (c == 13 || c == 10) break;
    if (c == '\\') {
      // Escapes are copied whole, so that a delimiter inside one is not taken as a delimiter.
      std::string escape(1, '\\');
      NextChr();
      while (!Eos() && IsAsciiAlnum(CurChr())) escape += static_cast<char>(TakeChr());
      if (CurChr() == '\\') escape += static_cast<char>(TakeChr());
      item += escape;
      if (escape == "\\n" || escape == "\\n\\") break;
      continue;
    }
    if (quote != 0 && c == quote) {
      NextChr();
      while (!Eos() && CurChr() != quote) item += static_cast<char>(TakeChr());
      if (!Eos() && CurChr() == quote) NextChr();
      continue;
    }
    item += static_cast<char>(c);
    NextChr();
  }
  return item;
}

void TCustomChrSource::SkipBlanks() {
  while (!Eos()) {
    const TChr c = CurChr();
    if (c != 32 && c != 9 && c != 13 && c != 10) break;
    NextChr();
  }
}

void TCustomChrSource::SkipLineBreak() {
  if (Eos()) return;
  const TChr first = CurChr();
  if (first != 13 && first != 10) return;
  NextChr();
  // One CR, LF, CR LF or LF CR is one break; CR CR are two.
  const TChr second = CurChr();
  if (!Eos() && (second == 13 || second == 10) && second != first) NextChr();
}

// ---------------------------------------------------------------------------------------------

TStringsChrSource::TStringsChrSource(const std::vector<std::string>* lines) : lines_(lines) {}

TChr TStringsChrSource::CurChr() const {
  if (Eos()) return 0;
  const std::string& line = (*lines_)[row_];
  if (col_ >= static_cast<int>(line.size())) return ' ';
  return static_cast<TChr>(line[col_]);
}

TChr TStringsChrSource::NextChr() {
  if (Eos()) return 0;
  ++col_;
  ++count_;
  if (col_ > LineLength(row_)) {
    // The line end counts as two characters of the running count (CR LF of the text).
    ++row_;
    col_ = 0;
    ++count_;
  }
  return CurChr();
}

bool TStringsChrSource::Eos() const {
  return lines_ == nullptr || row_ >= RowCount();
}

bool TStringsChrSource::Eol() const {
  return !Eos() && col_ == LineLength(row_);
}

void TStringsChrSource::MoveBy(int n) {
  for (; n > 0; --n) {
    if (Eos() || (row_ == RowCount() - 1 && col_ >= LineLength(row_))) break;
    NextChr();
  }
  for (; n < 0; ++n) {
    if (col_ > 0) {
      --col_;
      --count_;
    } else if (row_ > 0) {
      --row_;
      col_ = LineLength(row_);
      count_ -= 2;
    } else {
      break;
    }
  }
}

void TStringsChrSource::Reset() {
  row_ = col_ = count_ = 0;
}

void TStringsChrSource::Mark() {
  mark_row_ = row_;
  mark_col_ = col_;
  mark_count_ = count_;
}

void TStringsChrSource::GoMark() {
  row_ = mark_row_;
  col_ = mark_col_;
  count_ = mark_count_;
}

// ---------------------------------------------------------------------------------------------

TStrChrSource::TStrChrSource(std::string text) : text_(std::move(text)) {}

void TStrChrSource::SetText(std::string text) {
  text_ = std::move(text);
  index_ = 1;
  mark_ = 1;
}

TChr TStrChrSource::CurChr() const {
  if (index_ < 1 || index_ > static_cast<int>(text_.size())) return 0;
  return static_cast<TChr>(text_[index_ - 1]);
}

TChr TStrChrSource::NextChr() {
  if (index_ <= static_cast<int>(text_.size())) ++index_;
  return CurChr();
}

void TStrChrSource::MoveBy(int n) {
  const long long target = static_cast<long long>(index_) + n;
  const long long last = static_cast<long long>(text_.size()) + 1;
  index_ = static_cast<int>(target < 1 ? 1 : (target > last ? last : target));
}

// ---------------------------------------------------------------------------------------------

TFileChrSource::TFileChrSource(std::string file_name, std::size_t buffer_size)
    : file_name_(std::move(file_name)) {
  handle_ = ::open(file_name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle_ < 0) {
    SetError(handle_);
    return;
  }
  buffer_.resize(buffer_size == 0 ? kDefaultBufferSize : buffer_size);
  Fill();
}

TFileChrSource::~TFileChrSource() {
  if (handle_ >= 0) ::close(handle_);
}

void TFileChrSource::Fill() {
  pos_ = 0;
  filled_ = 0;
  while (filled_ < buffer_.size()) {
    const ssize_t n = ::read(handle_, buffer_.data() + filled_, buffer_.size() - filled_);
    if (n < 0) {
      SetError(-1);
      break;
    }
    if (n == 0) break;
    filled_ += static_cast<std::size_t>(n);
  }
}

TChr TFileChrSource::CurChr() const {
  if (buffer_.empty() || pos_ >= filled_) return 0;
  return buffer_[pos_];
}

TChr TFileChrSource::NextChr() {
  if (Eos()) return 0;
  ++pos_;
  ++count_;
  if (pos_ >= filled_ && filled_ == buffer_.size()) Fill();
  return CurChr();
}

bool TFileChrSource::Eos() const {
  return buffer_.empty() || pos_ >= filled_;
}

void TFileChrSource::Reset() {
  count_ = 0;
  if (handle_ < 0) return;
  if (::lseek(handle_, 0, SEEK_SET) < 0) {
    SetError(-1);
    pos_ = filled_ = 0;
    return;
  }
  Fill();
}

void TFileChrSource::MoveBy(int) {
  throw std::runtime_error("function not implemented");
}
void TFileChrSource::Mark() {
  throw std::runtime_error("function not implemented");
}
void TFileChrSource::GoMark() {
  throw std::runtime_error("function not implemented");
}

}  // namespace tarvik
