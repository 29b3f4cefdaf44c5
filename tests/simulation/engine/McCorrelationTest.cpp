#include "simulation/engine/McCorrelation.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/engine/McErrors.h"
#include "simulation/engine/McTestModels.h"

namespace tarvik {
namespace {

using test::Dist;

TEST(McCorrelation, CholeskyFactorOfKnownMatrices) {
  auto l = CholeskySemiDefinite({1, 0.5, 0.5, 1}, 2);
  ASSERT_TRUE(l);
  EXPECT_DOUBLE_EQ((*l)[0], 1);
  EXPECT_DOUBLE_EQ((*l)[1], 0);
  EXPECT_DOUBLE_EQ((*l)[2], 0.5);
  EXPECT_NEAR((*l)[3], std::sqrt(0.75), 1e-15);

  // Fully correlated inputs are singular but valid: the second is a copy of the first.
  auto s = CholeskySemiDefinite({1, 1, 1, 1}, 2);
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ((*s)[2], 1);
  EXPECT_DOUBLE_EQ((*s)[3], 0);

  // Three coefficients that no three quantities can have together.
  EXPECT_FALSE(CholeskySemiDefinite({1, 0.9, 0.9, 0.9, 1, -0.9, 0.9, -0.9, 1}, 3));
  // Singular with an inconsistent third row.
  EXPECT_FALSE(CholeskySemiDefinite({1, 1, 0, 1, 1, 0.5, 0, 0.5, 1}, 3));
}

TEST(McCorrelation, GroupsAndErrors) {
  const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
  auto groups = BuildCorrelationGroups(5, {{3, 2, 0.3}, {0, 1, 0.5}, {1, 4, 0.0}}, names);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].inputs, (std::vector<int>{0, 1}));
  EXPECT_EQ(groups[1].inputs, (std::vector<int>{2, 3}));

  struct TBad {
    std::vector<TMcCorrelationPair> pairs;
    const char* text;
  } bad[] = {
      {{{0, 1, 1.2}}, "outside"},
      {{{0, 0, 0.5}}, "itself"},
      {{{0, 1, 0.5}, {1, 0, 0.4}}, "twice"},
      {{{0, 1, 0.9}, {0, 2, 0.9}, {1, 2, -0.9}}, "a, b, c is not positive semi-definite"},
  };
  for (const TBad& b : bad) {
    try {
      BuildCorrelationGroups(5, b.pairs, names);
      ADD_FAILURE() << b.text;
    } catch (const EMcError& e) {
      EXPECT_EQ(e.Number(), kMcCorrelation);
      EXPECT_NE(e.Message().find(b.text), std::string::npos) << e.Message();
    }
  }
}

double SampleCorrelation(const double* x, const double* y, std::uint64_t n) {
  double mx = 0, my = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  double sxy = 0, sxx = 0, syy = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  return sxy / std::sqrt(sxx * syy);
}

// Correlated Gaussian inputs drawn through the Cholesky factor show the coefficients in their
// sample correlation; a rectangular input joined by the Gaussian copula shows the copula's
// known Pearson coefficient r sqrt(3/pi) with a Gaussian partner.
TEST(McCorrelation, SamplesCarryTheCorrelation) {
  TMcModel model =
      test::MakeModel({Dist(TMcDistKind::kGauss, 10, 2), Dist(TMcDistKind::kGauss, -1, 0.1),
                       Dist(TMcDistKind::kGauss, 0, 5), Dist(TMcDistKind::kRect, 3, 1)},
                      {"X1", "X2", "X3", "X4"}, [](TBlockProgram& p) {
                        for (int i = 0; i < 4; ++i) p.AddOutput(i);
                      });
  model.groups = BuildCorrelationGroups(4, {{0, 1, 0.8}, {1, 2, -0.3}, {0, 2, 0.1}, {2, 3, 0.5}},
                                        model.inputNames);
  const TMcRunParams params = test::ManualRun(100000);
  TMcRunOptions options;
  options.seed = 11;
  std::vector<std::vector<double>> x(4);
  RunMcSimulation(model, params, options,
                  [&](const std::vector<const double*>& c, std::uint64_t n) {
                    for (int i = 0; i < 4; ++i) x[i].assign(c[i], c[i] + n);
                  });
  const std::uint64_t n = x[0].size();
  auto check = [&](int i, int j, double r) {
    EXPECT_NEAR(SampleCorrelation(x[i].data(), x[j].data(), n), r,
                5 * (1 - r * r) / std::sqrt(static_cast<double>(n)))
        << i << "," << j;
  };
  check(0, 1, 0.8);
  check(1, 2, -0.3);
  check(0, 2, 0.1);
  check(2, 3, 0.5 * std::sqrt(3 / M_PI));
}

}  // namespace
}  // namespace tarvik
