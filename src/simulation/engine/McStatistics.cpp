#include "simulation/engine/McStatistics.h"

#include <algorithm>
#include <cmath>

namespace tarvik {
namespace {

// Places the order statistics of the given 0-based ranks (sorted, within [first, last) of y)
// at their positions, each by one selection over the part that can still hold it.
void SelectRanks(double* y, std::size_t first, std::size_t last, const std::size_t* r0,
                 const std::size_t* r1) {
  while (r0 != r1 && first < last) {
    const std::size_t* mid = r0 + (r1 - r0) / 2;
    std::nth_element(y + first, y + *mid, y + last);
    SelectRanks(y, first, *mid, r0, mid);
    first = *mid + 1;
    r0 = mid + 1;
  }
}

struct TRanks {
  std::vector<std::size_t> list;
  void Add(std::size_t r) { list.push_back(r); }
  void Prepare() {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
};

struct TSymmetricRanks {
  std::size_t low;
  std::size_t high;
};

TSymmetricRanks SymmetricRanks(std::size_t m, double p) {
  const std::size_t q = McCoverageCount(m, p);
  const std::size_t r = (m - q + 1) / 2;  // 1-based
  return {r - 1, r - 1 + q};
}

// Ranks every quantity needs; the whiskers follow from a scan once the quartiles are known.
void AddQuantityRanks(TRanks& ranks, std::size_t m, double probability) {
  for (double p : {probability, 0.95, 0.99, 0.999}) {
    const TSymmetricRanks s = SymmetricRanks(m, p);
    ranks.Add(s.low);
    ranks.Add(s.high);
  }
  ranks.Add(0);
  ranks.Add(m - 1);
  ranks.Add((m + 3) / 4 - 1);
  ranks.Add((3 * m + 3) / 4 - 1);
  ranks.Add((m - 1) / 2);
  ranks.Add(m / 2);
}

TMcQuantities ReadQuantities(const double* y, std::size_t m, double probability,
                             const TMcMoments& moments) {
  TMcQuantities q;
  q.mean = moments.mean;
  q.u = std::sqrt(moments.Variance());
  auto interval = [&](double p) {
    const TSymmetricRanks s = SymmetricRanks(m, p);
    return TMcInterval{y[s.low], y[s.high]};
  };
  q.symmetric = interval(probability);
  q.sym95 = interval(0.95);
  q.sym99 = interval(0.99);
  q.sym999 = interval(0.999);
  q.min = y[0];
  q.max = y[m - 1];
  q.q1 = y[(m + 3) / 4 - 1];
  q.q3 = y[(3 * m + 3) / 4 - 1];
  q.median = m % 2 ? y[(m - 1) / 2] : 0.5 * (y[m / 2 - 1] + y[m / 2]);
  const double iqr = q.q3 - q.q1;
  const double lowFence = q.q1 - 1.5 * iqr;
  const double upFence = q.q3 + 1.5 * iqr;
  double lw = q.q1;
  double uw = q.q3;
  for (std::size_t i = 0; i < m; ++i) {
    const double v = y[i];
    if (v >= lowFence && v < lw) lw = v;
    if (v <= upFence && v > uw) uw = v;
  }
  q.lowWhisker = lw;
  q.upWhisker = uw;
  return q;
}

TMcInterval Shortest(const double* sorted, std::size_t m, std::size_t q) {
  // sorted[i] must be the i-th order statistic for i < m - q and i >= q.
  std::size_t best = 0;
  double width = sorted[q] - sorted[0];
  for (std::size_t i = 1; i + q < m; ++i) {
    const double w = sorted[i + q] - sorted[i];
    if (w < width) {
      width = w;
      best = i;
    }
  }
  return {sorted[best], sorted[best + q]};
}

}  // namespace

TMcMoments TMcMoments::Of(const double* y, std::size_t n) {
  TMcMoments r;
  double sum = 0.0;
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (y[i] == y[i]) {
      sum += y[i];
      ++count;
    }
  }
  if (count == 0) return r;
  const double mean = sum / static_cast<double>(count);
  double m2 = 0.0;
  double correction = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (y[i] == y[i]) {
      const double d = y[i] - mean;
      m2 += d * d;
      correction += d;
    }
  }
  // The second sum removes the rounding left in the first pass's mean.
  r.count = count;
  r.mean = mean + correction / static_cast<double>(count);
  r.m2 = m2 - correction * correction / static_cast<double>(count);
  if (r.m2 < 0) r.m2 = 0;
  return r;
}

void TMcMoments::Combine(const TMcMoments& o) {
  if (o.count == 0) return;
  if (count == 0) {
    *this = o;
    return;
  }
  const double na = static_cast<double>(count);
  const double nb = static_cast<double>(o.count);
  const double n = na + nb;
  const double delta = o.mean - mean;
  mean += delta * nb / n;
  m2 += o.m2 + delta * delta * na * nb / n;
  count += o.count;
}

std::size_t McCoverageCount(std::size_t m, double p) {
  if (m < 2) return 0;
  std::size_t q = static_cast<std::size_t>(std::floor(p * static_cast<double>(m) + 0.5));
  return std::min(q, m - 1);
}

void TMcQuantities::ToArray(double* o) const {
  const double v[kFieldCount] = {mean,        u,          symmetric.low, symmetric.high,
                                 sym95.low,   sym95.high, sym99.low,     sym99.high,
                                 sym999.low,  sym999.high, min,          lowWhisker,
                                 q1,          median,     q3,            upWhisker,
                                 max};
  std::copy(v, v + kFieldCount, o);
}

TMcQuantities TMcQuantities::FromArray(const double* v) {
  TMcQuantities q;
  q.mean = v[0];
  q.u = v[1];
  q.symmetric = {v[2], v[3]};
  q.sym95 = {v[4], v[5]};
  q.sym99 = {v[6], v[7]};
  q.sym999 = {v[8], v[9]};
  q.min = v[10];
  q.lowWhisker = v[11];
  q.q1 = v[12];
  q.median = v[13];
  q.q3 = v[14];
  q.upWhisker = v[15];
  q.max = v[16];
  return q;
}

TMcQuantities McQuantities(std::span<double> y, double probability, const TMcMoments* moments) {
  const std::size_t m = y.size();
  if (m == 0) return {};
  const TMcMoments mom = moments ? *moments : TMcMoments::Of(y.data(), m);
  TRanks ranks;
  AddQuantityRanks(ranks, m, probability);
  ranks.Prepare();
  SelectRanks(y.data(), 0, m, ranks.list.data(), ranks.list.data() + ranks.list.size());
  return ReadQuantities(y.data(), m, probability, mom);
}

TMcSummary McSummarise(std::span<double> y, const TMcStatOptions& options,
                       const TMcMoments* moments) {
  TMcSummary s;
  const std::size_t m = y.size();
  s.used = m;
  s.histogram.counts.assign(static_cast<std::size_t>(std::max(options.bins, 1)), 0);
  if (m == 0) return s;
  double* v = y.data();
  const TMcMoments mom = moments ? *moments : TMcMoments::Of(v, m);

  // Sort the two tails that hold the ends of the shortest intervals: the lowest m - q and the
  // highest m - q values for the smaller of the two probabilities.
  const std::size_t q = McCoverageCount(m, std::min(options.probability, 0.95));
  const std::size_t tail = m - q;
  std::size_t middleFirst = 0;
  std::size_t middleLast = m;
  if (m >= 2 && tail < q) {
    std::nth_element(v, v + tail, v + m);
    std::nth_element(v + tail, v + q, v + m);
    std::sort(v, v + tail);
    std::sort(v + q, v + m);
    middleFirst = tail;
    middleLast = q;
  } else {
    std::sort(v, v + m);
    middleFirst = middleLast = 0;
  }

  TRanks ranks;
  AddQuantityRanks(ranks, m, options.probability);
  const TSymmetricRanks width = SymmetricRanks(m, options.widthProbability);
  ranks.Add(width.low);
  ranks.Add(width.high);
  ranks.Prepare();
  std::vector<std::size_t> middle;
  for (std::size_t r : ranks.list) {
    if (r >= middleFirst && r < middleLast) middle.push_back(r);
  }
  SelectRanks(v, middleFirst, middleLast, middle.data(), middle.data() + middle.size());

  s.q = ReadQuantities(v, m, options.probability, mom);
  if (m >= 2) {
    s.shortest = Shortest(v, m, McCoverageCount(m, options.probability));
    s.shortest95 = Shortest(v, m, McCoverageCount(m, 0.95));
  } else {
    s.shortest = s.shortest95 = {v[0], v[0]};
  }

  // Histogram over the central interval, widened about its middle.
  const double lo = v[width.low];
  const double hi = v[width.high];
  const double centre = 0.5 * (lo + hi);
  double half = 0.5 * (hi - lo) * options.extension;
  if (!(half > 0)) half = centre != 0 ? std::fabs(centre) * 1e-6 : 1e-6;
  TMcHistogram& h = s.histogram;
  const std::size_t bins = h.counts.size();
  h.low = centre - half;
  h.width = 2.0 * half / static_cast<double>(bins);
  const double scale = 1.0 / h.width;
  std::uint64_t* counts = h.counts.data();
  for (std::size_t i = 0; i < m; ++i) {
    const double x = (v[i] - h.low) * scale;
    if (x >= 0 && x < static_cast<double>(bins)) ++counts[static_cast<std::size_t>(x)];
  }
  return s;
}

double McBlockDeviation(const double* x, std::size_t h, std::size_t stride) {
  if (h < 2) return 0.0;
  double mean = 0.0;
  for (std::size_t i = 0; i < h; ++i) mean += x[i * stride];
  mean /= static_cast<double>(h);
  double ss = 0.0;
  for (std::size_t i = 0; i < h; ++i) {
    const double d = x[i * stride] - mean;
    ss += d * d;
  }
  return std::sqrt(ss / (static_cast<double>(h) * static_cast<double>(h - 1)));
}

double McNumericalTolerance(double u, int digits, double divisor) {
  if (!(u > 0) || !std::isfinite(u)) return 0.0;
  int l = static_cast<int>(std::floor(std::log10(u))) - digits + 1;
  const double c = std::round(u / std::pow(10.0, l));
  if (c >= std::pow(10.0, digits)) ++l;
  return std::pow(10.0, l) / divisor;
}

}  // namespace tarvik
