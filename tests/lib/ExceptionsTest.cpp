#include "lib/Exceptions.h"

#include <map>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

class ErrorTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrorTextLookup([this](int n) -> std::optional<std::string> {
      auto it = texts.find(n);
      if (it == texts.end()) return std::nullopt;
      return it->second;
    });
  }
  void TearDown() override { SetErrorTextLookup({}); }

  std::map<int, std::string> texts{{337, "Quantity '%s' not found"}, {341, "first|second"},
                                   {500, "no argument here"}};
};

TEST_F(ErrorTexts, MessageIsNumberColonTextWithArgument) {
  try {
    throw EUncertError(337, "x1");
  } catch (const ECommonError& e) {
    EXPECT_EQ(e.Message(), "337 : Quantity 'x1' not found");
    EXPECT_EQ(e.HelpContext(), 30337);
    EXPECT_EQ(e.Number(), 337);
    EXPECT_EQ(e.Argument(), "x1");
  }
}

TEST_F(ErrorTexts, BarBecomesLineBreakAndArgumentMayBeIgnored) {
  EXPECT_EQ(ECommonError(341).Message(), "341 : first\r\nsecond");
  EXPECT_EQ(ECommonError(500, "ignored").Message(), "500 : no argument here");
}

TEST(Errors, MissingTextHasTheFixedFallback) {
  EXPECT_EQ(ECommonError(4711).Message(), "4711 : Error: no Error-Message found!");
}

TEST(Errors, ParserErrorsCarryTheirPosition) {
  const ESymbolParsError e(12, "a$b", 2, 5, 17);
  const EParserError& p = e;
  EXPECT_EQ(p.Line(), 2);
  EXPECT_EQ(p.Column(), 5);
  EXPECT_EQ(p.Position(), 17);
  EXPECT_EQ(p.Argument(), "a$b");
  EXPECT_EQ(EComMathError(1).Detail(), -1);
}

}  // namespace
}  // namespace tarvik
