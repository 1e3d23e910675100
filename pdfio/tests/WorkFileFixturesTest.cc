// The work files that the fixture builder writes: each passes qpdf's check,
// opens in our reader with its stamp and keys as the variant intends, and
// its previews decode to the announced size.
#include <gtest/gtest.h>

#include <filesystem>

#include "pdfio/tests/WriterSupport.h"
#include "platform/TempFolder.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

using namespace PDFIO;
using namespace pdfio_test;
using workfile_fixtures::WorkFile;

namespace {

// Lets a unique_ptr own the Document from Document::Open and free it with delete.
struct DocumentCloser {
  void operator()(Document* d) const { delete d; }
};
using DocumentPtr = std::unique_ptr<Document, DocumentCloser>;

// Looks the key up by its interned name and resolves a reference to the object it names. The
// checks below treat a missing key as a null Object.
Object Get(const Object& dict, const char* key) {
  Object value;
  dict.Lookup(value, InternName(key));
  Object::Resolve(value);
  return value;
}

}  // namespace

// For each standard fixture, the test writes the file and requires qpdf --check to pass with no
// warning. It then opens the file with the reader and compares the stamp and the trailer's
// WQ5DocInfo and WQ5AllPagesInfo entries with the spec it was built from.
TEST(WorkFileFixtures, EveryFixtureChecksOpensAndCarriesItsKeys) {
  REQUIRE_TOOL("qpdf", "qpdf");
  const auto folder = platform::PrivateTempFolder() / "workfiles";
  std::filesystem::create_directories(folder);
  for (const auto& [name, spec] : workfile_fixtures::StandardFixtures()) {
    SCOPED_TRACE(name);
    const std::string path = (folder / (name + ".pdf")).string();
    workfile_fixtures::WriteWorkFile(path, spec);
    ClearStack();

    CommandResult check = RunCommand("qpdf --check " + Quote(path));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;

    DocumentPtr d(Document::Open(path.c_str(), 0, nullptr));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->HasWorkFileStamp(), spec.stamp);
    Object docInfo = Get(d->Trailer(), "WQ5DocInfo");
    // With DocInfo omitted, continue skips every later check for this fixture, the page and
    // WQ5AllPagesInfo checks included.
    if (spec.omit.count("DocInfo")) {
      EXPECT_TRUE(docInfo.IsNull());
      continue;
    }
    ASSERT_EQ(docInfo.Type(), PDFOBJ_DICT);
    const int count = static_cast<int>(spec.pages.size());
    EXPECT_EQ(Get(docInfo, "Count").GetInt(), count);
    Object trim = Get(docInfo, "TrimInfo");
    // TrimInfo is null when omitted and a two-entry array when the spec has a trim size. Otherwise
    // it is a string equal to trimText.
    if (spec.omit.count("DocInfo/TrimInfo"))
      EXPECT_TRUE(trim.IsNull());
    else if (spec.trimSize)
      EXPECT_EQ(trim.GetCount(), 2);
    else
      EXPECT_EQ(trim.StringBytes(), spec.trimText);
    Object pages = Get(docInfo, "Pages");
    ASSERT_EQ(pages.Type(), PDFOBJ_ARRAY);
    // Pages holds one triple per page (info dictionary, source page number, kind string), less
    // dropPagesEntries from the end. For example, two pages with one entry dropped give 5 entries.
    ASSERT_EQ(pages.GetCount(), 3 * count - spec.dropPagesEntries);
    // Only complete triples are visited: with 5 entries, i = 1 would need index 5, so only the
    // first page is checked.
    for (int i = 0; 3 * i + 2 < pages.GetCount(); ++i) {
      const workfile_fixtures::Page& page = spec.pages[i];
      Object info, number, kind;
      pages.GetAt(info, 3 * i);
      pages.GetAt(number, 3 * i + 1);
      pages.GetAt(kind, 3 * i + 2);
      EXPECT_EQ(number.GetInt(), page.sourcePage);
      // A page without a plate has kind "C"; a plate page has "S" followed by the plate's name.
      EXPECT_EQ(kind.StringBytes(), page.plate.empty() ? std::string("C") : "S" + page.plate);
      ASSERT_EQ(Object::Resolve(info), PDFOBJ_DICT);
      for (const char* key : {"PageSize", "PageOffset", "BBox"})
        EXPECT_EQ(Get(info, key).IsNull(), spec.omit.count(std::string("Page/") + key) == 1) << key;
      EXPECT_EQ(Get(info, "TrimInfo").GetCount(), page.trimInfo ? 5 : 0);
      EXPECT_EQ(Get(info, "ScreenList").GetCount(), static_cast<int>(page.screenList.size()));
      Object separations = Get(info, "UsedSeparations");
      ASSERT_EQ(separations.GetCount(), static_cast<int>(page.usedSeparations.size()));
      for (int k = 0; k < separations.GetCount(); ++k) {
        Object separation;
        separations.GetAt(separation, k);
        EXPECT_EQ(separation.AtomValue()->View(), page.usedSeparations[k]);
      }
      // Previews: Flate image streams whose data has the announced size.
      Object previews;
      info.Lookup(previews, InternName("Preview"));
      Object::Resolve(previews);
      ASSERT_EQ(previews.GetCount(), static_cast<int>(page.previews.size()));
      for (int k = 0; k < previews.GetCount(); ++k) {
        Object reference;
        previews.GetAt(reference, k);
        ASSERT_EQ(reference.Type(), PDFOBJ_REF);
        // The reference is copied before resolving, so its object number is still at hand for
        // qpdf.
        Object image = reference;
        Object::Resolve(image);
        EXPECT_TRUE(Get(image, "Filter").IsName(Atom(NameId::kFlateDecode)));
        // qpdf prints the decoded data of that object. Its length must be width times height times
        // 3 for RGB or times 1 otherwise, so a 10 by 8 RGB preview gives 240 bytes.
        CommandResult data = RunCommand("qpdf --show-object=" + std::to_string(reference.RefNumber()) +
                                        " --filtered-stream-data " + Quote(path));
        const auto& preview = page.previews[k];
        EXPECT_EQ(data.out.size(), static_cast<std::size_t>(preview.width * preview.height * (preview.rgb ? 3 : 1)));
      }
    }
    // Pages of plates name their plate in /SeparationInfo.
    for (int i = 0; i < count; ++i) {
      Object page;
      d->GetPage(page, i);
      Object::Resolve(page);
      Object separation = Get(page, "SeparationInfo");
      EXPECT_EQ(separation.IsNull(), spec.pages[i].plate.empty());
      Object resources = Get(page, "Resources");
      Object states = Get(resources, "ExtGState");
      // ExtGState is expected only on pages with halftones. The halftone of GS0 is type 1 for a
      // single halftone and type 5 for several.
      EXPECT_EQ(states.IsNull(), spec.pages[i].halftones.empty());
      if (!states.IsNull()) {
        Object halftone = Get(Get(states, "GS0"), "HT");
        EXPECT_EQ(Get(halftone, "HalftoneType").GetInt(), spec.pages[i].halftones.size() == 1 ? 1 : 5);
      }
    }
    Object all = Get(d->Trailer(), "WQ5AllPagesInfo");
    EXPECT_EQ(all.IsNull(), !spec.allPages);
    if (spec.allPages) {
      EXPECT_EQ(Get(all, "Count").GetInt(), static_cast<int>(spec.allPages->pages.size()));
      // AllPages holds two entries per page, and only the colour string at index 1 is compared.
      EXPECT_EQ(Get(all, "AllPages").GetCount(), 2 * static_cast<int>(spec.allPages->pages.size()));
      Object colors = Get(all, "Colors"), first;
      colors.GetAt(first, 1);
      EXPECT_EQ(first.StringBytes(), spec.allPages->colors[1]);
    }
  }
}

TEST(WorkFileFixtures, TheToolWritesTheWholeSet) {
  const char* source = std::getenv("TESSEL_SOURCE_DIR");
  ASSERT_TRUE(source);
  // The tool sits beside the tests in the build folder.
  std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "workfile-fixtures";
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "the workfile-fixtures tool is not built here";
  const auto folder = platform::PrivateTempFolder() / "tool-workfiles";
  // The tool gets the folder as its only argument. It must exit with status 0 and leave a .pdf for
  // each standard fixture name.
  CommandResult run = RunCommand(Quote(tool.string()) + " " + Quote(folder.string()));
  ASSERT_EQ(run.status, 0) << run.out;
  for (const auto& [name, spec] : workfile_fixtures::StandardFixtures())
    EXPECT_TRUE(std::filesystem::exists(folder / (name + ".pdf"))) << name;
}
