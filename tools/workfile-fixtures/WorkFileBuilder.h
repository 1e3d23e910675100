// Writes work files: stamped PDF files with the metadata that the converter
// puts into its output (the document dictionary /WQ5DocInfo in the trailer,
// one information dictionary per page, previews, halftones), so that the
// work-file loader and the preview reader can be tested before the
// converter exists, and against files damaged on purpose.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace workfile_fixtures {

struct Preview {
  int width = 0;
  int height = 0;
  bool rgb = true;  // DeviceRGB, else DeviceGray; 8 bits, Flate-compressed
};

// A spot colour the page paints in, as the converter writes one: under
// /ColorSpace /<resource>, the object [/Separation /<colorant> /DeviceCMYK
// fn] whose tint transform fn is a calculator function (/FunctionType 4,
// /Domain [0 1], /Range [0 1 0 1 0 1 0 1]) holding `code`.
struct SpotColor {
  std::string resource = "CS0";
  std::string colorant;
  std::string code;
  // Damage on purpose: true makes fn an object that holds a reference to
  // itself in place of the function.
  bool selfReference = false;
};

// Damage on purpose: the page's resource /<category> /Loop reaches an
// object that holds a reference to itself. With an empty `dictionary` the
// resource is that object; otherwise the resource is this dictionary (PDF
// syntax; a stream holding `data` when that is given) whose entry /<key>
// is that object: an image whose /SMask loops, say.
struct LoopingResource {
  std::string category;  // "Font", "XObject", "Pattern", "ExtGState", ...
  std::string dictionary;
  std::string key;
  std::string data;
};

struct Halftone {
  std::string colorant;  // empty: the default screen (a type 1 halftone)
  double frequency = 0;
  double angle = 0;
};

struct Page {
  double width = 595.28, height = 841.89;                    // /PageSize and the media box
  std::array<double, 6> pageOffset{1, 0, 0, 1, 0, 0};       // /PageOffset
  std::optional<std::array<double, 5>> trimInfo{{1, 28.35, 28.35, 566.93, 813.54}};  // kind x0 y0 x1 y1
  std::array<double, 4> bbox{20, 20, 575.28, 821.89};        // /BBox
  std::vector<std::string> usedSeparations{"DeviceRGB"};     // names, escaped when written
  std::vector<double> screenList{0, 0};                      // frequency angle pairs
  std::vector<Preview> previews;
  std::vector<std::string> previewPixels;  // per preview, when not empty: these bytes in place of the gradient
  std::string previewColorSpace;           // when set: every preview's colour space (damage on purpose)
  std::vector<Halftone> halftones;  // /HT of an /ExtGState the content uses; several colorants make type 5
  std::vector<SpotColor> spotColors;  // /ColorSpace resources (the content selects them itself)
  std::vector<LoopingResource> loopingResources;
  int sourcePage = 1;               // the page number entry of /Pages
  std::string plate;                // empty: a composite page ("C"); else "S" and the plate name
  std::string content = "0.2 0.4 0.6 rg 50 50 200 100 re f";
  // Damage on purpose: "absent" leaves /Contents out of the page
  // dictionary, "dangling" makes it name an object that holds nothing,
  // "loop" one that holds a reference to itself.
  std::string contentsDamage;
};

// One separation page of /WQ5AllPagesInfo: an index into /Pages, or an
// information dictionary of its own with the indexes of its plates.
struct SeparationPage {
  int pagesIndex = -1;  // >= 0: the entry is this integer
  std::vector<int> plates;
  std::array<double, 2> pageSize{595.28, 841.89};
  std::array<double, 5> trimInfo{0, 0, 0, 0, 0};
  std::array<double, 4> bbox{0, 0, 0, 0};
  int pageNumber = 1;
};

struct AllPagesInfo {
  std::vector<std::string> colors;   // plate colours in their one-line text form
  std::vector<std::string> screens;  // screens in their short one-line text form
  std::vector<SeparationPage> pages;
};

struct WorkFile {
  std::vector<Page> pages;
  // /TrimInfo of /WQ5DocInfo: an array [w h], or a text ("mixed", "none").
  std::optional<std::array<double, 2>> trimSize{{538.58, 785.19}};
  std::string trimText = "none";  // used when trimSize is empty
  std::string inputFile = "/data/input.ps";
  std::optional<AllPagesInfo> allPages;

  // Damage on purpose.
  bool stamp = true;
  // Keys left out: "DocInfo/<key>" for the document dictionary, "Page/<key>"
  // for every page information dictionary ("DocInfo" alone: no /WQ5DocInfo).
  std::set<std::string> omit;
  int dropPagesEntries = 0;  // entries cut from the end of /Pages (shorter than 3 x /Count)
};

// Writes the file (atomically). Raises PDFIO_ERROR_CODE on failure.
void WriteWorkFile(const std::string& path, const WorkFile& file);

// The named set of fixtures that the tests and the command-line tool write:
// good files of every shape and the damaged variants.
std::vector<std::pair<std::string, WorkFile>> StandardFixtures();

}  // namespace workfile_fixtures
