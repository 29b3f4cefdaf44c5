/*
 * Groups correlated inputs and factorises each group's correlation matrix. BuildCorrelationGroups
 * first checks every pair and merges the inputs linked by a nonzero coefficient with a union-find
 * over `parent`. It then builds each group's full matrix, with a unit diagonal and 0 for pairs not
 * given, and factorises it with CholeskySemiDefinite. The groups come back ordered by their lowest
 * input index.
 */
#include "simulation/engine/McCorrelation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "lib/TextFormat.h"
#include "simulation/engine/McErrors.h"

namespace tarvik {
namespace {

// Rounding in coefficients written with 15 digits must not make a singular matrix fail.
constexpr double kPivotTolerance = 1e-10;

// Finds the root of i and shortens the path on the way by pointing each visited node at its
// grandparent, so later lookups of the same set take fewer steps.
int Root(std::vector<int>& parent, int i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

}  // namespace

// Builds L column by column so that c = L L^T. A pivot within tolerance of zero leaves its column
// of L all zero, and is accepted only when the entries below it vanish too. Example: for
// [[1,1],[1,1]], column 0 gives L00 = 1 and L10 = 1; the pivot of column 1 is 1 - 1 = 0, so L11
// stays 0 and the factor is returned.
std::optional<std::vector<double>> CholeskySemiDefinite(const std::vector<double>& c, int k) {
  std::vector<double> l(static_cast<size_t>(k) * k, 0.0);
  auto at = [k](int r, int col) { return static_cast<size_t>(r) * k + col; };
  for (int j = 0; j < k; ++j) {
    double d = c[at(j, j)];
    for (int m = 0; m < j; ++m) d -= l[at(j, m)] * l[at(j, m)];
    // For a correlation matrix the diagonal is 1, so the tolerance is exactly kPivotTolerance;
    // larger diagonals scale it up.
    const double tolerance = kPivotTolerance * std::max(1.0, std::fabs(c[at(j, j)]));
    if (d < -tolerance) return std::nullopt;
    if (d <= tolerance) {
      // A zero pivot: column j is a combination of the earlier ones. The rest of the column
      // must then vanish too, else the matrix has a negative eigenvalue.
      for (int i = j + 1; i < k; ++i) {
        double s = c[at(i, j)];
        for (int m = 0; m < j; ++m) s -= l[at(i, m)] * l[at(j, m)];
        // This check is looser than the pivot test because in a semi-definite matrix s^2 is
        // bounded by the pivot times another diagonal entry, so s may be about the square root of
        // the pivot's rounding.
        if (std::fabs(s) > std::sqrt(tolerance)) return std::nullopt;
      }
      continue;
    }
    const double ljj = std::sqrt(d);
    l[at(j, j)] = ljj;
    for (int i = j + 1; i < k; ++i) {
      double s = c[at(i, j)];
      for (int m = 0; m < j; ++m) s -= l[at(i, m)] * l[at(j, m)];
      l[at(i, j)] = s / ljj;
    }
  }
  return l;
}

std::vector<TMcCorrelationGroup> BuildCorrelationGroups(
    int inputCount, const std::vector<TMcCorrelationPair>& pairs,
    const std::vector<std::string>& names) {
  std::vector<int> parent(inputCount);
  std::iota(parent.begin(), parent.end(), 0);
  std::map<std::pair<int, int>, double> coefficient;
  for (const TMcCorrelationPair& p : pairs) {
    const std::string a = names[p.i];
    const std::string b = names[p.j];
    if (p.i == p.j) {
      throw EMcError(kMcCorrelation, Format("correlation of %s with itself", {a}));
    }
    // Written as a negated <= so that a NaN coefficient is rejected as well.
    if (!(std::fabs(p.r) <= 1.0)) {
      throw EMcError(kMcCorrelation,
                     Format("correlation coefficient of %s and %s outside -1 ... 1", {a, b}));
    }
    // Ordering the pair makes (2,5) and (5,2) the same key, so a duplicate is found whichever way
    // round it is written.
    const auto key = std::minmax(p.i, p.j);
    if (!coefficient.emplace(key, p.r).second) {
      throw EMcError(kMcCorrelation, Format("correlation of %s and %s given twice", {a, b}));
    }
    // A zero coefficient is still recorded so that duplicates are caught, but it does not join the
    // two inputs.
    if (p.r != 0.0) parent[Root(parent, p.i)] = Root(parent, p.j);
  }

  // Only roots reached by a nonzero coefficient get an entry, so an input that is uncorrelated
  // with all others forms no group.
  std::map<int, std::vector<int>> members;
  for (const auto& [key, r] : coefficient) {
    if (r == 0.0) continue;
    members[Root(parent, key.first)];
  }
  // Inputs are visited in ascending order, so each group's list is sorted and front() is its
  // smallest index.
  for (int i = 0; i < inputCount; ++i) {
    auto it = members.find(Root(parent, i));
    if (it != members.end()) it->second.push_back(i);
  }

  std::vector<TMcCorrelationGroup> groups;
  for (auto& [root, inputs] : members) {
    const int k = static_cast<int>(inputs.size());
    std::vector<double> c(static_cast<size_t>(k) * k, 0.0);
    for (int a = 0; a < k; ++a) {
      c[static_cast<size_t>(a) * k + a] = 1.0;
      for (int b = a + 1; b < k; ++b) {
        auto it = coefficient.find(std::minmax(inputs[a], inputs[b]));
        // Members linked only through others default to 0. Example: with 0–1 at 0.5 and 1–2 at
        // 0.3, the group {0,1,2} has c[0][2] = 0.
        const double r = it == coefficient.end() ? 0.0 : it->second;
        c[static_cast<size_t>(a) * k + b] = r;
        c[static_cast<size_t>(b) * k + a] = r;
      }
    }
    auto factor = CholeskySemiDefinite(c, k);
    if (!factor) {
      std::string list;
      for (int i : inputs) list += (list.empty() ? "" : ", ") + names[i];
      throw EMcError(kMcCorrelation,
                     Format("the correlation matrix of %s is not positive semi-definite", {list}));
    }
    groups.push_back({std::move(inputs), std::move(*factor)});
  }
  // The order of `members` follows the union-find roots, which depend on the order of the pairs;
  // sorting by the first input makes the result independent of that order.
  std::sort(groups.begin(), groups.end(),
            [](const auto& x, const auto& y) { return x.inputs.front() < y.inputs.front(); });
  return groups;
}

}  // namespace tarvik
