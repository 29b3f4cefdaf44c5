#include "model/Budget.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/BudgetErrors.h"
#include "model/BudgetTestSupport.h"

namespace tarvik {
namespace {

using test::BudgetModel;
using test::ErrorNumber;

constexpr Extended kTight = 1E-15L;

TEST(Budget, AdditiveModel) {
  BudgetModel m("y = a + b");
  m.Input("a", "1", "0.1");
  m.Input("b", "2", "0.2");
  m.Q("y").SetUnit("kg");
  BudgetRun(m.model);
  const Extended uc = std::sqrt(0.05L);
  EXPECT_NEAR(m.Y("y"), 3, kTight);
  EXPECT_NEAR(m.Ui("y", "a"), 0.1L, kTight);
  EXPECT_NEAR(m.Ui("y", "b"), 0.2L, kTight);
  EXPECT_NEAR(m.Ci("y", "a"), 1, kTight);
  EXPECT_NEAR(m.Ci("y", "b"), 1, kTight);
  EXPECT_NEAR(m.Uc("y"), uc, kTight);
  // The estimate and its uncertainty are both shown in the result's unit.
  EXPECT_EQ(m.Q("y").Value().GetUnit(), "kg");
  EXPECT_EQ(m.Q("y").Uncertainty().GetUnit(), "kg");
  // r(x_i, y) = u_i / u_c on the grid of 1E-5; index = (u_i / u_c)^2.
  EXPECT_NEAR(m.Corr("y", "a"), 0.44721L, 1E-12L);
  EXPECT_NEAR(m.Corr("y", "b"), 0.89443L, 1E-12L);
  EXPECT_NEAR(m.Idx("y", "a"), 0.2L, 1E-12L);
  EXPECT_NEAR(m.Idx("y", "b"), 0.8L, 1E-12L);
  EXPECT_NEAR(BudgetModel::Of(m.R("y").IndexPC(m.ID("b"))), 80, 1E-10L);
  EXPECT_EQ(m.R("y").IndexPC(m.ID("b"))->GetUnit(), "%");
  EXPECT_NEAR(BudgetModel::Of(m.R("y").RelContribution(m.ID("a"))), 0.1L / 3, kTight);
  EXPECT_TRUE(m.Q("y").Dof().IsInfinite());
  EXPECT_EQ(m.K("y"), 2);  // entered coverage factor "2.0"
  EXPECT_NEAR(m.U("y"), 2 * uc, kTight);
  EXPECT_NEAR(BudgetModel::Of(&m.R("y").UexpRel()), 2 * uc / 3, kTight);
  EXPECT_NEAR(BudgetModel::Of(&m.R("y").UexpPC()), 200 * uc / 3, 1E-13L);
  EXPECT_NEAR(BudgetModel::Of(&m.R("y").UexpPPM()), 2E6L * uc / 3, 1E-9L);
  EXPECT_NEAR(BudgetModel::Of(&m.R("y").ResultValue()), 3, kTight);
  // Contributions by decreasing magnitude.
  ASSERT_EQ(m.R("y").Contributions.Count(), 2);
  EXPECT_EQ(m.R("y").Contributions.Value(0)->OwnerID(), m.ID("b"));
  EXPECT_TRUE(m.R("y").IsMajor(m.ID("a")));
  EXPECT_TRUE(m.R("y").IsMajor(m.ID("b")));
}

TEST(Budget, ProductContributionsAreExact) {
  BudgetModel m("y = a * b");
  m.Input("a", "2", "0.1");
  m.Input("b", "3", "0.2");
  BudgetRun(m.model);
  EXPECT_NEAR(m.Ui("y", "a"), 0.3L, kTight);
  EXPECT_NEAR(m.Ui("y", "b"), 0.4L, kTight);
  EXPECT_NEAR(m.Ci("y", "a"), 3, kTight);
  EXPECT_NEAR(m.Ci("y", "b"), 2, kTight);
  EXPECT_NEAR(m.Uc("y"), 0.5L, kTight);
  EXPECT_NEAR(BudgetModel::Of(m.R("y").RelContribution(m.ID("b"))), 0.4L / 6, kTight);
  EXPECT_EQ(m.R("y").RelContribution(m.ID("b"))->GetUnit(), "(rel)");
}

TEST(Budget, SquareAtZeroIsNotLinear) {
  BudgetModel m("y = a^2");
  m.Input("a", "0", "1");
  BudgetRun(m.model);
  // Quotients +1 and -1: no sensitivity coefficient, contribution 0.
  EXPECT_TRUE(std::isnan(m.Ci("y", "a")));
  EXPECT_FALSE(m.R("y").Sensitivity(m.ID("a"))->HasValue());
  EXPECT_EQ(m.Ui("y", "a"), 0);
  EXPECT_EQ(m.Uc("y"), 0);
  EXPECT_EQ(m.Corr("y", "a"), 0);
  EXPECT_EQ(m.Idx("y", "a"), 0);
  EXPECT_TRUE(m.Q("y").Dof().IsInfinite());
}

TEST(Budget, MajorContributorsMakeUpTheShareHLLimit) {
  struct Case {
    Extended hl_limit;
    std::vector<bool> major;  // a, b, c
  };
  const Case cases[] = {{0.99L, {true, false, false}},
                        {0.999L, {true, true, false}},
                        {0.9999999L, {true, true, true}},
                        {1.01L, {false, false, false}}};  // never exceeded: none
  for (const Case& c : cases) {
    TBudgetConfig cfg;
    cfg.HLLimit = c.hl_limit;
    test::ScopedBudgetConfig scoped(cfg);
    BudgetModel m("y = b + c + a");
    m.Input("a", "0", "1");
    m.Input("b", "0", "0.1");
    m.Input("c", "0", "0.01");
    BudgetRun(m.model);
    EXPECT_EQ(m.R("y").IsMajor(m.ID("a")), c.major[0]) << c.hl_limit;
    EXPECT_EQ(m.R("y").IsMajor(m.ID("b")), c.major[1]) << c.hl_limit;
    EXPECT_EQ(m.R("y").IsMajor(m.ID("c")), c.major[2]) << c.hl_limit;
  }
}

TEST(Budget, TwoTypeAInputsGiveSixEffectiveDegreesOfFreedom) {
  test::ScopedShippedTTables tables;
  BudgetModel m("y = a + b");
  m.Observed("a", {"1", "2", "3", "4"});
  m.Observed("b", {"11", "12", "13", "14"});
  m.R("y").SetCovID(2);  // 95 %
  BudgetRun(m.model);
  const Extended u = std::sqrt(5.0L / 3) / 2;  // s / sqrt(n)
  EXPECT_NEAR(m.Ui("y", "a"), u, kTight);
  EXPECT_NEAR(m.Ui("y", "b"), u, kTight);
  EXPECT_EQ(m.Dof("y"), 6);                // trunc(u_c^4 / (2 u^4 / 3) + 0.001)
  EXPECT_NEAR(m.K("y"), 2.4469L, 1E-12L);  // t_95(6), GUM Table G.2: 2.45
  EXPECT_NEAR(m.U("y"), 2.4469L * std::sqrt(2.0L) * u, 1E-12L);
}

TEST(Budget, FullCorrelationCancels) {
  BudgetModel m("y = a - b");
  // Estimates and uncertainties whose contributions differ in their last bits.
  const char* cases[][3] = {{"1.1", "0.7", "=1/30"},
                            {"1.3", "0.9", "0.07"},
                            {"123.456", "-7.7", "=0.1/7"},
                            {"1E-3", "3E-3", "=1E-4/3"}};
  for (const auto& c : cases) {
    m.Input("a", c[0], c[2]);
    m.Input("b", c[1], c[2]);
    m.Correlate("a", "b", "1");
    BudgetRun(m.model);
    EXPECT_EQ(m.Uc("y"), 0) << c[0];
    EXPECT_EQ(m.Corr("y", "a"), 0);
    EXPECT_EQ(m.Corr("y", "b"), 0);
    EXPECT_EQ(m.Idx("y", "a"), 0);
    EXPECT_TRUE(m.Q("y").Dof().IsInfinite());
  }
  m.Input("a", "1.1", "=1/30");
  m.Input("b", "0.7", "=1/30");

  m.Correlate("a", "b", "0.5");  // v = 2u^2 - 2 u^2 0.5 = u^2
  BudgetRun(m.model);
  EXPECT_NEAR(m.Uc("y"), 1.0L / 30, kTight);

  // A small but real u_c = |u_a - u_b| is no rounding noise.
  m.Input("a", "0", "1");
  m.Input("b", "0", "1.000001");
  m.Correlate("a", "b", "1");
  BudgetRun(m.model);
  EXPECT_NEAR(m.Uc("y"), 1E-6L, 1E-12L);
}

TEST(Budget, FullCorrelationCancelsDespiteRounding) {
  // The contributions of a c and b d come out of difference quotients with different rounding:
  // without care, some of these variances are a hair below 0 (328) or above it.
  BudgetModel m("y = a*c - b*d");
  m.Input("c", "1.7", "0");
  m.Input("d", "1.7", "0");
  int nonzero = 0;
  for (int i = 1; i < 100; ++i) {
    const std::string u = "=0.1/" + std::to_string(i % 7 + 3);
    m.Input("a", std::to_string(i * 0.731), u);
    m.Input("b", std::to_string(i * 0.377 + 0.1), u);
    m.Correlate("a", "b", "1");
    BudgetRun(m.model);
    if (m.Uc("y") != 0) ++nonzero;
  }
  EXPECT_EQ(nonzero, 0);
}

TEST(Budget, CorrelationsThatDoNotFitTogetherAre328) {
  BudgetModel m("y = a + b + c");
  m.Input("a", "1", "1");
  m.Input("b", "1", "1");
  m.Input("c", "1", "1");
  m.Correlate("a", "b", "-1");
  m.Correlate("a", "c", "-1");
  m.Correlate("b", "c", "-1");  // v = 3 - 6
  EXPECT_EQ(ErrorNumber([&] { BudgetRun(m.model); }), kErrNegativeVariance);
}

TEST(Budget, CorrelatedInputsInTheEffectiveDegreesOfFreedom) {
  // y = a + b with r = 0.5: v = u_a^2 + u_b^2 + u_a u_b; r(a, y) = (u_a + 0.5 u_b) / u_c.
  BudgetModel m("y = a + b");
  m.Input("a", "0", "1", "4");
  m.Input("b", "0", "2", "9");
  m.Correlate("a", "b", "0.5");
  BudgetRun(m.model);
  const Extended v = 1 + 4 + 2;
  const Extended uc = std::sqrt(v);
  EXPECT_NEAR(m.Uc("y"), uc, kTight);
  const Extended ra = RoundHalfEven((1 + 0.5L * 2) / uc / 1E-5L) * 1E-5L;
  const Extended rb = RoundHalfEven((2 + 0.5L * 1) / uc / 1E-5L) * 1E-5L;
  EXPECT_NEAR(m.Corr("y", "a"), ra, 1E-15L);
  EXPECT_NEAR(m.Corr("y", "b"), rb, 1E-15L);
  const Extended q = 1 * 1 / 4.0L * ra * ra + 4 / 9.0L * rb * rb +
                     2 * 1 * 0.5L * 2 / std::sqrt(4.0L * 9) * ra * rb;
  EXPECT_EQ(m.Dof("y"), std::trunc(v / q + 0.001L));
}

TEST(Budget, CoverageFactorChoices) {
  test::ScopedShippedTTables tables;
  BudgetModel m("y = a + b");
  m.Input("a", "1", "0.3", "");  // no degrees of freedom: the result has none
  m.Input("b", "1", "0.4");
  TCustomResult& y = m.R("y");
  BudgetRun(m.model);
  EXPECT_TRUE(std::isnan(m.Dof("y")));
  EXPECT_NEAR(m.U("y"), 1.0L, kTight);  // entered 2.0

  y.EnteredCoverage().SetText("3");  // recomputed at once
  EXPECT_NEAR(m.U("y"), 1.5L, kTight);
  y.SetCovID(7);  // fixed k = 2, whatever the degrees of freedom
  EXPECT_EQ(m.K("y"), 2);
  EXPECT_NEAR(m.U("y"), 1.0L, kTight);
  y.SetCovID(1);  // a t-table needs degrees of freedom
  EXPECT_TRUE(std::isnan(m.K("y")));
  EXPECT_TRUE(std::isnan(m.U("y")));

  m.Input("a", "1", "0.4", "10");
  m.Input("b", "1", "0.3");
  BudgetRun(m.model);
  // u_c = 0.5, r(a, y) = 0.8: nu_eff = trunc(0.25 / (0.16 / 10 * 0.64) + 0.001) = 24.
  EXPECT_EQ(m.Dof("y"), 24);
  EXPECT_NEAR(m.K("y"), 2.11L, 0.005L);  // t_95.45(24); GUM Table G.2: 2.11 for 25
  EXPECT_NEAR(m.U("y"), 0.5L * m.K("y"), kTight);
  EXPECT_EQ(ErrorNumber([&] { y.SetCovID(9); }), kErrTableData);
}

TEST(Budget, ResultAtZeroHasNoRelativeUncertainty) {
  BudgetModel m("y = a - b");
  m.Input("a", "1", "0.1");
  m.Input("b", "1", "0.1");
  m.R("y").SetUncID(2);
  BudgetRun(m.model);
  EXPECT_EQ(m.Y("y"), 0);
  EXPECT_FALSE(m.R("y").UexpRel().HasValue());
  EXPECT_FALSE(m.R("y").UexpPPM().HasValue());
  EXPECT_EQ(m.R("y").UncID(), 0);
  // The relative contribution falls back to the absolute one.
  EXPECT_NEAR(BudgetModel::Of(m.R("y").RelContribution(m.ID("a"))), 0.1L, kTight);
}

TEST(Budget, ResultCorrelations) {
  BudgetModel m("y1 = a + b;\ny2 = a - b;\ny3 = c;\ny4 = b + a", true);
  m.Input("a", "1", "0.1");
  m.Input("b", "2", "0.2");
  m.Input("c", "3", "0.3");
  m.Correlate("b", "c", "0.5");
  BudgetRun(m.model);
  ResultCorrelations(m.model);
  const TCorrTable& t = m.model.ResultCorr();
  const auto r = [&](const char* p, const char* q) { return t.Coefficient(m.ID(p), m.ID(q)); };
  EXPECT_NEAR(r("y1", "y2"), -0.6L, 1E-15L);  // (0.01 - 0.04) / 0.05
  // Only through r(b, c): 0.2 * 0.3 * 0.5 / (sqrt(0.05) * 0.3) = 0.4472136
  EXPECT_NEAR(r("y1", "y3"), 0.44721L, 1E-15L);
  EXPECT_NEAR(r("y3", "y2"), -0.44721L, 1E-15L);
  EXPECT_EQ(r("y1", "y4"), 1);  // the same result: exactly 1
  EXPECT_EQ(t.TextOf(m.ID("y1"), m.ID("y4")), "1");
  EXPECT_EQ(t.TextOf(m.ID("y2"), m.ID("y4")), "-0.6000");
  EXPECT_EQ(t.Count(), 6);

  // A result without uncertainty has no correlations.
  m.Input("c", "3", "");
  BudgetRun(m.model);
  ResultCorrelations(m.model);
  EXPECT_EQ(t.Count(), 3);
  EXPECT_FALSE(t.Contains(m.ID("y3")));
  EXPECT_EQ(t.TextOf(m.ID("y1"), m.ID("y3")), "0");  // result correlations show zeros
}

TEST(Budget, InterimResultsHaveBudgetsOfTheirOwn) {
  BudgetModel m("z = y + d;\ny = a * b", true);
  m.Input("a", "2", "0.1");
  m.Input("b", "3", "0.2");
  m.Input("d", "1", "0.5");
  BudgetRun(m.model);
  EXPECT_TRUE(m.Q("y").IsInterimResult());
  EXPECT_NEAR(m.Uc("y"), 0.5L, kTight);
  EXPECT_NEAR(m.Uc("z"), std::sqrt(0.5L), kTight);
  EXPECT_NEAR(m.Ui("z", "a"), 0.3L, kTight);
  EXPECT_EQ(m.R("z").Contribution(m.ID("y")), nullptr);  // inputs only
  EXPECT_EQ(m.R("y").Contribution(m.ID("d")), nullptr);
}

TEST(Budget, InputWithoutEstimateGivesNoContributions) {
  BudgetModel m("y1 = a + b;\ny2 = 2*b", true);
  m.Input("a", "", "0.1");  // an uncertainty, but no estimate
  m.Input("b", "2", "0.2");
  BudgetRun(m.model);
  EXPECT_TRUE(std::isnan(m.Y("y1")));
  EXPECT_TRUE(std::isnan(m.Ui("y1", "a")));
  EXPECT_TRUE(std::isnan(m.Ci("y1", "a")));
  EXPECT_TRUE(std::isnan(m.Uc("y1")));
  EXPECT_TRUE(std::isnan(m.U("y1")));
  EXPECT_FALSE(m.R("y1").ResultValue().HasValue());
  // What does not depend on it keeps its budget.
  EXPECT_NEAR(m.Uc("y2"), 0.4L, kTight);
  EXPECT_NEAR(m.Y("y2"), 4, kTight);
}

TEST(Budget, FailingEvaluationsLeaveValuesEmpty) {
  BudgetModel m("y1 = ln(a);\ny2 = sqrt(b) + a;\ny3 = a", true);
  m.Input("a", "-1", "0.1");  // ln(-1) fails at the estimate
  m.Input("b", "0", "0.1");   // sqrt below 0 fails on the minus side
  BudgetRun(m.model);
  EXPECT_TRUE(std::isnan(m.Y("y1")));
  EXPECT_TRUE(std::isnan(m.Uc("y1")));
  EXPECT_NEAR(m.Y("y2"), -1, kTight);
  // b: the step and the step a tenth of it both fail on the minus side: no contribution.
  EXPECT_TRUE(std::isnan(m.Ui("y2", "b")));
  EXPECT_TRUE(std::isnan(m.Uc("y2")));
  EXPECT_NEAR(m.Ui("y2", "a"), 0.1L, kTight);
  EXPECT_NEAR(m.Uc("y3"), 0.1L, kTight);
}

TEST(Budget, QuotientsUseTheStepActuallyTaken) {
  // Width 0 (step u) sees no change of y: sin(k PI) = 0 for the steps 1, 10, ... 10000, so the
  // step factor ends at 10000. Width 1 (step u / 10) sees sin(PI / 10) at factor 1.
  TBudgetConfig cfg;
  cfg.UseUcontID = 1;
  test::ScopedBudgetConfig scoped(cfg);
  BudgetModel m("y = 1000000 + sin(PI*a)");
  m.Input("a", "0", "1");
  BudgetRun(m.model);
  const Extended pi = 3.1415926535898L;
  EXPECT_NEAR(m.Ui("y", "a"), std::sin(pi / 10) * 10, 1E-9L);
}

TEST(Budget, HugeRatioIsInfinitelyManyDegreesOfFreedom) {
  BudgetModel m("y = a + b");
  m.Input("a", "0", "1");
  m.Input("b", "0", "0.002", "1");  // v / q = 1 / 0.002^4
  BudgetRun(m.model);
  EXPECT_TRUE(m.Q("y").Dof().IsInfinite());
  EXPECT_EQ(m.Dof("y"), 10000);
}

TEST(Budget, InputWithoutDegreesOfFreedom) {
  test::ScopedShippedTTables tables;
  BudgetModel m("y = a + b");
  m.Input("a", "0", "1", "");
  m.Input("b", "0", "1", "5");
  m.R("y").SetCovID(2);
  BudgetRun(m.model);
  EXPECT_NEAR(m.Uc("y"), std::sqrt(2.0L), kTight);
  EXPECT_TRUE(std::isnan(m.Dof("y")));
  EXPECT_TRUE(std::isnan(m.K("y")));
}

TEST(Budget, ConstantsAreNoInputs) {
  BudgetModel m("y = 2*PI*r");
  m.Input("r", "1", "0.01");
  BudgetRun(m.model);
  EXPECT_NEAR(m.Uc("y"), 2 * 3.1415926535898L * 0.01L, 1E-15L);
  EXPECT_EQ(m.R("y").Contributions.Count(), 1);
}

TEST(Budget, SensitivityAndScans) {
  BudgetModel m("y = a^2");
  m.Input("a", "3", "1");
  BudgetRun(m.model);
  TCustomSymbol& a = m.Q("a");
  TCustomSymbol& y = m.Q("y");
  // (((4^2 - 9) + (9 - 2^2)) / 2 at width 0
  EXPECT_NEAR(*Sensitivity(m.model, y, a), 6, kTight);

  std::vector<std::pair<Extended, Extended>> points;
  const auto collect = [&points](Extended yv, Extended xv) { points.emplace_back(yv, xv); };
  ValueScan(m.model, a, y, 3, collect);
  ASSERT_EQ(points.size(), 3u);
  const Extended xs[] = {0.9L, 3, 5.1L};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(points[i].second, xs[i], 1E-15L);
    EXPECT_NEAR(points[i].first, xs[i] * xs[i], 1E-14L);
  }
  points.clear();
  SlopeScan(m.model, a, y, 3, collect);
  ASSERT_EQ(points.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(points[i].first, 2 * xs[i], 1E-12L);
  // Fewer than two points: nothing.
  points.clear();
  ValueScan(m.model, a, y, 1, collect);
  SlopeScan(m.model, a, y, 0, collect);
  EXPECT_TRUE(points.empty());
  // A point whose evaluation fails is left out.
  BudgetModel s("y = sqrt(a)");
  s.Input("a", "1", "1");
  BudgetRun(s.model);  // scans use the uncertainties of the last calculation
  ValueScan(s.model, s.Q("a"), s.Q("y"), 5, collect);  // -1.1, -0.05, 1, 2.05, 3.1
  EXPECT_EQ(points.size(), 3u);
  EXPECT_NEAR(*Sensitivity(s.model, s.Q("y"), s.Q("a")), std::sqrt(2.0L) / 2, kTight);
  s.Input("a", "1", "2");  // sqrt(-1) on the minus side
  BudgetRun(s.model);
  EXPECT_FALSE(Sensitivity(s.model, s.Q("y"), s.Q("a")).has_value());
}

TEST(Budget, NothingForAModelWithoutQuantitiesOrResults) {
  TCustomModel empty;
  BudgetRun(empty);
  ResultCorrelations(empty);
  BudgetModel m("y = a");
  m.Input("a", "1", "0.1");
  ResultCorrelations(m.model);  // one result: nothing
  EXPECT_EQ(m.model.ResultCorr().Count(), 0);
}

}  // namespace
}  // namespace tarvik
