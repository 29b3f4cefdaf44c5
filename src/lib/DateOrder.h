#pragma once

#include <array>
#include <string>
#include <string_view>

// The date orders a user can choose: a code, a display text and a format pattern whose "|"
// stands for the date separator.
namespace tarvik {

struct TDateOrder {
  std::string Code;
  std::string DisplayText;
  std::string Pattern;
};

const std::array<TDateOrder, 3>& DateOrders();
// The entry of a code; the first entry ("DMY") for an unknown code.
const TDateOrder& DateOrderEntry(std::string_view code);
// Replaces the display text of a code by a translated one.
void SetDateOrderDisplayText(std::string_view code, std::string text);
// The pattern with "|" replaced by the separator ("dd.mm.yyyy") ...
std::string DatePattern(std::string_view code, char separator);
// ... or by the separator in double quotes, for use as a literal in a date format.
std::string QuotedDatePattern(std::string_view code, char separator);

}  // namespace tarvik
