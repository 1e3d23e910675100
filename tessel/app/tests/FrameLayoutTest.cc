// The main window's rules without Qt: the pane bar's width from its
// setting, and the stored bar layout's version check.
#include "tessel/app/FrameLayout.h"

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
    if (version) SettingsStoreInUse()->WriteDword(kKey, "UIversion", *version);
    const bool kept = version == 3u;
    EXPECT_EQ(CheckStoredLayoutVersion(), kept);
    EXPECT_EQ(settings::MainFrameState.Get(), kept ? "AAAA" : "");
    platform::SettingsStore reread(file);
    EXPECT_EQ(reread.ReadDword(kKey, "UIversion"), 3u);
    EXPECT_EQ(reread.ReadString(kKey, "Settings"), kept ? "AAAA" : "");
  }
}

}  // namespace
}  // namespace tessel
