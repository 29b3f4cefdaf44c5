#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvik {

// A correlation coefficient between inputs i and j (indexes into the input list).
struct TMcCorrelationPair {
  int i = 0;
  int j = 0;
  double r = 0.0;
};

// Inputs that are correlated with each other, directly or through others, with the lower
// triangular factor L of their correlation matrix C = L L^T (row-major, k x k).
struct TMcCorrelationGroup {
  std::vector<int> inputs;
  std::vector<double> factor;
};

// Factorises a symmetric correlation matrix (row-major, k x k) that may be singular.
// Returns nothing when the matrix is not positive semi-definite.
std::optional<std::vector<double>> CholeskySemiDefinite(const std::vector<double>& c, int k);

// Splits the correlated inputs into independent groups and factorises each group. Pairs with
// r = 0 are ignored. Throws EMcError when a coefficient lies outside [-1, 1], when a pair is
// given twice or names one input twice, and when a group's matrix is not positive
// semi-definite; `names` are used in the messages.
std::vector<TMcCorrelationGroup> BuildCorrelationGroups(
    int inputCount, const std::vector<TMcCorrelationPair>& pairs,
    const std::vector<std::string>& names);

}  // namespace tarvik
