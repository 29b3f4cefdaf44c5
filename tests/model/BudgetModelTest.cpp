// Correlations kept by the model: imports, deleted quantities, results, Type A observations.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Budget.h"
#include "model/BudgetErrors.h"
#include "model/BudgetTestSupport.h"
#include "model/Imports.h"
#include "model/ModelCorrelations.h"

namespace tarvik {
namespace {

using test::BudgetModel;
using test::ErrorNumber;

TEST(ModelCorrelations, RemovedWithTheirQuantities) {
  BudgetModel m("y = a + b + c");
  m.Correlate("a", "b", "0.5");
  m.Correlate("b", "c", "0.25");
  int changes = 0;
  m.model.OnChange = TChangeCtrldObj::TNotifyEvent(
      std::function<void(TChangeCtrldObj*)>([&changes](TChangeCtrldObj*) { ++changes; }));
  m.Correlate("a", "c", "0.1");
  EXPECT_EQ(changes, 1);  // a correlation is a content change of the model
  EXPECT_EQ(m.model.LastChangeKind(), ckContent);

  const int b = m.ID("b");
  m.model.Equations().SetText("y = a + c");
  m.model.Analyse();
  EXPECT_FALSE(m.model.InputCorr().Contains(b));
  EXPECT_EQ(m.model.InputCorr().Count(), 1);
  // An input that becomes a result loses its input correlations.
  m.model.SetMultipleResults(true);
  m.model.Equations().SetText("y = a + c;\nc = 2*a");
  m.model.Analyse();
  EXPECT_EQ(m.model.InputCorr().Count(), 0);
}

TEST(TypeACorrelations, FromTheObservations) {
  BudgetModel m("y = a + b + c + d + e2");
  m.Observed("a", {"1", "2", "3"});
  m.Observed("b", {"1", "3", "2"});
  m.Observed("c", {"5", "6", "7", "9"});
  m.Observed("d", {"1", "", "2"});  // no estimate
  m.Input("e2", "1", "0.1");        // not from observations
  const auto corr = TypeACorrelations(m.model);
  ASSERT_NE(corr, nullptr);
  ASSERT_EQ(corr->Quantities.size(), 4u);
  // s(a, b) = (1 * 1 + 0 + 1 * 0) / (3 * 2), u(a) = u(b) = 1 / sqrt(3): r = 0.5
  EXPECT_NEAR(corr->Table.Coefficient(m.ID("a"), m.ID("b")), 0.5L, 1E-15L);
  EXPECT_EQ(corr->CellText(0, 1), "0.5000");
  EXPECT_EQ(corr->CellText(0, 0), "1");
  EXPECT_EQ(corr->CellText(0, 2), "");  // different numbers of observations
  EXPECT_EQ(corr->CellText(0, 3), ScreenFormat().Notvalid);
  EXPECT_FALSE(corr->Acceptable());
  EXPECT_FALSE(AcceptTypeACorrelations(m.model, *corr));
  EXPECT_EQ(m.model.InputCorr().Count(), 0);

  m.Q("d").TypeAs<TTypeA>()->SetReadingText(1, "4");
  const auto again = TypeACorrelations(m.model);
  ASSERT_TRUE(again->Acceptable());
  m.Correlate("a", "c", "0.9");  // kept: a and c have different numbers of observations
  ASSERT_TRUE(AcceptTypeACorrelations(m.model, *again));
  const TCorrTable& t = m.model.InputCorr();
  EXPECT_EQ(t.Get(m.ID("a"), m.ID("b")).Text(), "0.5000");
  EXPECT_FALSE(t.Get(m.ID("a"), m.ID("b")).Derived);
  EXPECT_EQ(t.Coefficient(m.ID("a"), m.ID("c")), 0.9L);
  // d: 1, 4, 2 against a: 1, 2, 3: sum of products 1, s(d) = sqrt(7/3), r = 1 / (2 s(d))
  EXPECT_EQ(t.Get(m.ID("a"), m.ID("d")).Text(), "0.3273");

  BudgetModel none("y = a");
  EXPECT_EQ(TypeACorrelations(none.model), nullptr);
}

// A model file that exports two quantities and their result correlation.
class TwoQuantitySource : public TSourceModelReader {
 public:
  void ReadSourceModel(const std::string&, TSourceModel& into) override {
    TSymbolCollection& q = *into.Quantities;
    for (const char* name : {"p", "s"}) {
      auto* x = new TCustomSymbol(name, nullptr, &q, tiTypBtDist);
      x->SetUnit("kg");
      auto& t = *x->TypeAs<TTypeBtDist>();
      t.InputValue().SetText("2");
      t.Ustd().SetText("0.1");
    }
    into.Correlations = {{"s", "p", text}};
  }
  std::string text = "0.5";
};

class ImportedCorrelations : public ::testing::Test {
 protected:
  ImportedCorrelations() {
    SetSourceModelReader(&reader_);
    test::WriteFileBytes(file_, "[Header]\n");
  }
  ~ImportedCorrelations() override { SetSourceModelReader(nullptr); }
  TImportSMU& Import(BudgetModel& m, const std::string& name, const std::string& source) {
    TCustomSymbol& q = m.Q(name);
    q.SetTypeClass(tiImport);
    q.SetUnit("kg");
    auto& import = *q.TypeAs<TImportSMU>();
    import.SetFileName(file_);
    import.SetSourceName(source);
    return import;
  }

  test::TempDir dir_;
  std::string file_ = (dir_ / "source.smu").string();
  TwoQuantitySource reader_;
};

TEST_F(ImportedCorrelations, AreTakenOverFromTheirFile) {
  BudgetModel m("y = w + v");
  Import(m, "w", "p");
  TImportSMU& v = Import(m, "v", "s");
  m.Q("y").SetUnit("kg");
  BudgetRun(m.model);
  const TCorrTable& t = m.model.InputCorr();
  ASSERT_EQ(t.Count(), 1);
  EXPECT_TRUE(t.Get(m.ID("w"), m.ID("v")).Derived);
  EXPECT_EQ(t.TextOf(m.ID("v"), m.ID("w")), "0.5000");
  EXPECT_NEAR(m.Uc("y"), std::sqrt(0.01L + 0.01L + 0.01L), 1E-15L);
  // Taken over again with every budget, which is no change of the model.
  int changes = 0;
  m.model.OnChange = TChangeCtrldObj::TNotifyEvent(
      std::function<void(TChangeCtrldObj*)>([&changes](TChangeCtrldObj*) { ++changes; }));
  BudgetRun(m.model);
  EXPECT_EQ(changes, 0);

  // An import whose unit is not its source's refuses the budget, which changes nothing.
  m.Q("w").SetUnit("g");
  EXPECT_EQ(ErrorNumber([&] { BudgetRun(m.model); }), kErrImportUnit);
  EXPECT_NEAR(m.Uc("y"), std::sqrt(0.03L), 1E-15L);
  m.Q("w").SetUnit("kg");

  // Detached from the file: the correlation with the other imports of that file goes.
  v.SetFileName("");
  EXPECT_EQ(t.Count(), 0);
}

}  // namespace
}  // namespace tarvik
