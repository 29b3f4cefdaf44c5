#pragma once

#include <cstddef>
#include <cstdint>

#include <pcg_random.hpp>

namespace tarvik {

// The random numbers of one stream. Every block of trials draws each input (or each group of
// correlated inputs) from its own stream, keyed by (seed, block, slot), so that a run with a
// given seed gives the same samples whatever the number of threads and whatever order the
// blocks are evaluated in. A stream takes its numbers in turn from four PCG64 generators with
// their own states and increments: the four multiplications of a step do not wait for each
// other, which makes bulk drawing about twice as fast as one generator.
class TMcStream {
 public:
  static constexpr int kLanes = 4;

  TMcStream(std::uint64_t seed, std::uint64_t block, std::uint64_t slot);

  std::uint64_t Bits() { return gen_[next_++ % kLanes](); }
  // Uniform on the open interval (0, 1) in steps of 2^-52, centred in each step: never 0 or
  // 1, so logarithms and quantiles stay finite.
  double Uniform() { return (static_cast<double>(Bits() >> 12) + 0.5) * 0x1.0p-52; }
  // Standard normal (ziggurat with 256 layers).
  double Normal();
  // Gamma distribution with shape a > 0 and scale 1 (Marsaglia and Tsang).
  double Gamma(double a);

  // FillBits and FillUniform give the numbers of n calls of Bits or Uniform; FillNormal draws
  // the first try of every value in bulk.
  void FillBits(std::uint64_t* out, std::size_t n);
  void FillUniform(double* out, std::size_t n);
  void FillNormal(double* out, std::size_t n);

 private:
  double NormalTail(double sign);
  double NormalFrom(std::uint64_t bits);

  pcg64 gen_[kLanes];
  unsigned next_ = 0;
};

// SplitMix64 finaliser: spreads neighbouring keys over the whole 64-bit range.
std::uint64_t McMix64(std::uint64_t x);

}  // namespace tarvik
