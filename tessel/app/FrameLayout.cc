/*
 * Decides which toolbars and pane bars each kind of view shows, which pane each bar stands for and
 * how wide the docked pane bar is. It also drops the stored window layout when the stored UI
 * version differs. The kShown table answers the first question, and three stored settings hold the
 * version, a bar width and the frame state.
 */
#include "tessel/app/FrameLayout.h"

#include <algorithm>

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
}  // namespace settings

bool BarShownForView(FrameBar bar, ViewKind kind) {
  // The column is kind + 1, so a kind valued -1 reads the no-view column; a bar or kind outside
  // the table reads as hidden, not as an out-of-bounds read.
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
    // Any other bar, the four toolbars among them, maps to the file browser.
    default: return Pane::kFileBrowser;
  }
}

int PaneBarWidth(int storedWidth, int screenWidth) {
  // Zero or negative means no stored width; a stored width is clipped to a known screen (2000 on a
  // 1920 screen gives 1920), and a screen width of 0 leaves it as stored.
  if (storedWidth <= 0) return kDefaultPaneBarWidth;
  return screenWidth > 0 ? std::min(storedWidth, screenWidth) : storedWidth;
}

bool CheckStoredLayoutVersion() {
  // On a mismatch the new version is stored and the saved frame state emptied, so the next start
  // matches; false tells the caller the old layout is gone.
  if (settings::UIversion.Get() == kUiVersion) return true;
  settings::UIversion.Set(kUiVersion);
  settings::MainFrameState.Set("");
  return false;
}

}  // namespace tessel
