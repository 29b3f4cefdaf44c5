#include "lib/Exceptions.h"

#include <mutex>
#include <shared_mutex>

#include "lib/TextFormat.h"

namespace tarvik {
namespace {

std::shared_mutex& LookupMutex() {
  static std::shared_mutex m;
  return m;
}

ErrorTextLookup& Lookup() {
  static ErrorTextLookup lookup;
  return lookup;
}

}  // namespace

void SetErrorTextLookup(ErrorTextLookup lookup) {
  std::unique_lock lock(LookupMutex());
  Lookup() = std::move(lookup);
}

std::optional<std::string> ErrorText(int number) {
  std::shared_lock lock(LookupMutex());
  if (!Lookup()) return std::nullopt;
  try {
    return Lookup()(number);
  } catch (...) {
    // A failing lookup must not replace the error being built.
    return std::nullopt;
  }
}

std::string BuildErrorMessage(int number, const std::string& argument) {
  const std::string text = ErrorText(number).value_or("Error: no Error-Message found!");
  const std::string body = Format("%d : ", {number}) + Format(text, {argument});
  std::string message;
  message.reserve(body.size() + 8);
  for (char c : body) {
    if (c == '|') {
      message += "\r\n";
    } else {
      message += c;
    }
  }
  return message;
}

ECommonError::ECommonError(int number, std::string argument)
    : number_(number), argument_(std::move(argument)), message_(BuildErrorMessage(number_, argument_)) {}

}  // namespace tarvik
