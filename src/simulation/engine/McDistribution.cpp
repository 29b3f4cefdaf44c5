/*
 * Turns distribution names and parameters from input lines into TMcDistribution values and draws
 * samples from them. MakeMcDistribution looks the name up in kKindNames without regard to case,
 * checks the parameter count and ranges, and may turn a t or typea input into a Gaussian or a
 * constant. TMcSampler draws either straight from a random stream (Sample) or from standard normal
 * values through the quantile function (FromNormal), which is how correlated inputs are sampled.
 * The quantiles of the symmetric kinds come from a standard shape with value 0 and width 1, which
 * is then scaled by width and shifted by value.
 */
#include "simulation/engine/McDistribution.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

#include <boost/math/distributions/poisson.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "lib/TextFormat.h"
#include "simulation/engine/McErrors.h"

namespace tarvik {
namespace {

// Compares byte by byte with tolower, so "Gauss" matches "gauss"; strings of different length
// never match.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

struct TKindName {
  const char* name;
  TMcDistKind kind;
  int params;  // -1: a list of observations
};

// Input-file names of the distributions; the first name of a kind is the one shown.
constexpr TKindName kKindNames[] = {
    {"const", TMcDistKind::kConstant, 1},  {"constant", TMcDistKind::kConstant, 1},
    {"gauss", TMcDistKind::kGauss, 2},     {"normal", TMcDistKind::kGauss, 2},
    {"rect", TMcDistKind::kRect, 2},       {"rectangular", TMcDistKind::kRect, 2},
    {"triang", TMcDistKind::kTriang, 2},   {"triangular", TMcDistKind::kTriang, 2},
    {"trapez", TMcDistKind::kTrapez, 3},   {"trapezoidal", TMcDistKind::kTrapez, 3},
    {"arcsine", TMcDistKind::kArcsine, 2}, {"ushape", TMcDistKind::kArcsine, 2},
    {"t", TMcDistKind::kStudent, 3},       {"student", TMcDistKind::kStudent, 3},
    {"poisson", TMcDistKind::kPoisson, 1}, {"typea", TMcDistKind::kStudent, -1},
};

// The upper tail 1 - Phi(w) of the standard normal, taken through erfc so that it stays accurate
// for large w, where computing 1 - Phi would round to 0. For w = 0 it gives 0.5.
double NormalCdfUpper(double w) {
  return 0.5 * std::erfc(w / std::numbers::sqrt2);
}

// `where`, when not empty, goes in front of the text with a colon.
[[noreturn]] void Fail(int number, const std::string& where, const std::string& text) {
  throw EMcError(number, where.empty() ? text : where + ": " + text);
}

}  // namespace

// Returns the first table entry of the kind, so kStudent is shown as "t" even when it was read as
// "typea" or "student".
std::string_view TMcDistribution::KindName() const {
  for (const TKindName& k : kKindNames) {
    if (k.kind == kind) return k.name;
  }
  return "?";
}

// Uses the variance of each shape scaled by width squared. Example: rect with half-width 0.3 gives
// 0.09 / 3 = 0.03.
double TMcDistribution::Variance() const {
  const double w2 = width * width;
  switch (kind) {
    case TMcDistKind::kConstant:
      return 0.0;
    case TMcDistKind::kGauss:
      return w2;
    case TMcDistKind::kRect:
      return w2 / 3.0;
    case TMcDistKind::kTriang:
      return w2 / 6.0;
    case TMcDistKind::kTrapez:
      // For beta = 0 this gives w2/6, the triangular value; for beta = 1 it gives w2/3, the
      // rectangular value.
      return w2 * (1.0 + beta * beta) / 6.0;
    case TMcDistKind::kArcsine:
      return w2 / 2.0;
    case TMcDistKind::kStudent:
      return dof > 2.0 ? w2 * dof / (dof - 2.0) : std::numeric_limits<double>::infinity();
    case TMcDistKind::kPoisson:
      return value;
  }
  return 0.0;
}

TMcDistribution MakeMcDistribution(std::string_view name, const std::vector<double>& params,
                                   double infinity, const std::string& where) {
  const TKindName* found = nullptr;
  for (const TKindName& k : kKindNames) {
    if (SameName(k.name, name)) {
      found = &k;
      break;
    }
  }
  if (!found) Fail(kMcDistribution, where, Format("unknown distribution \"%s\"", {name}));
  // Every parameter is checked here, typea observations included, before any kind-specific
  // handling.
  for (double p : params) {
    if (!std::isfinite(p)) Fail(kMcNumber, where, "parameters must be finite numbers");
  }
  const int count = static_cast<int>(params.size());
  TMcDistribution d;
  d.kind = found->kind;
  // Only typea has a negative count in the table, so this branch handles the lists of
  // observations.
  if (found->params < 0) {
    // Type A from observations: t with n - 1 degrees of freedom, location the mean and scale
    // s / sqrt(n).
    if (count < 2) Fail(kMcDistribution, where, "typea needs at least two observations");
    double mean = 0.0;
    for (double x : params) mean += x;
    mean /= count;
    double ss = 0.0;
    for (double x : params) ss += (x - mean) * (x - mean);
    // Sample standard deviation with n - 1. Example: observations 1, 2, 3 give mean 2, ss = 2 and
    // s = 1, so width = 1/sqrt(3) ≈ 0.577 and dof = 2.
    const double s = std::sqrt(ss / (count - 1));
    d.value = mean;
    d.width = s / std::sqrt(static_cast<double>(count));
    d.dof = count - 1;
    // Identical observations give zero width, and the input then becomes a constant.
    if (d.width == 0.0) d.kind = TMcDistKind::kConstant;
    if (d.dof >= infinity) d.kind = TMcDistKind::kGauss;
    return d;
  }
  if (count != found->params) {
    Fail(kMcDistribution, where,
         Format("%s needs %d parameters, %d given", {found->name, found->params, count}));
  }
  // The table gives every kind at least one parameter, and the count was checked to match, so
  // params[0] exists.
  d.value = params[0];
  switch (d.kind) {
    case TMcDistKind::kConstant:
      break;
    case TMcDistKind::kGauss:
      d.width = params[1];
      if (d.width < 0) Fail(kMcParameter, where, "negative standard uncertainty");
      break;
    case TMcDistKind::kRect:
    case TMcDistKind::kTriang:
    case TMcDistKind::kArcsine:
      d.width = params[1];
      if (d.width < 0) Fail(kMcParameter, where, "negative half-width");
      break;
    case TMcDistKind::kTrapez:
      d.width = params[1];
      d.beta = params[2];
      if (d.width < 0) Fail(kMcParameter, where, "negative half-width");
      if (d.beta < 0 || d.beta > 1) Fail(kMcParameter, where, "beta must lie between 0 and 1");
      break;
    case TMcDistKind::kStudent:
      d.width = params[1];
      d.dof = params[2];
      if (d.width < 0) Fail(kMcParameter, where, "negative scale");
      if (!(d.dof > 0)) Fail(kMcParameter, where, "degrees of freedom must be above 0");
      if (d.dof >= infinity) d.kind = TMcDistKind::kGauss;
      break;
    case TMcDistKind::kPoisson:
      if (d.value < 0) Fail(kMcParameter, where, "negative mean count");
      // Beyond this the count no longer fits the exact integers of a double.
      if (d.value > 1e15) Fail(kMcParameter, where, "mean count too large");
      break;
  }
  return d;
}

// Only t needs these: Sample multiplies chiScale_ by a gamma draw of shape gammaShape_ and uses
// the product as chi-square divided by dof.
TMcSampler::TMcSampler(const TMcDistribution& dist) : dist_(dist) {
  if (dist_.kind == TMcDistKind::kStudent) {
    gammaShape_ = dist_.dof / 2.0;
    chiScale_ = 2.0 / dist_.dof;
  }
}

void TMcSampler::Sample(TMcStream& s, double* out, std::size_t n) const {
  const double v = dist_.value;
  const double w = dist_.width;
  switch (dist_.kind) {
    case TMcDistKind::kConstant:
      std::fill(out, out + n, v);
      break;
    case TMcDistKind::kGauss:
      s.FillNormal(out, n);
      for (std::size_t i = 0; i < n; ++i) out[i] = v + w * out[i];
      break;
    case TMcDistKind::kRect:
      s.FillUniform(out, n);
      // Maps a uniform value in [0, 1] linearly onto [v - w, v + w].
      for (std::size_t i = 0; i < n; ++i) out[i] = v + w * (2.0 * out[i] - 1.0);
      break;
    case TMcDistKind::kTriang:
      for (std::size_t i = 0; i < n; ++i) {
        const double r1 = s.Uniform();
        const double r2 = s.Uniform();
        // The sum of two uniforms minus 1 is triangular on [-1, 1]. Example: r1 = r2 = 0.5 gives
        // exactly v.
        out[i] = v + w * (r1 + r2 - 1.0);
      }
      break;
    case TMcDistKind::kTrapez: {
      // X = a + (b - a)/2 [(1 + beta) r1 + (1 - beta) r2] with a = v - w, b = v + w.
      const double c1 = 1.0 + dist_.beta;
      const double c2 = 1.0 - dist_.beta;
      for (std::size_t i = 0; i < n; ++i) {
        const double r1 = s.Uniform();
        const double r2 = s.Uniform();
        // With beta = 0 this is the triangular sum; with beta = 1, c2 is 0 and c1 is 2, which
        // gives the rectangular case.
        out[i] = v + w * (c1 * r1 + c2 * r2 - 1.0);
      }
      break;
    }
    case TMcDistKind::kArcsine:
      s.FillUniform(out, n);
      for (std::size_t i = 0; i < n; ++i)
        out[i] = v + w * std::sin(2.0 * std::numbers::pi * out[i]);
      break;
    case TMcDistKind::kStudent:
      for (std::size_t i = 0; i < n; ++i) {
        const double z = s.Normal();
        const double chi2PerDof = chiScale_ * s.Gamma(gammaShape_);
        // A standard normal divided by the square root of chi-square per degree of freedom is
        // Student t with dof degrees of freedom, then scaled and shifted.
        out[i] = v + w * z / std::sqrt(chi2PerDof);
      }
      break;
    case TMcDistKind::kPoisson: {
      const double lambda = v;
      if (lambda == 0.0) {
        std::fill(out, out + n, 0.0);
      } else if (lambda < 30.0) {
        // Inversion by sequential search.
        const double p0 = std::exp(-lambda);
        // Walks k up from 0, adding p(k) = p(k-1) * lambda / k, until the cdf reaches u. Example:
        // lambda = 2 gives p0 ≈ 0.135; u = 0.3 goes on to k = 1 with cdf ≈ 0.406 and stops there.
        for (std::size_t i = 0; i < n; ++i) {
          const double u = s.Uniform();
          double k = 0.0;
          double p = p0;
          double cdf = p0;
          // The cap ends the walk even if the rounded cdf never reaches u.
          while (u > cdf && k < 1000.0) {
            k += 1.0;
            p *= lambda / k;
            cdf += p;
          }
          out[i] = k;
        }
      } else {
        // Transformed rejection with squeeze (Hoermann, PTRS).
        const double slam = std::sqrt(lambda);
        const double loglam = std::log(lambda);
        const double b = 0.931 + 2.53 * slam;
        const double a = -0.059 + 0.02483 * b;
        const double invalpha = 1.1239 + 1.1328 / (b - 3.4);
        const double vr = 0.9277 - 3.6224 / (b - 2.0);
        for (std::size_t i = 0; i < n; ++i) {
          for (;;) {
            const double u = s.Uniform() - 0.5;
            const double vv = s.Uniform();
            const double us = 0.5 - std::fabs(u);
            const double k = std::floor((2.0 * a / us + b) * u + lambda + 0.43);
            if (us >= 0.07 && vv <= vr) {
              out[i] = k;
              break;
            }
            if (k < 0.0 || (us < 0.013 && vv > us)) continue;
            if (std::log(vv) + std::log(invalpha) - std::log(a / (us * us) + b) <=
                -lambda + k * loglam - std::lgamma(k + 1.0)) {
              out[i] = k;
              break;
            }
          }
        }
      }
      break;
    }
  }
}

// Closed-form inverse CDFs of the standard shapes on [-1, 1], with t unbounded. Examples: rect at
// q = 0.25 gives -0.5, triang at 0.5 gives 0, arcsine at 0.5 gives 0.
double TMcSampler::LowerShapeQuantile(double q) const {
  switch (dist_.kind) {
    case TMcDistKind::kConstant:
      return 0.0;
    case TMcDistKind::kGauss:
      // Uses the identity Phi^-1(q) = -sqrt(2) * erfc_inv(2q).
      return -boost::math::erfc_inv(2.0 * q) * std::numbers::sqrt2;
    case TMcDistKind::kRect:
      return 2.0 * q - 1.0;
    case TMcDistKind::kTriang:
      return std::sqrt(2.0 * q) - 1.0;
    case TMcDistKind::kTrapez: {
      // Density 1/(1 + beta) on the top [-beta, beta], linear flanks down to +-1.
      const double b = dist_.beta;
      // The mass of the lower flank from -1 to -beta: the top carries 2b/(1+b) and each flank half
      // of the rest. Example: beta = 0.5 gives 1/6.
      const double flank = (1.0 - b) / (2.0 * (1.0 + b));
      if (q < flank) return -1.0 + std::sqrt(2.0 * q * (1.0 - b) * (1.0 + b));
      // The density on the top is constant, so the quantile is linear there; q = 0.5 lands exactly
      // on 0.
      return -b + (q - flank) * (1.0 + b);
    }
    case TMcDistKind::kArcsine:
      return -std::cos(std::numbers::pi * q);
    case TMcDistKind::kStudent:
      return boost::math::quantile(boost::math::students_t_distribution<double>(dist_.dof), q);
    case TMcDistKind::kPoisson:
      return 0.0;  // not symmetric: handled by Quantile
  }
  return 0.0;
}

double TMcSampler::Quantile(double p) const {
  if (dist_.kind == TMcDistKind::kPoisson) {
    if (dist_.value == 0.0) return 0.0;
    using Policy = boost::math::policies::policy<
        boost::math::policies::discrete_quantile<boost::math::policies::integer_round_up>>;
    // The round-up policy makes the quantile an integer count, the smallest k whose cdf reaches p.
    return boost::math::quantile(boost::math::poisson_distribution<double, Policy>(dist_.value), p);
  }
  // Every other shape is symmetric: work from the smaller tail for accuracy.
  if (p <= 0.5) return dist_.value + dist_.width * LowerShapeQuantile(p);
  // Mirrors the upper half: p = 0.975 gives value - width * LowerShapeQuantile(0.025).
  return dist_.value - dist_.width * LowerShapeQuantile(1.0 - p);
}

// A Gaussian needs only a linear map and a constant needs only a fill. Every other kind goes
// through q, the normal tail on the side of w, so negative w lands on the lower side and positive
// w is mirrored. Example for rect: w = 0 gives q = 0.5, shape quantile 0, and out = v.
void TMcSampler::FromNormal(const double* w, double* out, std::size_t n) const {
  const double v = dist_.value;
  const double s = dist_.width;
  if (dist_.kind == TMcDistKind::kGauss) {
    for (std::size_t i = 0; i < n; ++i) out[i] = v + s * w[i];
    return;
  }
  if (dist_.kind == TMcDistKind::kConstant) {
    std::fill(out, out + n, v);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    // The tail probability is taken on the side of w, so no precision is lost near 1.
    const double q = NormalCdfUpper(std::fabs(w[i]));
    if (dist_.kind == TMcDistKind::kPoisson) {
      // Poisson has no mirror: for w < 0, q equals Phi(w); otherwise 1 - q equals Phi(w).
      out[i] = Quantile(w[i] < 0 ? q : 1.0 - q);
    } else {
      const double x = s * LowerShapeQuantile(q);
      out[i] = w[i] < 0 ? v + x : v - x;
    }
  }
}

}  // namespace tarvik
