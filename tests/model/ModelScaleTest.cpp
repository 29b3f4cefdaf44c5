#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Model.h"
#include "model/ResultType.h"
#include "model/TypeObj.h"

namespace tarvik {
namespace {

// y = s0 + ... + s99, each s the sum of 100 inputs: 10,000 inputs, 100 interim results.
std::string WideModel() {
  std::string text;
  for (int i = 0; i < 100; ++i) {
    text += "s" + std::to_string(i) + " =";
    for (int j = 0; j < 100; ++j) {
      text += (j == 0 ? " a" : " + a") + std::to_string(i) + "_" + std::to_string(j);
    }
    text += ";\n";
  }
  text += "y =";
  for (int i = 0; i < 100; ++i) text += (i == 0 ? " s" : " + s") + std::to_string(i);
  return text;
}

TEST(ModelScale, TenThousandQuantities) {
  TCustomModel model;
  model.Equations().SetText(WideModel());
  model.Analyse();
  ASSERT_EQ(model.Quantities().Count(), 10101);
  EXPECT_EQ(model.InputList().size(), 10000u);
  EXPECT_EQ(model.ResultList().size(), 101u);
  const TDependencyList& deps = model.Find("y")->TypeAs<TCustomResult>()->DependencyList();
  EXPECT_EQ(deps.Count(), 10100);
  EXPECT_TRUE(deps.Contains(model.Find("a99_99")));
  for (int i = 0; i < model.Quantities().Count(); ++i) {
    if (auto* rect = model.Quantities().Symbol(i)->TypeAs<TTypeBRectang>()) {
      rect->InputValue().SetText("1");
      rect->HalfWidth().SetText("0.1");
    }
  }
  model.CalculateAll(false);
  EXPECT_TRUE(model.Find("a50_50")->Uncertainty().HasValue());
  model.SetCompOrder(1);
  EXPECT_EQ(model.Quantities().Symbol(0)->Name(), "a0_0");
  EXPECT_EQ(model.Quantities().Symbol(10100)->Name(), "y");
  model.Find("a7_7")->SetName("renamed");
  EXPECT_NE(model.Equations().GetText()[7].find("+ renamed +"), std::string::npos);
  // Everything but one quantity leaves the equations.
  int asked = 0;
  model.OnQueryDelete = TCustomModel::TQueryDeleteEvent(
      std::function<void(TCustomModel*, const std::string&, bool&, bool&)>(
          [&](TCustomModel*, const std::string&, bool&, bool&) { ++asked; }));
  model.Equations().SetText("y = renamed");
  model.Analyse();
  EXPECT_EQ(asked, 10099);
  EXPECT_EQ(model.Quantities().Count(), 2);
  EXPECT_EQ(model.Registry().Count(), 1);
}

TEST(ModelScale, LongChainOfInterimResults) {
  constexpr int kLinks = 3000;
  std::string text = "y = c" + std::to_string(kLinks - 1) + ";\n";
  for (int i = kLinks - 1; i > 0; --i) {
    text += "c" + std::to_string(i) + " = c" + std::to_string(i - 1) + " + a" + std::to_string(i) +
            ";\n";
  }
  text += "c0 = a0";
  TCustomModel model;
  model.Equations().SetText(text);
  model.Analyse();
  EXPECT_EQ(model.Find("y")->TypeAs<TCustomResult>()->DependencyList().Count(), 2 * kLinks);
  EXPECT_EQ(model.Find("c1")->TypeAs<TCustomResult>()->DependencyList().Count(), 3);
  // Closing the chain into a circle is found, however long it is.
  model.Equations().SetText(text + " + c" + std::to_string(kLinks - 2));
  model.SetMultipleResults(true);
  EXPECT_THROW(model.Analyse(), EEquMathLoop);
}

TEST(ModelScale, ManyQuantitiesInATable) {
  TCustomModel model;
  model.Tabular = true;
  for (int i = 0; i < 10000; ++i) model.AddQuantity("q" + std::to_string(i));
  EXPECT_EQ(model.InputList().size(), 10000u);
  for (int i = 0; i < 10000; i += 2) model.DeleteQuantity("q" + std::to_string(i));
  EXPECT_EQ(model.InputList().size(), 5000u);
  EXPECT_EQ(model.Registry().Count(), 5000);
}

}  // namespace
}  // namespace tarvik
