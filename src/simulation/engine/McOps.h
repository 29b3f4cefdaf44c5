#pragma once

#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

// The operators and standard functions of the equation language in double precision. Each
// follows the rule of the equation engine's scalar evaluation; where that rule raises an
// error (a division by zero, a root of a negative number, a guard of the function table), the
// result here is NaN. A result outside the range of double is NaN too. NaN operands give NaN,
// so one failing operation makes the whole trial fail.
namespace tarvik::mcops {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Infinities from an overflow become NaN: every failure of a trial is then one NaN test.
inline double Finite(double r) {
  return std::fabs(r) <= DBL_MAX ? r : kNaN;
}

inline double Neg(double a) {
  return -a;
}
inline double Abs(double a) {
  return std::fabs(a);
}
inline double Add(double a, double b) {
  return Finite(a + b);
}
inline double Sub(double a, double b) {
  return Finite(a - b);
}
inline double Mul(double a, double b) {
  return Finite(a * b);
}
inline double Div(double a, double b) {
  return b == 0.0 ? kNaN : Finite(a / b);
}

// a^b: 0^b is 0 for b >= 0 (also 0^0) and an error for b < 0; a negative base needs an
// integer exponent; an exponent below -1000 gives 0 where |a| > 1 (the true value
// underflows there).
inline double Pow(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNaN;
  if (a == 0.0) return b < 0.0 ? kNaN : 0.0;
  if (a < 0.0 && b != std::trunc(b)) return kNaN;
  if (b < -1000.0 && std::fabs(a) > 1.0) return 0.0;
  return Finite(std::pow(a, b));  // pow keeps the sign of odd integer exponents
}

// a^n for a small integer constant n, by multiplication; same rule as Pow.
inline double PowInt(double a, int n) {
  if (a == 0.0) return n < 0 ? kNaN : 0.0;
  unsigned m = n < 0 ? static_cast<unsigned>(-n) : static_cast<unsigned>(n);
  double r = 1.0;
  double x = a;
  while (m) {
    if (m & 1u) r *= x;
    x *= x;
    m >>= 1u;
  }
  return Finite(n < 0 ? 1.0 / r : r);
}

// Function codes of the standard function table.
enum TMcFunction {
  kSqr,
  kSqrt,
  kExp,
  kLn,
  kSin,
  kCos,
  kTan,
  kCot,
  kAsin,
  kAcos,
  kAtan,
  kAcot,
  kSinh,
  kCosh,
  kTanh,
  kCoth,
  kAsinh,
  kAcosh,
  kAtanh,
  kAcoth,
  kLog,
  kRad,
  kDeg,
  kRoot3,
  kFunctionCount
};

inline double Function(int f, double x) {
  constexpr double kPi = std::numbers::pi;
  switch (f) {
    case kSqr:
      return Finite(x * x);
    case kSqrt:
      return x < 0.0 ? kNaN : std::sqrt(x);
    case kExp:
      return x < -1000.0 ? 0.0 : Finite(std::exp(x));
    case kLn:
      return x <= 0.0 ? kNaN : std::log(x);
    case kLog:
      return x <= 0.0 ? kNaN : std::log10(x);
    case kSin:
      return std::sin(x);
    case kCos:
      return std::cos(x);
    case kTan:
      return std::fabs(std::cos(x)) <= 1e-300 ? kNaN : Finite(std::tan(x));
    case kCot: {
      const double s = std::sin(x);
      return std::fabs(s) <= 1e-300 ? kNaN : Finite(std::cos(x) / s);
    }
    case kAsin:
      return std::fabs(x) > 1.0 ? kNaN : std::asin(x);
    case kAcos:
      return std::fabs(x) > 1.0 ? kNaN : std::acos(x);
    case kAtan:
      return std::atan(x);
    case kAcot:
      return std::isnan(x) ? kNaN : kPi / 2 - std::atan(x);
    case kSinh:
      return std::fabs(x) >= 11355.0 ? kNaN : Finite(std::sinh(x));
    case kCosh:
      return std::fabs(x) >= 11355.0 ? kNaN : Finite(std::cosh(x));
    case kTanh:
      return std::fabs(x) >= 5677.0 ? kNaN : std::tanh(x);
    case kCoth: {
      const double ax = std::fabs(x);
      if (ax <= 1e-300 || ax >= 5677.0) return kNaN;
      return ax < 1e-10 ? 1.0 / x : 1.0 / std::tanh(x);
    }
    case kAsinh:
      return std::asinh(x);
    case kAcosh:
      return x < 1.0 ? kNaN : std::acosh(x);
    case kAtanh:
      return std::fabs(x) >= 1.0 ? kNaN : std::atanh(x);
    case kAcoth:
      return std::fabs(x) <= 1.0 ? kNaN : std::atanh(1.0 / x);
    case kRad:
      return x * (kPi / 180.0);
    case kDeg:
      return Finite(x * (180.0 / kPi));
    case kRoot3:
      return std::cbrt(x);
  }
  return kNaN;
}

}  // namespace tarvik::mcops
