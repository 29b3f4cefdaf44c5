#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/Exceptions.h"
#include "model/Model.h"
#include "model/ModelErrors.h"
#include "model/ModelTestSupport.h"
#include "model/TypeA.h"

namespace tarvik {
namespace {

using test::Mode;

// Modes 0..6: plain readings and the six combination rules, each with the group it needs.
TModelConfig ModesConfig() {
  TModelConfig config;
  config.ObsModes = {Mode(1, 0), Mode(2, 1), Mode(2, 2), Mode(3, 3),
                     Mode(4, 4), Mode(2, 5), Mode(2, 6), Mode(2, 1, 1)};
  return config;
}

class TypeA : public ::testing::Test {
 protected:
  template <typename T = TTypeAExper>
  T& Observations(int type, const std::vector<std::string>& readings, int mode = 0,
                  int count = -1) {
    q_ = model_.AddQuantity("q" + std::to_string(++n_));
    q_->SetTypeClass(type);
    T& a = *q_->TypeAs<T>();
    a.SetMode(mode);
    const int d = ModelConfig().ObsModes[static_cast<size_t>(mode)].ReadMul;
    a.Count().SetText(std::to_string(count >= 0 ? count : static_cast<int>(readings.size()) / d));
    for (size_t i = 0; i < readings.size(); ++i) a.SetReadingText(static_cast<int>(i), readings[i]);
    q_->Calculate();
    return a;
  }

  test::ScopedModelConfig config_{ModesConfig()};
  TCustomModel model_;
  TCustomSymbol* q_ = nullptr;
  int n_ = 0;
};

double V(const TValueObj& v) {
  return static_cast<double>(v.GetValue());
}

TEST_F(TypeA, PlainObservations) {
  TTypeAExper& a = Observations(tiTypAExper, {"1", "2", "3"});
  EXPECT_EQ(V(q_->Value()), 2);
  EXPECT_NEAR(V(a.Sdev()), 1, 1e-15);
  EXPECT_NEAR(V(q_->Uncertainty()), 1 / std::sqrt(3.0), 1e-15);
  EXPECT_EQ(V(q_->Dof()), 2);
  EXPECT_EQ(&a.Observation(1), &a.Readings(1));  // observations are the readings
  EXPECT_FALSE(a.VarConv().HasValue());
}

TEST_F(TypeA, BayesianObservations) {
  TTypeAExperBayesian& three = Observations<TTypeAExperBayesian>(tiTypAExpBay, {"1", "2", "3"});
  // nu = 2 < 3: no conversion, no uncertainty, factor 0.
  EXPECT_FALSE(q_->Uncertainty().HasValue());
  EXPECT_FALSE(q_->Dof().HasValue());
  EXPECT_EQ(V(three.VarConv()), 0);
  TTypeAExperBayesian& four = Observations<TTypeAExperBayesian>(tiTypAExpBay, {"1", "2", "3", "4"});
  const double s = std::sqrt(5.0 / 3);  // 1.29...
  EXPECT_NEAR(V(four.Sdev()), s, 1e-15);
  EXPECT_NEAR(V(four.VarConv()), std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(V(q_->Uncertainty()), s * std::sqrt(3.0) / 2, 1e-15);
  EXPECT_TRUE(q_->Dof().IsInfinite());
}

TEST_F(TypeA, BayesianTables) {
  TModelConfig config = ModesConfig();
  TVarConvTable table;
  table.MaxDof = 3;
  table.Entries = {{3, 1.5L}, {2, 1.75L}};
  config.VarConvTables = {table};
  test::ScopedModelConfig scoped(config);
  TTypeAExperBayesian& a = Observations<TTypeAExperBayesian>(tiTypAExpBay, {"1", "2", "3"});
  a.SetVarConvTableID(1);
  q_->Calculate();  // nu = 2: entry 2
  EXPECT_NEAR(V(q_->Uncertainty()), 1.75 / std::sqrt(3.0), 1e-15);
  EXPECT_EQ(V(a.VarConv()), 1.75);
  a.Count().SetText("5");
  for (int i = 3; i < 5; ++i) a.SetReadingText(i, std::to_string(i + 1));
  q_->Calculate();  // nu = 4 above maxdof 3: entry 3
  EXPECT_NEAR(V(q_->Uncertainty()), std::sqrt(2.5) * 1.5 / std::sqrt(5.0), 1e-15);
  a.SetVarConvTableID(2);  // no such table
  q_->Calculate();
  EXPECT_FALSE(q_->Uncertainty().HasValue());
  EXPECT_EQ(V(a.VarConv()), 0);
  a.SetVarConvTableID(1);
  a.Count().SetText("2");
  EXPECT_THROW(q_->Calculate(), EPlainError);  // nu = 1 has no entry
}

TEST_F(TypeA, Pooled) {
  // One observation: s = 0, nu = 0; the pooled deviation is sp itself with its dof.
  TTypeAPooled& one = Observations<TTypeAPooled>(tiTypAPooled, {"5"});
  one.PooledSdevInput().SetText("0.2");
  one.PooledDof().SetText("9");
  q_->Calculate();
  EXPECT_FALSE(one.Sdev().HasValue());
  EXPECT_NEAR(V(one.PooledSdev()), 0.2, 1e-15);
  EXPECT_NEAR(V(q_->Uncertainty()), 0.2, 1e-15);
  EXPECT_EQ(V(q_->Dof()), 9);
  // s = 1 (nu 2) pooled with sp = 2 (nu 4): sqrt((2 + 16) / 6) = sqrt 3, u = sqrt 3 / sqrt 3.
  TTypeAPooled& three = Observations<TTypeAPooled>(tiTypAPooled, {"1", "2", "3"});
  three.PooledSdevInput().SetText("2");
  three.PooledDof().SetText("4");
  q_->Calculate();
  EXPECT_NEAR(V(three.Sdev()), 1, 1e-15);
  EXPECT_NEAR(V(three.PooledSdev()), std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(V(q_->Uncertainty()), 1, 1e-15);
  EXPECT_EQ(V(q_->Dof()), 6);
  // sp relative to the quantity's own mean: it sees the whole registry.
  three.PooledSdevInput().SetText("=" + q_->Name() + "*3");
  q_->Calculate();
  EXPECT_NEAR(V(three.PooledSdev()), std::sqrt((2 + 36.0 * 4) / 6), 1e-14);
  // Without nu_p nothing is pooled.
  three.PooledDof().SetText("");
  q_->Calculate();
  EXPECT_FALSE(q_->Uncertainty().HasValue());
}

TEST_F(TypeA, CombinationRules) {
  struct {
    int mode;
    std::vector<std::string> readings;
    std::vector<double> observations;
  } cases[] = {
      {1, {"10", "10.5", "20", "20.7"}, {0.5, 0.7}},
      {2, {"10", "10.5", "20", "20.7"}, {-0.5, -0.7}},
      {3, {"1", "2.5", "2", "0", "1", "1"}, {1.0, 0.5}},
      {4, {"1", "3", "3.2", "1.4"}, {1.9}},
      {5, {"2", "3", "4", "5"}, {1.5, 1.25}},
      {6, {"3", "2"}, {1.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TTypeAExper& a = Observations(tiTypAExper, c.readings, c.mode);
    ASSERT_EQ(a.ObservationCount(), static_cast<int>(c.observations.size()));
    double sum = 0;
    for (size_t i = 0; i < c.observations.size(); ++i) {
      EXPECT_NEAR(V(a.Observation(static_cast<int>(i))), c.observations[i], 1e-14);
      sum += c.observations[i];
    }
    EXPECT_NEAR(V(q_->Value()), sum / c.observations.size(), 1e-14);
  }
}

TEST_F(TypeA, RatioWithZeroReading) {
  // Observation 2 of 5 divides by zero: it is an error, the others are computed, the mean is
  // empty.
  TTypeAExper& a =
      Observations(tiTypAExper, {"1", "2", "0", "3", "2", "4", "4", "2", "5", "10"}, 5);
  EXPECT_NEAR(V(a.Observation(0)), 2, 1e-15);
  EXPECT_TRUE(a.Observation(1).IsNotValid());
  EXPECT_EQ(a.Observation(1).FormatValue(TNumFormatObj()), "Error!");
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(a.Observation(i).HasValue()) << i;
  EXPECT_FALSE(q_->Value().HasValue());
  EXPECT_FALSE(q_->Uncertainty().HasValue());
  a.SetReadingText(2, "4");  // mending the reading mends its observation only
  EXPECT_NEAR(V(a.Observation(1)), 0.75, 1e-15);
  q_->Calculate();
  EXPECT_TRUE(q_->Value().HasValue());
}

TEST_F(TypeA, ReadingListsFollowCountAndMode) {
  TTypeAExper& a = Observations(tiTypAExper, {"1", "2", "3", "4", "5", "6"}, 1);
  EXPECT_EQ(a.ReadingCount(), 6);
  a.Count().SetText("2");  // shrinks from the end
  EXPECT_EQ(a.ReadingCount(), 4);
  EXPECT_EQ(a.Readings(3).Text(), "4");
  a.Count().SetText("4");
  EXPECT_EQ(a.ReadingCount(), 8);
  EXPECT_FALSE(a.Readings(7).HasValue());
  q_->Calculate();
  EXPECT_FALSE(q_->Value().HasValue());  // missing readings: missing observations
  a.SetMode(7);                          // two per group and one extra
  EXPECT_EQ(a.ReadingCount(), 9);
  a.SetMode(0);
  EXPECT_EQ(a.ReadingCount(), 4);
  EXPECT_EQ(&a.Observation(3), &a.Readings(3));
  try {
    a.SetMode(8);
    ADD_FAILURE();
  } catch (const EUncertError& e) {
    EXPECT_EQ(e.Number(), kErrObsModeIndex);
  }
  EXPECT_EQ(a.Mode(), 0);
}

TEST_F(TypeA, ReadingListsNearTheLimit) {
  TModelConfig config;
  config.ObsModes = {Mode(7, 1, 1), Mode(7, 1, 2), Mode(1, 0)};
  test::ScopedModelConfig scoped(config);
  TCustomSymbol* q = model_.AddQuantity("big");
  q->SetTypeClass(tiTypAExper);
  auto& a = *q->TypeAs<TTypeAExper>();
  a.Count().SetText("9362");  // 9362 * 7 + 1 = 65535 readings: the most there may be
  EXPECT_EQ(a.ReadingCount(), 65535);
  EXPECT_EQ(a.ObservationCount(), 9362);
  try {
    a.SetMode(1);  // 65536
    ADD_FAILURE();
  } catch (const EUncertError& e) {
    EXPECT_EQ(e.Number(), kErrTooManyReadings);
  }
  EXPECT_EQ(a.Mode(), 0);
  EXPECT_EQ(a.ReadingCount(), 65535);
  try {
    a.Count().SetText("9999");
    ADD_FAILURE();
  } catch (const EUncertError& e) {
    EXPECT_EQ(e.Number(), kErrTooManyReadings);
  }
  EXPECT_EQ(a.Count().Text(), "9362");
  a.SetMode(2);
  a.Count().SetText("9999");
  EXPECT_EQ(a.ReadingCount(), 9999);
  a.Count().SetText("1");
  EXPECT_EQ(a.ReadingCount(), 1);
}

TEST_F(TypeA, EqualObservationsHaveNoScatter) {
  // The mean of three 0.1 is not exactly 0.1; the deviations are rounding noise.
  Observations(tiTypAExper, {"0.1", "0.1", "0.1"});
  EXPECT_EQ(q_->TypeAs<TTypeAExper>()->Sdev().GetValue(), 0);
  EXPECT_EQ(q_->Uncertainty().GetValue(), 0);
}

TEST_F(TypeA, TypeChangeKeepsModeAndReadings) {
  Observations(tiTypAExper, {"1", "2", "3", "5"}, 1);
  const Extended x = q_->Value().GetValue();
  q_->SetTypeClass(tiTypAPldBay);
  auto& pooled = *q_->TypeAs<TTypeAPooledBayesian>();
  EXPECT_EQ(pooled.Mode(), 1);
  EXPECT_EQ(pooled.ReadingCount(), 4);
  EXPECT_EQ(pooled.Readings(3).Text(), "5");
  q_->Calculate();
  EXPECT_EQ(q_->Value().GetValue(), x);
}

}  // namespace
}  // namespace tarvik
