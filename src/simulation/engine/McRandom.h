#pragma once

#include <cstddef>
#include <cstdint>

#include <pcg_random.hpp>

namespace tarvik {

// The random numbers of one stream. Every block of trials draws each input (or each group of
// correlated inputs) from its own stream, keyed by (seed, block, slot), so that a run with a
// given seed gives the same samples whatever the number of threads and whatever order the
// blocks are evaluated in.
class TMcStream {
 public:
  TMcStream(std::uint64_t seed, std::uint64_t block, std::uint64_t slot);

  std::uint64_t Bits() { return gen_(); }
  // Uniform on the open interval (0, 1): never 0 or 1, so logarithms and quantiles stay finite.
  double Uniform() { return (static_cast<double>(Bits() >> 11) + 0.5) * 0x1.0p-53; }
  // Standard normal (ziggurat with 256 layers).
  double Normal();
  // Gamma distribution with shape a > 0 and scale 1 (Marsaglia and Tsang).
  double Gamma(double a);

  void FillUniform(double* out, std::size_t n);
  void FillNormal(double* out, std::size_t n);

 private:
  double NormalTail(double sign);

  pcg64 gen_;
};

// SplitMix64 finaliser: spreads neighbouring keys over the whole 64-bit range.
std::uint64_t McMix64(std::uint64_t x);

}  // namespace tarvik
