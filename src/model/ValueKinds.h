#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "lib/Types.h"
#include "model/Rounding.h"

namespace tarvik {

// Rows of the value-kind table: what a number means decides its range and presentation.
enum TValueKind : std::uint8_t {
  vkNom = 0,         // best estimate of a quantity
  vkSdev = 1,        // experimental standard deviation
  vkUstd = 2,        // standard uncertainty
  vkCov = 3,         // coverage factor
  vkDoF = 4,         // degrees of freedom (the integer kind)
  vkUexp = 5,        // expanded uncertainty
  vkCi = 6,          // sensitivity coefficient
  vkUi = 7,          // uncertainty contribution
  vkIdx = 8,         // uncertainty index
  vkHlim = 9,        // half-width of a limited distribution
  vkShfac = 10,      // shape factor of a trapezoidal distribution
  vkCorr = 11,       // correlation coefficient
  vkObs = 12,        // observation
  vkRead = 13,       // reading
  vkCount = 14,      // number of observations
  vkPSdev = 15,      // pooled standard deviation
  vkUexpRel = 16,    // relative expanded uncertainty
  vkUexpPC = 17,     // expanded uncertainty in percent
  vkUexpPPM = 18,    // expanded uncertainty in ppm
  vkUstdRel = 19,    // relative standard uncertainty
  vkUstdPC = 20,     // standard uncertainty in percent
  vkNomRes = 21,     // best estimate of a result
  vkIdxPC = 22,      // uncertainty index in percent
  vkBaysCount = 23,  // number of observations for a Bayesian sum
  vkUcontRel = 24,   // relative uncertainty contribution
  vkVarConv = 25,    // variance conversion factor
};

inline constexpr int kValueKindCount = 26;

// Admissible range of a kind; checked only when Minimum < Maximum.
struct TValueRange {
  Extended Minimum;
  Extended Maximum;
  int Message;  // uncertainty error raised when the range is violated
};

struct TValueTypeInfoRec {
  std::string_view Name;  // key in section "Rounding Table"
  int Digits;             // significant digits; -d: rounded to d decimals
  TValueRange Range;
  std::string_view FileKey;  // key in a model file, empty when never stored
};

// The fixed table; kinds outside 0..25 are treated as kind 0.
const TValueTypeInfoRec& ValueTypeInfo(int kind);

// Kind of a "Rounding Table" name (exact), -1 if none.
int ValueKindFromName(std::string_view name);

// Process-wide presentation settings read at start-up: the digits of every kind and the exponent
// thresholds. Read on the user-interface thread only.
struct TDisplaySettings {
  TDisplaySettings();
  std::array<int, kValueKindCount> Digits;
  TExponentRule Exponent;
};

const TDisplaySettings& DisplaySettings();
void SetDisplaySettings(const TDisplaySettings& settings);

// The "Rounding Table" digits of a kind (negative: decimals of a fixed-decimals kind).
int DisplayDigits(int kind);
// A kind whose digits are negative is rounded to a fixed number of decimals.
bool IsFixedDecimalsKind(int kind);
// EngExp with the process-wide thresholds.
int EngExp(Extended x);

}  // namespace tarvik
