#include <gtest/gtest.h>

#include "lib/CharSource.h"
#include "support/TestSupport.h"

namespace tarvik {
namespace {

std::string ReadAll(TCustomChrSource& src) {
  std::string out;
  while (!src.Eos()) out += static_cast<char>(src.TakeChr());
  return out;
}

TEST(StringsChrSource, LineEndsReadAsOneBlank) {
  const std::vector<std::string> lines{"a", "b"};
  TStringsChrSource src(&lines);
  EXPECT_EQ(src.CurChr(), 'a');
  EXPECT_FALSE(src.Eol());
  EXPECT_EQ(src.NextChr(), ' ');
  EXPECT_TRUE(src.Eol());
  EXPECT_EQ(src.NextChr(), 'b');
  EXPECT_EQ(src.LineNo(), 1);
  EXPECT_EQ(src.Position(), 3);  // the line end counts as CR LF
  EXPECT_EQ(src.NextChr(), ' ');
  EXPECT_EQ(src.NextChr(), 0);
  EXPECT_TRUE(src.Eos());
  src.Reset();
  EXPECT_EQ(ReadAll(src), "a b ");
}

TEST(StringsChrSource, MoveByAndMarkCrossLines) {
  const std::vector<std::string> lines{"ab", "", "cd"};
  TStringsChrSource src(&lines);
  src.MoveBy(4);  // a b _ _ -> c
  EXPECT_EQ(src.CurChr(), 'c');
  EXPECT_EQ(src.LineNo(), 2);
  src.Mark();
  src.MoveBy(-3);
  EXPECT_EQ(src.CurChr(), 'b');
  src.MoveBy(-10);
  EXPECT_EQ(src.CurChr(), 'a');
  EXPECT_EQ(src.Position(), 0);
  src.MoveBy(100);  // stops at the end of the last line
  EXPECT_EQ(src.Column(), 2);
  EXPECT_EQ(src.LineNo(), 2);
  src.GoMark();
  EXPECT_EQ(src.CurChr(), 'c');
}

TEST(StrChrSource, OneBasedWithBoundedMoves) {
  TStrChrSource src("xyz");
  EXPECT_EQ(src.Position(), 1);
  EXPECT_EQ(src.LineNo(), -1);
  src.MoveBy(-5);
  EXPECT_EQ(src.CurChr(), 'x');
  src.MoveBy(2);
  EXPECT_EQ(src.CurChr(), 'z');
  src.NextChr();
  EXPECT_TRUE(src.Eos());
  EXPECT_EQ(src.CurChr(), 0);
  src.NextChr();
  EXPECT_EQ(src.Position(), 4);
  src.SetText("q");
  EXPECT_EQ(src.CurChr(), 'q');
}

TEST(ChrSource, ReadItemHandlesQuotesEscapesAndDelimiters) {
  TStrChrSource src("'a;b';c");
  EXPECT_EQ(src.ReadItem(';', '\''), "a;b");
  EXPECT_EQ(src.CurChr(), 'c');

  TStrChrSource joined("'x''y'\tz");
  EXPECT_EQ(joined.ReadItem(',', '\''), "xy");
  EXPECT_EQ(joined.ReadWord(','), "z");

  TStrChrSource escapes("a\\alpha\\;b\\n\\c;d\r\ne");
  EXPECT_EQ(escapes.ReadWord(';'), "a\\alpha\\");
  EXPECT_EQ(escapes.ReadWord(';'), "b\\n\\");  // a line break inside the item ends it
  EXPECT_EQ(escapes.ReadWord(';'), "c");
  EXPECT_EQ(escapes.ReadWord(';'), "d");  // stops before the line end
  EXPECT_EQ(escapes.CurChr(), '\r');
  escapes.SkipLineBreak();
  EXPECT_EQ(escapes.CurChr(), 'e');
}

TEST(ChrSource, SkipLineBreakTakesOneBreak) {
  const struct {
    const char* text;
    char after;
  } cases[] = {{"\rX", 'X'},   {"\nX", 'X'},    {"\r\nX", 'X'},
               {"\n\rX", 'X'}, {"\r\rX", '\r'}, {"\n\nX", '\n'}};
  for (const auto& c : cases) {
    TStrChrSource src(c.text);
    src.SkipLineBreak();
    EXPECT_EQ(src.CurChr(), static_cast<TChr>(c.after));
  }
}

TEST(ChrSource, MatchStrSkipToAndBrackets) {
  TStrChrSource src("begin(x)");
  int mismatch = -1;
  EXPECT_FALSE(src.MatchStr("bend", &mismatch));
  EXPECT_EQ(mismatch, 2);
  EXPECT_EQ(src.CurChr(), 'g');
  EXPECT_TRUE(src.SkipTo('('));
  EXPECT_EQ(src.BracketChr(), '(');
  EXPECT_EQ(src.BracketDepth, 1);
  EXPECT_FALSE(src.SkipTo('#'));
  EXPECT_TRUE(src.Eos());
}

TEST(FileChrSource, ReadsAcrossBlocksAndResets) {
  test::TempDir dir;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + i % 26);
  test::WriteFileBytes(dir / "f.txt", text);
  for (std::size_t block : {1u, 7u, 100u, 1000u, 8192u}) {
    TFileChrSource src((dir / "f.txt").string(), block);
    EXPECT_EQ(ReadAll(src), text) << block;
    EXPECT_EQ(src.Position(), 1000);
    src.Reset();
    EXPECT_EQ(src.Position(), 0);
    EXPECT_EQ(src.CurChr(), 'a');
  }
  EXPECT_THROW(TFileChrSource((dir / "f.txt").string()).Mark(), std::runtime_error);
}

TEST(FileChrSource, MissingFileIsAnEmptySourceWithAnError) {
  int reported = 0;
  TFileChrSource src("/nonexistent/folder/file.txt");
  EXPECT_TRUE(src.HasError());
  EXPECT_LT(src.ErrorCode(), 0);
  EXPECT_TRUE(src.Eos());
  EXPECT_EQ(src.CurChr(), 0);
  src.OnError = [&](TCustomChrSource&, int code) { reported = code; };
  src.SetError(7);
  EXPECT_EQ(reported, 7);
  src.ClearError();
  EXPECT_FALSE(src.HasError());
}

}  // namespace
}  // namespace tarvik
