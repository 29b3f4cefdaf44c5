// Budgets of published worked examples: the GUM's end gauge (H.1) and simultaneous resistance
// and reactance measurement (H.2), and the calibration of a weight from EA-4/02 (S2).

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Budget.h"
#include "model/BudgetTestSupport.h"
#include "model/ModelCorrelations.h"

namespace tarvik {
namespace {

using test::BudgetModel;

// GUM H.1, in nm and degrees Celsius: l = ls + d - ls (da th + als dth), with the
// repeated observations and the two comparator effects of d, and the mean temperature and its
// cyclic variation of th.
TEST(BudgetGolden, GumEndGauge) {
  test::ScopedShippedTTables tables;
  BudgetModel m(
      "l = ls + d - ls*(da*th + als*dth);\n"
      "d = db + d1 + d2;\n"
      "th = th0 + Dl",
      true);
  m.Input("ls", "50000623", "25", "18");
  m.Input("db", "215", "5.8", "24");
  m.Input("d1", "0", "3.9", "5");
  m.Input("d2", "0", "6.7", "8");
  m.Input("als", "11.5E-6", "1.2E-6");
  m.Input("da", "0", "0.58E-6", "50");
  m.Input("th0", "-0.1", "0.2", "4");
  m.Input("Dl", "0", "0.35");
  m.Input("dth", "0", "0.029", "2");
  m.R("l").SetCovID(3);  // 99 %
  BudgetRun(m.model);

  // Sensitivities by hand: c(ls) = 1 - (da th + als dth) = 1, c(da) = -ls th,
  // c(dth) = -ls als; th and als have c = 0 because da = dth = 0.
  const Extended ls = 50000623;
  const Extended c_da = -ls * -0.1L;
  const Extended c_dth = -ls * 11.5E-6L;
  EXPECT_NEAR(m.Y("l"), 50000838, 1E-6L);
  EXPECT_NEAR(m.Ci("l", "ls"), 1, 1E-12L);
  EXPECT_NEAR(m.Ci("l", "da"), c_da, 1E-6L);
  EXPECT_NEAR(m.Ci("l", "dth"), c_dth, 1E-9L);
  EXPECT_EQ(m.Ci("l", "als"), 0);
  EXPECT_EQ(m.Ci("l", "th0"), 0);
  EXPECT_EQ(m.Ci("l", "Dl"), 0);
  EXPECT_NEAR(m.Ui("l", "ls"), 25, 1E-9L);
  EXPECT_NEAR(m.Ui("l", "da"), c_da * 0.58E-6L, 1E-9L);  // GUM: 2.9 nm
  EXPECT_NEAR(m.Ui("l", "dth"), c_dth * 0.029L, 1E-9L);  // GUM: 16.6 nm
  const Extended v = 25 * 25 + 5.8L * 5.8L + 3.9L * 3.9L + 6.7L * 6.7L +
                     std::pow(c_da * 0.58E-6L, 2) + std::pow(c_dth * 0.029L, 2);
  EXPECT_NEAR(m.Uc("l"), std::sqrt(v), 1E-9L);
  EXPECT_NEAR(m.Uc("l"), 32, 0.5L);  // GUM: u_c(l) = 32 nm
  EXPECT_EQ(m.Dof("l"), 16);         // GUM: nu_eff = 16
  EXPECT_NEAR(m.K("l"), 2.92L, 0.005L);
  EXPECT_NEAR(m.U("l"), 93, 0.5L);  // GUM: U_99 = 93 nm
  // The interim results have budgets of their own.
  EXPECT_NEAR(m.Uc("d"), std::sqrt(5.8L * 5.8L + 3.9L * 3.9L + 6.7L * 6.7L), 1E-12L);  // 9.7 nm
  EXPECT_NEAR(m.Uc("th"), std::sqrt(0.2L * 0.2L + 0.35L * 0.35L), 1E-12L);             // 0.41
  EXPECT_EQ(m.Dof("d"), 25);                                                           // GUM: 25.6
  // Major contributors: ls and dth make up 90 % of the variance, not 99 %.
  const TCustomResult& l = m.R("l");
  EXPECT_EQ(l.Contributions.Value(0)->OwnerID(), m.ID("ls"));
  EXPECT_EQ(l.Contributions.Value(1)->OwnerID(), m.ID("dth"));
  EXPECT_TRUE(l.IsMajor(m.ID("d1")));
  EXPECT_FALSE(l.IsMajor(m.ID("da")));
}

// GUM H.2: five simultaneous observations of V, I (mA) and phi; R, X and Z from them.
TEST(BudgetGolden, GumResistanceAndReactance) {
  BudgetModel m(
      "R = V/I*1000*cos(phi);\n"
      "X = V/I*1000*sin(phi);\n"
      "Z = V/I*1000",
      true);
  m.Observed("V", {"5.007", "4.994", "5.005", "4.990", "4.999"});
  m.Observed("I", {"19.663", "19.639", "19.640", "19.685", "19.678"});
  m.Observed("phi", {"1.0456", "1.0438", "1.0468", "1.0428", "1.0433"});

  const auto corr = TypeACorrelations(m.model);
  ASSERT_NE(corr, nullptr);
  ASSERT_EQ(corr->Quantities.size(), 3u);
  ASSERT_TRUE(corr->Acceptable());
  const auto r = [&](const TCorrTable& t, const char* a, const char* b) {
    return t.Coefficient(m.ID(a), m.ID(b));
  };
  EXPECT_NEAR(r(corr->Table, "V", "I"), -0.36L, 0.005L);  // GUM Table H.2
  EXPECT_NEAR(r(corr->Table, "V", "phi"), 0.86L, 0.005L);
  EXPECT_NEAR(r(corr->Table, "I", "phi"), -0.65L, 0.005L);
  ASSERT_TRUE(AcceptTypeACorrelations(m.model, *corr));
  EXPECT_TRUE(m.model.Modified);
  EXPECT_EQ(m.model.InputCorr().Count(), 3);

  BudgetRun(m.model);
  EXPECT_NEAR(m.Uc("V"), 0.0032L, 0.00005L);
  EXPECT_NEAR(m.Uc("I"), 0.0095L, 0.00005L);
  EXPECT_NEAR(m.Uc("phi"), 0.00075L, 0.000005L);
  // GUM Table H.3
  EXPECT_NEAR(m.Y("R"), 127.732L, 0.0005L);
  EXPECT_NEAR(m.Y("X"), 219.847L, 0.0005L);
  EXPECT_NEAR(m.Y("Z"), 254.260L, 0.0005L);
  EXPECT_NEAR(m.Uc("R"), 0.071L, 0.001L);
  EXPECT_NEAR(m.Uc("X"), 0.295L, 0.001L);
  EXPECT_NEAR(m.Uc("Z"), 0.236L, 0.001L);
  // The same by the law of propagation with the analytic Jacobian, computed apart with the
  // coefficients rounded to 4 decimals as they were taken over (the GUM's third digits are
  // rounded down from these).
  EXPECT_NEAR(m.Uc("R"), 0.0710768L, 2E-7L);
  EXPECT_NEAR(m.Uc("X"), 0.2955796L, 2E-7L);
  EXPECT_NEAR(m.Uc("Z"), 0.2363352L, 2E-7L);
  ResultCorrelations(m.model);
  EXPECT_NEAR(r(m.model.ResultCorr(), "R", "X"), -0.588L, 0.001L);
  EXPECT_NEAR(r(m.model.ResultCorr(), "R", "Z"), -0.485L, 0.001L);
  EXPECT_NEAR(r(m.model.ResultCorr(), "X", "Z"), 0.993L, 0.001L);
}

// EA-4/02 S2, in g: m_X = m_S + dm_D + dm + dm_C + dB with a reference weight calibrated to
// U = 45 mg (k = 2), drift +-15 mg, three observed differences with a pooled standard deviation
// of 25 mg, and +-10 mg each for the comparator and air buoyancy.
TEST(BudgetGolden, EaWeightCalibration) {
  BudgetModel m("mX = mS + dmD + dm + dmC + dB");
  TCustomSymbol& ms = m.Q("mS");
  ms.SetTypeClass(tiTypBNormal);
  auto& normal = *ms.TypeAs<TTypeBNormal>();
  normal.InputValue().SetText("10000.005");
  normal.Uexp().SetText("0.045");
  normal.Coverage().SetText("2");
  for (const auto& [name, a] :
       {std::pair("dmD", "0.015"), std::pair("dmC", "0.010"), std::pair("dB", "0.010")}) {
    TCustomSymbol& q = m.Q(name);
    q.SetTypeClass(tiTypBRectang);
    q.TypeAs<TTypeBLimited>()->InputValue().SetText("0");
    q.TypeAs<TTypeBLimited>()->HalfWidth().SetText(a);
  }
  TCustomSymbol& dm = m.Q("dm");
  dm.SetTypeClass(tiTypAExpSum);
  auto& summary = *dm.TypeAs<TTypeAExtSum>();
  summary.InputValue().SetText("0.020");
  summary.Sdev().SetText("0.025");
  summary.Count().SetText("3");
  BudgetRun(m.model);
  EXPECT_NEAR(m.Y("mX"), 10000.025L, 1E-9L);
  EXPECT_NEAR(m.Ui("mX", "mS"), 0.0225L, 1E-12L);
  EXPECT_NEAR(m.Ui("mX", "dmD"), 0.015L / std::sqrt(3.0L), 1E-12L);
  EXPECT_NEAR(m.Ui("mX", "dm"), 0.025L / std::sqrt(3.0L), 1E-12L);
  EXPECT_NEAR(m.Uc("mX"), 0.0293L, 0.00005L);  // EA-4/02: 29.3 mg
  EXPECT_NEAR(m.U("mX"), 0.059L, 0.0005L);     // 59 mg with k = 2
}

}  // namespace
}  // namespace tarvik
