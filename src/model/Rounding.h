#pragma once

#include <string>

#include "lib/Types.h"

// The rounding rules of the uncertainty budget and the number texts they produce. Every text is
// written with "." whatever the process locale.
namespace tarvik {

// Nearest integer with ties to even, computed on x converted to double; magnitudes above 9E18
// are already integers and come back unchanged.
Extended RoundHalfEven(Extended x);

// log10(|x|), cleaned to 14 decimals when its magnitude is below 10 so that exact powers of ten
// do not land just below their exponent.
Extended CleanLog10(Extended x);

// floor(x) with a tolerance of 1E-15 against values just below an integer.
Extended FloorWithTolerance(Extended x);

// Decimal exponent of the leading digit of x; -15 for 0 (and for non-finite x, 0).
int Exponent(Extended x);

// 10^k, exact where the power is representable; saturates to 0 or infinity beyond the range.
Extended Pow10(int k);

// x * 10^k in steps that avoid intermediate overflow; one division for negative k, so that
// x / 10^k is as close as the format allows.
Extended ScalePow10(Extended x, int k);

// x rounded to n significant digits (x first rounded to an integer when integer is set).
Extended RoundSig(int n, bool integer, Extended x);

// x rounded to a multiple of 10^p.
Extended RoundDec(int p, Extended x);

// Thresholds of the exponent shown with a number (settings FormatGZ, FormatLZ, FormatM3).
struct TExponentRule {
  int FormatGZ = 3;  // numbers below 10^(FormatGZ + 3) show no exponent
  int FormatLZ = 3;  // numbers from 10^-FormatLZ on show no exponent
  int FormatM3 = 0;  // 0: mantissas in [1, 1000), 1: [0.1, 100), 2: [0.01, 10)
};

// The exponent shown for x: a multiple of three, or 0 inside the thresholds.
int EngExp(Extended x, const TExponentRule& rule);

// Locale-independent number texts.
// Fixed notation with the given number of decimals.
std::string FixedText(Extended x, int decimals);
// General notation with up to `digits` significant digits and no trailing zeros ("%.15g").
std::string GeneralText(Extended x, int digits);
// Shortest text that reads back to exactly x as an extended number.
std::string ShortestText(Extended x);

}  // namespace tarvik
