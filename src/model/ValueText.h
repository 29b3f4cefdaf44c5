#pragma once

#include <string>
#include <string_view>

#include "lib/Types.h"

namespace tarvik {

// A typed value text split into number, mantissa, exponent and the rest (unit or suffix).
struct TSplitValue {
  Extended value = -4711.0815L;
  std::string mantissa;
  std::string exponent;
  bool no_decimal_point = true;
  int status = -1;  // 0 valid, -1 invalid
  std::string rest;
};

TSplitValue SplitValueText(std::string_view text);

}  // namespace tarvik
