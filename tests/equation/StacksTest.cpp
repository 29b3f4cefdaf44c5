#include <functional>

#include <gtest/gtest.h>

#include "equation/Stacks.h"

namespace tarvik {
namespace {

int StackErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EStackError& e) {
    return e.Number();
  }
  return 0;
}

struct Outcome {
  int empty_error = 0;  // popping the new, empty stack
  int pushed = 0;       // pushes that succeeded
  int full_error = 0;   // the push that did not
  int popped = 0;       // pops until empty again
};

// Pops the empty stack, pushes until it refuses, then pops everything back.
template <class Stack, class Entry>
Outcome Exercise(Stack& s, const Entry& entry) {
  Outcome o;
  o.empty_error = StackErrorOf([&] { s.Pop(); });
  while (o.pushed < 70000 && o.full_error == 0) {
    o.full_error = StackErrorOf([&] { s.Push(entry); });
    if (o.full_error == 0) ++o.pushed;
  }
  while (StackErrorOf([&] { s.Pop(); }) == 0) ++o.popped;
  return o;
}

TEST(Stacks, CapacitiesGrowthAndErrors) {
  static int target;
  const struct {
    const char* stack;
    std::function<Outcome()> run;
    int capacity;
    int full_error;
    int empty_error;
  } cases[] = {
      {"scalar",
       [] {
         TAkkuStack s;
         return Exercise(s, TScalar{1, true});
       },
       65535, 200, 201},
      {"derivative pairs",
       [] {
         TDivStack s;
         return Exercise(s, TDivPair{});
       },
       65535, 200, 201},
      {"units",
       [] {
         TSIStack s;
         return Exercise(s, UnitVector{});
       },
       2000, 200, 201},
      {"texts",
       [] {
         TTextParamStack s;
         return Exercise(s, TTextParam{"a", 0});
       },
       2000, 200, 201},
      {"strings",
       [] {
         TStringStack s(5);
         return Exercise(s, std::string("a"));
       },
       5, 200, 201},
      {"pointers",
       [] {
         TListS s(3);
         return Exercise(s, static_cast<void*>(&target));
       },
       3, 203, 204},
      {"pointers beyond the largest capacity",
       [] {
         TListS s(100000);
         return Exercise(s, static_cast<void*>(&target));
       },
       65535, 203, 204},
  };
  for (const auto& c : cases) {
    const Outcome o = c.run();
    EXPECT_EQ(o.empty_error, c.empty_error) << c.stack;
    EXPECT_EQ(o.pushed, c.capacity) << c.stack;
    EXPECT_EQ(o.full_error, c.full_error) << c.stack;
    EXPECT_EQ(o.popped, c.capacity) << c.stack;
  }

  // The growing stacks start at 2000 and grow in steps of 200.
  TAkkuStack scalars;
  TDivStack pairs;
  EXPECT_EQ(scalars.Capacity(), 2000);
  EXPECT_EQ(pairs.Capacity(), 2000);
  for (int i = 0; i < 2001; ++i) {
    scalars.Push({static_cast<Extended>(i), true});
    pairs.Push({});
  }
  EXPECT_EQ(scalars.Capacity(), 2200);
  EXPECT_EQ(pairs.Capacity(), 2200);
  EXPECT_EQ(scalars.Pop().value, 2000);

  // An empty pointer comes off the stack as an error.
  TListS pointers(2);
  pointers.Push(nullptr);
  EXPECT_EQ(StackErrorOf([&] { pointers.Pop(); }), 205);
  EXPECT_EQ(pointers.Count(), 0);
}

// A pointer stack that frees what is left on it when it goes.
class TCountingList : public TListS {
 public:
  explicit TCountingList(std::vector<void*>& disposed) : TListS(10), disposed_(disposed) {}
  ~TCountingList() override { DisposeAll(); }

 protected:
  void Dispose(void* p) override { disposed_.push_back(p); }

 private:
  std::vector<void*>& disposed_;
};

TEST(Stacks, PointerStackDisposesWhatIsLeft) {
  int a = 0, b = 0, c = 0;
  std::vector<void*> disposed;
  {
    TCountingList list(disposed);
    list.Push(&a);
    list.Push(&b);
    list.Push(&c);
    EXPECT_EQ(list.Pop(), &c);
  }
  EXPECT_EQ(disposed, (std::vector<void*>{&b, &a}));
}

}  // namespace
}  // namespace tarvik
