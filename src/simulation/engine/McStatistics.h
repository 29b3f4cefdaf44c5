#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tarvik {

struct TMcInterval {
  double low = 0.0;
  double high = 0.0;
};

// Running count, mean and sum of squared deviations of a set of values; sets combine exactly
// (Chan et al.), so partial sums made per block in any thread give the same total when they
// are combined in block order.
struct TMcMoments {
  std::uint64_t count = 0;
  double mean = 0.0;
  double m2 = 0.0;

  // Two passes over the values that are not NaN.
  static TMcMoments Of(const double* y, std::size_t n);
  void Combine(const TMcMoments& other);
  double Variance() const { return count > 1 ? m2 / static_cast<double>(count - 1) : 0.0; }
};

// Coverage count q = floor(pM + 1/2) of a coverage interval for probability p over M values
// (at most M - 1 so that an interval always has two ends).
std::size_t McCoverageCount(std::size_t m, double p);

// The statistics of one set of values that have companion values from the blocks: what the
// STA file calls AVG, STDEV, the interval ends and the box-plot fields.
struct TMcQuantities {
  double mean = 0.0;
  double u = 0.0;
  TMcInterval symmetric;  // probabilistically symmetric, at the run's probability
  TMcInterval sym95;
  TMcInterval sym99;
  TMcInterval sym999;
  double min = 0.0;
  double lowWhisker = 0.0;  // smallest value not below Q1 - 1.5 IQR
  double q1 = 0.0;
  double median = 0.0;
  double q3 = 0.0;
  double upWhisker = 0.0;  // largest value not above Q3 + 1.5 IQR
  double max = 0.0;
};

struct TMcHistogram {
  double low = 0.0;    // lower limit of the first bin
  double width = 0.0;  // bin width
  std::vector<std::uint64_t> counts;
  double High() const { return low + width * static_cast<double>(counts.size()); }
};

// Everything reported for one output.
struct TMcSummary {
  std::uint64_t used = 0;  // values that entered the statistics
  TMcQuantities q;
  // The standard deviation of each estimate in q from the sampling (Monte Carlo) error:
  // u/sqrt(M) for the mean, sqrt(m4 - u^4)/(2 u sqrt(M)) for u, sqrt(p(1-p)/M)/f(y_p) for an
  // order statistic with the density f from the spacing of its neighbours, for the whiskers
  // the deviation of their fences from those of the quartiles, and for the minimum and the
  // maximum the distance to the next value.
  TMcQuantities companions;
  TMcInterval shortest;  // shortest interval at the run's probability
  TMcInterval shortest95;
  TMcHistogram histogram;
};

// Runs job(part) for every part 0 .. parts-1, possibly several at the same time.
using TMcParallel = std::function<void(int parts, const std::function<void(int part)>& job)>;

struct TMcStatOptions {
  double probability = 0.95;
  double widthProbability = 0.99;
  double extension = 1.2;
  int bins = 100;
  // Optional: the passes over large sets run in a fixed number of parts whose results are
  // combined in part order, so the numbers do not depend on how many threads run them.
  TMcParallel parallel;
};

// The probabilistically symmetric interval of a set of values without NaN, by selection: y is
// reordered.
TMcInterval McSymmetricInterval(std::span<double> y, double probability);

// The full summary of one output's values (NaN-free, reordered): quantities, the shortest
// intervals and the histogram over the central widthProbability interval widened by the
// extension factor. Only the tails that hold the shortest intervals are sorted; everything
// else is found by selection.
TMcSummary McSummarise(std::span<double> y, const TMcStatOptions& options,
                       const TMcMoments* moments = nullptr);

// Standard deviation of the mean of block values x[0..h-1]: s / sqrt(h), 0 below two blocks.
double McBlockDeviation(const double* x, std::size_t h, std::size_t stride = 1);

// The numerical tolerance of JCGM 101 7.9.2 for a standard uncertainty u written with the
// given number of significant digits: 10^l / divisor, where u = c 10^l and c has `digits`
// digits.
double McNumericalTolerance(double u, int digits, double divisor);

}  // namespace tarvik
