#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/engine/McRandom.h"

namespace tarvik {

// The probability distributions an input quantity can be given.
enum class TMcDistKind {
  kConstant,  // value
  kGauss,     // value, standard uncertainty
  kRect,      // value, half-width
  kTriang,    // value, half-width (symmetric)
  kTrapez,    // value, half-width, beta (ratio of the top to the base half-width)
  kArcsine,   // value, half-width (U-shaped)
  kStudent,   // value, scale, degrees of freedom (scaled and shifted t)
  kPoisson,   // mean count
};

// One input's distribution with its parameters. `value` is the expectation for every kind;
// `width` is the standard uncertainty (gauss), the scale (t) or the half-width (limited kinds).
struct TMcDistribution {
  TMcDistKind kind = TMcDistKind::kConstant;
  double value = 0.0;
  double width = 0.0;
  double beta = 0.0;  // trapez only
  double dof = 0.0;   // t only

  // Expectation and variance from the formulas of each kind (variance infinite for t with
  // dof <= 2).
  double Mean() const { return value; }
  double Variance() const;
  // True for distributions that a Gaussian copula reproduces exactly (gauss, constant).
  bool IsGaussian() const { return kind == TMcDistKind::kGauss || kind == TMcDistKind::kConstant; }
  // The name used in input files and messages.
  std::string_view KindName() const;
};

// Builds a distribution from the words of an input line (the name and its parameters, numbers
// already converted). Throws EMcError with `where` in front of the text on unknown names, wrong
// parameter counts and parameters out of range. `infinity` is the number of degrees of
// freedom from which a t distribution is taken as Gaussian.
TMcDistribution MakeMcDistribution(std::string_view name, const std::vector<double>& params,
                                   double infinity, const std::string& where);

// Draws samples of one distribution.
class TMcSampler {
 public:
  explicit TMcSampler(const TMcDistribution& dist);

  const TMcDistribution& Distribution() const { return dist_; }

  // n independent samples from the stream.
  void Sample(TMcStream& stream, double* out, std::size_t n) const;
  // Samples from standard normal values w through the quantile function: x = F^-1(Phi(w)).
  // Used for correlated inputs (exact for Gaussian inputs, a copula otherwise).
  void FromNormal(const double* w, double* out, std::size_t n) const;
  // The quantile function at p in (0, 1).
  double Quantile(double p) const;

 private:
  // Quantile of the standardised shape (value 0, width 1) at lower-tail probability q <= 0.5.
  double LowerShapeQuantile(double q) const;

  TMcDistribution dist_;
  double gammaShape_ = 0.0;  // t: dof / 2
  double chiScale_ = 0.0;    // t: 2 / dof
};

}  // namespace tarvik
