#include "tessel/app/commands/CommandTables.h"

#include <algorithm>
#include <array>
#include <set>

#include "tessel/app/commands/CommandIds.h"

namespace tessel {
namespace {

using namespace cmd;

constexpr unsigned kCtrlShift = kCtrl | kShift;
constexpr unsigned kCtrlAlt = kCtrl | kAlt;
constexpr unsigned kCtrlShiftAlt = kCtrl | kShift | kAlt;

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

MenuItem C(int command, const char* text) { return {MenuItem::kCommand, command, text, {}}; }
MenuItem S() { return {}; }
MenuItem P(const char* text, std::vector<MenuItem> items) { return {MenuItem::kPopup, 0, text, std::move(items)}; }

MenuItem FileNoDocument() {
  return P("&File", {C(kNewImpositionJob, "&New imposition job\tCtrl+N"),
                     C(kNewManualJob, "&New manual job\tShift+Ctrl+N"), C(kFileOpen, "&Open...\tCtrl+O"), S(),
                     C(kRecentFile, "Recent File"), S(), C(kAppExit, "E&xit")});
}

MenuItem FileDocument() {
  return P("&File", {C(kNewImpositionJob, "&New imposition job\tCtrl+N"),
                     C(kNewManualJob, "&New manual job\tShift+Ctrl+N"), C(kFileOpen, "&Open...\tCtrl+O"), S(),
                     C(kFileClose, "&Close"), C(kFileSave, "&Save\tCtrl+S"), C(kFileSaveAs, "Save &As..."), S(),
                     C(kFilePrint, "&Print...\tCtrl+P"), S(), C(kRecentFile, "Recent File"), S(),
                     C(kAppExit, "E&xit")});
}

MenuItem Edit() { return P("&Edit", {C(kEditUndo, "&Undo\tCtrl+Z"), C(kEditRedo, "Redo\tCtrl+Y")}); }

MenuItem Pages() {
  return P("&Pages", {C(kRotate, "Rotate\tCtrl+R"), C(kInvert, "Invert\tCtrl+I"),
                      C(kMirrorX, "X-mirror\tCtrl+Shift+X"), C(kMirrorY, "Y-mirror\tCtrl+Shift+Y"),
                      C(kTransparent, "Transparent\tCtrl+T"), C(kPressMarks, "Press marks\tCtrl+M"),
                      C(kLock, "Lock\tCtrl+L"), S(), C(kGroup, "Group\tCtrl+G"), C(kUngroup, "Ungroup\tCtrl+U"), S(),
                      C(kDeleteElements, "Delete selected elements\tDel"), S(), C(kSelectAll, "Select All\tCtrl+A")});
}

MenuItem Layout() {
  return P("&Layout",
           {C(kChangeOrigin, "Change Origo...\tCtrl+Shift+O"), C(kGuidelines, "Guidelines...\tCtrl+Shift+G"), S(),
            C(kChangeSize, "Change Size...\tCtrl+Alt+S"),
            C(kMinimizeLayout, "Minimalize Current Layout\tCtrl+Shift+M"),
            C(kMinimizeAllLayouts, "Minimalize All Layouts\tCtrl+Alt+Shift+M"), S(),
            C(kRotateLayout, "Rotate Current Layout by 90\xc2\xb0\tCtrl+Shift+R"),
            C(kRotateAllLayouts, "Rotate All Layouts by 90\xc2\xb0\tCtrl+Alt+Shift+R"), S(),
            C(kZoomIn, "Zoom In\tGray +"), C(kZoomOut, "Zoom Out\tGray -"), C(kZoomToFit, "Zoom to Fit\tGray *"), S(),
            P("Go to", {C(kNextLayout, "Next Layout\tPgDn"), C(kPreviousLayout, "Previous Layout\tPgUp"),
                        C(kFirstLayout, "First Layout\tHome"), C(kLastLayout, "Last Layout\tEnd")}),
            S(), C(kDeleteLayout, "Delete Current Layout\tCtrl+Shift+Del")});
}

// The menu names Ctrl+Alt while the keys are Ctrl+Shift: kept as it is.
MenuItem View() {
  return P("&View", {C(kDrawPageFrame, "Draw Page Frame\tCtrl+Alt+F"), C(kShowPageName, "Show Page Name\tCtrl+Alt+P")});
}

MenuItem Template() {
  return P("&Template", {C(kAddSignature, "Add Signature..."), C(kEditSignature, "Edit Signature..."),
                         C(kDeleteSignature, "Delete Signature"), S(), C(kPageNumbering, "Page Numbering"), S(),
                         C(kImportTemplate, "Import Template"), C(kExportTemplate, "Export Template"), S(),
                         C(kCreateImposition, "Create Imposition")});
}

MenuItem Window() {
  return P("&Window",
           {C(kWindowCascade, "&Cascade"), C(kWindowTile, "&Tile"), C(kWindowArrange, "&Arrange Icons")});
}

MenuItem Help() { return P("&Help", {C(kHelpTopics, "&Help Topics"), S(), C(kAppAbout, "&About Tessel...")}); }

struct Menus {
  std::vector<MenuItem> noDocument{FileNoDocument(), Help()};
  std::vector<MenuItem> layout{FileDocument(), Edit(), Pages(), Layout(), View(), Window(), Help()};
  std::vector<MenuItem> templ{FileDocument(), Edit(), Template(), Window(), Help()};
  std::vector<MenuItem> imposition{FileDocument(), Edit(), View(), Window(), Help()};
  std::vector<MenuItem> none;
};

const Menus& AllMenus() {
  static const Menus menus;
  return menus;
}

const std::vector<int> kStandardButtons{kNewImpositionJob, kNewManualJob, kFileOpen, kFileSave};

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

// The placer strip's 27 command images, in the bitmap's order.
constexpr std::array kPlacerImages{
    kNewImpositionJob, kNewManualJob, kFileOpen, kFileSave, kFilePrint, kEditUndo, kEditRedo,
    kRotate, kInvert, kMirrorY, kMirrorX, kTransparent, kPressMarks, kLock,
    kSizeType, kPlusLabel, kSizeCorrection, kGroup, kUngroup, kZoomMode, kGutterLabel,
    kGutter, kFirstLayout, kPreviousLayout, kLayoutIndex, kNextLayout, kLastLayout};
static_assert(kPlacerImages.size() == kRotateImageFirst);

// Commands of the other bars that the placer bar lacks: the template and
// imposition bars', and the Positioning pane's.
constexpr std::array kTemplateImages{kAddSignature, kEditSignature, kDeleteSignature, kPageNumbering,
                                     kCreateImposition, kBringForward, kSendBackward, kAlignLeft,
                                     kAlignRight, kAlignTop, kAlignBottom, kCenterVertically,
                                     kCenterHorizontally};
// The buttons of the panes' own toolbars.
constexpr std::array kPaneImages{kEditScreens,          kResetScreens,        kSetScreenAngle,
                                 kSetScreenFrequency,   kParentFolder,        kBrowseForFolder,
                                 kRefreshFolder,        kRememberWorkFolder,  kForgetWorkFolder,
                                 kForgetAllWorkFolders, kShowFileProperties,  kShowFilePreview,
                                 kPlateCompositView,    kFirstPreviewPage,    kPreviousPreviewPage,
                                 kNextPreviewPage,      kLastPreviewPage,     kShowWorkFileInfo};

// Controls, not pictures: the bar puts a label, a combo or an edit there.
bool IsControl(int command) {
  return command == kSizeType || command == kPlusLabel || command == kSizeCorrection || command == kGutterLabel ||
         command == kGutter || command == kLayoutIndex;
}

// Commands that are handled without a menu entry, key or button.
constexpr std::array kOtherCommands{kFilePrintSetup, kFilePrintDirect, kFilePrintPreview, kDefaultHelp,
                                    kEndPageNumbering, kShowFilePreview};

void CollectMenu(const std::vector<MenuItem>& items, std::set<int>& ids) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::kCommand) ids.insert(item.command);
    if (item.kind == MenuItem::kPopup) CollectMenu(item.items, ids);
  }
}

const char* FindMenuText(const std::vector<MenuItem>& items, int command) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::kCommand && item.command == command) return item.text;
    if (item.kind == MenuItem::kPopup)
      if (const char* text = FindMenuText(item.items, command)) return text;
  }
  return nullptr;
}

}  // namespace

std::span<const Accelerator> AcceleratorTable(KeyTableId table) {
  if (table == KeyTableId::kMainWindow) return kMainWindowKeys;
  if (table == KeyTableId::kPanes) return kPaneKeys;
  return {};
}

int FindAccelerator(KeyTableId table, const KeyChord& chord) {
  for (const Accelerator& a : AcceleratorTable(table))
    if (a.chord == chord) return a.command;
  return 0;
}

std::vector<KeyChord> KeysOf(KeyTableId table, int command) {
  std::vector<KeyChord> keys;
  for (const Accelerator& a : AcceleratorTable(table))
    if (a.command == command) keys.push_back(a.chord);
  return keys;
}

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
  if (chord.key >= kKeyF1 && chord.key < kKeyF1 + 24) return text + "F" + std::to_string(chord.key - kKeyF1 + 1);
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

const char* MenuText(int command) {
  // The layout view's bar holds every command of the bar without a
  // document; the template view's adds the template's.
  for (MenuId menu : {MenuId::kLayout, MenuId::kTemplate})
    if (const char* text = FindMenuText(MenuResource(menu), command)) return text;
  return nullptr;
}

const ToolbarResource* FindToolbarResource(ToolBarId id) {
  for (const ToolbarResource& bar : Toolbars())
    if (bar.id == id) return &bar;
  return nullptr;
}

std::string PlacerImageName(int index) {
  if (index >= 0 && index < kRotateImageFirst) return "cmd-" + std::to_string(kPlacerImages[index]);
  if (index >= kRotateImageFirst && index < kInvertImageOn) return "rotate-" + std::to_string(index - kRotateImageFirst);
  if (index == kInvertImageOn) return "invert-on";
  if (index == kLockImageOn) return "lock-on";
  return {};
}

std::string CommandImageName(int command) {
  if (IsControl(command)) return {};
  const bool pictured = std::find(kPlacerImages.begin(), kPlacerImages.end(), command) != kPlacerImages.end() ||
                        std::find(kTemplateImages.begin(), kTemplateImages.end(), command) != kTemplateImages.end() ||
                        std::find(kPaneImages.begin(), kPaneImages.end(), command) != kPaneImages.end();
  return pictured ? "cmd-" + std::to_string(command) : std::string();
}

std::vector<std::string> ToolbarImageNames() {
  std::vector<std::string> names;
  for (int i = 0; i < kPlacerImageCount; ++i)
    if (i >= kRotateImageFirst || !IsControl(kPlacerImages[i])) names.push_back(PlacerImageName(i));
  for (int command : kTemplateImages) names.push_back(CommandImageName(command));
  for (int command : kPaneImages) names.push_back(CommandImageName(command));
  return names;
}

bool IsToggleCommand(int command) {
  return command == kZoomMode || command == kDrawPageFrame || command == kShowPageName || command == kPageNumbering;
}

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
    ids.insert(kOtherCommands.begin(), kOtherCommands.end());
    return std::vector<int>(ids.begin(), ids.end());
  }();
  return known;
}

bool IsKnownCommand(int command) {
  const std::vector<int>& known = KnownCommands();
  return std::binary_search(known.begin(), known.end(), command);
}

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
