#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "persistence/MultiLineText.h"
#include "persistence/PictureCoding.h"

namespace tarvik {
namespace {

using Lines = std::vector<std::string>;

// --- stored descriptions

TEST(StoredText, WrapsAsDescriptionsAreStored) {
  const std::string word100(100, 'w');
  const std::string words16 = "abcdefghijklmno abcdefghijklmno abcdefghijklmno abcdefghijklmno";
  struct Case {
    const char* what;
    std::string text;
    Lines stored;
  } cases[] = {
      {"short words on one line", "a few  short\twords", {"a few short words"}},
      {"single line break is a blank", "one\ntwo", {"one two"}},
      {"paragraph break is an empty line", "one\n\ntwo", {"one", "", "two"}},
      {"blank lines between paragraphs count once", "one\n\n\n\n  two", {"one", "", "two"}},
      {"leading breaks and blanks skipped", "\n\n  first", {"first"}},
      {"long word on a line of its own", "x " + word100 + " y", {"x", word100, "y"}},
      {"a line of 79 characters", words16 + " abcdefghijklmno", {words16 + " abcdefghijklmno"}},
      {"80 characters are too many", words16 + " abcdefghijklmnop",
       {words16, "abcdefghijklmnop"}},
      {"markup line break ends the line", "first\\n second", {"first\\n", "second"}},
      {"markup line break with its closing backslash", "first\\n\\second",
       {"first\\n\\", "second"}},
      {"an escape starting with n is no line break", "\\nu\\ = 3", {"\\nu\\ = 3"}},
      {"CR LF breaks", "one\r\n\r\ntwo", {"one", "", "two"}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapStoredText(c.text), c.stored) << c.what;
  }
}

TEST(StoredText, ReadsStoredLinesBack) {
  struct Case {
    const char* what;
    Lines stored;
    std::string text;
  } cases[] = {
      {"lines joined by one blank", {"one", "two"}, "one two"},
      {"a line starting with a blank is joined without one", {"one", " two"}, "one two"},
      {"empty line is a paragraph break", {"one", "", "two"}, "one\n\ntwo"},
      {"markup at the end breaks the line", {"first\\n", "second"}, "first\\n\nsecond"},
      {"markup before a blank breaks the line", {"a\\n b"}, "a\\n\n b"},
      {"markup with closing backslash", {"a\\n\\b"}, "a\\n\\\nb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnwrapStoredText(c.stored), c.text) << c.what;
  }
}

// What the program wrote is what it reads and writes again, for any text.
TEST(StoredText, StoredFormIsStableUnderReadAndWrite) {
  std::mt19937 rng(7);
  const std::vector<std::string> pieces = {"a",    "word",  "\\n",  "\\n\\", " ",  "  ",  "\n",
                                           "\n\n", "\t",    "\\nu\\", "x_1_", std::string(85, 'z'),
                                           "'",    "#13",   "[s]",  ";c"};
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    const Lines stored = WrapStoredText(text);
    EXPECT_EQ(WrapStoredText(UnwrapStoredText(stored)), stored) << text;
    for (const std::string& line : stored) {
      EXPECT_TRUE(line.size() < 80 || line.find(' ') == std::string::npos) << line;
    }
  }
}

TEST(StoredText, ModelLinesRoundTrip) {
  const Lines paragraphs = {"First paragraph, one line.", "", "Second paragraph."};
  EXPECT_EQ(UnwrapStoredLines(WrapStoredLines(paragraphs)), paragraphs);
  EXPECT_TRUE(UnwrapStoredLines({}).empty());
}

// --- picture codings

TEST(Base64, EncodesTheStandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, text] : vectors) {
    const Lines lines = Base64Lines(bytes);
    EXPECT_EQ(lines.empty() ? std::string() : lines[0], text);
    EXPECT_EQ(DecodeBase64(text), bytes);
  }
}

TEST(Base64, CutsLinesOf76AndSkipsLineBreaks) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
  const Lines lines = Base64Lines(bytes);
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 < lines.size()) {
      EXPECT_EQ(lines[i].size(), 76u);
    }
    joined += lines[i] + "\r\n";
  }
  EXPECT_EQ(DecodeBase64(joined), bytes);
}

TEST(Base64, RefusesBrokenText) {
  for (const char* broken : {"Zm9v!", "Zm9", "Z===", "Zg==Zg==", "Zm=9", "=Zm9"}) {
    EXPECT_FALSE(DecodeBase64(broken).has_value()) << broken;
  }
}

TEST(Base91, RoundTripsWithoutSectionOrCommentStarts) {
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(rng() % 300, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    const std::string text = EncodeBase91(bytes);
    EXPECT_EQ(text.find_first_of(";["), std::string::npos);
    // Line breaks as a file has them are skipped.
    std::string broken;
    for (size_t i = 0; i < text.size(); ++i) broken += (i % 50 == 49 ? "\r\n" : "") + text.substr(i, 1);
    EXPECT_EQ(DecodeBase91(broken), bytes);
  }
}

}  // namespace
}  // namespace tarvik
