/*
 * Holds the program's static command data (key tables, menu bars, toolbars, pane bars and a facts
 * table per command) and answers lookups on it by linear scan. Menus and toolbars are built lazily
 * in function-local statics on first use, and menu entry texts come from the facts table through
 * MenuText. KnownCommands gathers, once, every id named by the four menu bars, both key tables,
 * the toolbars and kOtherCommands into a sorted vector that IsKnownCommand searches. Image names
 * are derived from command ids and orientations, and EditForwardOf maps commands to edit actions.
 */
#include "tessel/app/commands/CommandTables.h"

#include <algorithm>
#include <array>
#include <set>

#include "tessel/app/commands/CommandIds.h"

namespace tessel {
namespace {

using namespace cmd;

// These are combined modifier masks. KeyText always prints the bits in the order Ctrl, Shift, Alt,
// Num, whatever the mask was built from.
constexpr unsigned kCtrlShift = kCtrl | kShift;
constexpr unsigned kCtrlAlt = kCtrl | kAlt;
constexpr unsigned kCtrlShiftAlt = kCtrl | kShift | kAlt;

// Wraps a key and a modifier mask into the chord of an Accelerator bound to the command. It is
// constexpr so both key tables stay compile-time arrays that AcceleratorTable can hand out as
// spans.
constexpr Accelerator A(int key, unsigned modifiers, int command) { return {{key, modifiers}, command}; }

// The main window's keys.
constexpr std::array kMainWindowKeys{
    A('A', kCtrl, kSelectAll),
    A('C', kCtrl, kEditCopy),
    A('F', kCtrlShift, kDrawPageFrame),
    A('G', kCtrl, kGroup),
    A('G', kCtrlShift, kGuidelines),
    A('I', kCtrl, kInvert),
    A('L', kCtrl, kLock),
    A('M', kCtrl, kPressMarks),
    A('M', kCtrlShift, kMinimizeLayout),
    A('M', kCtrlShiftAlt, kMinimizeAllLayouts),
    A('N', kCtrl, kNewImpositionJob),
    A('N', kCtrlShift, kNewManualJob),
    A('O', kCtrl, kFileOpen),
    A('P', kCtrl, kFilePrint),
    A('P', kCtrlShift, kShowPageName),
    A('R', kCtrl, kRotate),
    A('R', kCtrlShift, kRotateLayout),
    A('R', kCtrlShiftAlt, kRotateAllLayouts),
    A('S', kCtrl, kFileSave),
    A('S', kCtrlAlt, kChangeSize),
    A('T', kCtrl, kTransparent),
    A('U', kCtrl, kUngroup),
    A('V', kCtrl, kEditPaste),
    A('+', kKeypad, kZoomIn),
    A('-', kKeypad, kZoomOut),
    A('*', kKeypad, kZoomToFit),
    A(kKeyBackspace, kAlt, kEditUndo),
    A(kKeyDelete, 0, kDeleteElements),
    A(kKeyDelete, kShift, kEditCut),
    A(kKeyDelete, kCtrlShift, kDeleteLayout),
    A(kKeyEnd, 0, kLastLayout),
    A(kKeyHome, 0, kFirstLayout),
    A(kKeyPageUp, 0, kPreviousLayout),
    A(kKeyPageDown, 0, kNextLayout),
    A(kKeyF1, 0, kHelp),
    A(kKeyF1, kShift, kContextHelp),
    A(kKeyF1 + 5, 0, kNextPane),
    A(kKeyF1 + 5, kShift, kPreviousPane),
    A(kKeyInsert, kCtrl, kEditCopy),
    A(kKeyInsert, kShift, kEditPaste),
    A('X', kCtrl, kEditCut),
    A('X', kCtrlShift, kMirrorX),
    A('Y', kCtrl, kEditRedo),
    A('Y', kCtrlShift, kMirrorY),
    A('Z', kCtrl, kEditUndo),
};

// The panes' keys: the editing and paging subset of the main window's.
constexpr std::array kPaneKeys{
    A('C', kCtrl, kEditCopy),
    A(kKeyInsert, kCtrl, kEditCopy),
    A('X', kCtrl, kEditCut),
    A(kKeyDelete, kShift, kEditCut),
    A('V', kCtrl, kEditPaste),
    A(kKeyInsert, kShift, kEditPaste),
    A('Z', kCtrl, kEditUndo),
    A(kKeyBackspace, kAlt, kEditUndo),
    A('Y', kCtrl, kEditRedo),
    A(kKeyDelete, 0, kDeleteElements),
    A(kKeyHome, 0, kFirstLayout),
    A(kKeyEnd, 0, kLastLayout),
    A(kKeyPageUp, 0, kPreviousLayout),
    A(kKeyPageDown, 0, kNextLayout),
    A('+', kKeypad, kZoomIn),
    A('-', kKeypad, kZoomOut),
    A('*', kKeypad, kZoomToFit),
};

// A command entry whose text is the facts row's menu text. An id without a row, or with a null
// text, gets an empty string. MenuText is called twice here, and each call is a linear scan of the
// facts table.
MenuItem C(int command) { return {MenuItem::kCommand, command, MenuText(command) ? MenuText(command) : "", {}}; }
MenuItem S() { return {}; }
// A popup carries command 0 and its children. CollectMenu descends into them, so ids inside nested
// popups such as Go to are still collected.
MenuItem P(const char* text, std::vector<MenuItem> items) { return {MenuItem::kPopup, 0, text, std::move(items)}; }

// Only the no-document bar uses this short File popup. The three document bars use FileDocument,
// which adds the close, save and print entries.
MenuItem FileNoDocument() {
  return P("&File", {C(kNewImpositionJob), C(kNewManualJob), C(kFileOpen), S(), C(kRecentFile), S(), C(kAppExit)});
}

MenuItem FileDocument() {
  return P("&File", {C(kNewImpositionJob), C(kNewManualJob), C(kFileOpen), S(), C(kFileClose), C(kFileSave),
                     C(kFileSaveAs), S(), C(kFilePrint), S(), C(kRecentFile), S(), C(kAppExit)});
}

MenuItem Edit() { return P("&Edit", {C(kEditUndo), C(kEditRedo)}); }

MenuItem Pages() {
  return P("&Pages", {C(kRotate), C(kInvert), C(kMirrorX), C(kMirrorY), C(kTransparent), C(kPressMarks), C(kLock),
                      S(), C(kGroup), C(kUngroup), S(), C(kDeleteElements), S(), C(kSelectAll)});
}

MenuItem Layout() {
  return P("&Layout", {C(kChangeOrigin), C(kGuidelines), S(), C(kChangeSize), C(kMinimizeLayout),
                       C(kMinimizeAllLayouts), S(), C(kRotateLayout), C(kRotateAllLayouts), S(), C(kZoomIn),
                       C(kZoomOut), C(kZoomToFit), S(),
                       P("Go to", {C(kNextLayout), C(kPreviousLayout), C(kFirstLayout), C(kLastLayout)}), S(),
                       C(kDeleteLayout)});
}

MenuItem View() { return P("&View", {C(kDrawPageFrame), C(kShowPageName)}); }

MenuItem Template() {
  return P("&Template", {C(kAddSignature), C(kEditSignature), C(kDeleteSignature), S(), C(kPageNumbering), S(),
                         C(kImportTemplate), C(kExportTemplate), S(), C(kCreateImposition)});
}

MenuItem Window() { return P("&Window", {C(kWindowCascade), C(kWindowTile), C(kWindowArrange)}); }

MenuItem Help() { return P("&Help", {C(kHelpTopics), S(), C(kAppAbout)}); }

// Each bar builds its own copies of the shared popups, so FileDocument, Edit, Window and Help are
// each constructed several times on first use. none is the empty list that MenuResource falls back
// to.
struct Menus {
  std::vector<MenuItem> noDocument{FileNoDocument(), Help()};
  std::vector<MenuItem> layout{FileDocument(), Edit(), Pages(), Layout(), View(), Window(), Help()};
  std::vector<MenuItem> templ{FileDocument(), Edit(), Template(), Window(), Help()};
  std::vector<MenuItem> imposition{FileDocument(), Edit(), View(), Window(), Help()};
  std::vector<MenuItem> none;
};

// Built once on the first call, so the facts table is read when a menu is first asked for, not at
// program start.
const Menus& AllMenus() {
  static const Menus menus;
  return menus;
}

// Copied into the kStandard toolbar entry when Toolbars first builds its list.
const std::vector<int> kStandardButtons{kNewImpositionJob, kNewManualJob, kFileOpen, kFileSave};

// In each button list a 0 is not a command: KnownCommands skips it, and it sits between groups of
// buttons. The placer bar mixes image buttons with ids whose facts rows have the kControl face.
const std::vector<ToolbarResource>& Toolbars() {
  static const std::vector<ToolbarResource> bars{
      {ToolBarId::kStandard, "Standard", kStandardButtons},
      {ToolBarId::kPlacer,
       "Standard",
       {kNewImpositionJob, kNewManualJob, kFileOpen, kFileSave, 0, kFilePrint, 0, kEditUndo, kEditRedo, 0, kRotate,
        kInvert, kMirrorY, kMirrorX, kTransparent, kPressMarks, kLock, 0, kSizeType, kPlusLabel, kSizeCorrection, 0,
        kGroup, kUngroup, 0, kZoomMode, 0, kGutterLabel, kGutter, 0, kFirstLayout, kPreviousLayout, kLayoutIndex,
        kNextLayout, kLastLayout}},
      {ToolBarId::kTemplate,
       "Standard",
       {kNewImpositionJob, kNewManualJob, kFileOpen, kFileSave, 0, kFilePrint, 0, kEditUndo, kEditRedo, 0,
        kAddSignature, kEditSignature, kDeleteSignature, 0, kPageNumbering, 0, kCreateImposition}},
      {ToolBarId::kImposition,
       "Standard",
       {kNewImpositionJob, kNewManualJob, kFileOpen, kFileSave, 0, kFilePrint, 0, kEditUndo, kEditRedo, 0,
        kCreateImposition}},
      {ToolBarId::kPositioning,
       "Order and alignment",
       {kBringForward, kSendBackward, 0, kAlignLeft, kAlignRight, kAlignTop, kAlignBottom, kCenterVertically,
        kCenterHorizontally}},
  };
  return bars;
}

// Commands that are handled without a menu entry, key or button.
constexpr std::array kOtherCommands{kFilePrintSetup, kFilePrintDirect, kFilePrintPreview, kDefaultHelp,
                                    kEndPageNumbering, kShowFilePreview};

// Recurses only into popups; items of any other kind add nothing. The set drops ids that are
// listed in several bars or popups.
void CollectMenu(const std::vector<MenuItem>& items, std::set<int>& ids) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::kCommand) ids.insert(item.command);
    if (item.kind == MenuItem::kPopup) CollectMenu(item.items, ids);
  }
}

}  // namespace

// Rows without a face or toggle take the struct's defaults. Rows with a null menu text make
// MenuText return nullptr. Lookups scan in row order, so only the first row for an id is ever
// found.
std::span<const CommandFacts> CommandFactsTable() {
  using enum ButtonFace;
  constexpr bool kToggle = true;
  // Grouped as the menus and bars show them.
  static constexpr CommandFacts kRows[] = {
      // File
      {kNewImpositionJob, "&New imposition job\tCtrl+N", kImage},
      {kNewManualJob, "&New manual job\tShift+Ctrl+N", kImage},
      {kFileOpen, "&Open...\tCtrl+O", kImage},
      {kFileClose, "&Close"},
      {kFileSave, "&Save\tCtrl+S", kImage},
      {kFileSaveAs, "Save &As..."},
      {kFilePrint, "&Print...\tCtrl+P", kImage},
      {kRecentFile, "Recent File"},
      {kAppExit, "E&xit"},
      // Edit
      {kEditUndo, "&Undo\tCtrl+Z", kImage},
      {kEditRedo, "Redo\tCtrl+Y", kImage},
      // Pages
      {kRotate, "Rotate\tCtrl+R", kImage},
      {kInvert, "Invert\tCtrl+I", kImage},
      {kMirrorX, "X-mirror\tCtrl+Shift+X", kImage},
      {kMirrorY, "Y-mirror\tCtrl+Shift+Y", kImage},
      {kTransparent, "Transparent\tCtrl+T", kImage},
      {kPressMarks, "Press marks\tCtrl+M", kImage},
      {kLock, "Lock\tCtrl+L", kImage},
      {kGroup, "Group\tCtrl+G", kImage},
      {kUngroup, "Ungroup\tCtrl+U", kImage},
      {kDeleteElements, "Delete selected elements\tDel"},
      {kSelectAll, "Select All\tCtrl+A"},
      // Layout
      {kChangeOrigin, "Change Origo...\tCtrl+Shift+O"},
      {kGuidelines, "Guidelines...\tCtrl+Shift+G"},
      {kChangeSize, "Change Size...\tCtrl+Alt+S"},
      {kMinimizeLayout, "Minimalize Current Layout\tCtrl+Shift+M"},
      {kMinimizeAllLayouts, "Minimalize All Layouts\tCtrl+Alt+Shift+M"},
      {kRotateLayout, "Rotate Current Layout by 90\xc2\xb0\tCtrl+Shift+R"},
      {kRotateAllLayouts, "Rotate All Layouts by 90\xc2\xb0\tCtrl+Alt+Shift+R"},
      {kZoomIn, "Zoom In\tGray +"},
      {kZoomOut, "Zoom Out\tGray -"},
      {kZoomToFit, "Zoom to Fit\tGray *"},
      {kNextLayout, "Next Layout\tPgDn", kImage},
      {kPreviousLayout, "Previous Layout\tPgUp", kImage},
      {kFirstLayout, "First Layout\tHome", kImage},
      {kLastLayout, "Last Layout\tEnd", kImage},
      {kDeleteLayout, "Delete Current Layout\tCtrl+Shift+Del"},
      // View; the menu names Ctrl+Alt while the keys are Ctrl+Shift: kept as
      // it is.
      {kDrawPageFrame, "Draw Page Frame\tCtrl+Alt+F", kNone, kToggle},
      {kShowPageName, "Show Page Name\tCtrl+Alt+P", kNone, kToggle},
      // Template
      {kAddSignature, "Add Signature...", kImage},
      {kEditSignature, "Edit Signature...", kImage},
      {kDeleteSignature, "Delete Signature", kImage},
      {kPageNumbering, "Page Numbering", kImage, kToggle},
      {kImportTemplate, "Import Template"},
      {kExportTemplate, "Export Template"},
      {kCreateImposition, "Create Imposition", kImage},
      // Window
      {kWindowCascade, "&Cascade"},
      {kWindowTile, "&Tile"},
      {kWindowArrange, "&Arrange Icons"},
      // Help
      {kHelpTopics, "&Help Topics"},
      {kAppAbout, "&About Tessel..."},
      // The placer bar's own: its controls and the zoom mode button.
      {kSizeType, nullptr, kControl},
      {kPlusLabel, nullptr, kControl},
      {kSizeCorrection, nullptr, kControl},
      {kZoomMode, nullptr, kImage, kToggle},
      {kGutterLabel, nullptr, kControl},
      {kGutter, nullptr, kControl},
      {kLayoutIndex, nullptr, kControl},
      // The Positioning pane's bar.
      {kBringForward, nullptr, kImage},
      {kSendBackward, nullptr, kImage},
      {kAlignLeft, nullptr, kImage},
      {kAlignRight, nullptr, kImage},
      {kAlignTop, nullptr, kImage},
      {kAlignBottom, nullptr, kImage},
      {kCenterVertically, nullptr, kImage},
      {kCenterHorizontally, nullptr, kImage},
      // The Screens pane's bar.
      {kEditScreens, nullptr, kImage},
      {kResetScreens, nullptr, kImage},
      {kSetScreenAngle, nullptr, kImage},
      {kSetScreenFrequency, nullptr, kImage},
      // The File Browser's bars.
      {kParentFolder, nullptr, kImage},
      {kBrowseForFolder, nullptr, kImage},
      {kRefreshFolder, nullptr, kImage},
      {kRememberWorkFolder, nullptr, kImage},
      {kForgetWorkFolder, nullptr, kImage},
      {kForgetAllWorkFolders, nullptr, kImage},
      {kShowFileProperties, nullptr, kImage},
      {kShowFilePreview, nullptr, kImage},
      {kPlateCompositView, nullptr, kImage},
      {kFirstPreviewPage, nullptr, kImage},
      {kPreviousPreviewPage, nullptr, kImage},
      {kNextPreviewPage, nullptr, kImage},
      {kLastPreviewPage, nullptr, kImage},
      {kPreviewPageLabel, nullptr, kControl},
      {kPreviewPageNumber, nullptr, kControl},
      {kPreviewPageCount, nullptr, kControl},
      // The Work Files pane's bar.
      {kShowWorkFileInfo, nullptr, kImage},
  };
  return kRows;
}

// Linear scan in row order; returns nullptr for an id with no row.
const CommandFacts* FindCommandFacts(int command) {
  for (const CommandFacts& facts : CommandFactsTable())
    if (facts.id == command) return &facts;
  return nullptr;
}

// Any KeyTableId other than these two yields an empty span, so FindAccelerator then returns 0 and
// KeysOf returns an empty list.
std::span<const Accelerator> AcceleratorTable(KeyTableId table) {
  if (table == KeyTableId::kMainWindow) return kMainWindowKeys;
  if (table == KeyTableId::kPanes) return kPaneKeys;
  return {};
}

// Returns the first entry whose chord compares equal, in table order; 0 when none does.
int FindAccelerator(KeyTableId table, const KeyChord& chord) {
  for (const Accelerator& a : AcceleratorTable(table))
    if (a.chord == chord) return a.command;
  return 0;
}

// Collects every chord bound to the command, in table order. For example, kEditCopy in kMainWindow
// gives Ctrl+C and then Ctrl+Insert. The list is empty for an unbound command.
std::vector<KeyChord> KeysOf(KeyTableId table, int command) {
  std::vector<KeyChord> keys;
  for (const Accelerator& a : AcceleratorTable(table))
    if (a.command == command) keys.push_back(a.chord);
  return keys;
}

// Modifier prefixes come first, in a fixed order, followed by the key's name. Traced: {'M',
// kCtrlShiftAlt} gives "Ctrl+Shift+Alt+M", {'+', kKeypad} gives "Num +", and {kKeyF1 + 5, kShift}
// gives "Shift+F6".
std::string KeyText(const KeyChord& chord) {
  std::string text;
  if (chord.modifiers & kCtrl) text += "Ctrl+";
  if (chord.modifiers & kShift) text += "Shift+";
  if (chord.modifiers & kAlt) text += "Alt+";
  if (chord.modifiers & kKeypad) text += "Num ";
  switch (chord.key) {
    case kKeyBackspace: return text + "Backspace";
    case kKeyDelete: return text + "Del";
    case kKeyInsert: return text + "Ins";
    case kKeyHome: return text + "Home";
    case kKeyEnd: return text + "End";
    case kKeyPageUp: return text + "PgUp";
    case kKeyPageDown: return text + "PgDn";
    case kKeyEscape: return text + "Esc";
    default: break;
  }
  // Function keys count up from kKeyF1: offset 0 is F1 and offset 23 is F24. Any offset past that
  // goes on to the printable check.
  if (chord.key >= kKeyF1 && chord.key < kKeyF1 + 24) return text + "F" + std::to_string(chord.key - kKeyF1 + 1);
  // Only codes from '!' to '~' print as themselves; any other remaining key shows as "?".
  if (chord.key > ' ' && chord.key < 0x7f) return text + static_cast<char>(chord.key);
  return text + "?";
}

const std::vector<MenuItem>& MenuResource(MenuId menu) {
  const Menus& m = AllMenus();
  switch (menu) {
    case MenuId::kNoDocument: return m.noDocument;
    case MenuId::kLayout: return m.layout;
    case MenuId::kTemplate: return m.templ;
    case MenuId::kImposition: return m.imposition;
  }
  return m.none;  // a number no menu bar has
}

// Returns nullptr both for an id with no facts row and for a row with a null text, such as the
// placer bar's controls.
const char* MenuText(int command) {
  const CommandFacts* facts = FindCommandFacts(command);
  return facts ? facts->menuText : nullptr;
}

// Returns the first bar with the id, in the order Toolbars lists them; nullptr for any other
// value.
const ToolbarResource* FindToolbarResource(ToolBarId id) {
  for (const ToolbarResource& bar : Toolbars())
    if (bar.id == id) return &bar;
  return nullptr;
}

// These lists are not scanned by KnownCommands. Their ids count as known only when a menu, key
// table, toolbar or kOtherCommands also names them, as kShowFilePreview is named in
// kOtherCommands.
const std::vector<int>& PaneBarButtons(PaneBarId bar) {
  static const std::vector<int> fileBrowser{kParentFolder,       kBrowseForFolder,  kRefreshFolder,
                                            0,                   kRememberWorkFolder, kForgetWorkFolder,
                                            kForgetAllWorkFolders, 0,               kShowFileProperties,
                                            kShowFilePreview,    0,                 kPlateCompositView};
  static const std::vector<int> previewPages{kFirstPreviewPage, kPreviousPreviewPage, kNextPreviewPage,
                                             kLastPreviewPage,  kPreviewPageLabel,    kPreviewPageNumber,
                                             kPreviewPageCount};
  static const std::vector<int> screens{kEditScreens, kSetScreenFrequency, kSetScreenAngle, kResetScreens};
  static const std::vector<int> workFiles{kShowWorkFileInfo};
  switch (bar) {
    case PaneBarId::kFileBrowser: return fileBrowser;
    case PaneBarId::kPreviewPages: return previewPages;
    case PaneBarId::kScreens: return screens;
    case PaneBarId::kWorkFiles: return workFiles;
  }
  // A PaneBarId outside the four cases gets the work files list.
  return workFiles;
}

// Only rows with the kImage face have an image name, built from the numeric id: an id of 42 would
// give "cmd-42". Ids with no row, or with another face, give an empty string.
std::string CommandImageName(int command) {
  const CommandFacts* facts = FindCommandFacts(command);
  return facts && facts->face == ButtonFace::kImage ? "cmd-" + std::to_string(command) : std::string();
}

// Covers eight orientations, 0 to 7: 3 gives "rotate-3", while 8 or -1 gives an empty string.
std::string RotateImageName(int orientation) {
  return orientation >= 0 && orientation < 8 ? "rotate-" + std::to_string(orientation) : std::string();
}

// Lists the image names the toolbars may ask for. It has one name per kImage row in row order,
// then rotate-0 to rotate-7, then the two state images kInvertOnImage and kLockOnImage.
std::vector<std::string> ToolbarImageNames() {
  std::vector<std::string> names;
  for (const CommandFacts& facts : CommandFactsTable())
    if (facts.face == ButtonFace::kImage) names.push_back(CommandImageName(facts.id));
  for (int orientation = 0; orientation < 8; ++orientation) names.push_back(RotateImageName(orientation));
  names.push_back(kInvertOnImage);
  names.push_back(kLockOnImage);
  return names;
}

// Returns false for ids with no facts row.
bool IsToggleCommand(int command) {
  const CommandFacts* facts = FindCommandFacts(command);
  return facts && facts->toggle;
}

// Built once, on the first call, from the four menu bars, both key tables, all toolbars and
// kOtherCommands. The facts table itself is not scanned.
const std::vector<int>& KnownCommands() {
  static const std::vector<int> known = [] {
    std::set<int> ids;
    for (MenuId menu : {MenuId::kNoDocument, MenuId::kLayout, MenuId::kTemplate, MenuId::kImposition})
      CollectMenu(MenuResource(menu), ids);
    for (KeyTableId table : {KeyTableId::kMainWindow, KeyTableId::kPanes})
      for (const Accelerator& a : AcceleratorTable(table)) ids.insert(a.command);
    for (const ToolbarResource& bar : Toolbars())
      for (int command : bar.buttons)
        if (command) ids.insert(command);
    // Adds the ids that have no menu entry, key or toolbar button, so IsKnownCommand still accepts
    // them.
    ids.insert(kOtherCommands.begin(), kOtherCommands.end());
    // std::set iterates in ascending order, so the vector is sorted and holds each id once.
    // IsKnownCommand's binary_search relies on that.
    return std::vector<int>(ids.begin(), ids.end());
  }();
  return known;
}

bool IsKnownCommand(int command) {
  const std::vector<int>& known = KnownCommands();
  return std::binary_search(known.begin(), known.end(), command);
}

// Maps ten commands to an edit action and every other id to kNone. Each of the ten is bound in
// kPaneKeys. kEditRedo, kPreviousLayout and kNextLayout are bound there too, but they map to
// kNone.
EditForward EditForwardOf(int command) {
  switch (command) {
    case kZoomIn: return EditForward::kTypePlus;
    case kZoomOut: return EditForward::kTypeMinus;
    case kZoomToFit: return EditForward::kTypeAsterisk;
    case kDeleteElements: return EditForward::kDeleteKey;
    case kFirstLayout: return EditForward::kHomeKey;
    case kLastLayout: return EditForward::kEndKey;
    case kEditCopy: return EditForward::kCopy;
    case kEditCut: return EditForward::kCut;
    case kEditPaste: return EditForward::kPaste;
    case kEditUndo: return EditForward::kUndo;
    default: return EditForward::kNone;
  }
}

}  // namespace tessel
