// Drops on the layout view apart from the window: what a drag's bytes
// carry (URI lists, the panes' payloads), the files measured while they
// hover, and where the dropped pages go, through the undo list.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tessel/app/frame/FileDrop.h"
#include "tessel/app/frame/PaneDialogs.h"
#include "tessel/app/layoutview/DropPayload.h"
#include "tessel/app/layoutview/DropPlacement.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/PageElementFixtures.h"
#include "tessel/model/tests/RecordingUiSink.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::PageFixtures;

const PageFixtures& Fixtures() {
  static const PageFixtures fixtures;
  return fixtures;
}

// ---- Payloads ----

TEST(DropPayload, LocalFileUrls) {
  struct Case {
    const char* url;
    const char* path;  // null: not taken
  };
  const Case cases[] = {
      {"file:///tmp/a.pdf", "/tmp/a.pdf"},
      {"file://localhost/tmp/a.pdf", "/tmp/a.pdf"},
      {"FILE://LocalHost/tmp/a.pdf", "/tmp/a.pdf"},
      {"file:/tmp/a.pdf", "/tmp/a.pdf"},
      {"file:///tmp/a%20b%C3%A9.pdf", "/tmp/a b\xC3\xA9.pdf"},
      {"file:///tmp/%23x.pdf#frag", "/tmp/#x.pdf"},
      {"file:///tmp/a.pdf?q=1", "/tmp/a.pdf"},
      {"file://server/tmp/a.pdf", nullptr},
      {"file://localhostx/tmp/a.pdf", nullptr},
      {"http://localhost/tmp/a.pdf", nullptr},
      {"smb://server/a.pdf", nullptr},
      {"file:tmp/a.pdf", nullptr},
      {"file://", nullptr},
      {"file:///tmp/a%00.pdf", nullptr},
      {"file:///tmp/a%zz.pdf", nullptr},
      {"file:///tmp/a%2", nullptr},
      {"/tmp/a.pdf", nullptr},
  };
  for (const Case& c : cases) {
    const auto path = LocalFileFromUrl(c.url);
    if (c.path) {
      ASSERT_TRUE(path) << c.url;
      EXPECT_EQ(*path, c.path) << c.url;
    } else {
      EXPECT_FALSE(path) << c.url << " gave " << *path;
    }
  }
  // A path longer than any 260-byte buffer is taken whole.
  const std::string longPath = "/tmp/" + std::string(600, 'x') + ".pdf";
  EXPECT_EQ(LocalFileFromUrl("file://" + longPath), longPath);
}

TEST(DropPayload, UriListsAndTheirLimits) {
  using Paths = std::vector<std::string>;
  EXPECT_EQ(LocalFilesFromUriList("# a comment\r\nfile:///a.pdf\r\n\r\nhttp://x/b.pdf\r\n  file:///c.pdf  \n"),
            (Paths{"/a.pdf", "/c.pdf"}));
  EXPECT_EQ(LocalFilesFromUriList("file:///a.pdf"), Paths{"/a.pdf"});
  EXPECT_EQ(LocalFilesFromUriList(""), Paths{});

  std::string atLimit;
  for (std::size_t i = 0; i < kMaxDroppedFiles; ++i) atLimit += "file:///f" + std::to_string(i) + "\r\n";
  EXPECT_EQ(LocalFilesFromUriList(atLimit)->size(), kMaxDroppedFiles);
  EXPECT_FALSE(LocalFilesFromUriList(atLimit + "file:///one-more\r\n"));
  const std::string longest = "file:///" + std::string(kMaxUriLine - 8, 'y');
  EXPECT_EQ(LocalFilesFromUriList(longest + "\r\n")->size(), 1u);
  EXPECT_FALSE(LocalFilesFromUriList(longest + "y\r\n"));

  // 100,000 lines and a 10 MB line are refused without reading them all.
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "file:///f.pdf\r\n";
  const std::string huge = "file:///" + std::string(10u << 20, 'z');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(LocalFilesFromUriList(many));
  EXPECT_FALSE(LocalFilesFromUriList(huge));
  EXPECT_FALSE(LocalFilesFromUriList(huge + "\n"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(DropPayload, TheFirstFormatThatHoldsSomethingIsRead) {
  const std::string browser = EncodeBrowserFiles({"/b/one.pdf", "/b/two.pdf"});
  const std::string pages = EncodeWorkPages({{7, 0}, {7, 2}});
  std::string foreign = pages;
  foreign.replace(foreign.find(ProcessDragToken()), ProcessDragToken().size(), std::string(32, '0'));

  DropContent c = ReadDrop("file:///a.pdf\r\n", browser, pages);
  EXPECT_EQ(c.kind, DropContent::kFiles);
  EXPECT_EQ(c.paths, std::vector<std::string>{"/a.pdf"});
  // A list with no local file gives way to the next format.
  c = ReadDrop("http://x/a.pdf\r\n", browser, pages);
  EXPECT_EQ(c.paths, (std::vector<std::string>{"/b/one.pdf", "/b/two.pdf"}));
  c = ReadDrop(std::nullopt, std::nullopt, pages);
  EXPECT_EQ(c.kind, DropContent::kPages);
  EXPECT_EQ(c.pages, (std::vector<DraggedWorkPage>{{7, 0}, {7, 2}}));
  // Another program's pages, an empty selection, nothing at all.
  EXPECT_EQ(ReadDrop(std::nullopt, std::nullopt, foreign).kind, DropContent::kNone);
  EXPECT_EQ(ReadDrop(std::nullopt, std::nullopt, EncodeWorkPages({})).kind, DropContent::kNone);
  EXPECT_EQ(ReadDrop("file://server/a.pdf", std::nullopt, std::nullopt).kind, DropContent::kNone);
}

// ---- Measuring while hovering ----

TEST(DropPlacement, OnlyWorkFilesAreMeasured) {
  const PageFixtures& f = Fixtures();
  const fs::path folder = test::NewFixtureFolder();
  const std::string text = (folder / "note.pdf").string(), empty = (folder / "empty.pdf").string();
  std::ofstream(text) << "not a PDF";
  std::ofstream(empty).close();
  CPageLayoutSet defaults;
  defaults.defaultRotation = 0;
  defaults.defaultScalingX = defaults.defaultScalingY = 1.0;
  defaults.defaultSizeType = kSizeWhole;

  DroppedFiles one = MeasureDroppedFiles({text, f.plain, folder.string(), empty, f.damaged + ".missing"}, 0, defaults);
  EXPECT_EQ(one.paths, std::vector<std::string>{f.plain});
  // The files that are there and do not open, to be named; not the folder
  // nor the path that names nothing.
  ASSERT_EQ(one.others.size(), 2u);
  EXPECT_EQ(one.others[0].path, text);
  EXPECT_EQ(one.others[1].path, empty);
  EXPECT_EQ(one.pages, 1);
  EXPECT_NEAR(one.width, 210, 0.01);
  EXPECT_NEAR(one.height, 297, 0.01);
  // Turned a quarter by the defaults.
  defaults.defaultRotation = 1;
  one = MeasureDroppedFiles({f.plain}, 0, defaults);
  EXPECT_NEAR(one.width, 297, 0.01);
  EXPECT_NEAR(one.height, 210, 0.01);

  const DroppedFiles two = MeasureDroppedFiles({f.plain, f.tinyRgb}, 0, defaults);
  EXPECT_EQ(two.paths.size(), 2u);
  EXPECT_EQ(two.pages, 2);
  EXPECT_EQ(MeasureDroppedFiles({text, empty}, 0, defaults).paths.size(), 0u);

  // Asked for separation pages, plates with a composite cover among them
  // (no printed pages) are measured by their five own pages.
  workfile_fixtures::WorkFile withCover = test::StandardFixture("separated");
  withCover.pages.push_back(test::StandardFixture("composite").pages[0]);
  const std::string mixed = test::WriteWorkFixture(folder, "plates-and-cover", withCover);
  EXPECT_EQ(MeasureDroppedFiles({mixed}, 1, defaults).pages, 5);
}

TEST(DropPlacement, FilesThatAreNoWorkFilesAreNamed) {
  EXPECT_EQ(DecideFileDrop(2, 0), FileDrop::kAdd);
  EXPECT_EQ(DecideFileDrop(2, 1), FileDrop::kAsk);
  EXPECT_EQ(DecideFileDrop(0, 3), FileDrop::kRefuse);
  EXPECT_EQ(DecideFileDrop(0, 0), FileDrop::kNothing);
}

// ---- Placing ----

// A manual document with a 300 x 400 mm layout, a gutter of 5 mm and
// plain defaults; the fixtures' work files in it unless a test drops
// files.
class DropPlacementTest : public ::testing::Test {
protected:
  void Open(bool withFiles) {
    ASSERT_TRUE(doc->OnNewDocument(CDocumentTESSEL::kManualJob));
    CPageLayoutSet& s = set();
    s.GetCurrentLayout()->SetSize(300, 400);
    s.gutter = 5;
    test::PlainPlacementDefaults(s);
    if (withFiles) Fixtures().AddAll(s);
  }
  CPageLayoutSet& set() { return doc->GetLayoutSet(); }
  // Every page element: layout index (-1 the pasteboard) and position.
  struct Placed {
    int layout;
    double x, y;
    friend bool operator==(const Placed&, const Placed&) = default;
  };
  std::vector<Placed> Pages() {
    std::vector<Placed> out;
    auto add = [&](int layout, const CElementRefList& list) {
      for (const ElementRef& e : list)
        if (dynamic_cast<const CPageElement*>(e.get())) out.push_back({layout, e->GetX(), e->GetY()});
    };
    for (int i = 0; i < set().GetLayoutCount(); ++i) {
      // The pasteboard belongs to the current layout.
      add(i, set().GetLayout(i)->OwnElements());
      if (i == set().GetCurrentLayoutIndex()) add(-1, set().Pasteboard());
    }
    return out;
  }
  DropResult Drop(const DropRequest& request, std::vector<int> answers = {}) {
    asked = 0;
    return ExecuteDrop(*doc, request, [&, answers] {
      return asked < static_cast<int>(answers.size()) ? answers[static_cast<std::size_t>(asked++)] : (++asked, 0);
    });
  }
  static DropRequest Pages(std::vector<DraggedWorkPage> pages) {
    DropRequest r;
    r.pages = std::move(pages);
    return r;
  }

  test::RecordingUiSink sink;
  std::unique_ptr<CDocumentTESSEL> doc = std::make_unique<CDocumentTESSEL>(sink);
  int asked = 0;
};

TEST_F(DropPlacementTest, OnePageLandsUnderThePointerOrAtTheNearestFreePlace) {
  ASSERT_NO_FATAL_FAILURE(Open(true));
  // A 210 x 297 page at (0, 0) first.
  ASSERT_EQ(Drop(Pages({{PageFixtures::plainId, 0}})).placed, 1);
  const DraggedWorkPage tiny{PageFixtures::tinyRgbId, 0};  // 4 x 3 mm
  struct Case {
    const char* what;
    double x, y;
    bool exact;
    Placed at;
  };
  const Case cases[] = {
      {"on a free place", 250, 50, false, {0, 250, 50}},
      {"over the page: beside it, the gutter kept", 200, 50, false, {0, 215, 50}},
      {"over the page with Alt: exactly there", 200, 50, true, {0, 200, 50}},
      {"partly outside with Alt", 298, -1, true, {0, 298, -1}},
      {"on the pasteboard: not moved", -50, -40, false, {-1, -50, -40}},
  };
  for (const Case& c : cases) {
    DropRequest r = Pages({tiny});
    r.single = true;
    r.rect = {c.x, c.y, c.x + 4, c.y + 3};
    r.exact = c.exact;
    const int at = doc->GetUndoPosition();
    EXPECT_EQ(Drop(r).placed, 1) << c.what;
    ASSERT_EQ(doc->GetUndoPosition(), at + 1) << c.what;
    EXPECT_EQ(doc->GetOperation(at + 1)->GetName(), "Add page(s)") << c.what;
    ASSERT_EQ(Pages().size(), 2u) << c.what;
    const Placed p = Pages()[1];
    EXPECT_EQ(p.layout, c.at.layout) << c.what;
    EXPECT_NEAR(p.x, c.at.x, 1e-9) << c.what;
    EXPECT_NEAR(p.y, c.at.y, 1e-9) << c.what;
    // The dropped page is the selection.
    EXPECT_EQ(set().Selection().count, 1) << c.what;
    doc->OnEditUndo(0);
    EXPECT_EQ(Pages().size(), 1u) << c.what;
  }
  EXPECT_EQ(asked, 0);
}

TEST_F(DropPlacementTest, SeveralPagesAndTheNotEnoughPlaceAnswers) {
  // Four 210 x 297 pages on a 300 x 400 layout: one fits.
  const std::vector<DraggedWorkPage> four(4, DraggedWorkPage{PageFixtures::plainId, 0});
  // The same with a page the document lacks at the end: the step comes
  // from the last page that is there.
  std::vector<DraggedWorkPage> fourAndGone = four;
  fourAndGone.push_back({PageFixtures::plainId, 7});
  struct Case {
    const char* what;
    std::vector<DraggedWorkPage> pages;
    std::vector<int> answers;
    int asked, placed, layouts;
    std::vector<Placed> at;
  };
  const Case cases[] = {
      {"the next layout, once for all",
       four,
       {kPlaceOnNextLayout},
       1,
       4,
       4,
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
      // The three pages left share the top: step (300 - 210) / 2, the last
      // one ending at the layout's right edge; 10 mm above the layout.
      {"a row above", four, {kPlaceInRow}, 1, 4, 1, {{0, 0, 0}, {-1, 0, -307}, {-1, 45, -307}, {-1, 90, -307}}},
      {"a row above, the last page gone",
       fourAndGone,
       {kPlaceInRow},
       1,
       4,
       1,
       {{0, 0, 0}, {-1, 0, -307}, {-1, 45, -307}, {-1, 90, -307}}},
      // Step (400 - 297) / 2 along the left edge.
      {"a column left",
       four,
       {kPlaceInColumn},
       1,
       4,
       1,
       {{0, 0, 0}, {-1, -220, 0}, {-1, -220, 51.5}, {-1, -220, 103}}},
      {"cancelled: the first page stays", four, {}, 1, 1, 1, {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    doc = std::make_unique<CDocumentTESSEL>(sink);
    ASSERT_NO_FATAL_FAILURE(Open(true));
    sink.calls.clear();
    const DropResult r = Drop(Pages(c.pages), c.answers);
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(r.placed, c.placed) << c.what;
    EXPECT_EQ(set().GetLayoutCount(), c.layouts) << c.what;
    EXPECT_EQ(std::count(sink.calls.begin(), sink.calls.end(), "beep"), c.asked) << c.what;
    std::vector<Placed> at = Pages();
    ASSERT_EQ(at.size(), c.at.size()) << c.what;
    for (std::size_t i = 0; i < at.size(); ++i) {
      EXPECT_EQ(at[i].layout, c.at[i].layout) << c.what << " page " << i;
      EXPECT_NEAR(at[i].x, c.at[i].x, 1e-6) << c.what << " page " << i;
      EXPECT_NEAR(at[i].y, c.at[i].y, 1e-6) << c.what << " page " << i;
    }
    // One step; its undo takes the pages and the layouts made away.
    ASSERT_EQ(doc->GetOperationCount(), 1) << c.what;
    doc->OnEditUndo(0);
    EXPECT_EQ(Pages().size(), 0u) << c.what;
    EXPECT_EQ(set().GetLayoutCount(), 1) << c.what;
    EXPECT_EQ(set().GetCurrentLayoutIndex(), 0) << c.what;
  }
}

TEST_F(DropPlacementTest, PagesThatAreGoneAreSkipped) {
  ASSERT_NO_FATAL_FAILURE(Open(true));
  // Page 7 of a one-page file and an unknown file: skipped; none left: no
  // step at all.
  EXPECT_EQ(Drop(Pages({{PageFixtures::plainId, 7}, {999999, 0}})).placed, 0);
  EXPECT_EQ(doc->GetOperationCount(), 0);
  const DropResult r = Drop(Pages({{PageFixtures::plainId, 7}, {PageFixtures::tinyRgbId, 0}}));
  EXPECT_EQ(r.placed, 1);
  EXPECT_EQ(doc->GetOperationCount(), 1);
  // The first page refused at the question: nothing placed, no step left
  // to undo.
  const int undoAt = doc->GetUndoPosition();
  EXPECT_EQ(Drop(Pages({{PageFixtures::plainId, 0}})).placed, 1);
  EXPECT_EQ(Drop(Pages({{PageFixtures::plainId, 0}, {PageFixtures::plainId, 0}})).placed, 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(doc->GetUndoPosition(), undoAt + 1);
}

TEST_F(DropPlacementTest, DroppedFilesAreAddedInTheSameStep) {
  ASSERT_NO_FATAL_FAILURE(Open(false));
  const PageFixtures& f = Fixtures();
  const fs::path folder = test::NewFixtureFolder();
  const std::string copy = (folder / "copy.pdf").string();
  fs::copy_file(f.tinyRgb, copy);

  // One file of one page, dropped at (20, 30).
  DropRequest one;
  one.files = {copy};
  one.single = true;
  one.rect = {20, 30, 24, 33};
  EXPECT_EQ(Drop(one).placed, 1);
  ASSERT_EQ(set().WorkFiles().size(), 1u);
  EXPECT_EQ(Pages(), (std::vector<Placed>{{0, 20, 30}}));
  ASSERT_EQ(doc->GetOperationCount(), 1);
  // Dropped again: the document's file is used, not a second one.
  EXPECT_EQ(Drop(one).placed, 1);
  EXPECT_EQ(set().WorkFiles().size(), 1u);
  doc->OnEditUndo(0);
  doc->OnEditUndo(0);
  EXPECT_EQ(set().WorkFiles().size(), 0u);
  EXPECT_EQ(Pages().size(), 0u);

  // Two files: placed automatically from the top left.
  DropRequest two;
  two.files = {copy, f.plain};
  EXPECT_EQ(Drop(two).placed, 2);
  EXPECT_EQ(set().WorkFiles().size(), 2u);
  ASSERT_EQ(Pages().size(), 2u);
  EXPECT_EQ(Pages()[0], (Placed{0, 0, 0}));
  doc->OnEditUndo(0);
  EXPECT_EQ(set().WorkFiles().size(), 0u);

  // A file that went away after it was measured, or was written anew as
  // no work file: nothing placed, no step; the second is named.
  const int steps = doc->GetOperationCount(), undoAt = doc->GetUndoPosition();
  fs::remove(copy);
  DropResult r = Drop(one);
  EXPECT_EQ(r.placed, 0);
  EXPECT_TRUE(r.refused.empty());
  std::ofstream(copy) << "%PDF-1.4 cut short";
  r = Drop(one);
  EXPECT_EQ(r.placed, 0);
  ASSERT_EQ(r.refused.size(), 1u);
  EXPECT_EQ(r.refused[0].path, copy);
  EXPECT_EQ(doc->GetOperationCount(), steps);
  EXPECT_EQ(doc->GetUndoPosition(), undoAt);
  EXPECT_EQ(set().WorkFiles().size(), 0u);
}

// A drop onto a full layout answered by stopping places nothing: the undo
// and redo lists, the modified state and the document's files are as the
// drop found them (an undone step stays to be redone).
TEST_F(DropPlacementTest, ADropThatPlacesNothingLeavesTheUndoAndRedoLists) {
  DropRequest file;
  file.files = {Fixtures().plain};
  const struct {
    const char* what;
    DropRequest request;
  } cases[] = {{"pages of the document", Pages({{PageFixtures::plainId, 0}})}, {"a file", file}};
  for (const auto& c : cases) {
    doc = std::make_unique<CDocumentTESSEL>(sink);
    ASSERT_NO_FATAL_FAILURE(Open(true));
    ASSERT_EQ(Drop(Pages({{PageFixtures::plainId, 0}})).placed, 1) << c.what;
    ASSERT_EQ(Drop(Pages({{PageFixtures::tinyRgbId, 0}})).placed, 1) << c.what;
    doc->MarkSaved();
    doc->OnEditUndo(0);
    const std::string title = doc->GetTitle();
    const std::size_t files = set().WorkFiles().size();
    const std::vector<Placed> pages = Pages();
    ASSERT_EQ(doc->GetRedoPosition(), 1) << c.what;

    const DropResult r = Drop(c.request);
    EXPECT_EQ(asked, 1) << c.what;
    EXPECT_EQ(r.placed, 0) << c.what;
    EXPECT_EQ(doc->GetOperationCount(), 2) << c.what;
    EXPECT_EQ(doc->GetUndoPosition(), 0) << c.what;
    EXPECT_EQ(doc->GetRedoPosition(), 1) << c.what;
    EXPECT_EQ(doc->GetModifiedCounter(), -1) << c.what;
    EXPECT_EQ(doc->GetTitle(), title) << c.what;
    EXPECT_EQ(set().WorkFiles().size(), files) << c.what;
    EXPECT_EQ(Pages(), pages) << c.what;
    // The undone step is still the one Redo gives back.
    ASSERT_EQ(doc->RedoStep(), 1) << c.what;
    EXPECT_EQ(Pages().size(), 2u) << c.what;
    EXPECT_FALSE(doc->IsModified()) << c.what;
  }
}

TEST(DropPlacement, PasteboardSteps) {
  EXPECT_DOUBLE_EQ(PasteboardStep(300, 210, 3, 210), 30);
  // The last page, or pages as long as the layout: side by side.
  EXPECT_DOUBLE_EQ(PasteboardStep(300, 210, 0, 50), 60);
  EXPECT_DOUBLE_EQ(PasteboardStep(200, 210, 2, 210), 220);
  EXPECT_DOUBLE_EQ(PasteboardStep(210, 210, 2, 210), 220);
}

}  // namespace
}  // namespace tessel
