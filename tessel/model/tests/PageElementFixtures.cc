/*
 * Writes ten work-file fixtures into one new fixture folder the first time a PageFixtures is
 * built, and gives their paths to every later instance. Written builds each file in memory, from
 * an A4-sized composite page, from StandardFixture, or from a tiny page with hand-made preview
 * pixels, and writes it with WriteWorkFixture. The paths live in a function-local static, so the
 * writing happens once per process. AddAll then adds the files to a layout set in a fixed order
 * under the ids the header declares, and IndexOf finds a file's position in that set.
 */
#include "tessel/model/tests/PageElementFixtures.h"

#include <stdexcept>

#include "tessel/model/LayoutElement.h"
#include "tessel/model/SheetPageWriter.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel::test {
namespace {

using workfile_fixtures::Page;
using workfile_fixtures::WorkFile;

// The path of each written fixture, one string per file, matching the members of PageFixtures one
// to one.
struct Paths {
  std::string noTrim, plain, offset, plates, separation, type5, tinyRgb, tinyGray, wide, damaged;
};

// rgb selects three samples per pixel rather than one gray sample, which is how the pixel strings
// built in Written are laid out.
workfile_fixtures::Preview MakePreview(int w, int h, bool rgb) {
  workfile_fixtures::Preview p;
  p.width = w;
  p.height = h;
  p.rgb = rgb;
  return p;
}

// A page of w x h millimetres with one preview of the given pixels.
WorkFile SmallPage(double w, double h, const workfile_fixtures::Preview& preview, const std::string& pixels) {
  WorkFile file;
  Page page;
  // Sizes are stored in points, so a 4 mm wide page is stored as 4 * kPointsPerMillimetre.
  page.width = w * kPointsPerMillimetre;
  page.height = h * kPointsPerMillimetre;
  // An all-zero trim entry: the tests expect such a page to show whole when asked for its trim
  // box.
  page.trimInfo = std::array<double, 5>{0, 0, 0, 0, 0};
  page.bbox = {0, 0, page.width, page.height};
  page.previews = {preview};
  page.previewPixels = {pixels};
  file.pages = {page};
  // The file-wide trim size is cleared as well, so the file carries no trim size of its own
  // either.
  file.trimSize.reset();
  return file;
}

const Paths& Written() {
  // The lambda runs only on the first call, because C++ initialises a local static once. Every
  // later call and every PageFixtures therefore gets the same paths.
  static const Paths paths = [] {
    Paths p;
    const auto folder = NewFixtureFolder();
    WorkFile plain;
    {
      Page page;
      page.width = 210 * kPointsPerMillimetre;
      page.height = 297 * kPointsPerMillimetre;
      page.previews = {MakePreview(120, 170, true)};
      // The page's single halftone has an empty name, 150 and 45; the screen tests expect it to
      // come out as the Default screen 150/45.
      page.halftones = {{"", 150, 45}};
      plain.pages = {page};
    }
    p.plain = WriteWorkFixture(folder, "b-plain", plain);
    // A copy of plain that differs only in having no trim info and no file trim size.
    WorkFile noTrim = plain;
    noTrim.pages[0].trimInfo = std::array<double, 5>{0, 0, 0, 0, 0};
    noTrim.trimSize.reset();
    p.noTrim = WriteWorkFixture(folder, "a-no-trim", noTrim);
    WorkFile offset = plain;
    // A quarter-turning /PageOffset matrix; the placement test expects these same a, c and e
    // values back in the writer's placement matrix.
    offset.pages[0].pageOffset = {0, 1, -1, 0, 595.28, 0};
    p.offset = WriteWorkFixture(folder, "c-offset", offset);
    WorkFile plates = StandardFixture("separated");
    p.plates = WriteWorkFixture(folder, "d-plates", plates);
    WorkFile separation = plates;
    workfile_fixtures::AllPagesInfo all;
    workfile_fixtures::SeparationPage own;
    // The separation page refers to plate indexes 0 to 3 of the copied file and carries its own
    // trim info and bounding box, in points.
    own.plates = {0, 1, 2, 3};
    own.trimInfo = {1, 28.35, 28.35, 566.93, 813.54};
    own.bbox = {20, 20, 575.28, 821.89};
    all.pages = {own};
    separation.allPages = all;
    p.separation = WriteWorkFixture(folder, "e-separation", separation);
    p.type5 = WriteWorkFixture(folder, "f-type5", StandardFixture("halftone-type5"));
    std::string rgb, gray, wide;
    // Pixels row by row, three bytes per pixel in r, g, b order, so the 4 x 3 preview gets 36
    // bytes.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        const auto px = PageFixtures::RgbPixel(x, y);
        rgb += {char(px.r), char(px.g), char(px.b)};
      }
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) gray += char(PageFixtures::GrayPixel(x, y));
    // Column x holds 30 * x, so the eight bytes run from 0 to 210.
    for (int x = 0; x < 8; ++x) wide += char(30 * x);
    p.tinyRgb = WriteWorkFixture(folder, "g-tiny-rgb", SmallPage(4, 3, MakePreview(4, 3, true), rgb));
    p.tinyGray = WriteWorkFixture(folder, "h-tiny-gray", SmallPage(3, 2, MakePreview(3, 2, false), gray));
    p.wide = WriteWorkFixture(folder, "i-wide", SmallPage(8, 1, MakePreview(8, 1, false), wide));
    WorkFile damaged = SmallPage(4, 3, MakePreview(4, 3, true), std::string(48, 'x'));
    // The preview is described as RGB and then given this colour space, which produces the damaged
    // fixture.
    damaged.pages[0].previewColorSpace = "DeviceCMYK";
    p.damaged = WriteWorkFixture(folder, "j-damaged", damaged);
    return p;
  }();
  return paths;
}

}  // namespace

// Only the set's default fields are written; nothing else on the set changes.
void PlainPlacementDefaults(CPageLayoutSet& set) {
  set.defaultRotation = set.defaultXMirroring = set.defaultYMirroring = set.defaultInverting = 0;
  set.defaultTransparency = 0;
  set.defaultSizeType = kSizeWhole;
  set.defaultSizeCorrection = 0;
  set.defaultScalingX = set.defaultScalingY = 1.0;
}

PageFixtures::PageFixtures() {
  // Written writes the files only on the first construction. Later constructions copy the same
  // paths, so all fixtures in a process share one folder.
  const Paths& p = Written();
  noTrim = p.noTrim;
  plain = p.plain;
  offset = p.offset;
  plates = p.plates;
  separation = p.separation;
  type5 = p.type5;
  tinyRgb = p.tinyRgb;
  tinyGray = p.tinyGray;
  wide = p.wide;
  damaged = p.damaged;
}

void PageFixtures::AddAll(CPageLayoutSet& set) const {
  // The order of this table is the order in which files enter the set. noTrim goes first, at index
  // 0, so plain is at index 1, which is why the tests' records say "PAGE 1".
  const std::pair<const std::string*, std::uint32_t> files[] = {
      {&noTrim, noTrimId}, {&plain, plainId},          {&offset, offsetId},
      {&plates, platesId}, {&separation, separationId}, {&type5, type5Id},
      {&tinyRgb, tinyRgbId}, {&tinyGray, tinyGrayId}, {&wide, wideId}, {&damaged, damagedId},
  };
  for (auto [path, id] : files)
    if (!set.AddWorkFile(*path, id, id == separationId ? 1 : 0)) throw std::runtime_error("cannot open " + *path);
}

// A linear search of the set's list; it returns -1 when no file has the id, for example after
// RemoveWorkFile.
long PageFixtures::IndexOf(const CPageLayoutSet& set, std::uint32_t id) {
  for (std::size_t i = 0; i < set.WorkFiles().size(); ++i)
    if (set.WorkFiles()[i]->id == id) return static_cast<long>(i);
  return -1;
}

}  // namespace tessel::test
