// The program's command vocabulary as plain data: the key tables, the menu
// bars, the toolbars' button lists and images, which commands are toggles,
// and which commands a focused edit or list takes for itself. The Qt side
// (CommandRegistry, CMyToolBar) builds its actions, menus and bars from
// these tables; nothing here needs Qt.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// ---- Keys ----

// Key codes: 'A' to 'Z' for letters, '+', '-' and '*' (on the numeric pad
// with kKeypad), and the named keys below.
enum KeyCode : int {
  kKeyBackspace = 0x101,
  kKeyDelete,
  kKeyInsert,
  kKeyHome,
  kKeyEnd,
  kKeyPageUp,
  kKeyPageDown,
  kKeyEscape,
  kKeyF1 = 0x201,  // kKeyF1 + n - 1 for Fn
};

// Modifier bits; a key matches only with exactly its modifiers.
enum KeyModifier : unsigned {
  kCtrl = 1,
  kShift = 2,
  kAlt = 4,
  kKeypad = 8,  // the numeric pad's key, not the main keyboard's
};

struct KeyChord {
  int key = 0;
  unsigned modifiers = 0;
  friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

struct Accelerator {
  KeyChord chord;
  int command;
};

// The key tables by their resource numbers: the main window's, and the
// editing and paging subset the panes and their toolbars take. kNone
// stands for "no table of its own" where a widget may have one.
enum class KeyTableId : int { kNone = 0, kMainWindow = 128, kPanes = 129 };

// The keys of a table; empty for another id.
std::span<const Accelerator> AcceleratorTable(KeyTableId table);
// The command of a key in a table, or 0.
int FindAccelerator(KeyTableId table, const KeyChord& chord);
// The keys of a command in a table, in the table's order.
std::vector<KeyChord> KeysOf(KeyTableId table, int command);
// "Ctrl+Shift+X", "Num +", "Del", for messages and tests.
std::string KeyText(const KeyChord& chord);

// ---- Menus ----

struct MenuItem {
  enum Kind { kCommand, kSeparator, kPopup };
  Kind kind = kSeparator;
  int command = 0;           // kCommand
  const char* text = "";     // kCommand and kPopup; "\t" sets off the key text
  std::vector<MenuItem> items;  // kPopup
};

// The menu bars by their resource numbers: the one shown without a
// document and one per view kind.
enum class MenuId : int { kNoDocument = 128, kLayout = 129, kTemplate = 132, kImposition = 133 };

// The popups of a menu bar, left to right; empty for another id.
const std::vector<MenuItem>& MenuResource(MenuId menu);
// The menu text of a command ("&Open...\tCtrl+O"), or null when no menu
// has it. A command has the same text in every menu.
const char* MenuText(int command);

// ---- Toolbars ----

// The toolbars by their resource numbers. The number names a bar's Qt
// object ("toolbar-190"), under which the window keeps its place between
// runs, so the values stay as they are.
enum class ToolBarId : int { kStandard = 128, kPositioning = 177, kPlacer = 190, kTemplate = 191, kImposition = 192 };

struct ToolbarResource {
  ToolBarId id;
  const char* title;
  std::vector<int> buttons;  // command ids; 0 is a separator
};

// The standard bar (no document), the placer, template and imposition
// bars, and the Positioning pane's bar; null for another id.
const ToolbarResource* FindToolbarResource(ToolBarId bar);

// The placer bar's image strip: 27 command images in the bar's order, then
// eight rotate images (27 to 34, one per orientation), the inverted image
// (35) and the locked image (36).
inline constexpr int kPlacerImageCount = 37;
inline constexpr int kRotateImageFirst = 27;
inline constexpr int kInvertImageOn = 35;
inline constexpr int kLockImageOn = 36;
// The name of strip image `index` ("cmd-57601", "rotate-3", "invert-on",
// "lock-on"); empty outside the strip.
std::string PlacerImageName(int index);
// The name of a command's own image ("cmd-<id>"), empty for a command that
// no toolbar shows with an image.
std::string CommandImageName(int command);
// Every image name the program's toolbars use (the resource's contents).
std::vector<std::string> ToolbarImageNames();

// ---- Command flags ----

// The commands whose menu entry or button shows a check mark.
bool IsToggleCommand(int command);
// A command the vocabulary knows: in a menu, a key table or a toolbar, or
// one of the few handled without any (print setup, print direct, print
// preview, default help, Escape's end of page numbering, the File Browser's
// preview).
bool IsKnownCommand(int command);
// Every known command id, ascending.
const std::vector<int>& KnownCommands();

// ---- Edit keys ----

// What a focused edit control or list does with one of the ten commands it
// takes for itself; kNone for every other command.
enum class EditForward {
  kNone,
  kTypePlus,      // 32907: the character '+'
  kTypeMinus,     // 32908: '-'
  kTypeAsterisk,  // 32909: '*'
  kDeleteKey,     // 32917
  kHomeKey,       // 32919
  kEndKey,        // 32922
  kCopy,          // 57634
  kCut,           // 57635
  kPaste,         // 57637
  kUndo,          // 57643
};
EditForward EditForwardOf(int command);

}  // namespace tessel
