#include "simulation/engine/McSimulation.h"

#include <cmath>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>
#include <boost/math/distributions/non_central_chi_squared.hpp>

#include "simulation/engine/McErrors.h"
#include "simulation/engine/McTestModels.h"

namespace tarvik {
namespace {

using test::Dist;
using test::MakeModel;
using test::ManualRun;
using test::SumProgram;

constexpr double kSqrt3 = std::numbers::sqrt3;

double NormalCdf(double z) {
  return 0.5 * std::erfc(-z / std::numbers::sqrt2);
}
double NormalPdf(double z) {
  return std::exp(-0.5 * z * z) / std::sqrt(2 * std::numbers::pi);
}

// Distribution function of the Irwin-Hall distribution (sum of n uniforms on [0, 1]).
double IrwinHallCdf(int n, double x) {
  if (x <= 0) return 0;
  if (x >= n) return 1;
  double sum = 0;
  double binom = 1;
  double fact = 1;
  for (int k = 1; k <= n; ++k) fact *= k;
  for (int k = 0; k <= std::floor(x); ++k) {
    sum += (k % 2 ? -1 : 1) * binom * std::pow(x - k, n);
    binom = binom * (n - k) / (k + 1);
  }
  return sum / fact;
}
double IrwinHallPdf(int n, double x) {
  if (x <= 0 || x >= n) return 0;
  double sum = 0;
  double binom = 1;
  double fact = 1;
  for (int k = 1; k < n; ++k) fact *= k;
  for (int k = 0; k <= std::floor(x); ++k) {
    sum += (k % 2 ? -1 : 1) * binom * std::pow(x - k, n - 1);
    binom = binom * (n - k) / (k + 1);
  }
  return sum / fact;
}

// Distribution function of A + B from the density of A on [lo, hi] and the distribution
// function of B, by Simpson's rule.
std::function<double(double)> SumCdf(std::function<double(double)> pdfA, double lo, double hi,
                                     std::function<double(double)> cdfB) {
  return [=](double y) {
    constexpr int kSteps = 4000;
    const double h = (hi - lo) / kSteps;
    double s = 0;
    for (int i = 0; i <= kSteps; ++i) {
      const double x = lo + i * h;
      const double w = (i == 0 || i == kSteps) ? 1 : (i % 2 ? 4 : 2);
      s += w * pdfA(x) * cdfB(y - x);
    }
    return s * h / 3;
  };
}

double Quantile(const std::function<double(double)>& cdf, double p, double lo, double hi) {
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (cdf(mid) < p ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

double RectCdf(double a, double x) {
  return std::clamp((x + a) / (2 * a), 0.0, 1.0);
}

// The expected result of one output: exact moments and quantile function.
struct TExact {
  double mean;
  double u;
  std::function<double(double)> quantile;
  TMcInterval shortest;  // exact shortest 95 % interval
};

// Compares a simulated output with the exact answer; tolerances are five Monte Carlo standard
// errors (the mean from u/sqrt(M); u from the kurtosis-free bound; an interval end from
// sqrt(p(1-p)/M) / density, the density taken from the exact quantile function).
void CheckAgainstExact(const TMcOutputResult& r, const TExact& e, double excessKurtosis = 0) {
  const double m = static_cast<double>(r.summary.used);
  EXPECT_NEAR(r.summary.q.mean, e.mean, 5 * e.u / std::sqrt(m));
  EXPECT_NEAR(r.summary.q.u, e.u, 5 * e.u * std::sqrt((2 + excessKurtosis) / (4 * m)));
  auto end = [&](double p, double got, double factor) {
    const double x = e.quantile(p);
    const double dp = 1e-4;
    const double inverseDensity = (e.quantile(p + dp) - e.quantile(p - dp)) / (2 * dp);
    EXPECT_NEAR(got, x, factor * 5 * std::sqrt(p * (1 - p) / m) * inverseDensity) << "p = " << p;
  };
  end(0.025, r.summary.q.sym95.low, 1);
  end(0.975, r.summary.q.sym95.high, 1);
  end(0.005, r.summary.q.sym99.low, 1);
  end(0.995, r.summary.q.sym99.high, 1);
  // The shortest interval's ends move more from sample to sample.
  const double width = e.shortest.high - e.shortest.low;
  EXPECT_NEAR(r.summary.shortest95.high - r.summary.shortest95.low, width, 0.02 * width);
}

TMcRunResult Simulate(const TMcModel& model, const TMcRunParams& params, std::uint64_t seed,
                      int threads = 1) {
  TMcRunOptions o;
  o.seed = seed;
  o.threads = threads;
  return RunMcSimulation(model, params, o);
}

constexpr double kTrials = 200000;

// JCGM 101 9.2.2: Y = X1 + X2 + X3 + X4 with standard normal inputs.
TEST(McSimulation, AdditiveModelWithGaussianInputs) {
  const TMcDistribution g = Dist(TMcDistKind::kGauss, 0, 1);
  const TMcModel model = MakeModel({g, g, g, g}, {"Y"}, SumProgram);
  const TMcRunResult r = Simulate(model, ManualRun(kTrials), 1);
  ASSERT_EQ(r.outputs.size(), 1u);
  EXPECT_EQ(r.trials, 200000u);
  EXPECT_EQ(r.outputs[0].summary.used, 200000u);
  auto q = [](double p) { return 2 * -boost::math::erfc_inv(2 * p) * std::numbers::sqrt2; };
  CheckAgainstExact(r.outputs[0], {0, 2, q, {-3.919928, 3.919928}});
}

// JCGM 101 9.2.3: the same with rectangular inputs of unit standard deviation.
TEST(McSimulation, AdditiveModelWithRectangularInputsOfEqualWidth) {
  const TMcDistribution rect = Dist(TMcDistKind::kRect, 0, kSqrt3);
  const TMcModel model = MakeModel({rect, rect, rect, rect}, {"Y"}, SumProgram);
  const TMcRunResult r = Simulate(model, ManualRun(kTrials), 2);
  auto cdf = [](double y) { return IrwinHallCdf(4, y / (2 * kSqrt3) + 2); };
  auto q = [&](double p) { return Quantile(cdf, p, -4 * kSqrt3, 4 * kSqrt3); };
  EXPECT_NEAR(q(0.975), 3.88, 0.005);  // the published interval end
  CheckAgainstExact(r.outputs[0], {0, 2, q, {q(0.025), q(0.975)}}, -0.3);
}

// JCGM 101 9.2.4: three rectangular inputs of unit standard deviation and one ten times wider.
TEST(McSimulation, AdditiveModelWithRectangularInputsOfDifferentWidths) {
  const TMcDistribution rect = Dist(TMcDistKind::kRect, 0, kSqrt3);
  const TMcDistribution wide = Dist(TMcDistKind::kRect, 0, 10 * kSqrt3);
  const TMcModel model = MakeModel({rect, rect, rect, wide}, {"Y"}, SumProgram);
  const TMcRunResult r = Simulate(model, ManualRun(kTrials), 3);
  const double s = 2 * kSqrt3;
  auto cdf = SumCdf([s](double x) { return IrwinHallPdf(3, x / s + 1.5) / s; }, -3 * kSqrt3,
                    3 * kSqrt3, [](double x) { return RectCdf(10 * kSqrt3, x); });
  auto q = [&](double p) { return Quantile(cdf, p, -14 * kSqrt3, 14 * kSqrt3); };
  EXPECT_NEAR(q(0.975), 17.0, 0.05);  // the published interval end
  // Kurtosis of the sum: cumulants add; each rectangle has -1.2 u^4.
  const double kurt = -1.2 * (3 + 1e4) / (103.0 * 103.0);
  CheckAgainstExact(r.outputs[0], {0, std::sqrt(103.0), q, {q(0.025), q(0.975)}}, kurt);
}

// Two rectangles of different widths add up to a trapezoid; a rectangle and a Gaussian to a
// smoothed rectangle.
TEST(McSimulation, TrapezoidalAndRectangularPlusGaussianSums) {
  {
    const TMcModel model = MakeModel(
        {Dist(TMcDistKind::kRect, 1, 1), Dist(TMcDistKind::kRect, 2, 3)}, {"Y"}, SumProgram);
    const TMcRunResult r = Simulate(model, ManualRun(kTrials), 4);
    auto cdf = SumCdf([](double x) { return std::fabs(x - 1) <= 1 ? 0.5 : 0.0; }, 0, 2,
                      [](double x) { return RectCdf(3, x - 2); });
    auto q = [&](double p) { return Quantile(cdf, p, -2, 8); };
    // Trapezoid on [-1, 7] with top [1, 5] of height 1/6: the upper 2.5 % tail is
    // (7 - x)^2 / 24 = 0.025.
    EXPECT_NEAR(q(0.975), 7 - std::sqrt(0.6), 1e-6);
    const double kurt = -1.2 * (1 + 81) / (10.0 * 10.0);
    CheckAgainstExact(r.outputs[0], {3, std::sqrt(10.0 / 3), q, {q(0.025), q(0.975)}}, kurt);
  }
  {
    const TMcModel model = MakeModel(
        {Dist(TMcDistKind::kRect, 0, 1), Dist(TMcDistKind::kGauss, 0, 0.5)}, {"Y"}, SumProgram);
    const TMcRunResult r = Simulate(model, ManualRun(kTrials), 5);
    auto cdf = [](double y) {
      auto g = [](double t) { return t * NormalCdf(t / 0.5) + 0.5 * NormalPdf(t / 0.5); };
      return (g(y + 1) - g(y - 1)) / 2;
    };
    auto q = [&](double p) { return Quantile(cdf, p, -5, 5); };
    const double var = 1.0 / 3 + 0.25;
    const double kurt = -1.2 / 9 / (var * var);
    CheckAgainstExact(r.outputs[0], {0, std::sqrt(var), q, {q(0.025), q(0.975)}}, kurt);
  }
}

// JCGM 101 9.4 (comparison loss): Y = X1^2 + X2^2 with Gaussian inputs of u = 0.005 at
// x1 = 0.010, x2 = 0. Y / u^2 has the noncentral chi-squared distribution with 2 degrees of
// freedom and noncentrality 4.
TEST(McSimulation, NonlinearModelAgainstTheNoncentralChiSquared) {
  const double u = 0.005;
  const TMcModel model =
      MakeModel({Dist(TMcDistKind::kGauss, 0.010, u), Dist(TMcDistKind::kGauss, 0, u)}, {"Y"},
                [](TBlockProgram& p) {
                  const int a = p.AddSlot();
                  const int b = p.AddSlot();
                  const int y = p.AddSlot();
                  p.Add({TBlockOpCode::kPowInt,
                         0,
                         2,
                         static_cast<std::uint16_t>(a),
                         TBlockOperand::Column(0),
                         {},
                         {}});
                  p.Add({TBlockOpCode::kMul,
                         0,
                         0,
                         static_cast<std::uint16_t>(b),
                         TBlockOperand::Column(1),
                         TBlockOperand::Column(1),
                         {}});
                  p.Add({TBlockOpCode::kAdd,
                         0,
                         0,
                         static_cast<std::uint16_t>(y),
                         TBlockOperand::Column(a),
                         TBlockOperand::Column(b),
                         {}});
                  p.AddOutput(y);
                });
  TMcRunParams params = ManualRun(kTrials);
  const TMcRunResult r = Simulate(model, params, 6);
  const boost::math::non_central_chi_squared_distribution<double> chi(2, 4);
  auto q = [&](double p) { return u * u * boost::math::quantile(chi, p); };
  // Shortest interval: the start probability a minimising Q(a + 0.95) - Q(a).
  double lo = 1e-9, hi = 0.05 - 1e-9;
  for (int i = 0; i < 200; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (q(m1 + 0.95) - q(m1) < q(m2 + 0.95) - q(m2)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  const double a = 0.5 * (lo + hi);
  const double mean = 0.010 * 0.010 + 2 * u * u;
  const double sd = std::sqrt(4 * std::pow(u, 4) + 4 * u * u * 0.010 * 0.010);
  EXPECT_NEAR(mean, 1.5e-4, 1e-12);
  // Excess kurtosis of the noncentral chi-squared: 12 (k + 4 lambda) / (k + 2 lambda)^2.
  const double kurt = 12.0 * (2 + 16) / (10.0 * 10.0);
  CheckAgainstExact(r.outputs[0], {mean, sd, q, {q(a), q(a + 0.95)}}, kurt);
  EXPECT_LT(r.outputs[0].summary.shortest95.low, r.outputs[0].summary.q.sym95.low);
}

// Correlated inputs of the same model (JCGM 101 9.4.3 with r = 0.9): the variance of
// Y = X1^2 + X2^2 is 4 u^4 (1 + r^2) + 4 u^2 x1^2.
TEST(McSimulation, CorrelatedNonlinearModel) {
  const double u = 0.005;
  TMcModel model = MakeModel(
      {Dist(TMcDistKind::kGauss, 0.010, u), Dist(TMcDistKind::kGauss, 0, u)}, {"Y"},
      [](TBlockProgram& p) {
        const int a = p.AddSlot();
        const int b = p.AddSlot();
        const int y = p.AddSlot();
        p.Add({TBlockOpCode::kMul,
               0,
               0,
               static_cast<std::uint16_t>(a),
               TBlockOperand::Column(0),
               TBlockOperand::Column(0),
               {}});
        p.Add({TBlockOpCode::kMulAdd, 0, 0, static_cast<std::uint16_t>(y), TBlockOperand::Column(1),
               TBlockOperand::Column(1), TBlockOperand::Column(a)});
        (void)b;
        p.AddOutput(y);
      });
  model.groups = BuildCorrelationGroups(2, {{0, 1, 0.9}}, model.inputNames);
  const TMcRunResult r = Simulate(model, ManualRun(kTrials), 7);
  const double sd = std::sqrt(4 * std::pow(u, 4) * (1 + 0.81) + 4 * u * u * 1e-4);
  EXPECT_NEAR(r.outputs[0].summary.q.mean, 1.5e-4, 5 * sd / std::sqrt(kTrials));
  EXPECT_NEAR(r.outputs[0].summary.q.u, sd, 0.02 * sd);
}

TEST(McSimulation, ResultsDoNotDependOnTheNumberOfThreads) {
  const TMcDistribution g = Dist(TMcDistKind::kGauss, 1, 1);
  TMcModel model =
      MakeModel({g, Dist(TMcDistKind::kStudent, 0, 1, 0, 5), Dist(TMcDistKind::kRect, 2, 1)}, {"Y"},
                SumProgram);
  model.groups = BuildCorrelationGroups(3, {{0, 2, 0.4}}, model.inputNames);
  const TMcRunParams params = ManualRun(123457);  // a partial last block
  std::vector<double> one;
  TMcRunOptions o;
  o.seed = 99;
  const TMcRunResult a = RunMcSimulation(
      model, params, o, [&](auto& c, std::uint64_t n) { one.assign(c[0], c[0] + n); });
  o.threads = 3;
  std::vector<double> three;
  const TMcRunResult b = RunMcSimulation(
      model, params, o, [&](auto& c, std::uint64_t n) { three.assign(c[0], c[0] + n); });
  EXPECT_EQ(one, three);
  EXPECT_EQ(a.trials, 123457u);
  EXPECT_EQ(a.outputs[0].summary.q.mean, b.outputs[0].summary.q.mean);
  EXPECT_EQ(a.outputs[0].summary.q.u, b.outputs[0].summary.q.u);
  EXPECT_EQ(a.outputs[0].summary.shortest.low, b.outputs[0].summary.shortest.low);
  EXPECT_EQ(a.outputs[0].summary.companions.sym95.high, b.outputs[0].summary.companions.sym95.high);
  o.seed = 100;
  const TMcRunResult c = RunMcSimulation(model, params, o);
  EXPECT_NE(a.outputs[0].summary.q.mean, c.outputs[0].summary.q.mean);
}

// The adaptive procedure stops once twice the standard deviation of the block values is within
// the tolerance of the requested digits, and a tighter tolerance takes more trials.
TEST(McSimulation, AdaptiveRunsStopAtTheRequestedDigits) {
  // u = 3: one digit gives the tolerance 0.5, two digits 0.05.
  const TMcDistribution g = Dist(TMcDistKind::kGauss, 0, 1.5);
  const TMcModel model = MakeModel({g, g, g, g}, {"Y"}, SumProgram);
  TMcRunParams p;
  p.adaptive = true;
  p.maxTrials = 2e6;
  p.checkInterval = 1;
  std::uint64_t previous = 0;
  for (int digits : {1, 2}) {
    p.digits = digits;
    const TMcRunResult r = Simulate(model, p, 8);
    EXPECT_TRUE(r.converged) << digits;
    EXPECT_LT(r.trials, 2000000u);
    EXPECT_EQ(r.trials, r.blocks * 10000u);
    EXPECT_GT(r.trials, previous);
    previous = r.trials;
    const double tolerance = digits == 1 ? 0.5 : 0.05;
    const TMcBlockCheck& check = r.outputs[0].check;
    EXPECT_DOUBLE_EQ(check.tolerance, tolerance);
    EXPECT_LE(2 * check.Worst(), tolerance);
    EXPECT_NEAR(r.outputs[0].summary.q.u, 3, tolerance);
    EXPECT_NEAR(r.outputs[0].summary.q.symmetric.high, 3 * 1.959964, 2 * tolerance);
  }
  // The same trials as a manual run give the same results.
  const TMcRunResult adaptive = Simulate(model, p, 8);
  const TMcRunResult manual = Simulate(model, ManualRun(static_cast<double>(adaptive.trials)), 8);
  EXPECT_EQ(adaptive.outputs[0].summary.q.mean, manual.outputs[0].summary.q.mean);
  // A maximum too small to reach the tolerance stops there.
  p.digits = 3;
  p.maxTrials = 40000;
  const TMcRunResult capped = Simulate(model, p, 8);
  EXPECT_FALSE(capped.converged);
  EXPECT_EQ(capped.trials, 40000u);
}

// A trial that fails an equation is counted and left out; the statistics use the others.
TEST(McSimulation, FailingTrialsAreCountedAndExcluded) {
  const TMcModel model =
      MakeModel({Dist(TMcDistKind::kGauss, 0.5, 1)}, {"Y"}, [](TBlockProgram& p) {
        const int y = p.AddSlot();
        p.Add({TBlockOpCode::kFunction,
               1 /* sqrt */,
               0,
               static_cast<std::uint16_t>(y),
               TBlockOperand::Column(0),
               {},
               {}});
        p.AddOutput(y);
      });
  const TMcRunResult r = Simulate(model, ManualRun(100000), 9);
  const TMcOutputResult& o = r.outputs[0];
  const double pFail = NormalCdf(-0.5);
  EXPECT_NEAR(static_cast<double>(o.failed), 1e5 * pFail, 5 * std::sqrt(1e5 * pFail * (1 - pFail)));
  EXPECT_EQ(o.failed + o.summary.used, 100000u);
  EXPECT_EQ(o.failures.at(0), o.failed);
  // E[sqrt(X) | X >= 0] with x = t^2: integral of 2 t^2 phi(t^2 - 0.5) dt over the probability.
  double integral = 0;
  const int n = 20000;
  const double h = 4.0 / n;
  for (int i = 0; i <= n; ++i) {
    const double t = i * h;
    integral += (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2)) * 2 * t * t * NormalPdf(t * t - 0.5);
  }
  integral *= h / 3;
  const double expected = integral / (1 - pFail);
  EXPECT_NEAR(o.summary.q.mean, expected,
              5 * o.summary.q.u / std::sqrt(static_cast<double>(o.summary.used)));
}

// Trials the block evaluation gives up on are evaluated again one by one: a value that only
// left the range of double is kept, a real error is counted under its number.
TEST(McSimulation, FailedTrialsAreCheckedAgainOneByOne) {
  class TChecker : public TMcTrialChecker {
   public:
    void Evaluate(const double* x, double* y, int* errors) override {
      errors[0] = x[0] < 0 ? 414 : 0;
      y[0] = 42;
    }
  };
  TMcModel model = MakeModel({Dist(TMcDistKind::kRect, 0, 1000)}, {"Y"}, [](TBlockProgram& p) {
    const int y = p.AddSlot();
    p.Add({TBlockOpCode::kFunction,
           2 /* exp */,
           0,
           static_cast<std::uint16_t>(y),
           TBlockOperand::Column(0),
           {},
           {}});
    p.AddOutput(y);
  });
  model.makeChecker = [] { return std::make_unique<TChecker>(); };
  TMcRunOptions options;
  options.seed = 10;
  options.threads = 2;
  std::uint64_t rescued = 0;
  const TMcRunResult r =
      RunMcSimulation(model, ManualRun(10000), options, [&](auto& c, std::uint64_t n) {
        for (std::uint64_t i = 0; i < n; ++i) rescued += c[0][i] == 42;
      });
  // exp overflows double above 709.78 (14.5 % of the trials): those get 42.
  EXPECT_EQ(r.outputs[0].failed, 0u);
  EXPECT_NEAR(static_cast<double>(rescued), 1451, 5 * std::sqrt(1451 * 0.855));
  TMcModel model2 = MakeModel({Dist(TMcDistKind::kRect, 0, 1)}, {"Y"}, [](TBlockProgram& p) {
    const int y = p.AddSlot();
    p.Add({TBlockOpCode::kFunction,
           1 /* sqrt */,
           0,
           static_cast<std::uint16_t>(y),
           TBlockOperand::Column(0),
           {},
           {}});
    p.AddOutput(y);
  });
  model2.makeChecker = model.makeChecker;
  const TMcRunResult r2 = Simulate(model2, ManualRun(10000), 11);
  EXPECT_EQ(r2.outputs[0].failures.at(414), r2.outputs[0].failed);
  EXPECT_NEAR(static_cast<double>(r2.outputs[0].failed), 5000, 250);
}

TEST(McSimulation, RunsTooLargeForMemoryAreRefused) {
  try {
    McCheckMemory(1'000'000'000'000ull, 1);
    ADD_FAILURE();
  } catch (const EMcError& e) {
    EXPECT_EQ(e.Number(), kMcTooLarge);
    EXPECT_NE(e.Message().find("8000.0 GB"), std::string::npos) << e.Message();
  }
  EXPECT_NO_THROW(McCheckMemory(1'000'000, 3));
}

TEST(McSimulation, StatisticsBlockSize) {
  EXPECT_EQ(McStatBlockSize(0.95), 10000u);
  EXPECT_EQ(McStatBlockSize(0.999), 100000u);
  EXPECT_EQ(McStatBlockSize(0.9973), 38000u);  // 100 / 0.0027 = 37038 rounded up to blocks
}

}  // namespace
}  // namespace tarvik
