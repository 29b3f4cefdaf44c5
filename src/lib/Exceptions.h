#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "lib/Types.h"

namespace tarvik {

// Looks up the text of an error number (the language file's ErrorMsg section).
using ErrorTextLookup = std::function<std::optional<std::string>(int number)>;

// Registers the lookup used when an error builds its message; an empty function detaches it.
void SetErrorTextLookup(ErrorTextLookup lookup);

// The registered text of an error number, or nothing.
std::optional<std::string> ErrorText(int number);

// "<number> : <text with the argument in place of %s>", "|" turned into CR LF.
std::string BuildErrorMessage(int number, const std::string& argument);

// Root of every numbered error of the system.
class ECommonError : public std::exception {
 public:
  explicit ECommonError(int number, std::string argument = {});

  int Number() const noexcept { return number_; }
  const std::string& Argument() const noexcept { return argument_; }
  const std::string& Message() const noexcept { return message_; }
  int HelpContext() const noexcept { return number_ + 30000; }
  const char* what() const noexcept override { return message_.c_str(); }

  // Used where a caller puts context in front of the message (a module name, a file).
  void SetMessage(std::string message) { message_ = std::move(message); }

 private:
  int number_;
  std::string argument_;
  std::string message_;
};

// Equation syntax errors with the position reported by the character source.
class EParserError : public ECommonError {
 public:
  EParserError(int number, int line, int column, int position, std::string argument = {})
      : ECommonError(number, std::move(argument)), line_(line), column_(column), position_(position) {}
  int Line() const noexcept { return line_; }
  int Column() const noexcept { return column_; }
  int Position() const noexcept { return position_; }

 private:
  int line_;
  int column_;
  int position_;
};

class EParserDetailError : public EParserError {
 public:
  EParserDetailError(int number, std::string argument, int line, int column, int position)
      : EParserError(number, line, column, position, std::move(argument)) {}
};

class ESymbolParsError : public EParserDetailError {
 public:
  using EParserDetailError::EParserDetailError;
};

class EStackError : public ECommonError {
 public:
  using ECommonError::ECommonError;
};

class EEquError : public ECommonError {
 public:
  using ECommonError::ECommonError;
};

class EEquMathLoop : public ECommonError {
 public:
  using ECommonError::ECommonError;
};

// Calculation errors; Detail() is -1 when not set.
class EComMathError : public ECommonError {
 public:
  explicit EComMathError(int number, std::string argument = {}, int detail = -1)
      : ECommonError(number, std::move(argument)), detail_(detail) {}
  int Detail() const noexcept { return detail_; }
  // The evaluator puts the source line of the failing step here.
  void SetDetail(int detail) noexcept { detail_ = detail; }

 private:
  int detail_;
};

class EFunctionError : public EComMathError {
 public:
  using EComMathError::EComMathError;
};

class EOperatorError : public EComMathError {
 public:
  using EComMathError::EComMathError;
};

// A unit mismatch in an operation, with the unit vectors of both operands.
class EUnitDetailError : public EOperatorError {
 public:
  EUnitDetailError(int number, std::string argument, const UnitVector& left,
                   const UnitVector& right)
      : EOperatorError(number, std::move(argument)), left_(left), right_(right) {}
  const UnitVector& Left() const noexcept { return left_; }
  const UnitVector& Right() const noexcept { return right_; }

 private:
  UnitVector left_;
  UnitVector right_;
};

class EEquLimitsError : public ECommonError {
 public:
  using ECommonError::ECommonError;
};

class EUncertError : public ECommonError {
 public:
  using ECommonError::ECommonError;
};

class EObsError : public ECommonError {
 public:
  using ECommonError::ECommonError;
};

class EComandError : public ECommonError {
 public:
  using ECommonError::ECommonError;
};

// Cancels an operation without any message; not part of the numbered tree.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace tarvik
