#include "model/ChangeCtrl.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

// A model that records what reaches it, as the real model does with LastChangeKind.
class RecordingModel : public TMBaseObj {
 public:
  RecordingModel() : TMBaseObj("model", nullptr, nullptr) {
    SetModel(this);
    OnChange = TNotifyEvent(this, &RecordingModel::Notified);
  }
  using TMBaseObj::EndUpdate;
  void EndUpdate(int kind, int id) override {
    last_kind = kind;
    last_id = id;
    TMBaseObj::EndUpdate(kind, id);
  }
  void Notified(TChangeCtrldObj*) { ++notifications; }

  int last_kind = 0;
  int last_id = 0;
  int notifications = 0;
};

class Item : public TMBaseObj {
 public:
  Item(const std::string& name, TMBaseObj* model, TCollection* collection)
      : TMBaseObj(name, model, collection) {}
  void Rename(const std::string& name) override {
    renamed_to.push_back(name);
    TMBaseObj::Rename(name);
  }
  std::vector<std::string> renamed_to;
};

TEST(ChangeCtrl, NestedGroupsRaiseOneNotificationAtTheOuterEnd) {
  TChangeCtrldObj obj;
  int count = 0;
  obj.OnChange = TChangeCtrldObj::TNotifyEvent([&](TChangeCtrldObj* sender) {
    EXPECT_EQ(sender, &obj);
    ++count;
  });
  obj.BeginUpdate();
  obj.BeginUpdate();
  obj.EndUpdate();
  EXPECT_EQ(count, 0);
  obj.EndUpdate();
  EXPECT_EQ(count, 1);
  // Surplus closes fire each time and never drive the count below zero.
  obj.EndUpdate();
  obj.EndUpdate();
  EXPECT_EQ(count, 3);
  EXPECT_EQ(obj.UpdateCount(), 0);
  obj.BeginUpdate();
  EXPECT_EQ(obj.UpdateCount(), 1);
}

TEST(ChangeCtrl, ModelItemsReportOneChangeWithTheLastKind) {
  RecordingModel model;
  TMBaseCollection quantities(&model);
  auto* q = new Item("a", &model, &quantities);
  q->BeginUpdate();
  q->BeginUpdate();
  EXPECT_EQ(model.UpdateCount(), 2);
  q->EndUpdate(ckUnit, 7);
  EXPECT_EQ(model.notifications, 0);
  q->EndUpdate(ckContent, 7);
  EXPECT_EQ(model.notifications, 1);
  EXPECT_EQ(model.last_kind, ckContent);
  EXPECT_EQ(model.last_id, 7);
  EXPECT_EQ(model.UpdateCount(), 0);

  // A group closed without a kind still closes the model's group: nothing stays open.
  q->BeginUpdate();
  q->EndUpdate();
  EXPECT_EQ(model.UpdateCount(), 0);
  EXPECT_EQ(model.notifications, 2);
  EXPECT_EQ(model.last_kind, ckContent);
  EXPECT_EQ(model.last_id, -1);

  // The model's own groups are not forwarded to itself.
  model.BeginUpdate();
  EXPECT_EQ(model.UpdateCount(), 1);
  model.EndUpdate(ckStructure, -1);
  EXPECT_EQ(model.notifications, 3);
  EXPECT_EQ(model.last_kind, ckStructure);
}

TEST(ChangeCtrl, NamesAreUniqueWithinTheirCollection) {
  TBaseCollection c;
  auto* a = new Item("a", nullptr, &c);
  auto* b = new Item("b", nullptr, &c);

  a->SetName("a");  // its own name: accepted although the collection holds it
  EXPECT_TRUE(a->renamed_to.empty());

  try {
    b->SetName("a");
    FAIL() << "duplicate name accepted";
  } catch (const ENameNotUnique& e) {
    EXPECT_STREQ(e.what(), "Error: a exists allready in collection");
  }
  EXPECT_EQ(b->GetName(), "b");

  b->SetName("A");  // differs in case only
  EXPECT_EQ(b->GetName(), "A");
  EXPECT_EQ(b->renamed_to, std::vector<std::string>{"A"});
  EXPECT_EQ(c.IndexOfName("A"), 1);
  EXPECT_EQ(c.IndexOfName("B"), -1);
  EXPECT_EQ(c.FindByName("a"), a);
  EXPECT_EQ(c.FindByName("x"), nullptr);

  // A duplicate given at creation fails the construction and leaves the collection as it was.
  EXPECT_THROW(new Item("a", nullptr, &c), ENameNotUnique);
  EXPECT_EQ(c.Count(), 2);
}

TEST(ChangeCtrl, FirstNameIsStoredWithoutRename) {
  Item free_item("", nullptr, nullptr);
  free_item.SetName("x");
  EXPECT_TRUE(free_item.renamed_to.empty());
  free_item.SetName("y");
  EXPECT_EQ(free_item.renamed_to, std::vector<std::string>{"y"});
}

TEST(ChangeCtrl, StringViewFollowsTheCollection) {
  TBaseCollection c;
  const TBCollectAsStrings& view = c.AsStrings();
  auto* a = new Item("alpha", nullptr, &c);
  new Item("beta", nullptr, &c);
  EXPECT_EQ(view.Count(), 2);
  EXPECT_EQ(view.Strings(1), "beta");
  EXPECT_EQ(view.Objects(0), a);
  EXPECT_EQ(view.IndexOf("beta"), 1);
  EXPECT_EQ(view.IndexOf("Beta"), -1);

  a->SetName("gamma");
  EXPECT_EQ(view.Strings(0), "gamma");
  delete a;  // destroying an item removes it from its collection
  EXPECT_EQ(view.Count(), 1);
  EXPECT_EQ(view.Strings(0), "beta");

  TNamedItemList list{{"stale", nullptr}};
  c.AssignTo(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "beta");
  EXPECT_EQ(list[0].item, c.Items(0));
  EXPECT_THROW(c.Items(1), std::out_of_range);
}

TEST(ChangeCtrl, SharedObjectsLiveUntilTheLastHolderLetsGo) {
  TBaseCollection files;
  auto* shared = new Item("file", nullptr, &files);
  shared->AddRef();
  shared->AddRef();
  shared->DropRef();
  EXPECT_FALSE(shared->FreeIfUnreferenced());
  EXPECT_EQ(files.Count(), 1);
  shared->DropRef();
  shared->DropRef();  // never below zero
  EXPECT_EQ(shared->RefCount(), 0);
  EXPECT_TRUE(shared->FreeIfUnreferenced());
  EXPECT_EQ(files.Count(), 0);
}

TEST(ChangeCtrl, ItemsMoveBetweenCollections) {
  TBaseCollection first;
  TBaseCollection second;
  auto* x = new Item("x", nullptr, &first);
  x->SetCollection(&second);
  EXPECT_EQ(first.Count(), 0);
  EXPECT_EQ(second.Count(), 1);
  EXPECT_EQ(x->Index(), 0);
  new Item("y", nullptr, &second);
  second.Delete(0);
  EXPECT_EQ(second.AsStrings().Strings(0), "y");
}

TEST(ChangeCtrl, HandlersCompareByObjectAndMethod) {
  RecordingModel m1;
  RecordingModel m2;
  using E = TChangeCtrldObj::TNotifyEvent;
  EXPECT_EQ(E(&m1, &RecordingModel::Notified), E(&m1, &RecordingModel::Notified));
  EXPECT_FALSE(E(&m1, &RecordingModel::Notified) == E(&m2, &RecordingModel::Notified));
  const E free_handler([](TChangeCtrldObj*) {});
  const E copy = free_handler;
  EXPECT_EQ(copy, free_handler);
  EXPECT_FALSE(E([](TChangeCtrldObj*) {}) == free_handler);
  EXPECT_EQ(E(), E());
}

}  // namespace
}  // namespace tarvik
