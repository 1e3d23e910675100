// The program's command vocabulary as plain data: one row of facts per
// command (its menu text, what its toolbar place shows, whether it is a
// toggle), the key tables, the menu bars, the toolbars' button lists and
// the state images some buttons switch to, and which commands a focused
// edit or list takes for itself. The Qt side (CommandRegistry, CMyToolBar)
// builds its actions, menus and bars from these tables; nothing here needs
// Qt. docs/DEVELOPING.md ("How to add ... a command") lists every place a
// new command goes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// ---- Commands ----

// What a command's place on a toolbar shows: its own image ("cmd-<id>"),
// a control the bar puts there (a label, an edit, a combo), or nothing,
// for a command no toolbar shows.
enum class ButtonFace { kNone, kImage, kControl };

// The facts of one command that menus, toolbars and the update pass share.
// Its prompt and tooltip are the catalog's (section "Command", keyed by the
// id), its keys are the key tables', its handlers the windows' own.
struct CommandFacts {
  int id = 0;
  // "&Open...\tCtrl+O": the menu entry, "\t" setting off the key text;
  // null when no menu has the command. A command has the same text in
  // every menu.
  const char* menuText = nullptr;
  ButtonFace face = ButtonFace::kNone;
  // The menu entry or button shows a check mark.
  bool toggle = false;
};

// Every command's row.
std::span<const CommandFacts> CommandFactsTable();
// The row of a command, or null for an id without one.
const CommandFacts* FindCommandFacts(int command);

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
  const char* text = "";     // kPopup's title; kCommand's MenuText
  std::vector<MenuItem> items;  // kPopup
};

// The menu bars by their resource numbers: the one shown without a
// document and one per view kind.
enum class MenuId : int { kNoDocument = 128, kLayout = 129, kTemplate = 132, kImposition = 133 };

// The popups of a menu bar, left to right; empty for another id.
const std::vector<MenuItem>& MenuResource(MenuId menu);
// The menu text of a command (its row's), or null when no menu has it.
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

// The panes' own toolbars, which have no resource number (their panes
// name their Qt objects).
enum class PaneBarId { kFileBrowser, kPreviewPages, kScreens, kWorkFiles };
// The buttons of a pane's toolbar (0 a separator).
const std::vector<int>& PaneBarButtons(PaneBarId bar);

// ---- Images ----

// The name of a command's own image ("cmd-<id>"), empty for a command
// whose row shows no image.
std::string CommandImageName(int command);
// The images the placer bar's buttons switch to for a state: the rotate
// button's orientation code 0 to 7 ("rotate-3"; empty, the button's own
// image, for any other code), the invert and lock buttons' "on" images.
std::string RotateImageName(int orientation);
inline constexpr char kInvertOnImage[] = "invert-on";
inline constexpr char kLockOnImage[] = "lock-on";
// Every image name the program's toolbars use (the resource's contents).
std::vector<std::string> ToolbarImageNames();

// ---- Command flags ----

// The commands whose row says toggle.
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
