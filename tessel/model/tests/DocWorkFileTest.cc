/*
 * Tests for CDocWorkFile records built over work files that are opened through the registry. They
 * cover whether a record shows its pages by separation, by page or as colourless, page display
 * names, placement and use counts, boxes under transforms, screen replacement lists and lifetime.
 * Each test writes fixture files into its own folder. Record opens one of them with OpenWorkFile
 * and wraps it in a new record. TearDown then checks that every record has let go of its file, so
 * no path stays registered and the PDF stack count is back to zero.
 */
#include "tessel/model/DocWorkFile.h"

#include <gtest/gtest.h>

#include "pdfio/Stack.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

using workfile_fixtures::Page;
using workfile_fixtures::WorkFile;

class DocWorkFileTest : public testing::Test {
protected:
  // TearDown runs after the test body has returned, so its DocWorkFileRef locals are already gone;
  // a reference that was kept shows up here as a registered path.
  void TearDown() override {
    EXPECT_TRUE(RegisteredWorkFilePaths().empty()) << "a work file stayed registered";
    EXPECT_EQ(PDFIO::StackCount(), 0);
  }

  // A new record over the registry's file for `path` (one reference of its own).
  DocWorkFileRef Record(const std::string& path, int separated, std::uint32_t id = 7) {
    CWorkFile* file = nullptr;
    EXPECT_EQ(OpenWorkFile(path, file), 0) << path;
    // A failed open leaves file null and yields a null record, which each test stops on with
    // ASSERT_TRUE.
    if (!file) return nullptr;
    return DocWorkFileRef(new CDocWorkFile(file, id, separated));
  }

  std::string Write(const std::string& name, const WorkFile& file) {
    return test::WriteWorkFixture(folder_, name, file);
  }

  // Set for each test instance, so no two tests share fixture files.
  std::filesystem::path folder_ = test::NewFixtureFolder();
};

TEST_F(DocWorkFileTest, PagesBySeparationOrByPage) {
  const std::string path = Write("all-pages-info", test::StandardFixture("all-pages-info"));
  DocWorkFileRef separated = Record(path, 1);
  DocWorkFileRef byPage = Record(path, 0);
  ASSERT_TRUE(separated && byPage);
  // Two records over the same path share the registry's one file, and each record holds its own
  // reference, giving the count of 2.
  EXPECT_EQ(separated->workFile, byPage->workFile);
  EXPECT_EQ(separated->workFile->refCount, 2);
  EXPECT_EQ(separated->separated, 1);
  EXPECT_EQ(separated->colourless, 0);
  ASSERT_EQ(separated->PageCount(), 2u);
  EXPECT_EQ(separated->Page(1)->workPage->isSeparationPage, 1);
  EXPECT_EQ(byPage->PageCount(), 2u);
  // The same fixture read by page gives a plain page where the separated record has a separation
  // page.
  EXPECT_EQ(byPage->Page(1)->workPage->isSeparationPage, 0);
  EXPECT_EQ(separated->screens.size(), 2u);
  EXPECT_EQ(separated->paneRow, -1);
  EXPECT_EQ(separated->paneDetailRows, 20);
  EXPECT_EQ(separated->id, 7u);

  CPlateColor color;
  separated->Page(1)->workPage->GetPlateColor(color, nullptr);
  EXPECT_EQ(color.kind, CPlateColor::kPlateList);
  // Both plates of the separation page are composite work pages here.
  EXPECT_TRUE(color.names.empty());
}

TEST_F(DocWorkFileTest, BlackOnlyFilesAreShownPageByPage) {
  WorkFile black;
  for (int i = 0; i < 2; ++i) {
    Page page;
    page.plate = "Black";
    page.sourcePage = i + 1;
    black.pages.push_back(page);
  }
  workfile_fixtures::AllPagesInfo all;
  all.colors = {"1 (Black) 3 0 0 0 1 0"};
  all.pages = {{0, {}, {}, {}, {}, 1}, {1, {}, {}, {}, {}, 2}};
  black.allPages = all;
  // The record is asked for separation (1), yet with only a Black plate it comes out colourless
  // and not separated.
  DocWorkFileRef record = Record(Write("black", black), 1);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->colourless, 1);
  EXPECT_EQ(record->separated, 0);
  EXPECT_EQ(record->Page(0)->workPage->isSeparationPage, 0);

  // No plate colours at all: colourless too.
  DocWorkFileRef composite = Record(Write("composite", test::StandardFixture("composite")), 1);
  EXPECT_EQ(composite->colourless, 1);
}

TEST_F(DocWorkFileTest, DisplayNamesAndCounters) {
  WorkFile leaflet;
  Page third;
  third.sourcePage = 3;
  Page cyan = third;
  cyan.plate = "Cyan";
  leaflet.pages = {third, cyan};
  DocWorkFileRef record = Record(Write("leaflet", leaflet), 0);
  ASSERT_TRUE(record);
  // The name joins the file name, the source page and the plate with " . "; a page with no plate
  // stops after the page number, as in "leaflet . 3".
  EXPECT_EQ(record->Page(0)->GetDisplayName(), "leaflet . 3");
  EXPECT_EQ(record->Page(1)->GetDisplayName(), "leaflet . 3 . Cyan");

  // Two elements show page 0 and one run page uses it.
  CDocWorkPage* page = record->Page(0);
  page->AddPlacement();
  page->AddPlacement();
  page->AddUse();
  record->Page(1)->AddPlacement();
  EXPECT_EQ(page->placements, 2);
  EXPECT_EQ(page->runUses, 1);
  // The record's totals add up over its pages: 2 placements on page 0 and 1 on page 1 give 3.
  EXPECT_EQ(record->placements, 3);
  EXPECT_EQ(record->runUses, 1);
  page->RemovePlacement();
  page->RemoveUse();
  // Each removal also lowers the record's total: 3 - 1 = 2 placements, 1 - 1 = 0 uses.
  EXPECT_EQ(record->placements, 2);
  EXPECT_EQ(record->runUses, 0);
}

TEST_F(DocWorkFileTest, BoxesFollowTheTransform) {
  DocWorkFileRef record = Record(Write("composite", test::StandardFixture("composite")), 0);
  ASSERT_TRUE(record);
  CDocWorkPage* page = record->Page(0);
  const CWorkPage& source = *page->workPage;
  EXPECT_EQ(page->boundingBox, source.boundingBox);
  EXPECT_EQ(page->logicalBox, source.boundingBox);
  EXPECT_EQ(page->width, source.width);
  // With neither an own nor a file transform there is no transform, and the boxes and size are the
  // source's.
  EXPECT_EQ(page->GetTransform(false), nullptr);

  CPlacementTransform turn;
  turn.Set(1, 0, 0, 2.0, 2.0, 0);
  // Setting an own transform works out the page's size and boxes again from the source page.
  page->SetOwnTransform(&turn);
  ASSERT_NE(page->GetTransform(true), nullptr);
  // A quarter turn exchanges the size; the scales are not applied to it.
  EXPECT_EQ(page->width, source.height);
  EXPECT_EQ(page->height, source.width);
  EXPECT_EQ(page->trimBox, turn.TransformBox(source.trimBox, source.width, source.height));
  EXPECT_EQ(page->boundingBox, turn.TransformBox(source.boundingBox, source.width, source.height));

  // A file transform serves the pages without their own.
  record->fileTransform = std::make_unique<CPlacementTransform>();
  record->fileTransform->Set(2, 0, 0, 1, 1, 0);
  page->SetOwnTransform(nullptr);
  EXPECT_EQ(page->GetTransform(false), record->fileTransform.get());
  // GetTransform(true) returns only the page's own transform; with false it falls back to the file
  // transform.
  EXPECT_EQ(page->GetTransform(true), nullptr);
  EXPECT_EQ(page->width, source.width);
  EXPECT_EQ(page->boundingBox, record->fileTransform->TransformBox(source.boundingBox, source.width, source.height));
}

TEST_F(DocWorkFileTest, ScreenReplacements) {
  DocWorkFileRef record = Record(Write("separated", test::StandardFixture("separated")), 0);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->screens.size(), 8u);
  // The 150 taken below is cyan's and not the 999 of the second setting, with the record's index
  // at 2.
  record->index = 2;
  CScreen cyan;
  cyan.Set("cyan", 133, 15);  // names match without regard to case
  cyan.replacementFrequency = 150;
  cyan.replacementAngle = 45;
  CScreen other = cyan;
  other.replacementFrequency = 999;
  record->ApplyScreenSettings({2, 3}, {cyan, other});
  EXPECT_EQ(record->screens[1].replacementFrequency, 150);
  EXPECT_EQ(record->screens[1].replacementAngle, 45);
  // The work file's own list is not touched.
  EXPECT_EQ(record->workFile->screens[1].replacementFrequency, 0);

  // Values are taken in pairs, frequency then angle: (1, 2) go to screen 0 and (3, 4) to screen 1;
  // the lone 5 is left unused.
  record->SetScreenReplacements({1, 2, 3, 4, 5});
  EXPECT_EQ(record->screens[0].replacementFrequency, 1);
  EXPECT_EQ(record->screens[1].replacementAngle, 4);
  EXPECT_EQ(record->screens[2].replacementFrequency, 0);  // no pair left for it

  CScreen magenta;
  magenta.Set("Magenta", 133, 15);
  magenta.replacementAngle = 30;
  // The screen is found by its name, here screens[3]; a name with no match, like Orange below,
  // adds no screen.
  record->SetScreen(magenta);
  EXPECT_EQ(record->screens[3].replacementAngle, 30);
  CScreen none;
  none.Set("Orange", 1, 2);
  record->SetScreen(none);
  EXPECT_EQ(record->screens.size(), 8u);
}

TEST_F(DocWorkFileTest, PagesLiveAsLongAsTheirHolders) {
  const std::string path = Write("composite", test::StandardFixture("composite"));
  DocWorkFileRef heldByElement;
  {
    // The layout set's reference goes first; an element still shows a page.
    DocWorkFileRef inSet = Record(path, 0);
    heldByElement = inSet;
  }
  // The set's reference is gone, but the record held by the element keeps the file registered.
  ASSERT_EQ(RegisteredWorkFilePaths().size(), 1u);
  CDocWorkPage* page = heldByElement->Page(0);
  EXPECT_TRUE(page->workPage->file->IsDocumentOpen());
  // The PDF document stays open and its info dictionary can still be read while any record holds
  // the file.
  EXPECT_EQ(page->workPage->GetInfoDict().Type(), PDFOBJ_DICT);
  // Dropping the last reference releases the record and with it the file's registration.
  heldByElement.reset();
  EXPECT_TRUE(RegisteredWorkFilePaths().empty());
}

}  // namespace
}  // namespace tessel
