#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "equation/FormatRules.h"
#include "lib/Exceptions.h"
#include "lib/Messages.h"
#include "model/Model.h"
#include "model/ModelErrors.h"
#include "model/ModelTestSupport.h"
#include "model/ResultType.h"
#include "model/TypeObj.h"

namespace tarvik {
namespace {

std::vector<std::string> Names(const TQuantityList& list) {
  std::vector<std::string> names;
  for (const TCustomSymbol* q : list) names.push_back(q->Name());
  return names;
}

std::vector<std::string> Names(const TDependencyList& list) {
  return Names(list.ToVector());
}

std::vector<std::string> Quantities(TCustomModel& model) {
  std::vector<std::string> names;
  for (int i = 0; i < model.Quantities().Count(); ++i) {
    names.push_back(model.Quantities().Symbol(i)->Name());
  }
  return names;
}

const TDependencyList& Deps(TCustomModel& model, const std::string& name) {
  return model.Find(name)->TypeAs<TCustomResult>()->DependencyList();
}

void Analyse(TCustomModel& model, const std::string& equations) {
  model.Equations().SetText(equations);
  model.Analyse();
}

using Strings = std::vector<std::string>;

TEST(ModelAnalysis, ClassifiesTheSymbols) {
  TCustomModel model;
  Analyse(model, "y = a*b + PI");
  EXPECT_EQ(Quantities(model), (Strings{"y", "a", "b", "PI"}));
  EXPECT_TRUE(model.Find("y")->IsResult());
  EXPECT_EQ(model.Find("a")->TypeIndex(), tiTypBRectang);  // "DefUncType" unset
  TCustomSymbol* pi = model.Find("PI");
  ASSERT_TRUE(pi->IsConstant());
  EXPECT_EQ(pi->TypeAs<TConstant>()->InputValue().Text(), "3.1415926535898");
  EXPECT_EQ(Names(model.ResultList()), (Strings{"y"}));
  EXPECT_EQ(Names(model.BudgetList()), (Strings{"y"}));
  EXPECT_EQ(Names(model.InputList()), (Strings{"a", "b"}));  // constants are no inputs
  EXPECT_EQ(Names(Deps(model, "y")), (Strings{"a", "b", "PI"}));
  EXPECT_FALSE(model.NeedsAnalysis());
  // The registry holds inputs and constants, not results.
  EXPECT_EQ(model.Registry().Count(), 3);
  EXPECT_EQ(model.Registry().Find("y"), nullptr);
  EXPECT_EQ(model.Registry().Find("a"), &model.Find("a")->Value());
}

TEST(ModelAnalysis, DefaultTypeFromTheSettings) {
  struct {
    const char* setting;
    int type;
  } cases[] = {{"TypBNormal", tiTypBNormal},
               {"typaexper", tiTypAExper},
               {"Nonsense", tiTypBRectang},
               {"Result", tiTypBRectang},
               {"Temp", tiTypBRectang}};
  for (const auto& c : cases) {
    TModelConfig config;
    config.DefUncType = c.setting;
    test::ScopedModelConfig scoped(config);
    TCustomModel model;
    Analyse(model, "y = e*a");
    EXPECT_EQ(model.Find("a")->TypeIndex(), c.type) << c.setting;
    EXPECT_TRUE(model.Find("e")->IsConstant());  // "E" compared without case
  }
}

TEST(ModelAnalysis, ObsoleteQuantitiesAreAskedFor) {
  TCustomModel model;
  Analyse(model, "y = a*b");
  const int id_a = model.Find("a")->ID();
  Strings asked;
  bool allow = false;
  bool stop = false;
  model.OnQueryDelete = TCustomModel::TQueryDeleteEvent(
      [&](TCustomModel*, const std::string& name, bool& stop_refusals, bool& allowed) {
        asked.push_back(name);
        allowed = allow;
        stop_refusals = stop_refusals || stop;
      });
  // Refused: nothing deleted, nothing created.
  model.Equations().SetText("y = a*c");
  EXPECT_THROW(model.Analyse(), EAbort);
  EXPECT_EQ(asked, (Strings{"b"}));
  EXPECT_EQ(Quantities(model), (Strings{"y", "a", "b"}));
  EXPECT_TRUE(model.NeedsAnalysis());
  // Allowed.
  allow = true;
  model.Analyse();
  EXPECT_EQ(Quantities(model), (Strings{"y", "a", "c"}));
  EXPECT_EQ(model.Find("a")->ID(), id_a);  // the quantities that stay are the same
  // The handler may stop further refusals: then everything asked for goes.
  allow = false;
  stop = true;
  asked.clear();
  Analyse(model, "y = d");
  EXPECT_EQ(asked, (Strings{"a", "c"}));
  EXPECT_EQ(Quantities(model), (Strings{"y", "d"}));
}

TEST(ModelAnalysis, InterimResultsAndDependencies) {
  TCustomModel model;
  Analyse(model, "z = y + d;\ny = a*b");
  EXPECT_TRUE(model.Find("y")->IsInterimResult());
  EXPECT_EQ(Names(Deps(model, "z")), (Strings{"y", "d", "a", "b"}));  // quantity order
  EXPECT_EQ(Names(Deps(model, "y")), (Strings{"a", "b"}));
  EXPECT_EQ(Names(model.ResultList()), (Strings{"z", "y"}));
  EXPECT_EQ(Names(model.BudgetList()), (Strings{"z"}));  // interim results start without budget
  EXPECT_TRUE(Deps(model, "z").Contains(model.Find("b")));
  EXPECT_FALSE(Deps(model, "y").Contains(model.Find("d")));
  EXPECT_EQ(Deps(model, "z").IndexOf(model.Find("a")), 2);
  EXPECT_EQ(Deps(model, "z").Items(3), model.Find("b"));
  // y becomes an input: its type changes, the lists follow.
  Analyse(model, "z = y + d");
  EXPECT_EQ(model.Find("y")->TypeIndex(), tiTypBRectang);
  EXPECT_EQ(Names(Deps(model, "z")), (Strings{"y", "d"}));
  // And back into an interim result.
  Analyse(model, "z = y + d;\ny = 2*a");
  EXPECT_TRUE(model.Find("y")->IsInterimResult());
  EXPECT_EQ(Names(Deps(model, "z")), (Strings{"y", "d", "a"}));
}

TEST(ModelAnalysis, UserFunctionsReadGlobals) {
  TCustomModel model;
  Analyse(model, "f(t) = t*k;\ny = f(a) + c");
  // k is read by the function's body only; the parameter t is no quantity.
  EXPECT_EQ(Quantities(model), (Strings{"k", "y", "a", "c"}));
  EXPECT_EQ(Names(Deps(model, "y")), (Strings{"k", "a", "c"}));
}

TEST(ModelAnalysis, DependencyLoops) {
  TCustomModel model;
  model.SetMultipleResults(true);
  model.Equations().SetText("a = b + x;\nb = a + y");
  try {
    model.Analyse();
    ADD_FAILURE();
  } catch (const EEquMathLoop& e) {
    EXPECT_EQ(e.Number(), kErrDependencyLoop);
  }
  // The lists are never left half built.
  EXPECT_THROW(model.ResultList(), EEquMathLoop);
  Analyse(model, "a = b + x;\nb = 2*y");
  EXPECT_EQ(Names(Deps(model, "a")), (Strings{"b", "x", "y"}));
}

TEST(ModelAnalysis, SeveralResults) {
  TCustomModel model;
  model.Equations().SetText("y1 = a;\ny2 = b");
  EXPECT_THROW(model.Analyse(), ECommonError);  // one result unless asked for more
  EXPECT_TRUE(model.Quantities().Count() == 0);
  model.SetMultipleResults(true);
  model.Analyse();
  EXPECT_EQ(Names(model.ResultList()), (Strings{"y1", "y2"}));
}

TEST(ModelAnalysis, ResultFlagsRebuildTheLists) {
  TCustomModel model;
  model.SetMultipleResults(true);
  Analyse(model, "y1 = a;\ny2 = b");
  auto* y2 = model.Find("y2")->TypeAs<TCustomResult>();
  y2->SetHB(false);
  EXPECT_EQ(model.LastChangeKind(), ckResultFlags);
  EXPECT_EQ(Names(model.BudgetList()), (Strings{"y1"}));
  y2->SetHC(true);
  EXPECT_EQ(Names(model.ResultCorrList()), (Strings{"y2"}));
  EXPECT_EQ(Names(model.ResultDisplayList()), (Strings{"y1", "y2"}));
}

TEST(ModelAnalysis, OneNotificationPerAnalysis) {
  TCustomModel model;
  int changes = 0;
  model.OnChange = TChangeCtrldObj::TNotifyEvent(
      std::function<void(TChangeCtrldObj*)>([&](TChangeCtrldObj*) { ++changes; }));
  model.Equations().SetText("y = a*b + c");
  changes = 0;
  model.Analyse();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(model.LastChangeKind(), ckStructure);
}

TEST(ModelEquations, HeadersNameTheItems) {
  TCustomModel model;
  std::vector<std::pair<std::string, std::string>> conflicts;
  model.Equations().OnNameConflict = TEquCollection::TNameConflictEvent(
      std::function<void(const std::string&, const std::string&)>(
          [&](const std::string& given, const std::string& used) {
            conflicts.emplace_back(given, used);
          }));
  model.Equations().SetText(
      "{$ Mass }m = m0 + dm\ndm = 2*k\n{$Volume} v = a*b\n{$Mass 2}\nrho = m/v\n{$}x = 1");
  TEquCollection& e = model.Equations();
  ASSERT_EQ(e.Count(), 4);
  EXPECT_EQ(e.Item(0)->Name(), "Mass");
  EXPECT_EQ(e.Item(0)->Lines(), (Strings{"m = m0 + dm", "dm = 2*k"}));
  EXPECT_EQ(e.Item(1)->Name(), "Volume");
  EXPECT_EQ(e.Item(1)->Lines(), (Strings{"v = a*b"}));
  EXPECT_EQ(e.Item(2)->Name(), "Mass 2");
  EXPECT_EQ(e.Item(3)->Name(), "Equation 0");  // an empty name
  EXPECT_TRUE(conflicts.empty());
  e.SetText("{$Mass}a = 1\n{$Mass}b = 2\n{$Mass 0}c = 3");
  EXPECT_EQ(e.Item(1)->Name(), "Mass 0");
  EXPECT_EQ(e.Item(2)->Name(), "Mass 1");
  EXPECT_EQ(conflicts, (std::vector<std::pair<std::string, std::string>>{{"Mass", "Mass 0"},
                                                                         {"Mass 0", "Mass 1"}}));
  EXPECT_EQ(e.GetText(), (Strings{"a = 1", "b = 2", "c = 3"}));
  EXPECT_TRUE(model.NeedsAnalysis());
}

// The name the engine gives the derivative of one symbol by another.
std::string Derivative(const std::string& of, const std::string& by) {
  return "\\derive\\" + of + "\\sl\\\\derive\\" + by;
}

TEST(ModelEquations, PartialDerivativeTexts) {
  TCustomModel model;
  Analyse(model, "y = a*b + z + PI;\nz = c/a");
  // y by a, b, PI and c (through z), then z by a and c, each text followed by an empty line:
  // d(ab + z + pi)/da = b + dz/da, /db = a, /dpi = 1, /dc = dz/dc; d(c/a)/da = -c/a^2,
  // d(c/a)/dc = 1/a.
  const Strings expected{Derivative("y", "a") + " = b + " + Derivative("z", "a") + ";",
                         "",
                         Derivative("y", "b") + " = a;",
                         "",
                         Derivative("y", "PI") + " = 1.0;",
                         "",
                         Derivative("y", "c") + " = " + Derivative("z", "c") + ";",
                         "",
                         Derivative("z", "a") + " = (-c)/sqr(a);",
                         "",
                         Derivative("z", "c") + " = 1.0/a;",
                         ""};
  EXPECT_EQ(model.Equations().PartialDerivativeTexts(), expected);
  // A renamed quantity is named in the texts at once.
  model.Find("b")->SetName("beta");
  const Strings& renamed = model.Equations().PartialDerivativeTexts();
  ASSERT_EQ(renamed.size(), expected.size());
  EXPECT_EQ(renamed[0], Derivative("y", "a") + " = beta + " + Derivative("z", "a") + ";");
  EXPECT_EQ(renamed[2], Derivative("y", "beta") + " = a;");
  // Equations being edited have no derivatives until they are analysed.
  model.Equations().SetText("y = 3*a");
  EXPECT_TRUE(model.Equations().PartialDerivativeTexts().empty());
  model.Analyse();
  EXPECT_EQ(model.Equations().PartialDerivativeTexts(),
            (Strings{Derivative("y", "a") + " = 3.0;", ""}));
}

TEST(ModelEquations, AtMost1024PartialDerivativeTexts) {
  // Results y0, y1, ... that each add up the same inputs x0, x1, ...: every derivative is 1.
  struct {
    int results;
    int inputs;
    const char* last;  // result and input of the last text listed
    const char* by;
    bool cut;
  } cases[] = {{32, 32, "y31", "x31", false}, {41, 25, "y40", "x23", true}};
  for (const auto& c : cases) {
    std::string sum = "x0";
    for (int i = 1; i < c.inputs; ++i) sum += " + x" + std::to_string(i);
    std::string equations;
    for (int k = 0; k < c.results; ++k) equations += "y" + std::to_string(k) + " = " + sum + ";\n";
    TCustomModel model;
    model.SetMultipleResults(true);
    Analyse(model, equations);
    const Strings& texts = model.Equations().PartialDerivativeTexts();
    ASSERT_EQ(texts.size(), c.cut ? 2049u : 2048u) << c.results;
    EXPECT_EQ(texts[2046], Derivative(c.last, c.by) + " = 1.0;") << c.results;
    EXPECT_EQ(texts[2047], "") << c.results;
    if (c.cut) {
      EXPECT_EQ(texts[2048], Msg(63));
    }
  }
}

TEST(ModelEquations, ResultsWriteTheirEquations) {
  TCustomModel model;
  Analyse(model, "z = 2*y + a;\ny = (a+b)/c");
  auto* z = model.Find("z")->TypeAs<TCustomResult>();
  auto* y = model.Find("y")->TypeAs<TCustomResult>();
  EXPECT_EQ(y->EquationText(), "y = (a + b)/c;");
  EXPECT_EQ(z->EquationText(),
            "z = 2.0\xB7"
            "y + a;");
  TFormatRules rules;
  rules.ForceDecimalPoint = false;
  rules.AssignTemplate = "%P1% <- %P2%";
  rules.SetSymbolText("a", "alpha");
  EXPECT_EQ(z->EquationTextWith(rules),
            "z <- 2\xB7"
            "y + alpha");
  model.Find("a")->SetName("a1");
  EXPECT_EQ(y->EquationText(), "y = (a1 + b)/c;");
  // Equations being edited are not written.
  model.Equations().SetText("z = y");
  EXPECT_EQ(z->EquationText(), "");
  EXPECT_EQ(z->EquationTextWith(rules), "");
}

TEST(ModelSorting, ByNameTypeAndEquations) {
  TModelConfig config;
  config.TypeOrder = {"2.0", "2", "3", "0"};
  test::ScopedModelConfig scoped(config);
  TCustomModel model;
  Analyse(model, "y = x_1 + c + B + x1 + PI");
  model.Find("c")->SetTypeClass(tiTypBNormal);
  model.SetCompOrder(1);  // underscores ignored, case ignored: x_1 and x1 keep their order
  EXPECT_EQ(Quantities(model), (Strings{"B", "c", "PI", "x_1", "x1", "y"}));
  EXPECT_EQ(model.LastChangeKind(), ckContent);
  model.SetCompOrder(2);  // normal (2.0), other Type B (2), constants (3), results (0)
  EXPECT_EQ(Quantities(model), (Strings{"c", "B", "x_1", "x1", "PI", "y"}));
  model.SetCompOrder(3);
  EXPECT_EQ(Quantities(model), (Strings{"y", "x_1", "c", "B", "x1", "PI"}));
  EXPECT_EQ(Names(model.InputList()), (Strings{"x_1", "c", "B", "x1"}));
}

TEST(ModelRename, CarriesTheNameThrough) {
  TCustomModel model;
  Analyse(model, "y = a*b + sin(a)");
  TCustomSymbol* a = model.Find("a");
  const int id = a->ID();
  a->SetName("alpha");
  EXPECT_EQ(model.Equations().GetText(), (Strings{"y = alpha*b + sin(alpha)"}));
  EXPECT_EQ(model.Find("alpha"), a);
  EXPECT_EQ(model.Find("a"), nullptr);
  EXPECT_EQ(model.Registry().Find("alpha"), &a->Value());
  EXPECT_EQ(model.LastChangeKind(), ckStructure);
  // The next analysis keeps the quantity with everything entered for it.
  model.SetNeedsAnalysis();
  model.Analyse();
  EXPECT_EQ(model.Find("alpha")->ID(), id);
  EXPECT_EQ(Quantities(model), (Strings{"y", "alpha", "b"}));
}

TEST(ModelRename, RefusesNamesTheAnalysisWouldNotKeep) {
  TCustomModel model;
  Analyse(model, "f(t) = 2*t;\ny = a*b + f(c)");
  TCustomSymbol* a = model.Find("a");
  struct {
    std::string name;
    int error;
  } cases[] = {
      {"2a", kErrNameNotValid}, {"a b", kErrNameNotValid},
      {"", kErrNameNotValid},   {"sin", kErrNameNotValid},
      {"f", kErrNameNotValid},  {std::string(256, 'n'), kErrNameNotValid},
  };
  for (const auto& c : cases) {
    try {
      a->SetName(c.name);
    } catch (const EUncertError& e) {
      EXPECT_TRUE(e.Number() == kErrNameNotValid || e.Number() == kErrNameUsed) << c.name;
      if (c.error == kErrNameNotValid) {
        EXPECT_EQ(e.Number(), c.error) << c.name;
      }
    }
    EXPECT_EQ(a->Name(), "a") << c.name;
    EXPECT_EQ(model.Equations().GetText()[1], "y = a*b + f(c)") << c.name;
  }
  EXPECT_THROW(a->SetName("b"), ENameNotUnique);  // another quantity's name
  a->SetName(std::string(255, 'n'));              // the longest name there may be
  model.SetNeedsAnalysis();
  model.Analyse();
  EXPECT_EQ(model.Find(std::string(255, 'n')), a);
}

TEST(ModelTabular, QuantitiesByName) {
  TCustomModel model;
  model.Tabular = true;
  TCustomSymbol* x = model.AddQuantity("x");
  EXPECT_EQ(x->TypeIndex(), tiTypBRectang);
  model.AddQuantity(std::string(255, 'q'));
  for (const std::string& bad : {std::string("1x"), std::string(""), std::string(256, 'q')}) {
    try {
      model.AddQuantity(bad);
      ADD_FAILURE() << bad;
    } catch (const EUncertError& e) {
      EXPECT_EQ(e.Number(), kErrNameNotValid);
    }
  }
  try {
    model.AddQuantity("x");
    ADD_FAILURE();
  } catch (const EUncertError& e) {
    EXPECT_EQ(e.Number(), kErrNameUsed);
  }
  model.SetNeedsAnalysis();
  model.Analyse();  // no equations: the quantities stay
  EXPECT_EQ(model.Quantities().Count(), 2);
  EXPECT_EQ(Names(model.InputList()), (Strings{"x", std::string(255, 'q')}));
  x->SetName("y");
  model.DeleteQuantity("y");
  EXPECT_EQ(model.Quantities().Count(), 1);
  EXPECT_EQ(model.Registry().Count(), 1);
}

TEST(ModelRegistry, ViewsFollowTheRegistry) {
  TCustomModel model;
  Analyse(model, "y = a + b");
  TCustomSymbol* a = model.Find("a");
  const TNamedValueList* view = a->RegistryView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Count(), 1);
  EXPECT_EQ(view->Find("a"), nullptr);
  Analyse(model, "y = a + b + c");
  EXPECT_EQ(a->RegistryView()->Count(), 2);
  EXPECT_NE(a->RegistryView()->Find("c"), nullptr);
  model.Find("c")->SetTypeClass(tiTypBNormal);  // the new type object keeps the registration
  EXPECT_EQ(model.Registry().Find("c"), &model.Find("c")->Value());
}

}  // namespace
}  // namespace tarvik
