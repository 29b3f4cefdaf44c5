#include "lib/DateOrder.h"

namespace tarvik {
namespace {

std::array<TDateOrder, 3>& Table() {
  static std::array<TDateOrder, 3> table{{{"DMY", "DD | MM | YYYY", "dd|mm|yyyy"},
                                          {"YMD", "YYYY | MM | DD", "yyyy|mm|dd"},
                                          {"MDY", "MM | DD | YYYY", "mm|dd|yyyy"}}};
  return table;
}

std::string Replaced(std::string_view pattern, std::string_view by) {
  std::string out;
  for (char c : pattern) {
    if (c == '|') {
      out += by;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

const std::array<TDateOrder, 3>& DateOrders() {
  return Table();
}

const TDateOrder& DateOrderEntry(std::string_view code) {
  for (const auto& e : Table()) {
    if (e.Code == code) return e;
  }
  return Table()[0];
}

void SetDateOrderDisplayText(std::string_view code, std::string text) {
  for (auto& e : Table()) {
    if (e.Code == code) e.DisplayText = std::move(text);
  }
}

std::string DatePattern(std::string_view code, char separator) {
  return Replaced(DateOrderEntry(code).Pattern, std::string_view(&separator, 1));
}

std::string QuotedDatePattern(std::string_view code, char separator) {
  const char quoted[3] = {'"', separator, '"'};
  return Replaced(DateOrderEntry(code).Pattern, std::string_view(quoted, 3));
}

}  // namespace tarvik
