#include <gtest/gtest.h>

#include "lib/CfgFile.h"
#include "lib/DateOrder.h"
#include "lib/WindowGeometry.h"

namespace tarvik {
namespace {

TEST(WindowGeometry, SavedUnlessMinimisedOrMaximised) {
  TCustomCfgFile cfg;
  SaveWindowGeometry(cfg, "Main", {10, 20, 800, 600}, TWindowState::Maximized);
  EXPECT_FALSE(cfg.Modified());
  SaveWindowGeometry(cfg, "Main", {10, 20, 800, 600});
  EXPECT_EQ(cfg.GetSectionLines("Window"),
            (TStrings{"Main.Top=10", "Main.Left=20", "Main.Width=800", "Main.Height=600"}));
  EXPECT_EQ(LoadWindowGeometry(cfg, "Main", {0, 0, 1, 1}, 1920, 1080, true),
            (TWindowGeometry{10, 20, 800, 600}));
}

struct GeometryCase {
  TWindowGeometry saved;
  TWindowGeometry expected;
};

TEST(WindowGeometry, LoadingMovesTheWindowBackOntoTheScreen) {
  // Screen 1000 x 800.
  const GeometryCase cases[] = {
      {{-5, -7, 400, 300}, {0, 0, 400, 300}},        // off the top left
      {{700, 100, 400, 300}, {0, 100, 400, 300}},    // top below 800 - 300/2
      {{600, 100, 400, 300}, {600, 100, 400, 200}},  // reaches below: height cut
      {{0, 900, 400, 300}, {0, 0, 400, 300}},        // left beyond 1000 - 400/2
      {{0, 700, 400, 300}, {0, 700, 300, 300}},      // width cut
  };
  for (const auto& c : cases) {
    TCustomCfgFile cfg;
    SaveWindowGeometry(cfg, "W", c.saved);
    EXPECT_EQ(LoadWindowGeometry(cfg, "W", {}, 1000, 800, true), c.expected)
        << c.saved.Top << "," << c.saved.Left;
  }
  TCustomCfgFile empty;
  EXPECT_EQ(LoadWindowGeometry(empty, "W", {50, 60, 640, 480}, 1000, 800, false),
            (TWindowGeometry{50, 60, 640, 480}));
  EXPECT_EQ(LoadWindowGeometry(empty, "W", {50, 60, 640, 480}, 1000, 800, true),
            (TWindowGeometry{0, 0, 640, 480}));
}

TEST(DateOrder, PatternsAndUnknownCodes) {
  EXPECT_EQ(DatePattern("DMY", '.'), "dd.mm.yyyy");
  EXPECT_EQ(DatePattern("YMD", '-'), "yyyy-mm-dd");
  EXPECT_EQ(QuotedDatePattern("MDY", '/'), "mm\"/\"dd\"/\"yyyy");
  EXPECT_EQ(DateOrderEntry("XYZ").Code, "DMY");
  EXPECT_EQ(DateOrderEntry("YMD").DisplayText, "YYYY | MM | DD");
  SetDateOrderDisplayText("YMD", "JJJJ | MM | TT");
  EXPECT_EQ(DateOrderEntry("YMD").DisplayText, "JJJJ | MM | TT");
  SetDateOrderDisplayText("YMD", "YYYY | MM | DD");
}

}  // namespace
}  // namespace tarvik
