#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "lib/Exceptions.h"
#include "model/Model.h"
#include "model/ModelErrors.h"
#include "model/ModelTestSupport.h"
#include "model/ResultType.h"
#include "model/TypeA.h"
#include "model/TypeObj.h"

namespace tarvik {
namespace {

const Extended kSqrt2 = std::sqrt(2.0L);
const Extended kSqrt3 = std::sqrt(3.0L);
const Extended kSqrt6 = std::sqrt(6.0L);
constexpr double kNoValue = -1;  // expected: the value has no number
constexpr double kInfinite = 10000;

TCustomSymbol& Quantity(TCustomModel& model, const std::string& name, int type) {
  TCustomSymbol* q = model.AddQuantity(name);
  q->SetTypeClass(type);
  return *q;
}

void ExpectValue(const TValueObj& v, double expected, const char* what) {
  if (expected == kNoValue) {
    EXPECT_FALSE(v.HasValue()) << what << " = " << static_cast<double>(v.GetValue());
    return;
  }
  ASSERT_TRUE(v.HasValue()) << what;
  EXPECT_NEAR(static_cast<double>(v.GetValue()), expected,
              1e-12 * std::max(1.0, std::fabs(expected)))
      << what;
  if (expected == kInfinite) {
    EXPECT_TRUE(v.IsInfinite()) << what;
  }
}

struct TTypeCase {
  const char* what;
  int type;
  std::function<void(TCustomSymbol&)> enter;
  double x, u, dof;
};

template <typename T>
T& As(TCustomSymbol& q) {
  return *q.TypeAs<T>();
}

// Best estimate, standard uncertainty and degrees of freedom of every input type, against the
// GUM's formulas (4.2, 4.3.7-4.3.9) and the Bayesian factor sqrt(nu / (nu - 2)).
TEST(InputTypes, EstimateUncertaintyAndDegreesOfFreedom) {
  const TTypeCase cases[] = {
      {"constant", tiConst, [](auto& q) { As<TConstant>(q).InputValue().SetText("5"); }, 5, 0,
       kInfinite},
      {"Poisson count", tiTypBPoisson,
       [](auto& q) { As<TTypeBPoisson>(q).InputValue().SetText("16"); }, 16, 4, kInfinite},
      {"normal", tiTypBNormal,
       [](auto& q) {
         As<TTypeBNormal>(q).InputValue().SetText("10");
         As<TTypeBNormal>(q).Uexp().SetText("0.2");
         As<TTypeBNormal>(q).Coverage().SetText("2");
       },
       10, 0.1, 50},
      {"normal without k", tiTypBNormal,
       [](auto& q) {
         As<TTypeBNormal>(q).InputValue().SetText("10");
         As<TTypeBNormal>(q).Uexp().SetText("0.2");
       },
       10, kNoValue, 50},
      {"t", tiTypBtDist,
       [](auto& q) {
         As<TTypeBtDist>(q).InputValue().SetText("1");
         As<TTypeBtDist>(q).Ustd().SetText("0.3");
         As<TTypeBtDist>(q).Dof().SetText("7");
       },
       1, 0.3, 7},
      {"Type A sum without dof", tiTypASum,
       [](auto& q) {
         As<TTypeASum>(q).InputValue().SetText("1");
         As<TTypeASum>(q).Ustd().SetText("0.3");
       },
       1, 0.3, kNoValue},
      {"summary of 9", tiTypAExpSum,
       [](auto& q) {
         As<TTypeAExtSum>(q).InputValue().SetText("3");
         As<TTypeAExtSum>(q).Sdev().SetText("0.6");
         As<TTypeAExtSum>(q).Count().SetText("9");
       },
       3, 0.2, 8},
      {"summary of 1", tiTypAExpSum,
       [](auto& q) {
         As<TTypeAExtSum>(q).InputValue().SetText("3");
         As<TTypeAExtSum>(q).Sdev().SetText("0.6");
         As<TTypeAExtSum>(q).Count().SetText("1");
       },
       3, 0.6, kNoValue},
      {"Bayesian summary of 5", tiTypABaySum,
       [](auto& q) {
         As<TTypeABayesianSum>(q).InputValue().SetText("3");
         As<TTypeABayesianSum>(q).Sdev().SetText("1");
         As<TTypeABayesianSum>(q).Count().SetText("5");
       },
       3, static_cast<double>(kSqrt2 / std::sqrt(5.0L)), kInfinite},
      {"Bayesian summary of 4", tiTypABaySum,
       [](auto& q) {
         As<TTypeABayesianSum>(q).InputValue().SetText("3");
         As<TTypeABayesianSum>(q).Sdev().SetText("1");
         As<TTypeABayesianSum>(q).Count().SetText("4");
       },
       3, static_cast<double>(kSqrt3 / 2), kInfinite},
      {"rectangular", tiTypBRectang,
       [](auto& q) {
         As<TTypeBRectang>(q).InputValue().SetText("10");
         As<TTypeBRectang>(q).HalfWidth().SetText("0.1");
       },
       10, static_cast<double>(0.1L / kSqrt3), kInfinite},
      {"rectangular range", tiTypBRectang,
       [](auto& q) { As<TTypeBRectang>(q).InputValue().SetText("9.9...10.1"); }, 10,
       static_cast<double>(0.1L / kSqrt3), kInfinite},
      {"rectangular half-width in percent", tiTypBRectang,
       [](auto& q) {
         As<TTypeBRectang>(q).InputValue().SetText("200");
         As<TTypeBRectang>(q).HalfWidth().SetText("5 %");
       },
       200, static_cast<double>(10 / kSqrt3), kInfinite},
      {"rectangular half-width relative", tiTypBRectang,
       [](auto& q) {
         As<TTypeBRectang>(q).InputValue().SetText("-200");
         As<TTypeBRectang>(q).HalfWidth().SetText("0.05 (rel)");
       },
       -200, static_cast<double>(10 / kSqrt3), kInfinite},
      {"relative without estimate", tiTypBRectang,
       [](auto& q) { As<TTypeBRectang>(q).HalfWidth().SetText("5 %"); }, kNoValue, kNoValue,
       kInfinite},
      {"triangular", tiTypBTriangl,
       [](auto& q) {
         As<TTypeBTriangl>(q).InputValue().SetText("1");
         As<TTypeBTriangl>(q).HalfWidth().SetText("0.6");
       },
       1, static_cast<double>(0.6L / kSqrt6), kInfinite},
      {"U-shaped", tiTypBUShaped,
       [](auto& q) {
         As<TTypeBUShaped>(q).InputValue().SetText("1");
         As<TTypeBUShaped>(q).HalfWidth().SetText("0.2");
       },
       1, static_cast<double>(0.2L / kSqrt2), kInfinite},
      {"trapezoidal", tiTypBTrapez,
       [](auto& q) {
         As<TTypeBTrapez>(q).InputValue().SetText("1");
         As<TTypeBTrapez>(q).HalfWidth().SetText("1");
         As<TTypeBTrapez>(q).ShapeFactor().SetText("0.5");
       },
       1, std::sqrt(1.25 / 6), kInfinite},
      {"trapezoidal without shape", tiTypBTrapez,
       [](auto& q) {
         As<TTypeBTrapez>(q).InputValue().SetText("1");
         As<TTypeBTrapez>(q).HalfWidth().SetText("1");
       },
       1, kNoValue, kInfinite},
      {"calculated", tiCalculated, [](auto&) {}, kNoValue, kNoValue, kNoValue},
  };
  for (const TTypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    TCustomModel model;
    TCustomSymbol& q = Quantity(model, "x", c.type);
    q.SetUnit("mm");
    c.enter(q);
    q.Calculate();
    ExpectValue(q.Value(), c.x, "x");
    ExpectValue(q.Uncertainty(), c.u, "u");
    ExpectValue(q.Dof(), c.dof, "dof");
    if (q.Value().HasValue()) {
      EXPECT_EQ(q.Value().GetUnit(), "mm");
    }
    if (q.Uncertainty().HasValue()) {
      EXPECT_EQ(q.Uncertainty().GetUnit(), "mm");
    }
  }
}

TEST(InputTypes, NormalCoverageAndDegreesOfFreedom) {
  TCustomModel model;
  TCustomSymbol& q = Quantity(model, "x", tiTypBNormal);
  auto& normal = As<TTypeBNormal>(q);
  normal.Uexp().SetText("0.4");
  try {
    normal.Coverage().SetText("0");
    ADD_FAILURE();
  } catch (const EUncertError& e) {
    EXPECT_EQ(e.Number(), 515);
  }
  q.Calculate();
  EXPECT_FALSE(q.Uncertainty().HasValue());
  EXPECT_EQ(q.Dof().GetValue(), 50);  // "DOFN" in every case
  TModelConfig config;
  config.DOFN = 30;
  test::ScopedModelConfig scoped(config);
  normal.Coverage().SetText("2");
  q.Calculate();
  EXPECT_EQ(q.Uncertainty().GetValue(), 0.2L);
  EXPECT_EQ(normal.AbsoluteUexp().GetValue(), 0.4L);
  EXPECT_EQ(q.Dof().GetValue(), 30);
}

TEST(InputTypes, RangesOfLimitedDistributions) {
  TCustomModel model;
  TCustomSymbol& q = Quantity(model, "x", tiTypBRectang);
  auto& rect = As<TTypeBRectang>(q);
  rect.InputValue().SetText("1...3");
  // The range gives estimate and half-width at once, the half-width written with 3 digits.
  EXPECT_EQ(rect.InputValue().ValueMode(), vmRange);
  EXPECT_EQ(q.Value().GetValue(), 2);
  EXPECT_EQ(rect.HalfWidth().Text(), "1");
  rect.InputValue().SetText("0.1...0.2345678");
  EXPECT_EQ(rect.HalfWidth().Text(), "0.0673");
  for (const char* bad : {"1...x", "1 mm...2", "...2", "1...", "1..2"}) {
    try {
      rect.InputValue().SetText(bad);
      ADD_FAILURE() << bad;
    } catch (const EUncertError& e) {
      EXPECT_EQ(e.Number(), 503) << bad;
    }
    EXPECT_EQ(rect.InputValue().Text(), "0.1...0.2345678");
  }
  // Shown as entered, with the unit.
  q.SetUnit("V");
  EXPECT_EQ(rect.InputValue().FormatText(TNumFormatObj()), "0.1...0.2345678 V");
}

TEST(InputTypes, FormulasSeeTheRegistry) {
  TCustomModel model;
  TCustomSymbol& a = Quantity(model, "a", tiConst);
  TCustomSymbol& b = Quantity(model, "b", tiTypBRectang);
  As<TConstant>(a).InputValue().SetText("2");
  As<TTypeBRectang>(b).InputValue().SetText("=a*3");
  As<TTypeBRectang>(b).HalfWidth().SetText("=val/100");  // val: b's own best estimate
  EXPECT_FALSE(b.Value().Referable());  // given by a formula: not for other formulas
  model.CalculateAll(false);
  ExpectValue(b.Value(), 6, "b");
  ExpectValue(b.Uncertainty(), static_cast<double>(0.06L / kSqrt3), "u(b)");
  TCustomSymbol& c = Quantity(model, "c", tiConst);
  EXPECT_THROW(As<TConstant>(c).InputValue().SetText("=b*2"), ECommonError);
  // Without a value of a the estimate of b is gone, not left at its old number.
  As<TConstant>(a).InputValue().SetText("");
  model.CalculateAll(false);
  EXPECT_FALSE(b.Value().HasValue());
  EXPECT_FALSE(b.Uncertainty().HasValue());
  // A Poisson count given by a formula.
  TCustomSymbol& p = Quantity(model, "p", tiTypBPoisson);
  As<TConstant>(a).InputValue().SetText("4.5");
  As<TTypeBPoisson>(p).InputValue().SetText("=a*2");
  model.CalculateAll(false);
  ExpectValue(p.Uncertainty(), 3, "u(p)");
}

TEST(InputTypes, TypeChangesKeepWhatTheTypesShare) {
  TCustomModel model;
  TCustomSymbol& q = Quantity(model, "x", tiTypBRectang);
  q.SetUnit("g");
  As<TTypeBRectang>(q).InputValue().SetText("10");
  As<TTypeBRectang>(q).HalfWidth().SetText("0.3");
  q.SetTypeClass(tiTypBTrapez);
  EXPECT_EQ(As<TTypeBTrapez>(q).InputValue().Text(), "10");
  EXPECT_EQ(As<TTypeBTrapez>(q).HalfWidth().Text(), "0.3");
  EXPECT_EQ(As<TTypeBTrapez>(q).HalfWidth().GetUnit(), "g");
  As<TTypeBTrapez>(q).InputValue().SetText("9...11");
  q.SetTypeClass(tiTypBTriangl);
  EXPECT_EQ(As<TTypeBTriangl>(q).InputValue().Text(), "9...11");  // ranges between limited types
  EXPECT_EQ(As<TTypeBTriangl>(q).HalfWidth().Text(), "1");
  q.SetTypeClass(tiTypBNormal);
  EXPECT_EQ(As<TTypeBNormal>(q).InputValue().Text(), "");  // but not into other types
  As<TTypeBNormal>(q).InputValue().SetText("7");
  q.SetTypeClass(tiTypBtDist);
  EXPECT_EQ(As<TTypeBtDist>(q).InputValue().Text(), "7");
  As<TTypeBtDist>(q).Ustd().SetText("0.5");
  As<TTypeBtDist>(q).Dof().SetText("12");
  q.SetTypeClass(tiTypASum);
  EXPECT_EQ(As<TTypeASum>(q).Ustd().Text(), "0.5");
  EXPECT_EQ(As<TTypeASum>(q).Dof().Text(), "12");
  q.SetTypeClass(tiTypAExpSum);
  As<TTypeAExtSum>(q).Sdev().SetText("0.4");
  As<TTypeAExtSum>(q).Count().SetText("3");
  q.SetTypeClass(tiTypABaySum);
  EXPECT_EQ(As<TTypeABayesianSum>(q).Sdev().Text(), "0.4");
  EXPECT_EQ(As<TTypeABayesianSum>(q).Count().Text(), "");  // 3 is below the Bayesian minimum
  EXPECT_EQ(As<TTypeABayesianSum>(q).InputValue().Text(), "7");
  // The type's values leave the quantity's collections with the old type object.
  EXPECT_NO_THROW(q.Inputs().FindKind(vkSdev));
  EXPECT_NO_THROW(q.Outputs().FindKind(vkVarConv));
}

TEST(InputTypes, ChangeByKind) {
  TCustomModel model;
  TCustomSymbol& q = Quantity(model, "x", tiTypBRectang);
  const TCustomTypeObj* before = &q.TypeObj();
  q.SetTypeByKind(tkTypeB);  // rectangular is the default Type B
  EXPECT_EQ(&q.TypeObj(), before);
  q.SetTypeByKind(tkTypeB, 0);
  EXPECT_EQ(q.TypeIndex(), tiTypBNormal);
  q.SetTypeByKind(tkTypeA);
  EXPECT_EQ(q.TypeIndex(), tiTypAExper);
  q.SetTypeClass(tiTypASum);  // summaries are not selectable
  q.SetTypeByKind(tkTypeB);
  EXPECT_EQ(q.TypeIndex(), tiTypASum);
  // Without a model a type is not chosen by kind.
  TSymbolCollection loose;
  auto* free = new TCustomSymbol("f", nullptr, &loose, tiTypBRectang);
  free->SetTypeByKind(tkTypeB, 0);
  EXPECT_EQ(free->TypeIndex(), tiTypBRectang);
}

TEST(InputTypes, UnitAndDefinitionLimits) {
  TCustomModel model;
  TCustomSymbol& q = Quantity(model, "x", tiTypBNormal);
  q.SetUnit(std::string(255, 'm'));
  EXPECT_EQ(As<TTypeBNormal>(q).Uexp().GetUnit(), std::string(255, 'm'));
  EXPECT_EQ(As<TTypeBNormal>(q).Coverage().GetUnit(), "");  // a factor has no unit
  try {
    q.SetUnit(std::string(300, 'm'));
    ADD_FAILURE();
  } catch (const ECommonError& e) {
    EXPECT_EQ(e.Number(), kErrUnitTooLong);
  }
  EXPECT_EQ(q.Unit(), std::string(255, 'm'));
  q.SetDefinition(std::string(255, 'd'));
  EXPECT_THROW(q.SetDefinition(std::string(256, 'd')), ECommonError);
  EXPECT_EQ(q.Definition(), std::string(255, 'd'));
}

TEST(InputTypes, RelativeAndPercentUncertainty) {
  TCustomModel model;
  TCustomSymbol& q = Quantity(model, "x", tiTypBtDist);
  As<TTypeBtDist>(q).InputValue().SetText("-4");
  As<TTypeBtDist>(q).Ustd().SetText("0.1");
  q.Calculate();
  EXPECT_NEAR(static_cast<double>(q.RelativeUncertainty().GetValue()), 0.025, 1e-15);
  EXPECT_EQ(q.RelativeUncertainty().GetUnit(), "(rel)");
  EXPECT_NEAR(static_cast<double>(q.PercentUncertainty().GetValue()), 2.5, 1e-13);
  EXPECT_EQ(q.PercentUncertainty().GetUnit(), "% (rel)");
  As<TTypeBtDist>(q).InputValue().SetText("0");
  q.Calculate();
  EXPECT_EQ(q.RelativeUncertainty().GetValue(), 0.1L);  // u itself for x = 0
}

}  // namespace
}  // namespace tarvik
