#pragma once

#include <string>
#include <string_view>

#include "lib/Types.h"

namespace tarvik {

// A typed value text split into number, exponent and unit, for example "12.5e-3 mm" or an
// angle in degrees, minutes and seconds.
struct TValueText {
  Extended value = -4711.0815L;
  std::string mantissa;  // with its sign, leading zeros dropped
  std::string exponent;  // with its sign
  bool no_decimal_point = false;
  int error = -1;  // 0 valid, -1 invalid
  std::string unit;
};

TValueText SplitValueText(std::string_view text);

}  // namespace tarvik
