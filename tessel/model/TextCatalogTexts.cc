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

struct Text {
  int id;
  const char* text;
};

void AddList(CTextCatalog& catalog, const char* name, std::initializer_list<Text> texts) {
  CTextCatalogSection& section = catalog.AddSection(name);
  for (const Text& t : texts) section.Add(t.id, t.text);
}

}  // namespace

void RegisterBuiltInTexts(CTextCatalog& catalog) {
  AddList(catalog, "BindingBar", {{1, "Binding"}});
  AddList(catalog, "FileBrowserBar", {{1, "File Browser"}});
  AddList(catalog, "PositioningBar", {{1, "Positioning"}});
  AddList(catalog, "RunPagesBar", {{1, "Run Pages"}});
  AddList(catalog, "ScreenBar", {{1, "Screens"}});
  AddList(catalog, "WorkPagesBar", {{1, "Work Files"}});
  AddList(catalog, "BrowseImageMark", {});
  AddList(catalog, "ScreenEdit", {});
  AddList(catalog, "EditSignature", {});
  AddList(catalog, "DlgGutterParams", {});
  AddList(catalog, "MarkSettings",
          {
              {1, "Syntax error in the mark file \"%s\" at line %d"},
          });
  AddList(catalog, "Print", {});
  AddList(catalog, "PrintToPrinter", {});
  AddList(catalog, "FilmView", {});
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
  AddList(catalog, "LayoutDoc",
          {
              {1, "%s\nThis file is open for editing and cannot be overwritten.\nPlease use a different name."},
              {2, "Syntax error in the file \"%s\" at line %d"},
              {3, "Unable to undo the last operation in the undo list."},
          });
  AddList(catalog, "LayoutView",
          {
              {2, "Template"},
              {3, "Imposition"},
          });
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
  AddList(catalog, "PageLayout",
          {
              {1, "unknown"},
          });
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
    // A table section: command prompts and tooltips ("prompt\ntooltip").
    CTextCatalogSection& command = catalog.AddSection("Command", CTextCatalogSection::kTable);
    command.Add(32852, "Show file preview\nShow file preview");
    command.Add(57345, "For Help, press F1");
    command.Add(57601, "Open an existing document\nOpen");
    command.Add(57637, "Insert Clipboard contents\nPaste");
  }
  AddList(catalog, "TemplatePageData", {});
  AddList(catalog, "TemplateView", {});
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
