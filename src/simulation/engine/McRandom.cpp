#include "simulation/engine/McRandom.h"

#include "simulation/engine/McTarget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tarvik {
namespace {

constexpr int kLayers = 256;
constexpr double kTailStart = 3.6541528853610088;  // r of the 256-layer ziggurat
constexpr double kLayerArea = 0.00492867323399;    // v, the area of every layer

double Density(double x) {
  return std::exp(-0.5 * x * x);
}

// Layer edges x[0..256] and the density at them. Layer i is the rectangle [0, x[i]] between
// heights f(x[i]) and f(x[i+1]); layer 0 is the base strip that carries the tail beyond r.
struct TZiggurat {
  std::array<double, kLayers + 1> x{};
  std::array<double, kLayers + 1> f{};
  TZiggurat() {
    x[0] = kLayerArea / Density(kTailStart);
    x[1] = kTailStart;
    for (int i = 1; i < kLayers - 1; ++i) {
      x[i + 1] = std::sqrt(-2.0 * std::log(kLayerArea / x[i] + Density(x[i])));
    }
    x[kLayers] = 0.0;
    for (int i = 0; i <= kLayers; ++i) f[i] = Density(x[i]);
  }
};

// Built before main; read-only afterwards, so threads share it without a guard per call.
const TZiggurat gZiggurat;

inline const TZiggurat& Ziggurat() {
  return gZiggurat;
}

// Doubles from the top 52 bits: exponent bits of 1.0 put in front make [1, 2); the layer
// index of the ziggurat lives in the low bits that this leaves out.
inline double UnitFromBits(std::uint64_t bits) {
  const std::uint64_t b = (bits >> 12) | 0x3FF0000000000000ull;
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d - 1.0;  // [0, 1) in steps of 2^-52
}

// First try of the ziggurat for n values: x = u x[i] with u uniform on (-1, 1), accepted when
// it lies inside the layer's inner rectangle; rejected[i] marks the others.
TARVIK_MC_CLONES void ZigguratFast(const std::uint64_t* bits, double* out, std::size_t n,
                                   std::uint8_t* rejected) {
  const double* x = gZiggurat.x.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t layer = bits[i] & 0xFF;
    const double u = 2.0 * UnitFromBits(bits[i]) - 1.0 + 0x1.0p-52;
    const double v = u * x[layer];
    out[i] = v;
    rejected[i] = std::fabs(v) < x[layer + 1] ? 0 : 1;
  }
}

TARVIK_MC_CLONES void UniformFromBits(const std::uint64_t* bits, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = UnitFromBits(bits[i]) + 0x1.0p-53;
}

}  // namespace

std::uint64_t McMix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

TMcStream::TMcStream(std::uint64_t seed, std::uint64_t block, std::uint64_t slot) {
  const std::uint64_t k0 = McMix64(seed);
  const std::uint64_t k1 = McMix64(k0 ^ McMix64(block));
  const std::uint64_t key = McMix64(k1 ^ McMix64(slot + 0x632BE59BD9B4E019ull));
  for (int lane = 0; lane < kLanes; ++lane) {
    const std::uint64_t k2 =
        McMix64(key + 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(lane));
    const std::uint64_t k3 = McMix64(k2 + 0x85157AF5ull);
    const pcg_extras::pcg128_t state = (pcg_extras::pcg128_t(k2) << 64) | k3;
    // Every lane of every block and slot also has its own LCG increment (stream).
    const pcg_extras::pcg128_t stream =
        (pcg_extras::pcg128_t(McMix64(k3 ^ k1)) << 64) | McMix64(k3 ^ slot);
    gen_[lane] = pcg64(state, stream);
  }
}

double TMcStream::NormalFrom(std::uint64_t bits) {
  const TZiggurat& z = Ziggurat();
  for (;;) {
    const int i = static_cast<int>(bits & 0xFF);
    // Signed uniform on (-1, 1) from the top 52 bits, which do not overlap the layer index.
    const double u = 2.0 * UnitFromBits(bits) - 1.0 + 0x1.0p-52;
    const double x = u * z.x[i];
    if (std::fabs(x) < z.x[i + 1]) return x;
    if (i == 0) return NormalTail(u < 0 ? -1.0 : 1.0);
    const double y = z.f[i] + Uniform() * (z.f[i + 1] - z.f[i]);
    if (y < Density(x)) return x;
    bits = Bits();
  }
}

double TMcStream::Normal() {
  return NormalFrom(Bits());
}

void TMcStream::FillBits(std::uint64_t* out, std::size_t n) {
  std::size_t i = 0;
  // Align to the lane order of single calls, then four independent generators per step.
  for (; i < n && next_ % kLanes != 0; ++i) out[i] = Bits();
  for (; i + kLanes <= n; i += kLanes) {
    out[i] = gen_[0]();
    out[i + 1] = gen_[1]();
    out[i + 2] = gen_[2]();
    out[i + 3] = gen_[3]();
  }
  for (; i < n; ++i) out[i] = Bits();
}

double TMcStream::NormalTail(double sign) {
  for (;;) {
    const double x = -std::log(Uniform()) / kTailStart;
    const double y = -std::log(Uniform());
    if (y + y >= x * x) return sign * (kTailStart + x);
  }
}

double TMcStream::Gamma(double a) {
  if (a < 1.0) {
    // Boost the shape above 1 and scale back: Gamma(a) = Gamma(a + 1) * U^(1/a).
    const double g = Gamma(a + 1.0);
    return g * std::pow(Uniform(), 1.0 / a);
  }
  const double d = a - 1.0 / 3.0;
  const double c = 1.0 / std::sqrt(9.0 * d);
  for (;;) {
    double x;
    double v;
    do {
      x = Normal();
      v = 1.0 + c * x;
    } while (v <= 0.0);
    v = v * v * v;
    const double u = Uniform();
    const double x2 = x * x;
    if (u < 1.0 - 0.0331 * x2 * x2) return d * v;
    if (std::log(u) < 0.5 * x2 + d * (1.0 - v + std::log(v))) return d * v;
  }
}

void TMcStream::FillUniform(double* out, std::size_t n) {
  std::uint64_t bits[256];
  for (std::size_t first = 0; first < n; first += 256) {
    const std::size_t m = std::min<std::size_t>(256, n - first);
    FillBits(bits, m);
    UniformFromBits(bits, out + first, m);
  }
}

void TMcStream::FillNormal(double* out, std::size_t n) {
  // The first try of every value is made in bulk; the few rejected ones (about 1 %) go on
  // one by one with more numbers from the stream, so the values depend on the stream alone.
  std::uint64_t bits[256];
  std::uint8_t rejected[256];
  for (std::size_t first = 0; first < n; first += 256) {
    const std::size_t m = std::min<std::size_t>(256, n - first);
    FillBits(bits, m);
    ZigguratFast(bits, out + first, m, rejected);
    for (std::size_t i = 0; i < m; ++i) {
      if (rejected[i]) out[first + i] = NormalFrom(bits[i]);
    }
  }
}

}  // namespace tarvik
