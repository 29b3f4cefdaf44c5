#include "lib/Encoding.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(Encoding, RoundTripsEveryCodePage1252Byte) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Encoding, MapsTheSignsMetrologistsUse) {
  EXPECT_EQ(Cp1252ToUtf8("\xB5m"), "\xC2\xB5m");                 // micro
  EXPECT_EQ(Cp1252ToUtf8("\xB0" "C"), "\xC2\xB0" "C");            // degree
  EXPECT_EQ(Cp1252ToUtf8("\x89"), "\xE2\x80\xB0");                // per mille
  EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC"), "\x80");                // euro
  EXPECT_EQ(Utf8ToCp1252("\xCE\xA9"), "?");                       // Greek Omega is not in 1252
}

TEST(Encoding, MalformedUtf8BecomesQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1252("a\xC0\xAF" "b"), "a??b");  // overlong '/'
  EXPECT_EQ(Utf8ToCp1252("\xE2\x82"), "??");         // truncated
  EXPECT_EQ(Utf8ToCp1252("\xFF"), "?");
}

}  // namespace
}  // namespace tarvik
