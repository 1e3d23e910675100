// The main window's rules without Qt: the pane bar's width from its
// setting, and the stored bar layout's version check.
#include "tessel/app/frame/FrameLayout.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/tests/TestFolder.h"
#include "platform/SettingsStore.h"

namespace tessel {
namespace {

TEST(FrameLayout, PaneBarWidth) {
  struct Case {
    int stored, screen, width;
  };
  for (const Case& c : {Case{-1, 1920, 300}, Case{0, 1920, 300}, Case{1, 1920, 1}, Case{420, 1920, 420},
                        Case{9999999, 1920, 1920}, Case{9999999, 0, 9999999}, Case{-5, 800, 300}}) {
    EXPECT_EQ(PaneBarWidth(c.stored, c.screen), c.width) << c.stored << " on " << c.screen;
  }
}

TEST(FrameLayout, KindsOutsideTheTableShowNothing) {
  EXPECT_FALSE(BarShownForView(FrameBar::kStandardBar, static_cast<ViewKind>(3)));
  EXPECT_FALSE(BarShownForView(static_cast<FrameBar>(9), ViewKind::kLayout));
  EXPECT_EQ(PaneOfBar(FrameBar::kRunPages), Pane::kRunPages);
  EXPECT_EQ(PaneOfBar(FrameBar::kPlacerBar), Pane::kFileBrowser);
}

class StoredLayout : public test_support::FolderTest {
protected:
  void TearDown() override { ResetSettings(); }
};

// Version none, 2 and 3: only 3 keeps the stored layout; 3 is stored
// after each.
TEST_F(StoredLayout, AnotherVersionDropsTheStoredLayout) {
  constexpr const char* kKey = "Software\\Nordquill\\Tessel";
  const auto file = folder() / "settings.conf";
  for (const std::optional<std::uint32_t> version : {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(2),
                                                     std::optional<std::uint32_t>(3)}) {
    SCOPED_TRACE(version.value_or(0));
    std::filesystem::remove(file);
    ResetSettings();
    OpenSettingsKey(kKey, file);
    SettingsStoreInUse()->WriteString(kKey, "Settings", "AAAA");
    SettingsStoreInUse()->WriteString(kKey, "WindowPlacement", "10 20 800 600 1");
    if (version) SettingsStoreInUse()->WriteDword(kKey, "UIversion", *version);
    const bool kept = version == 3u;
    EXPECT_EQ(CheckStoredLayoutVersion(), kept);
    EXPECT_EQ(settings::MainFrameState.Get(), kept ? "AAAA" : "");
    platform::SettingsStore reread(file);
    EXPECT_EQ(reread.ReadDword(kKey, "UIversion"), 3u);
    EXPECT_EQ(reread.ReadString(kKey, "Settings"), kept ? "AAAA" : "");
    EXPECT_EQ(reread.ReadString(kKey, "WindowPlacement"), kept ? "10 20 800 600 1" : "");
  }
}

// The stored text round-trips; a damaged one is nothing; a placement from
// a larger screen, or off this one, comes back onto the screen whole.
TEST(FrameLayout, WindowPlacementTextAndTheScreen) {
  const WindowPlacement placed{-30, 40, 1280, 900, true};
  EXPECT_EQ(FormatWindowPlacement(placed), "-30 40 1280 900 1");
  EXPECT_EQ(ParseWindowPlacement(FormatWindowPlacement(placed)), placed);
  for (const char* bad : {"", "1 2 3 4", "1 2 3 4 1 5", "1 2 0 4 0", "1 2 3 -4 0", "1 2 3 4 2", "a b c d e", "1  2 3 4 0",
                          "99999999999 2 3 4 0"})
    EXPECT_FALSE(ParseWindowPlacement(bad)) << '"' << bad << '"';
  struct Case {
    WindowPlacement stored, shown;
  };
  // The screen's available rectangle: 1366 x 768 at (0, 24).
  const Case cases[] = {
      {{100, 100, 960, 720, false}, {100, 72, 960, 720, false}},       // too low: moved up
      {{-500, 300, 800, 400, false}, {0, 300, 800, 400, false}},       // off the left edge
      {{1300, 700, 800, 400, true}, {566, 392, 800, 400, true}},       // off the bottom right
      {{0, 0, 1920, 1200, false}, {0, 24, 1366, 768, false}},          // a larger screen's
      {{2147483000, 10, 500, 500, false}, {866, 24, 500, 500, false}},  // far away
  };
  for (const Case& c : cases) {
    const WindowPlacement shown = ClampToScreen(c.stored, 0, 24, 1366, 768);
    EXPECT_EQ(shown, c.shown) << FormatWindowPlacement(c.stored) << " gives " << FormatWindowPlacement(shown);
  }
}

// The first start: 960 x 720 inside a frame of 30 pixels above and 4 on
// the other sides, centred on the available rectangle, or as large as the
// rectangle leaves room for.
TEST(FrameLayout, FirstPlacementFitsTheScreenWithItsFrame) {
  const struct {
    const char* name;
    int x, y, width, height;
    WindowPlacement placed;
  } cases[] = {
      {"1920 x 1080 below a 24-pixel bar", 0, 24, 1920, 1056, {480, 205, 960, 720, false}},
      {"1366 x 768 less a 27-pixel panel", 0, 27, 1366, 741, {203, 57, 960, 707, false}},
      {"800 x 600", 0, 0, 800, 600, {4, 30, 792, 566, false}},
      {"a second screen on the right", 1920, 0, 1366, 768, {2123, 37, 960, 720, false}},
      {"no screen", 0, 0, 0, 0, {0, 0, 960, 720, false}},
  };
  for (const auto& c : cases) {
    const WindowPlacement placed = FirstPlacement(c.x, c.y, c.width, c.height, 30, 4);
    EXPECT_EQ(placed, c.placed) << c.name << ": " << FormatWindowPlacement(placed);
    if (c.width <= 0) continue;
    // The frame lies inside the rectangle.
    EXPECT_GE(placed.y - 30, c.y) << c.name;
    EXPECT_LE(placed.y + placed.height + 4, c.y + c.height) << c.name;
    EXPECT_GE(placed.x - 4, c.x) << c.name;
    EXPECT_LE(placed.x + placed.width + 4, c.x + c.width) << c.name;
  }
}

}  // namespace
}  // namespace tessel
