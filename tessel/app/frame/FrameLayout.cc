/*
 * Qt-free rules for the main window's layout: a table of which bars each view kind shows, the pane
 * behind each pane bar, the pane bar's width, and the window placement's text form, fit to the
 * screen, first-start placement and stored-layout version check. Format and Parse are inverses for
 * the five-number text that the placement setting keeps.
 */
#include "tessel/app/frame/FrameLayout.h"

#include <algorithm>
#include <vector>

#include "common/Numbers.h"

namespace tessel {
namespace {

// Rows: the bars in FrameBar order; columns: no view, layout, template,
// imposition.
constexpr bool kShown[kFrameBarCount][4] = {
    {true, false, false, false},  // standard toolbar
    {false, true, false, false},  // placer bar
    {false, false, true, false},  // template bar
    {false, false, false, true},  // imposition bar
    {false, true, true, true},    // Work Files
    {false, true, false, false},  // Positioning
    {false, true, false, false},  // Screens
    {false, false, true, true},   // Run Pages
    {false, false, true, true},   // Binding
};

}  // namespace

namespace settings {
CRegIntSetting UIversion("UIversion", 0, 99999999, 0);
CRegIntSetting MainFrm_DockedBarWidth("MainFrm_DockedBarWidth", -1, 9999999, -1);
CRegStringSetting MainFrameState("Settings", "");
CRegStringSetting MainFrm_WindowPlacement("WindowPlacement", "");
}  // namespace settings

bool BarShownForView(FrameBar bar, ViewKind kind) {
  // The column is the kind plus 1, so kNoView (-1) reads column 0 and kTemplate (1) reads column
  // 2; any bar or kind outside the table shows nothing.
  const int row = static_cast<int>(bar), column = static_cast<int>(kind) + 1;
  if (row < 0 || row >= kFrameBarCount || column < 0 || column > 3) return false;
  return kShown[row][column];
}

Pane PaneOfBar(FrameBar bar) {
  switch (bar) {
    case FrameBar::kWorkFiles: return Pane::kWorkPages;
    case FrameBar::kPositioning: return Pane::kPositioning;
    case FrameBar::kScreens: return Pane::kScreens;
    case FrameBar::kRunPages: return Pane::kRunPages;
    case FrameBar::kBinding: return Pane::kBinding;
    // The four toolbars have no pane and fall to kFileBrowser.
    default: return Pane::kFileBrowser;
  }
}

int PaneBarWidth(int storedWidth, int screenWidth) {
  // The stored default of -1 or any width up to 0 gives 300; an unknown screen width (0 or less)
  // leaves the stored width as it is. A stored 2000 on a screen 1920 wide gives 1920.
  if (storedWidth <= 0) return kDefaultPaneBarWidth;
  return screenWidth > 0 ? std::min(storedWidth, screenWidth) : storedWidth;
}

std::string FormatWindowPlacement(const WindowPlacement& p) {
  return common::FormatInt(p.x) + " " + common::FormatInt(p.y) + " " + common::FormatInt(p.width) + " " +
         common::FormatInt(p.height) + " " + (p.maximised ? "1" : "0");
}

// Each space-separated field must parse as a 32-bit integer, or the whole text is refused; empty
// text yields no fields and so nothing.
std::optional<WindowPlacement> ParseWindowPlacement(std::string_view text) {
  std::vector<int> values;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::optional<std::int32_t> value = common::ParseInt32(text.substr(at, end - at));
    if (!value) return std::nullopt;
    values.push_back(*value);
    at = end + 1;
  }
  if (values.size() != 5 || values[2] <= 0 || values[3] <= 0 || (values[4] != 0 && values[4] != 1)) return std::nullopt;
  return WindowPlacement{values[0], values[1], values[2], values[3], values[4] == 1};
}

WindowPlacement ClampToScreen(WindowPlacement p, int screenX, int screenY, int screenWidth, int screenHeight) {
  if (screenWidth <= 0 || screenHeight <= 0) return p;
  p.width = std::min(p.width, screenWidth);
  p.height = std::min(p.height, screenHeight);
  // In 64 bits: a stored place near the int range cannot overflow.
  const auto place = [](int at, int size, int screenAt, int screenSize) {
    // `last` is the largest place that keeps the far edge on the screen. Since the size is already
    // no larger than the screen, `last` is never below `screenAt`. Screen from 0, 1920 wide,
    // window 1000 wide at 1500: x becomes 920.
    const long long last = static_cast<long long>(screenAt) + screenSize - size;
    return static_cast<int>(std::clamp(static_cast<long long>(at), static_cast<long long>(screenAt), last));
  };
  p.x = place(p.x, p.width, screenX, screenWidth);
  p.y = place(p.y, p.height, screenY, screenHeight);
  return p;
}

WindowPlacement FirstPlacement(int screenX, int screenY, int screenWidth, int screenHeight, int frameTop,
                               int frameSide) {
  constexpr int kWidth = 960, kHeight = 720;
  WindowPlacement p{0, 0, kWidth, kHeight, false};
  if (screenWidth <= 0 || screenHeight <= 0) return p;
  // On a 1280 x 800 screen with frameTop 30 and frameSide 8 the room is 1264 x 762, so the size is
  // 960 x 720 at x 8 + 152 = 160, y 30 + 21 = 51. max(1, ...) keeps the size positive on a very
  // small screen.
  const int roomWidth = screenWidth - 2 * frameSide, roomHeight = screenHeight - frameTop - frameSide;
  p.width = std::max(1, std::min(kWidth, roomWidth));
  p.height = std::max(1, std::min(kHeight, roomHeight));
  p.x = screenX + frameSide + std::max(0, roomWidth - p.width) / 2;
  p.y = screenY + frameTop + std::max(0, roomHeight - p.height) / 2;
  return p;
}

bool CheckStoredLayoutVersion() {
  // When the versions differ, both the bar layout and the window placement are cleared and this
  // version is recorded, so the next start matches and may restore.
  if (settings::UIversion.Get() == kUiVersion) return true;
  settings::UIversion.Set(kUiVersion);
  settings::MainFrameState.Set("");
  settings::MainFrm_WindowPlacement.Set("");
  return false;
}

}  // namespace tessel
