// The program's command ids. Menus, keys, toolbar buttons and handlers all
// name a command by its number, which also picks its prompt and tooltip
// from the catalog section "Command" and names its image ("cmd-<id>").
// Where a new command goes: docs/DEVELOPING.md, "How to add ... a command".
#pragma once

namespace tessel::cmd {

// Files and documents.
inline constexpr int kNewImpositionJob = 32861;
inline constexpr int kNewManualJob = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintDirect = 57608;
inline constexpr int kFilePrintPreview = 57609;
inline constexpr int kRecentFile = 57616;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;

// Editing.
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditRedo = 57644;

// Windows, panes and help.
inline constexpr int kWindowArrange = 57649;
inline constexpr int kWindowCascade = 57650;
inline constexpr int kWindowTile = 57651;
inline constexpr int kWindowList = 32823;
inline constexpr int kHelpTopics = 57667;
inline constexpr int kContextHelp = 57669;
inline constexpr int kHelp = 57670;
inline constexpr int kDefaultHelp = 57671;
inline constexpr int kNextPane = 57680;
inline constexpr int kPreviousPane = 57681;
// Not a command: the status bar's idle text.
inline constexpr int kIdleMessage = 57345;
// The File Browser pane's toolbar.
inline constexpr int kParentFolder = 32837;
inline constexpr int kBrowseForFolder = 32827;
inline constexpr int kRefreshFolder = 32924;
inline constexpr int kRememberWorkFolder = 32829;
inline constexpr int kForgetWorkFolder = 32830;
inline constexpr int kForgetAllWorkFolders = 32839;
inline constexpr int kShowFileProperties = 32850;
inline constexpr int kShowFilePreview = 32852;
inline constexpr int kPlateCompositView = 32970;
// The Work Files pane's toolbar.
inline constexpr int kShowWorkFileInfo = 32868;
// The File Browser's page toolbar.
inline constexpr int kFirstPreviewPage = 32854;
inline constexpr int kPreviousPreviewPage = 32855;
inline constexpr int kNextPreviewPage = 32856;
inline constexpr int kLastPreviewPage = 32857;
inline constexpr int kPreviewPageLabel = 32858;
inline constexpr int kPreviewPageNumber = 32859;
inline constexpr int kPreviewPageCount = 32971;

// The layout view's elements.
inline constexpr int kGroup = 32881;
inline constexpr int kUngroup = 32883;
inline constexpr int kRotate = 32884;
inline constexpr int kInvert = 32885;
inline constexpr int kMirrorY = 32886;
inline constexpr int kMirrorX = 32887;
inline constexpr int kTransparent = 32888;
inline constexpr int kPressMarks = 32889;
inline constexpr int kLock = 32890;
inline constexpr int kDeleteElements = 32917;
inline constexpr int kSelectAll = 32918;

// The Positioning pane's order and alignment buttons.
inline constexpr int kBringForward = 32871;
inline constexpr int kSendBackward = 32873;
inline constexpr int kAlignLeft = 32875;
inline constexpr int kAlignRight = 32876;
inline constexpr int kAlignTop = 32877;
inline constexpr int kAlignBottom = 32878;
inline constexpr int kCenterVertically = 32879;
inline constexpr int kCenterHorizontally = 32880;

// The placer bar's controls.
inline constexpr int kSizeType = 32901;
inline constexpr int kSizeCorrection = 32902;
inline constexpr int kPlusLabel = 32903;
inline constexpr int kZoomMode = 32904;
inline constexpr int kGutterLabel = 32905;
inline constexpr int kGutter = 32906;
inline constexpr int kLayoutIndex = 32923;

// Zoom and layouts.
inline constexpr int kZoomIn = 32907;
inline constexpr int kZoomOut = 32908;
inline constexpr int kZoomToFit = 32909;
inline constexpr int kFirstLayout = 32919;
inline constexpr int kPreviousLayout = 32920;
inline constexpr int kNextLayout = 32921;
inline constexpr int kLastLayout = 32922;
inline constexpr int kDeleteLayout = 32925;
inline constexpr int kChangeOrigin = 32927;
inline constexpr int kGuidelines = 32928;
inline constexpr int kChangeSize = 32929;
inline constexpr int kMinimizeLayout = 32930;
inline constexpr int kMinimizeAllLayouts = 32931;
inline constexpr int kRotateLayout = 32932;
inline constexpr int kRotateAllLayouts = 32933;
inline constexpr int kDrawPageFrame = 32934;
inline constexpr int kShowPageName = 32935;

// The template view and the job.
inline constexpr int kAddSignature = 32952;
inline constexpr int kEditSignature = 32953;
inline constexpr int kDeleteSignature = 32954;
inline constexpr int kPageNumbering = 32956;
inline constexpr int kImportTemplate = 32957;
inline constexpr int kExportTemplate = 32958;
inline constexpr int kCreateImposition = 32960;
// Escape in a document window: the template view leaves page numbering.
inline constexpr int kEndPageNumbering = 32961;

// The Screens pane's toolbar.
inline constexpr int kEditScreens = 32937;
inline constexpr int kResetScreens = 32938;
inline constexpr int kSetScreenAngle = 32941;
inline constexpr int kSetScreenFrequency = 32942;

}  // namespace tessel::cmd
