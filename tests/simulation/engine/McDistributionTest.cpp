#include "simulation/engine/McDistribution.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/engine/McErrors.h"
#include "simulation/engine/McTestModels.h"

namespace tarvik {
namespace {

using test::Dist;

struct TMomentCase {
  const char* what;
  TMcDistribution dist;
  double variance;        // from the distribution's formula
  double excessKurtosis;  // likewise
};

// Moments known in closed form; the kurtosis tells the shapes of equal variance apart.
std::vector<TMomentCase> MomentCases() {
  return {
      {"gauss", Dist(TMcDistKind::kGauss, 3, 2), 4, 0},
      {"rect", Dist(TMcDistKind::kRect, -1, 3), 3, -1.2},
      {"triang", Dist(TMcDistKind::kTriang, 10, 2), 4.0 / 6, -0.6},
      {"trapez", Dist(TMcDistKind::kTrapez, 0, 2, 0.5), 4 * 1.25 / 6,
       -0.6 * (1 + 6 * 0.25 + 0.0625) / (1.25 * 1.25)},
      {"arcsine", Dist(TMcDistKind::kArcsine, 5, 1), 0.5, -1.5},
      {"t 20", Dist(TMcDistKind::kStudent, 1, 0.5, 0, 20), 0.25 * 20 / 18, 6.0 / 16},
      {"t 3.5", Dist(TMcDistKind::kStudent, 0, 1, 0, 3.5), 3.5 / 1.5, NAN},
      {"poisson 4", Dist(TMcDistKind::kPoisson, 4, 0), 4, 0.25},
      {"poisson 150", Dist(TMcDistKind::kPoisson, 150, 0), 150, 1.0 / 150},
  };
}

struct TMoments {
  double mean;
  double variance;
  double kurtosis;
};

TMoments Measure(const std::vector<double>& x) {
  double mean = 0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(x.size());
  double m2 = 0;
  double m4 = 0;
  for (double v : x) {
    const double d = (v - mean) * (v - mean);
    m2 += d;
    m4 += d * d;
  }
  m2 /= static_cast<double>(x.size());
  m4 /= static_cast<double>(x.size());
  return {mean, m2, m4 / (m2 * m2) - 3};
}

void CheckMoments(const TMomentCase& c, const std::vector<double>& x) {
  const double n = static_cast<double>(x.size());
  const TMoments m = Measure(x);
  const double sigma = std::sqrt(c.variance);
  // Tolerances of five Monte Carlo standard errors.
  EXPECT_NEAR(m.mean, c.dist.Mean(), 5 * sigma / std::sqrt(n));
  EXPECT_NEAR(c.dist.Variance(), c.variance, 1e-12 * c.variance) << "variance formula";
  if (std::isnan(c.excessKurtosis)) {
    // Infinite fourth moment: only the variance, loosely.
    EXPECT_NEAR(m.variance, c.variance, 0.15 * c.variance);
    return;
  }
  const double mu4 = (c.excessKurtosis + 3) * c.variance * c.variance;
  EXPECT_NEAR(m.variance, c.variance, 5 * std::sqrt((mu4 - c.variance * c.variance) / n));
  EXPECT_NEAR(m.kurtosis, c.excessKurtosis, 0.08 + 0.1 * std::fabs(c.excessKurtosis));
}

TEST(McDistribution, SamplesHaveTheMomentsOfTheirDistribution) {
  constexpr std::size_t kN = 200000;
  int slot = 0;
  for (const TMomentCase& c : MomentCases()) {
    SCOPED_TRACE(c.what);
    TMcSampler sampler(c.dist);
    TMcStream stream(20240611, 0, static_cast<std::uint64_t>(slot++));
    std::vector<double> x(kN);
    sampler.Sample(stream, x.data(), kN);
    CheckMoments(c, x);
  }
}

// The quantile functions used for correlated inputs turn standard normal values into the
// same distributions.
TEST(McDistribution, QuantileTransformOfNormalsGivesTheSameDistributions) {
  int slot = 0;
  for (const TMomentCase& c : MomentCases()) {
    SCOPED_TRACE(c.what);
    if (c.dist.kind == TMcDistKind::kStudent && c.dist.dof < 4) continue;
    // The t quantile is an iterative solve: fewer samples.
    const std::size_t kN = c.dist.kind == TMcDistKind::kStudent ? 20000 : 100000;
    TMcSampler sampler(c.dist);
    TMcStream stream(77, 1, static_cast<std::uint64_t>(slot++));
    std::vector<double> w(kN);
    std::vector<double> x(kN);
    stream.FillNormal(w.data(), kN);
    sampler.FromNormal(w.data(), x.data(), kN);
    CheckMoments(c, x);
  }
}

TEST(McDistribution, QuantilesAtKnownPoints) {
  struct TCase {
    TMcDistribution dist;
    double p;
    double x;
  } cases[] = {
      {Dist(TMcDistKind::kRect, 10, 2), 0.25, 9},
      {Dist(TMcDistKind::kTriang, 0, 1), 0.125, -0.5},
      {Dist(TMcDistKind::kTriang, 0, 1), 0.875, 0.5},
      {Dist(TMcDistKind::kTrapez, 0, 1, 1), 0.3, -0.4},    // beta 1 is rectangular
      {Dist(TMcDistKind::kTrapez, 0, 1, 0), 0.125, -0.5},  // beta 0 is triangular
      {Dist(TMcDistKind::kTrapez, 0, 2, 0.5), 0.5, 0},
      {Dist(TMcDistKind::kArcsine, 0, 2), 0.5, 0},
      {Dist(TMcDistKind::kArcsine, 0, 2), 1.0 / 3, -1},  // -2 cos(pi/3)
      {Dist(TMcDistKind::kGauss, 1, 2), 0.975, 1 + 2 * 1.959963984540054},
      {Dist(TMcDistKind::kStudent, 0, 1, 0, 1), 0.75, 1},  // Cauchy quartile
      {Dist(TMcDistKind::kPoisson, 2, 0), 0.5, 2},
  };
  for (const TCase& c : cases) {
    TMcSampler s(c.dist);
    EXPECT_NEAR(s.Quantile(c.p), c.x, 1e-12) << c.dist.KindName() << " at " << c.p;
  }
}

// The ziggurat's normal values against the normal distribution function at a few points.
TEST(McDistribution, NormalValuesFollowTheNormalDistributionFunction) {
  constexpr std::size_t kN = 400000;
  TMcStream stream(5, 0, 0);
  std::vector<double> z(kN);
  stream.FillNormal(z.data(), kN);
  for (double at : {-4.0, -2.0, -1.0, 0.0, 0.5, 2.5, 3.7}) {
    const double p = 0.5 * std::erfc(-at / std::sqrt(2.0));
    double below = 0;
    for (double v : z) below += v < at;
    EXPECT_NEAR(below / kN, p, 5 * std::sqrt(p * (1 - p) / kN) + 1e-6) << at;
  }
}

TEST(McDistribution, StreamsDependOnSeedBlockAndSlotOnly) {
  TMcStream a(1, 2, 3);
  TMcStream b(1, 2, 3);
  TMcStream c(1, 2, 4);
  TMcStream d(1, 3, 3);
  const std::uint64_t x = a.Bits();
  EXPECT_EQ(x, b.Bits());
  EXPECT_NE(x, c.Bits());
  EXPECT_NE(x, d.Bits());
}

TEST(McDistribution, InputLineParameters) {
  // Type A: mean, s / sqrt(n) and n - 1 degrees of freedom from the observations.
  const TMcDistribution a = MakeMcDistribution("TypeA", {1, 2, 3, 4}, 10000, "");
  EXPECT_EQ(a.kind, TMcDistKind::kStudent);
  EXPECT_DOUBLE_EQ(a.value, 2.5);
  EXPECT_NEAR(a.width, std::sqrt(5.0 / 3) / 2, 1e-15);
  EXPECT_EQ(a.dof, 3);
  // Equal observations have no spread: a constant.
  EXPECT_EQ(MakeMcDistribution("typea", {2, 2, 2}, 10000, "").kind, TMcDistKind::kConstant);
  // Degrees of freedom at the infinity value make a t distribution Gaussian.
  EXPECT_EQ(MakeMcDistribution("t", {1, 2, 10000}, 10000, "").kind, TMcDistKind::kGauss);
  EXPECT_EQ(MakeMcDistribution("t", {1, 2, 9999}, 10000, "").kind, TMcDistKind::kStudent);
  EXPECT_EQ(MakeMcDistribution("t", {1, 2, 50}, 50, "").kind, TMcDistKind::kGauss);

  struct TBad {
    const char* name;
    std::vector<double> params;
    int number;
  } bad[] = {
      {"lognormal", {1, 2}, kMcDistribution}, {"rect", {1}, kMcDistribution},
      {"rect", {1, -0.5}, kMcParameter},      {"gauss", {1, -1}, kMcParameter},
      {"trapez", {0, 1, 1.5}, kMcParameter},  {"triang", {0, -1}, kMcParameter},
      {"t", {0, 1, 0}, kMcParameter},         {"poisson", {-3}, kMcParameter},
      {"typea", {5}, kMcDistribution},        {"gauss", {NAN, 1}, kMcNumber},
  };
  for (const TBad& b : bad) {
    try {
      MakeMcDistribution(b.name, b.params, 10000, "in.txt(3): input x");
      ADD_FAILURE() << b.name << " accepted";
    } catch (const EMcError& e) {
      EXPECT_EQ(e.Number(), b.number) << b.name << ": " << e.Message();
      EXPECT_EQ(e.Message().rfind("in.txt(3): input x: ", 0), 0u) << e.Message();
    }
  }
}

}  // namespace
}  // namespace tarvik
