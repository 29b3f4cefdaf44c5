#include "lib/Trace.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

class TraceFixture : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    trace::SetLineReceiver({});
    trace::SetTextReceiver({});
    trace::SetLogHook({});
    trace::EnableTextReceiver(false);
    trace::ClearBuffer();
    trace::SetBufferLimit(10000);
    trace::SetLevel(9);
  }
};

TEST_F(TraceFixture, LevelIsRightAlignedInTwoCharacters) {
  trace::Log(3, "x");
  EXPECT_EQ(trace::BufferedText(), " 3: x\r\n");
}

TEST_F(TraceFixture, LinesBeforeAReceiverAreDeliveredInOrder) {
  trace::DebugLine("one");
  trace::DebugLine("two");
  std::string text;
  std::vector<std::string> lines;
  trace::SetTextReceiver([&](std::string_view t) { text += t; });
  trace::EnableTextReceiver(true);
  EXPECT_EQ(text, "one\r\ntwo\r\n");
  trace::SetLineReceiver([&](std::string_view l) { lines.emplace_back(l); });
  trace::DebugLine("three");
  EXPECT_EQ(lines, std::vector<std::string>{"three"});
}

TEST_F(TraceFixture, HookSeesEveryLineAndLevelsAboveTheLimitAreDropped) {
  std::vector<std::pair<int, std::string>> seen;
  trace::SetLogHook([&](int level, std::string_view t) { seen.emplace_back(level, t); });
  trace::Log(1, "start");
  trace::Log(10, "stack %d", {7});  // above the default level: not even formatted
  EXPECT_EQ(seen.size(), 1u);
  trace::SetLevel(12);
  trace::Log(10, "stack %d", {7});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].second, "stack 7");
}

TEST_F(TraceFixture, BufferIsARing) {
  trace::SetBufferLimit(2);
  trace::DebugLine("a");
  trace::DebugLine("b");
  trace::DebugLine("c");
  EXPECT_EQ(trace::BufferedText(), "b\r\nc\r\n");
}

}  // namespace
}  // namespace tarvik
