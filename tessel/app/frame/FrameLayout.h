// The main window's arrangement rules that need no Qt: which bars and panes
// each kind of active view shows, the pane bar's width from its setting,
// and whether a stored bar layout may be restored.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "tessel/model/RegSettings.h"

namespace tessel {

// The kind of the active view; kNoView before any document and after the
// last one closes.
enum class ViewKind : int { kNoView = -1, kLayout = 0, kTemplate = 1, kImposition = 2 };

// The six panes of the pane bar, in their fixed tab order.
enum class Pane : int { kFileBrowser, kWorkPages, kPositioning, kScreens, kRunPages, kBinding };
inline constexpr int kPaneCount = 6;

// Each pane's catalog section; entry 1 is its caption.
inline constexpr std::array<const char*, kPaneCount> kPaneSections = {
    "FileBrowserBar", "WorkPagesBar", "PositioningBar", "ScreenBar", "RunPagesBar", "BindingBar"};

// The switched bars: the four toolbars, then the five panes besides the
// File Browser, which the user alone shows or hides.
enum class FrameBar : int {
  kStandardBar,
  kPlacerBar,
  kTemplateBar,
  kImpositionBar,
  kWorkFiles,
  kPositioning,
  kScreens,
  kRunPages,
  kBinding,
};
inline constexpr int kFrameBarCount = 9;

bool BarShownForView(FrameBar bar, ViewKind kind);

// The pane of a pane row of the table.
Pane PaneOfBar(FrameBar bar);

// The docked pane bar's width: the stored width when positive (no wider
// than the screen), else 300 pixels.
inline constexpr int kDefaultPaneBarWidth = 300;
int PaneBarWidth(int storedWidth, int screenWidth);

// The main window's size and place (its normal, not maximised, frame) and
// whether it was maximised, as the settings keep them:
// "x y width height maximised", whole numbers.
struct WindowPlacement {
  int x = 0, y = 0, width = 0, height = 0;
  bool maximised = false;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};
std::string FormatWindowPlacement(const WindowPlacement& placement);
// Nothing for a damaged text or a size that is not positive.
std::optional<WindowPlacement> ParseWindowPlacement(std::string_view text);
// The placement made to fit the screen's available rectangle (a screen
// changed since, or a window moved off it): no larger than it, and moved
// wholly onto it.
WindowPlacement ClampToScreen(WindowPlacement placement, int screenX, int screenY, int screenWidth, int screenHeight);

// The first start's placement (nothing stored): the inside of the window,
// 960 x 720 where the screen's available rectangle has room for that and
// the window system's frame around it (`frameTop` above the inside, its
// title bar, and `frameSide` on the other three sides), smaller where it
// has not, and centred in it. The frame is not known before the window
// shows, so the caller estimates it.
WindowPlacement FirstPlacement(int screenX, int screenY, int screenWidth, int screenHeight, int frameTop,
                               int frameSide);

// The bar layout this version of the program stores; another version's
// layout is dropped at start.
inline constexpr int kUiVersion = 3;

namespace settings {
extern CRegIntSetting UIversion;
extern CRegIntSetting MainFrm_DockedBarWidth;
// The window's bar and pane layout as the window system saves it (base64).
extern CRegStringSetting MainFrameState;
// The window's size, place and maximised state (FormatWindowPlacement).
extern CRegStringSetting MainFrm_WindowPlacement;
}  // namespace settings

// Start-up's check of the stored layout's version: unless it is this
// version's, the stored layout is dropped and this version recorded.
// Returns whether the stored layout may be used.
bool CheckStoredLayoutVersion();

}  // namespace tessel
