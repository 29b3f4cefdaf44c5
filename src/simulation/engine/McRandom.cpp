#include "simulation/engine/McRandom.h"

#include <array>
#include <cmath>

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

const TZiggurat& Ziggurat() {
  static const TZiggurat z;
  return z;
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
  const std::uint64_t k2 = McMix64(k1 ^ McMix64(slot + 0x632BE59BD9B4E019ull));
  const std::uint64_t k3 = McMix64(k2 + 0x85157AF5ull);
  const pcg_extras::pcg128_t state = (pcg_extras::pcg128_t(k2) << 64) | k3;
  // Different blocks and slots also get different LCG increments (streams).
  const pcg_extras::pcg128_t stream = (pcg_extras::pcg128_t(k1) << 64) | McMix64(k3 ^ slot);
  gen_ = pcg64(state, stream);
}

double TMcStream::Normal() {
  const TZiggurat& z = Ziggurat();
  for (;;) {
    const std::uint64_t bits = Bits();
    const int i = static_cast<int>(bits & 0xFF);
    // Signed uniform on (-1, 1) from the top 53 bits, which do not overlap the layer index.
    const double u = (static_cast<double>(static_cast<std::int64_t>(bits) >> 11) + 0.5) * 0x1.0p-52;
    const double x = u * z.x[i];
    if (std::fabs(x) < z.x[i + 1]) return x;
    if (i == 0) return NormalTail(u < 0 ? -1.0 : 1.0);
    const double y = z.f[i] + Uniform() * (z.f[i + 1] - z.f[i]);
    if (y < Density(x)) return x;
  }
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
  for (std::size_t i = 0; i < n; ++i) out[i] = Uniform();
}

void TMcStream::FillNormal(double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = Normal();
}

}  // namespace tarvik
