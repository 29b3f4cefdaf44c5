#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Character sources: every character-level reader of the system reads through these.
// Characters are single bytes (code page 1252); an exhausted source delivers character 0.
namespace tarvik {

using TChr = unsigned char;

// Character classes of the equation language.
namespace chr {

inline constexpr bool IsHighLetter(TChr c) {
  return (c >= 192 && c <= 214) || (c >= 217 && c <= 221) || (c >= 223 && c <= 246) ||
         (c >= 249 && c <= 253) || c == 255;
}

// Letters for the rule that an identifier must hold one (not `\`, `_` or digits).
inline constexpr bool IsLetter(TChr c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsHighLetter(c);
}

inline constexpr bool IsIdentStart(TChr c) {
  return IsLetter(c) || c == '\\';
}

inline constexpr bool IsIdent(TChr c) {
  return IsIdentStart(c) || c == '.' || c == '_' || (c >= '0' && c <= '9');
}

// Added to both identifier classes in unit mode.
inline constexpr bool IsUnit(TChr c) {
  return c == '$' || c == '%' || c == 128 || c == 163 || c == 165 || c == 176 || c == 181 ||
         c == 197;
}

inline constexpr bool IsNum(TChr c) {
  return c == 34 || c == 39 || c == '.' || (c >= '0' && c <= '9') || c == 176;
}

inline constexpr bool IsDigit(TChr c) {
  return c >= '0' && c <= '9';
}

inline constexpr bool IsOperator(TChr c) {
  switch (c) {
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case ':':
    case ';':
    case '=':
    case '^':
    case '|':
    case 183:
    case 215:
    case 247:
      return true;
    default:
      return false;
  }
}

}  // namespace chr

class TCustomChrSource {
 public:
  using ErrorEvent = std::function<void(TCustomChrSource& source, int code)>;

  virtual ~TCustomChrSource() = default;

  // Parenthesis depth counted by BracketChr.
  int BracketDepth = 0;
  // Fired whenever an error code is stored.
  ErrorEvent OnError;

  virtual TChr BracketChr();
  virtual int LineNo() const { return -1; }
  virtual int ErrorCode() const { return error_code_; }
  virtual bool HasError() const { return error_code_ != 0; }
  virtual void ClearError() { error_code_ = 0; }
  virtual bool SkipTo(TChr c);
  virtual TChr CurChr() const = 0;
  virtual TChr TakeChr();
  virtual TChr GetChr() { return TakeChr(); }
  virtual TChr NextChr() = 0;
  virtual bool Eos() const = 0;
  virtual bool Eol() const;
  virtual int Position() const = 0;
  virtual void MoveBy(int n) = 0;
  virtual void Reset() = 0;
  virtual void Mark() = 0;
  virtual void GoMark() = 0;
  // Column of the current character where the source has lines; 0 otherwise.
  virtual int Column() const { return 0; }

  // Compares s with the coming characters, advancing over each match. On a mismatch
  // returns false and stores the 0-based index of the mismatching character of s.
  bool MatchStr(std::string_view s, int* mismatch_index = nullptr);
  void SetError(int code);
  // The next item of a delimited line (see the escape and quote rules in the .cpp).
  std::string ReadItem(TChr delimiter, TChr quote);
  std::string ReadWord(TChr delimiter) { return ReadItem(delimiter, 0); }
  void SkipBlanks();
  void SkipLineBreak();

 private:
  int error_code_ = 0;
};

// Lines of a string list read as one stream; every line end reads as one blank.
// The list is not owned and must outlive the source unchanged.
class TStringsChrSource : public TCustomChrSource {
 public:
  explicit TStringsChrSource(const std::vector<std::string>* lines);

  int LineNo() const override { return row_; }
  TChr CurChr() const override;
  TChr NextChr() override;
  bool Eos() const override;
  bool Eol() const override;
  int Position() const override { return count_; }
  void MoveBy(int n) override;
  void Reset() override;
  void Mark() override;
  void GoMark() override;
  int Column() const override { return col_; }

 private:
  int LineLength(int row) const { return static_cast<int>((*lines_)[row].size()); }
  int RowCount() const { return static_cast<int>(lines_->size()); }

  const std::vector<std::string>* lines_;
  int row_ = 0, col_ = 0, count_ = 0;
  int mark_row_ = 0, mark_col_ = 0, mark_count_ = 0;
};

// One string, owned; positions are 1-based.
class TStrChrSource : public TCustomChrSource {
 public:
  explicit TStrChrSource(std::string text = {});

  void SetText(std::string text);
  const std::string& Text() const { return text_; }

  TChr CurChr() const override;
  TChr NextChr() override;
  bool Eos() const override { return index_ > static_cast<int>(text_.size()); }
  int Position() const override { return index_; }
  void MoveBy(int n) override;
  void Reset() override { index_ = 1; }
  void Mark() override { mark_ = index_; }
  void GoMark() override { index_ = mark_; }

 private:
  std::string text_;
  int index_ = 1;
  int mark_ = 1;
};

// A file read forward through a fixed buffer; MoveBy, Mark and GoMark are not supported.
class TFileChrSource : public TCustomChrSource {
 public:
  static constexpr std::size_t kDefaultBufferSize = 8192;

  explicit TFileChrSource(std::string file_name, std::size_t buffer_size = kDefaultBufferSize);
  ~TFileChrSource() override;
  TFileChrSource(const TFileChrSource&) = delete;
  TFileChrSource& operator=(const TFileChrSource&) = delete;

  const std::string& FileName() const { return file_name_; }

  TChr CurChr() const override;
  TChr NextChr() override;
  bool Eos() const override;
  int Position() const override { return count_; }
  void MoveBy(int n) override;
  void Reset() override;
  void Mark() override;
  void GoMark() override;

 private:
  void Fill();

  std::string file_name_;
  std::vector<TChr> buffer_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
  int count_ = 0;
  int handle_ = -1;
};

}  // namespace tarvik
