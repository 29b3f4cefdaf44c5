#pragma once

#include <array>

namespace tarvik {

// The extended number type of the core: 80-bit on x86-64.
using Extended = long double;

// A unit vector: component 0 is the factor, 1..99 the exponents of the base units.
inline constexpr int kUnitVectorSize = 100;
using UnitVector = std::array<Extended, kUnitVectorSize>;

}  // namespace tarvik
