// The built-in texts of the catalog, section by section, in the fixed order
// of the catalog (and of a written "tessel.str"). A section of a part of the
// program that does not compose texts yet is registered empty, so its name
// is known when a catalog file names it.
#include "tessel/model/TextCatalog.h"

#include "tessel/model/MeasureUnits.h"

namespace tessel {
namespace {

// The catalog keeps built-in texts as C strings.
static_assert(MeasureUnits::kDefaultText.data()[MeasureUnits::kDefaultText.size()] == '\0');

// A built-in text as AddList receives it. The entry copies the text and also keeps the pointer as
// BuiltIn, which Apply's conversion check reads. The pointed-to characters must therefore live as
// long as the catalog, as string literals do.
struct Text {
  int id;
  const char* text;
};

// Every section made here is a list section, so the order of the texts is both lookup order and
// file order. A null text would be stored but never found; none of the lists below passes null.
void AddList(TextCatalog& catalog, const char* name, std::initializer_list<Text> texts) {
  CTextCatalogSection& section = catalog.AddSection(name);
  for (const Text& t : texts) section.Add(t.id, t.text);
}

}  // namespace

// Runs on first use of Instance and from Reset after sections_ is cleared. Running it on a filled
// catalog would append second sections with the same names, which FindSection never reaches. The
// order of the calls below is the order of Sections() and of a written file. Reordering them
// changes only the file: lookup goes by name.
void RegisterBuiltInTexts(TextCatalog& catalog) {
  // No text here has a printf conversion. An override is accepted as long as it adds none; one
  // with "%d" is refused with a warning.
  AddList(catalog, "BindingBar",
          {
              {1, "Binding"},
              {2, "Perfect Bound"},
              {3, "Saddle-Stitched"},
              {4, "Come & Go [not implemented yet]"},
              {5, "Cut & Stack [not implemented yet]"},
              {6, "Custom Binding [not implemented yet]"},
              {7, "first"},
              {8, "last"},
          });
  // Entry 7 is a strftime format, so an override must match it exactly from its first 'm' on (see
  // Conversions). Entries 15 and 17 both have the signature "f,f,s,", so "%s: %.2f x %.2f" is
  // refused. Entry 27 needs "g,g,".
  AddList(catalog, "FileBrowserBar",
          {
              {1, "File Browser"},
              {2, "Browse for folder"},
              {3, "Name"},
              {4, "Size"},
              {5, "Type"},
              {6, "Modified"},
              {7, "%m/%d/%Y %H:%M:%S"},
              {8, "Unable to browse: %s"},
              {9, "Property"},
              {10, "Value"},
              {11, "Page:"},
              {12, "Not a preprocessed pdf"},
              {13, "Filename"},
              {14, "Pagesize"},
              {15, "%.2f x %.2f %s"},
              {16, "Trim size"},
              {17, "%.2f x %.2f %s"},
              {18, "Unknown"},
              {19, "Mixed"},
              {20, "Number of plates"},
              {21, "Number of pages"},
              {22, "Plate colors"},
              {23, "<composit>"},
              {24, "Really forget all workfolder locations?"},
              {25, "Really forget the current workfolder location?"},
              {26, "  %s"},
              {27, "%g lpi  %g\xc2\xb0"},
              {28, "undefined screen"},
              {29, "This file has no plates."},
              {30, "Cannot be opened"},
          });
  // A one-entry section: a file line with any id other than 1 under this header finds no entry and
  // is dropped without a warning.
  AddList(catalog, "PositioningBar", {{1, "Positioning"}});
  AddList(catalog, "RunPagesBar", {{1, "Run Pages"}, {2, "Nr."}, {3, "Page"}, {4, "<blank>"}});
  // Entry 8 repeats FileBrowserBar's entry 27, but it is a separate entry in another section:
  // overriding one leaves the other unchanged.
  AddList(catalog, "ScreenBar",
          {
              {1, "Screens"},
              {2, "Workfile based screen settings"},
              {3, "Global screen settings"},
              {4, "Plate color"},
              {5, "Original"},
              {6, "Change to"},
              {7, "undefined"},
              {8, "%g lpi  %g\xc2\xb0"},
          });
  // The CR LF pairs in entries 4, 8 and 9 are written as backslash-r backslash-n by Serialize, so
  // each entry stays on one line. A translation uses the same escapes. Entry 5 begins with '['
  // only inside its quotes, so it is never read as a header.
  AddList(catalog, "WorkPagesBar",
          {
              {1, "Work Files"},
              {2, "File/page"},
              {3, "Parameters  &  Placing counter"},
              {4, "You have selected files to add them to the current document's work file list, but the following "
                  "files are not TESSEL preprocessed files.\r\nContinue anyway?\r\n"},
              {5, "[all-pages]"},
              {6, "Cannot delete workfile, because it contains placed page(s)!"},
              {7, "Cannot delete workfile, because it contains runpage(s)!"},
              {8, "The following files are not TESSEL preprocessed files, or are damaged, and were not added:\r\n"},
              {9, "You have selected files to add them to the current document's work file list, but the following "
                  "files cannot be added.\r\nContinue anyway?\r\n"},
          });
  // Registered with no entries so that FindSection knows the name. Every id under this header is
  // then skipped, and Serialize writes only the header line.
  AddList(catalog, "BrowseImageMark", {});
  // One-unit tables for the two edits of the Screen Edit dialog.
  AddList(catalog, "ScreenEdit", {{1, "line per inch\nlpi\n1.0\n"}, {2, "degree\n\xc2\xb0\n1.0\n"}});
  // The two CR LF pairs in entry 13 round-trip through the escapes. None of these texts takes an
  // argument.
  AddList(catalog, "EditSignature",
          {
              {1, "New Signature"},
              {2, "Sheetwise Turn"},
              {3, "Sheetwise Tumble"},
              {4, "Work & Turn"},
              {5, "Work & Tumble"},
              {6, "Single Sided"},
              {7, "Center"},
              {8, "Left margin:"},
              {9, "Right margin:"},
              {10, "Top margin:"},
              {11, "Bottom margin:"},
              {12, "Signature name cannot be empty!"},
              {13, "The template already has a signature with this name.\r\nPlease choose another name!"},
          });
  // Six labels with no conversions. Ids 1 to 3 are the horizontal choices and 4 to 6 the vertical
  // ones.
  AddList(catalog, "DlgGutterParams",
          {
              {1, "Full width:"},
              {2, "Left half:"},
              {3, "Right half:"},
              {4, "Full height:"},
              {5, "Top half:"},
              {6, "Bottom half:"},
          });
  // Entry 1 has the signature "s,d,". An override that names the line before the file, with "%d"
  // before "%s", is refused, and the built-in text stays.
  AddList(catalog, "MarkSettings",
          {
              {1, "Syntax error in the mark file \"%s\" at line %d"},
              {2, "The collation mark has no place yet: pick its place on the sheet picture."},
          });
  // Id 9 is not registered. A "9 = ..." line under [Print] is dropped silently, and Serialize
  // writes id 8 followed directly by id 10.
  AddList(catalog, "Print",
          {
              {1, "odd and even layouts"},
              {2, "odd layouts"},
              {3, "even layouts"},
              {4, "PDF File"},
              {5, "Device Independent PostScript File"},
              {6, "Print to single file"},
              {7, "Print layouts to separate files"},
              {8, "Print plates to separate files"},
              {10, "Error in print range!"},
              {11, "Invalid print range!"},
          });
  // Id 2 is absent here as well. Entry 3 and entry 5 each take one "%s" after a CR LF pair.
  AddList(catalog, "PrintToPrinter",
          {
              {1, "Could not start print job."},
              {3, "Unable to create temporary file:\r\n%s"},
              {4, "Unable to start PDF to PS converter module (q5.exe)"},
              {5, "An error occured while converting the following file to PostScript:\r\n%s"},
              {6, "Print to PostScript File"},
          });
  // Ids 5 and 11 carry the same text but are separate entries, each overridden on its own. Ids 2
  // and 3 are not registered.
  AddList(catalog, "FilmView",
          {
              {1, "Write PDF File"},
              {4, "%s\r\nThis file already exists!"},
              {5, "\r\nAborted by user"},
              {6, "SKIPPED"},
              {7, "\r\nPDFIO Error: %s"},
              {8, "\r\nCannot create \"%s\""},
              {9, "OK"},
              {10, "Done."},
              {11, "\r\nAborted by user"},
              {12, "Composit"},
              {13, "Mixed"},
              {14, "Unknown"},
              {15, "Could not start print job."},
          });
  // Entry 3 takes "%d" then "%s" (signature "d,s,"). A translation that needs the other order
  // cannot use "%2$s": Conversions stops at '$' and the signatures then differ.
  AddList(catalog, "ImpositionJob",
          {
              {1, "It is not possible to insert another signature into '%s' because it contains odd number of rows"},
              {2, "It is not possible to insert another signature into '%s' because it contains odd number of columns"},
              {3, "Missing page number '%d' in signature '%s'"},
              {4, "Shingling is not possible because the '%s' contains a single sided sheet"},
              {5, "Shingling is not possible because of the incorrect page numbering in signature '%s'"},
              {6, "The following pages has no trim information:"},
              {7, "Trim size of the following pages doesn't fit to the template:"},
          });
  // Nine names with no conversions, in a list section, so they are found by a linear scan in this
  // order.
  AddList(catalog, "ImpositionTemplate",
          {
              {1, "Front"},
              {2, "Back"},
              {3, "Crop mark"},
              {4, "Folding mark"},
              {5, "Registration mark"},
              {6, "Text label"},
              {7, "Calibration mark"},
              {8, "Collation mark"},
              {9, "Custom image"},
          });
  // Entries 5 and 6 are the singular and plural forms. Entry 5's signature is "s,d,s,", so an
  // override cannot add the page count that entry 6 (signature "s,d,s,d,") takes.
  AddList(catalog, "LayoutDoc",
          {
              {1, "%s\nThis file is open for editing and cannot be overwritten.\nPlease use a different name."},
              {2, "Syntax error in the file \"%s\" at line %d"},
              {3, "Unable to undo the last operation in the undo list."},
              {4, "The work file \"%s\" of the job \"%s\" cannot be opened: %s."},
              {5, "The work file \"%s\" no longer holds page %d, which the job \"%s\" places: the file now has "
                  "1 page."},
              {6, "The work file \"%s\" no longer holds page %d, which the job \"%s\" places: the file now has "
                  "%d pages."},
              {7, "Put back the work file the job was made with, then open the job again."},
          });
  // Entry 1 needs "d,d,". Entries 5 and 6 again split singular from plural, so only entry 6 takes
  // a count.
  AddList(catalog, "LayoutView",
          {
              {1, "Layout: %d/%d"},
              {2, "Template"},
              {3, "Imposition"},
              {4, "Imposition (%d error!)"},
              {5, "1 blank page"},
              {6, "%d blank pages"},
          });
  // Labels with no conversions. An override containing a '%' other than "%%" changes the signature
  // and is refused.
  AddList(catalog, "MainFrame",
          {
              {1, "Undo"},
              {2, "Redo"},
              {3, "Placer bar"},
              {4, "plus"},
              {5, "Selected:"},
              {6, "elements"},
              {7, "Gutter:"},
              {8, "Full"},
              {9, "BBox"},
              {10, "BBox All"},
              {11, "Trim"},
              {12, "Custom"},
          });
  // Button sets separated by '|', with titles at 500 to 503. In a list section, 500 follows 5 in
  // both the scan and the written file, not in numeric gaps.
  AddList(catalog, "MessageBox",
          {
              {1, "OK|Cancel"},
              {2, "Yes|No"},
              {3, "OK"},
              {4, "Yes|No|Cancel"},
              {5, "Overwrite|Overwrite All|Skip|Cancel"},
              {500, "Confirmation"},
              {501, "Error"},
              {502, "Question"},
              {503, "Warning"},
          });
  // Only id 1 is known; other ids under [PageLayout] in the file are ignored.
  AddList(catalog, "PageLayout",
          {
              {1, "unknown"},
          });
  // Names of undoable operations. The size operations header quotes "Change sizetype", "Size
  // correction", "X scaling", "Y scaling" and "Crop", which are ids 34, 35, 50, 51 and 52 here.
  // None of these names takes an argument.
  AddList(catalog, "PageLayoutOperations",
          {
              {1, "Add workfile(s)"},
              {2, "Change origo"},
              {3, "New guideline"},
              {4, "Delete guideline"},
              {5, "Move guideline"},
              {6, "Modify guidelines"},
              {7, "Change selection"},
              {8, "Change gutter"},
              {9, "Goto layout"},
              {10, "Insert layout"},
              {11, "Add page(s)"},
              {12, "Move"},
              {13, "Copy"},
              {14, "Rotate"},
              {15, "XMirror"},
              {16, "YMirror"},
              {17, "Invert"},
              {18, "Change transparency"},
              {19, "Lock"},
              {20, "Unlock"},
              {21, "Forward"},
              {22, "Bring to front"},
              {23, "Backward"},
              {24, "Send to back"},
              {25, "Align left"},
              {26, "Align right"},
              {27, "Align top"},
              {28, "Align bottom"},
              {29, "Center vertically"},
              {30, "Center horizontally"},
              {31, "Group"},
              {32, "Ungroup"},
              {33, "Delete"},
              {34, "Change sizetype"},
              {35, "Size correction"},
              {36, "Default sizetype"},
              {37, "Default sizecorrection"},
              {38, "Default rotation"},
              {39, "Default x-mirroring"},
              {40, "Default y-mirroring"},
              {41, "Default inverting"},
              {42, "Default transparency"},
              {43, "Resize layout"},
              {44, "Resize all layouts"},
              {45, "Minimalize layout"},
              {46, "Minimalize all layouts"},
              {47, "Delete layout"},
              {48, "Default x-scaling"},
              {49, "Default y-scaling"},
              {50, "X scaling"},
              {51, "Y scaling"},
              {52, "Crop"},
              {53, "Change screen mode"},
              {54, "Modify screen"},
              {55, "Change view"},
              {56, "Add run-pages"},
              {57, "Remove run-pages"},
              {58, "Modify Binding"},
              {59, "Add Signature"},
              {60, "Page Numbering Mode On"},
              {61, "Page Numbering Mode Off"},
              {62, "Change signature/sheet selection"},
              {63, "Change Page Number"},
              {64, "Rotate Page"},
              {65, "Change X gutter"},
              {66, "Change Y gutter"},
              {67, "Change Page Data"},
              {68, "Edit Signature"},
              {69, "Change Trim Width"},
              {70, "Change Trim Height"},
              {71, "Change Head Position"},
              {72, "Import Template"},
              {73, "Delete Signature"},
              {74, "Modify Trim Size & Position"},
              {75, "Modify Shingling"},
              {76, "Modify Bleed Margin"},
              {77, "Remove workfile(s)"},
              {78, "Move up run-pages"},
              {79, "Move down run-pages"},
              {80, "Reorder run-pages"},
              {81, "Insert blank run-pages"},
              {82, "Rotate layout"},
              {83, "Rotate all layouts"},
              {84, "Set custom run-page params"},
              {85, "Remove custom run-page params"},
          });
  // The units text: name, abbreviation and millimetres per unit, in threes.
  AddList(catalog, "TesselApp", {{1, MeasureUnits::kDefaultText.data()}});
  {
    // A table section: command prompts and tooltips ("prompt\ntooltip"),
    // the status bar's idle text (57345) among them, keyed by the ids of
    // tessel/app/commands/CommandIds.h (which the model, below the app,
    // cannot include).
    CTextCatalogSection& command = catalog.AddSection("Command", CTextCatalogSection::kTable);
    // In a table section, Add sorts by id, so this call order does not fix the order. 32827, added
    // second, comes before 32837 in Entries and in the written file, and Find locates both by
    // binary search.
    command.Add(32837, "Parent folder\nParent folder");
    command.Add(32827, "Browse for folder\nBrowse for folder");
    command.Add(32924, "Refresh folder view\nRefresh");
    command.Add(32829, "Remember workfolder\nRemember workfolder");
    command.Add(32830, "Forget workfolder\nForget workfolder");
    command.Add(32839, "Forget all workfolders\nForget all workfolders");
    command.Add(32850, "Show file properties\nShow file properties");
    command.Add(32852, "Show file preview\nShow file preview");
    command.Add(32970, "Plate/composit view\nPlate/composit view");
    command.Add(32868, "Show/hide file info\nFile info");
    command.Add(32854, "Show first page's preview\nFirst page");
    command.Add(32855, "Show previous page's preview\nPrevious page");
    command.Add(32856, "Show next page's preview\nNext page");
    command.Add(32857, "Show last page's preview\nLast page");
    command.Add(32859, "Pagenum\nPagenum");
    // Unlike most entries here, this one has no second part after a newline.
    command.Add(57345, "For Help, press F1");
    command.Add(57601, "Open an existing document\nOpen");
    command.Add(57637, "Insert Clipboard contents\nPaste");
    command.Add(32861, "Create a new 'imposition job' document\nNew imposition job");
    command.Add(57600, "Create a new 'manual job' document\nNew manual job");
    command.Add(57602, "Close the active document\nClose");
    command.Add(57603, "Save the active document\nSave");
    command.Add(57604, "Save the active document with a new name\nSave As");
    command.Add(57607, "Print the active document\nPrint");
    command.Add(57643, "Undo the last action\nUndo");
    command.Add(57644, "Redo the previously undone action\nRedo");
    command.Add(57634, "Copy the selection and put it on the Clipboard\nCopy");
    command.Add(57635, "Cut the selection and put it on the Clipboard\nCut");
    command.Add(32881, "Groups the selected elements\nGroup");
    command.Add(32883, "Ungroups the selected elements\nUngroup");
    // The escape bytes are copied as they are. The text has no '%', so any override that has no
    // conversion passes.
    command.Add(32884, "Rotates selected element(s) by 90\xc2\xb0\nRotate 90\xc2\xb0");
    command.Add(32885, "Inverts the selected element(s)\nInvert");
    command.Add(32886, "Flips the selected element(s) vertically\nFlip vertically");
    command.Add(32887, "Flips the selected element(s) horizontally\nFlip horizontally");
    command.Add(32888, "Toggle page's transparency\nTransparent");
    command.Add(32889, "Press marks around the page\nPress marks");
    command.Add(32890, "Locks the selected element(s)\nLock");
    command.Add(32871, "Brings the selected element(s) forward by one\nForward one");
    command.Add(32873, "Sends the selected page(s) backward by one\nBackward one");
    command.Add(32875, "Aligns the left edges of the selected elements\nAlign left");
    command.Add(32876, "Aligns the right edges of the selected elements\nAlign right");
    command.Add(32877, "Aligns the top edges of the selected elements\nAlign top");
    command.Add(32878, "Aligns the bottom edges of the selected elements\nAlign bottom");
    command.Add(32879, "Aligns the vertical centers of the selected elements\nCenter vertically");
    command.Add(32880, "Aligns the horizontal centers of the selected elements\nCenter horizontally");
    command.Add(32901, "Sets the size type of the selected page(s)\nSize type");
    command.Add(32902, "Page size correction\nSize correction");
    command.Add(32904, "Toggles zoom mode on and off\nZoom mode");
    command.Add(32906, "Minimal distance between the pages\nGutter");
    command.Add(32917, "Delete the selected elements\nDelete");
    command.Add(32918, "Select all elements\nSelect all");
    command.Add(32919, "Goto the first layout\nFirst layout");
    command.Add(32920, "Goto the previous layout\nPrevious layout");
    command.Add(32921, "Goto the next layout\nNext layout");
    command.Add(32922, "Goto the last layout\nLast layout");
    command.Add(32923, "Current layout index\nCurrent layout");
    command.Add(32925, "Delete current layout\nDelete layout");
    command.Add(32934, "Show/hide page frames on the layout\nDraw page frames");
    command.Add(32935, "Show/hide page names on the layout\nShow page names");
    command.Add(32952, "Add a new signature to the imposition template\nAdd signature");
    command.Add(32953, "Edit the selected signature\nEdit signature");
    command.Add(32954, "Delete the selected signature\nDelete signature");
    command.Add(32956, "Toggle page numbering mode on/off\nPage numbering");
    command.Add(32957, "Import an imposition template into the current job\nImport template");
    command.Add(32958, "Export the imposition template of the current job\nExport template");
    command.Add(32960, "Create imposition\nCreate imposition");
    command.Add(32937, "Edit selected screens\nSet frequency && angle");
    command.Add(32942, "Set the frequency value of the selected screens\nSet frequency");
    command.Add(32941, "Set the angle value of the selected screens\nSet angle");
    command.Add(32938, "Set selected screens to the original value\nReset to original");
    command.Add(32823, "Manages the currently opened window\nWindow List");
    // This entry also has only one part, with no newline.
    command.Add(57616, "Open this document");
    command.Add(57649, "Arrange the icons of minimised windows\nArrange Icons");
    command.Add(57650, "Arrange the document windows so that they overlap\nCascade Windows");
    command.Add(57651, "Arrange the document windows side by side\nTile Windows");
    command.Add(57664, "Show the program's name and version\nAbout");
    command.Add(57665, "Quit the program; asks to save changed documents\nExit");
    command.Add(57667, "List the help topics\nHelp Topics");
    command.Add(57669, "Show help for a clicked button, menu or window\nHelp");
    command.Add(57670, "Show help for the current task or command\nHelp");
    command.Add(57680, "Switch to the next pane of the window\nNext Pane");
    // 57681 is the largest id registered, so after sorting it is also the last line of this
    // section in a written file.
    command.Add(57681, "Switch back to the previous pane of the window\nPrevious Pane");
  }
  // Entry 5's signature is "d,". "Sig %d" is accepted, while "Sig %u" is refused, because
  // Conversions compares the conversion letter.
  AddList(catalog, "TemplatePageData",
          {
              {1, "top"},
              {2, "right"},
              {3, "bottom"},
              {4, "left"},
              {5, "Signature%d"},
          });
  // Entry 1 needs "s,d,", like MarkSettings' entry 1; the other three take no arguments.
  AddList(catalog, "TemplateView",
          {
              {1, "Syntax error in the template file \"%s\" at line %d"},
              {2, "Import Template"},
              {3, "Export Template"},
              {4, "Template files (*.tpl)"},
          });
  // Every entry takes exactly one "%s" (signature "s,"). An override that drops it has an empty
  // signature and is refused as well.
  AddList(catalog, "WQ5Caller",
          {
              {1, "Missing or invalid program module:\r\n\"%s\""},
              {2, "Missing or invalid font script:\r\n\"%s\""},
              {3, "Unable to create output folder: %s"},
              {4, "Missing or invalid filename script:\r\n\"%s\""},
              {5, "Unable to create RIP parameter file: %s"},
              {6, "Unable to create the converter's shared block: %s"},
              {7, "This path or value cannot be passed to the converter:\r\n\"%s\""},
          });
}

}  // namespace tessel
