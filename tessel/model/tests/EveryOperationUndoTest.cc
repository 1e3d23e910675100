// Every operation of the layout model in one chain through the undo engine,
// on a document with work files, three layouts' worth of pages, every mark
// kind and pasteboard elements: after each step the document is saved to
// memory; then everything is undone and redone, twice. At every undo
// position the saved bytes and the whole model (selection, current layout
// and ids included) must be what they were when that position was first
// reached, each saved text must read back into a document that writes it
// again byte for byte, and the fully undone document must not count as
// modified.
//
// The work files' pages measure 810 x 405 points, which converts to
// 285.75 x 142.875 mm exactly, and every position, offset, scale, guide and
// layout size below is a short binary fraction: a difference is the
// operation's, never rounding's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tessel/model/AddPageElements.h"
#include "tessel/model/CropMarkElement.h"
#include "tessel/model/DefaultOperations.h"
#include "tessel/model/ElementOperations.h"
#include "tessel/model/FoldMarkElement.h"
#include "tessel/model/ImageMarkElement.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/RegMarkElement.h"
#include "tessel/model/SizeOperations.h"
#include "tessel/model/TextMarkElement.h"
#include "tessel/model/TransformOperations.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/WorkFileOperations.h"
#include "tessel/model/tests/DocumentRoundTrip.h"
#include "tessel/model/tests/OperationFixtures.h"
#include "tessel/model/tests/RecordingUiSink.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using OperationPtr = std::unique_ptr<CPageLayoutOperation>;

// Two pages, landscape and portrait, 285.75 x 142.875 mm; the trim box and
// the bounding box are two different squares of each, so that every size
// type shows another part; one screen.
workfile_fixtures::WorkFile BinaryPages() {
  workfile_fixtures::WorkFile file;
  workfile_fixtures::Page wide;
  wide.width = 810;
  wide.height = 405;
  wide.trimInfo = std::array<double, 5>{1, 0, 0, 405, 405};
  wide.bbox = {405, 0, 810, 405};
  wide.halftones = {{"", 150, 45}};
  workfile_fixtures::Page tall = wide;
  tall.width = 405;
  tall.height = 810;
  tall.trimInfo = std::array<double, 5>{1, 0, 405, 405, 810};
  tall.bbox = {0, 0, 405, 405};
  tall.sourcePage = 2;
  file.pages = {wide, tall};
  file.trimSize = std::array<double, 2>{405, 405};
  return file;
}

struct Files {
  Files() {
    const fs::path folder = test::NewFixtureFolder();
    pages = test::WriteWorkFixture(folder, "pages", BinaryPages());
    extra = test::WriteWorkFixture(folder, "extra", BinaryPages());
    logo = test::WriteWorkFixture(folder, "logo", BinaryPages());
  }
  std::string pages, extra, logo;
};

// One saved state: the document's text and everything else of the model.
struct State {
  std::string label;
  std::string bytes;
  test::ModelSnapshot model;
};

// The rows of `now` and `then` that differ, each once, with their places.
std::string RowDifference(const test::ModelSnapshot& now, const test::ModelSnapshot& then) {
  std::string out;
  const std::size_t n = std::max(now.rows.size(), then.rows.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string a = i < now.rows.size() ? now.rows[i] : "(none)";
    const std::string b = i < then.rows.size() ? then.rows[i] : "(none)";
    if (a != b) out += "\n  row " + std::to_string(i) + " is   " + a + "\n  row " + std::to_string(i) + " was  " + b;
  }
  return out;
}

enum class Entry {
  kNew,     // a new undo entry under the step's name
  kMerged,  // merged into the previous entry of the same name
  kNone,    // nothing to change: nothing recorded, nothing changed
};

class Chain;

struct Step {
  std::string name;  // the undo list's text
  std::function<OperationPtr(Chain&)> make;
  // Exactly these elements selected first (a "Change selection" of its
  // own); empty: the selection stays as the previous step left it.
  std::vector<std::string> select = {};
  Entry entry = Entry::kNew;
  // Runs after Execute with the recorded operation ("Add page(s)" adds its
  // steps here, as the layout view does).
  std::function<void(Chain&, CPageLayoutOperation&)> then = nullptr;
};

class Chain {
public:
  Chain() { Build(); }

  test::RecordingUiSink sink;
  CDocumentTESSEL doc{sink};
  CPageLayoutSet& set = doc.GetLayoutSet();
  Files files;
  std::vector<State> states;  // [n]: with n operations done

  int Id(const std::string& name) const {
    const auto it = ids_.find(name);
    if (it == ids_.end()) ADD_FAILURE() << "no element named " << name;
    return it == ids_.end() ? 0 : it->second;
  }
  std::uint32_t FileId(const std::string& path) const {
    for (const DocWorkFileRef& f : set.WorkFiles())
      if (f->workFile && fs::equivalent(f->workFile->path, path)) return f->id;
    ADD_FAILURE() << "no work file " << path;
    return 0;
  }
  void Name(const std::string& name, int id) { ids_[name] = id; }

  State Capture(const std::string& label) const { return {label, test::SaveToText(doc), test::Snapshot(set)}; }

  // The state at undo position `n` (n operations done), checked to read
  // back into a document that writes the same bytes.
  void Keep(const std::string& label) {
    State s = Capture(label);
    test::RecordingUiSink other;
    int line = -1;
    const std::unique_ptr<CDocumentTESSEL> back = test::ReadFromText(s.bytes, other, files.pages + ".tsl", &line);
    if (!back) {
      ADD_FAILURE() << label << ": the saved text does not read back (line " << line << ")\n" << s.bytes;
    } else {
      EXPECT_EQ(test::SaveToText(*back), s.bytes) << label << ": the text read back writes other bytes";
    }
    const std::size_t n = static_cast<std::size_t>(doc.GetUndoPosition() + 1);
    states.resize(n + 1);
    states[n] = std::move(s);
  }

  void ExpectState(std::size_t n, const std::string& when) const {
    ASSERT_LT(n, states.size());
    const State now = Capture("");
    EXPECT_EQ(now.bytes, states[n].bytes) << when << " back to after \"" << states[n].label << "\"";
    EXPECT_TRUE(now.model == states[n].model)
        << when << " back to after \"" << states[n].label << "\":" << RowDifference(now.model, states[n].model);
  }

  // Exactly these elements selected, by one executed "Change selection".
  void Select(const std::vector<std::string>& names, const std::string& label) {
    std::vector<int> pairs{0, 0};
    std::vector<int> wanted;
    for (const std::string& n : names) {
      pairs.push_back(Id(n));
      pairs.push_back(1);
      wanted.push_back(Id(n));
    }
    const int before = doc.GetOperationCount();
    if (doc.Execute(std::make_unique<COpChangeSelection>(&set, pairs)) == 1) {
      EXPECT_EQ(doc.GetOperationCount(), before + 1) << label;
      Keep("selection for " + label);
    }
    std::vector<int> selected;
    for (const ElementRef& e : SelectedElements(set)) selected.push_back(e->id);
    std::sort(selected.begin(), selected.end());
    std::sort(wanted.begin(), wanted.end());
    ASSERT_EQ(selected, wanted) << "the selection for " << label << " (a group left out?)";
  }

  void Run(const Step& step) {
    SCOPED_TRACE(step.name);
    if (!step.select.empty()) Select(step.select, step.name);
    const State before = Capture(step.name);
    OperationPtr op = step.make(*this);
    ASSERT_TRUE(op);
    EXPECT_EQ(Capture("").model, before.model) << step.name << ": the constructor changed the model";
    CPageLayoutOperation* raw = op.get();
    const int count = doc.GetOperationCount();
    const int result = doc.Execute(std::move(op));
    switch (step.entry) {
      case Entry::kNone:
        EXPECT_EQ(result, 0);
        EXPECT_EQ(doc.GetOperationCount(), count);
        EXPECT_EQ(Capture("").bytes, before.bytes) << step.name << " changed what it did not record";
        EXPECT_EQ(Capture("").model, before.model) << step.name << " changed what it did not record";
        return;
      case Entry::kMerged:
        ASSERT_EQ(result, 1);
        ASSERT_EQ(doc.GetOperationCount(), count) << step.name << " did not merge";
        break;
      case Entry::kNew:
        ASSERT_EQ(result, 1);
        ASSERT_EQ(doc.GetOperationCount(), count + 1) << step.name;
        if (step.then) step.then(*this, *raw);
        break;
    }
    EXPECT_EQ(doc.GetOperation(doc.GetOperationCount() - 1)->GetName(), step.name);
    Keep(step.name);
  }

private:
  int New(const std::string& name) {
    const int id = static_cast<int>(NextUniqueId());
    Name(name, id);
    return id;
  }

  ElementRef Page(const std::string& name, int page, double x, double y, const CPlacementTransform& t, int sizeType,
                  double correction, int group = 0) {
    PageElementValues v;
    v.x = x;
    v.y = y;
    v.transform = t;
    v.sizeType = sizeType;
    v.sizeCorrection = correction;
    v.group = group;
    return ElementRef(new CPageElement(&set, FileId(files.pages), page, New(name), v));
  }

  // Layout 0 "Front" 600 x 400 (current): pages pA (group 2 with the crop
  // mark) and pB (a quarter turn, half size, its bounding box), a crop,
  // fold and registration mark, two text marks and an image mark. Layout 1
  // "Back" 500 x 300: a mirrored, inverted page pC (group 3) shown with its
  // trim box and a correction. The pasteboard: a crop mark and a page (group 3), their
  // centres halfway down the layout's left edge, where they stay at every
  // layout size.
  void Build() {
    set.SetGuidelines({50, 120.5}, {25});
    set.gutter = 5;
    ASSERT_TRUE(set.AddWorkFile(files.pages, NextUniqueId(), 0));
    CPageLayout* front = set.InsertLayout(0, 600, 400, nullptr);
    front->name = "Front";
    CPageLayout* back = set.InsertLayout(1, 500, 300, nullptr);
    back->name = "Back";
    CPlacementTransform plain, turned, mirrored;
    turned.Set(1, 0, 0, 0.5, 0.75, 0);
    mirrored.Set(0, 1, 0, 1, 1, 1);
    auto put = [](CPageLayout* layout, ElementRef e) { layout->InsertElement(e, false, -1); };
    put(front, Page("pA", 0, 10, 20, plain, kSizeWhole, 0, 2));
    put(front, ElementRef(new CCropMarkElement(&set, New("crop"), {.x = 320, .y = 40, .length = 5, .lineWidth = 0.25,
        .direction = LineDirection::kVertical, .group = 2, .names = {"Cyan"}})));
    put(front, Page("pB", 1, 300, 100, turned, kSizeBoundingBox, 0));
    auto* fold = new CFoldMarkElement(&set, New("fold"), 450, 10, 7.5, 0.25, 0, 0, 1, {});
    put(front, ElementRef(fold));
    put(front, ElementRef(new CRegMarkElement(&set, New("reg"), 480, 20, 10, 0.25, 4, 0, 0, {"Magenta"})));
    put(front, ElementRef(new CTextMarkElement(&set, New("text"), 100, 300, 0, "$job sheet", 8, 0, 0, 0, 0, {})));
    auto* image = new CImageMarkElement(&set, files.logo, NextUniqueId(), 0, 0, 300, 250, 0, kSizeWhole, 0, 0);
    Name("image", image->id);
    put(front, ElementRef(image));
    put(front, ElementRef(new CTextMarkElement(&set, New("text2"), 20, 200, 0, "back", 12, 0, 0, 0, 0, {"Yellow"})));
    put(back, Page("pC", 0, 20, 30, mirrored, kSizeTrimBox, 0.5, 3));
    set.SetCurrentLayout(0, nullptr, 1);
    set.InsertPasteboardElement(
        ElementRef(new CCropMarkElement(&set, New("pbCrop"), {.x = -40, .y = 200, .length = 5, .lineWidth = 0.25})),
        -1);
    // Its group is also layout 1's: entering that layout renumbers it.
    set.InsertPasteboardElement(Page("pbPage", 1, -200, 57.125, plain, kSizeWhole, 0, 3), -1);
    set.UpdateSelection();
    sink.calls.clear();
  }

  std::map<std::string, int> ids_;
};

template <class Op, class... Args>
std::function<OperationPtr(Chain&)> Make(Args... args) {
  return [=](Chain& c) { return std::make_unique<Op>(&c.set, args...); };
}

// "Add page(s)" as the layout view drops three pages: one on the current
// layout, one on the next layout, one on a layout made for it.
void DropPages(Chain& c, CPageLayoutOperation& compound) {
  const std::uint32_t file = c.FileId(c.files.pages);
  auto page = [&](int n, double x, double y, int orientation) {
    auto step = std::make_unique<COpPlaceElement>(&c.set, file, n, x, y, orientation, 0, 0, 0, 0, kSizeWhole, 0.0,
                                                  1.0, 1.0);
    ASSERT_EQ(c.doc.ExecuteInCurrent(std::move(step)), 1);
  };
  auto layout = [&](bool creates) {
    auto step = std::make_unique<COpPlaceElement>(&c.set, c.set.GetCurrentLayoutIndex() + 1);
    EXPECT_EQ(step->Creates(), creates);
    ASSERT_EQ(c.doc.ExecuteInCurrent(std::move(step)), 1);
  };
  page(1, 150, 250, 0);
  layout(false);
  page(0, 200, 100, 0);
  layout(true);
  page(1, 10, 10, 3);
  static_cast<COpAddPageElements&>(compound).RefreshViews(c.doc);
  c.doc.FlushViewUpdates();
}

CScreen ReplacedScreen(const ScreenList& screens, double frequency, double angle) {
  CScreen s = screens.at(0);
  s.replacementFrequency = frequency;
  s.replacementAngle = angle;
  return s;
}

TEST(EveryOperation, UndoAndRedoGiveBackTheSavedBytesAtEveryStep) {
  Chain c;
  ASSERT_FALSE(HasFatalFailure());
  // The premise of exactness: the pages measure what the points promise.
  DRect box = DRect::Empty();
  c.set.FindElement(c.Id("pA"))->GetBox(kPlacedBox, box);
  ASSERT_EQ(box, (DRect{10, 20, 10 + 285.75, 20 + 142.875}));
  const double no = COpModifyGuidelines::kNoGuide;
  const std::vector<double> newGuide{no, 75.5}, moveGuide{50, 62.25}, dropGuide{120.5, no}, vChanges{no, 300},
      hChanges{25, 30.5};
  const std::vector<Step> steps = {
      {"Add page(s)", Make<COpAddPageElements>(), {}, Entry::kNew, DropPages},
      {"Goto layout", Make<COpGotoLayout>(0)},
      // Work files and screens, a file added while the screens are global.
      {"Change screen mode", Make<COpChangeScreenMode>(1)},
      {"Add workfile(s)",
       [](Chain& c) {
         return std::make_unique<COpAddWorkFiles>(&c.set, std::vector<std::string>{c.files.extra, c.files.pages}, 0);
       }},
      {"Add workfile(s)",
       [](Chain& c) { return std::make_unique<COpAddWorkFiles>(&c.set, std::vector<std::string>{c.files.extra}, 0); },
       {}, Entry::kNone},
      {"Modify screen",
       [](Chain& c) {
         return std::make_unique<COpModifyScreen>(&c.set, std::vector<std::uint32_t>{c.FileId(c.files.pages)},
                                                  ScreenList{ReplacedScreen(c.set.GlobalScreens(), 133, 22.5)});
       }},
      {"Change screen mode", Make<COpChangeScreenMode>(0)},
      {"Modify screen",
       [](Chain& c) {
         const std::uint32_t id = c.FileId(c.files.extra);
         return std::make_unique<COpModifyScreen>(
             &c.set, std::vector<std::uint32_t>{id},
             ScreenList{ReplacedScreen(c.set.FindDocWorkFile(id)->screens, 120, 15)});
       }},
      // The set's own settings.
      {"Change origo", Make<COpChangeOrigin>(12.5, -7.25)},
      {"Change gutter", Make<COpChangeGutter>(7.5, 5.0, 1)},
      {"Change gutter", Make<COpChangeGutter>(10.0, 7.5, 1), {}, Entry::kMerged},
      {"New guideline", [&](Chain& c) { return std::make_unique<COpModifyGuidelines>(&c.set, &newGuide, nullptr); }},
      {"Move guideline", [&](Chain& c) { return std::make_unique<COpModifyGuidelines>(&c.set, &moveGuide, nullptr); }},
      {"Delete guideline",
       [&](Chain& c) { return std::make_unique<COpModifyGuidelines>(&c.set, &dropGuide, nullptr); }},
      {"Modify guidelines",
       [&](Chain& c) { return std::make_unique<COpModifyGuidelines>(&c.set, &vChanges, &hChanges); }},
      // Selection: a group member brings its group; all; all again.
      {"Change selection", [](Chain& c) { return std::make_unique<COpChangeSelection>(&c.set, std::vector<int>{c.Id("pA"), 1}); }},
      {"Change selection", Make<COpChangeSelection>(std::vector<int>{0, 1})},
      {"Change selection", Make<COpChangeSelection>(std::vector<int>{0, 1}), {}, Entry::kNone},
      // Placement, copies, deletion, groups and stacking.
      {"Move", Make<COpMove>(5.5, -2.25, 1), {"pA", "crop"}},
      {"Move", Make<COpMove>(0.0, 4.5, 1), {}, Entry::kMerged},
      {"Move", Make<COpMove>(-500.0, 190.0, 0), {"fold"}},  // off the layout: to the pasteboard
      // A group copied becomes a new group; a pasteboard element's copy
      // goes back to the pasteboard.
      {"Copy", Make<COpCopy>(4.0, 0.0), {"pA", "crop", "fold"}},
      {"Delete", Make<COpDelete>(), {"reg", "pbCrop"}},
      {"Group", Make<COpGroup>(), {"image", "text"}},
      {"Ungroup", Make<COpUngroup>(), {"pA", "crop"}},
      {"Ungroup", Make<COpUngroup>(), {"image", "text"}},
      {"Forward", Make<COpBringForward>(0), {"pA"}},
      {"Bring to front", Make<COpBringForward>(1)},
      {"Backward", Make<COpSendBackward>(0), {"pB"}},
      {"Send to back", Make<COpSendBackward>(1)},
      // Transforms and locks.
      {"Rotate", Make<COpRotate>(), {"pA", "pB"}},
      {"XMirror", Make<COpXMirror>()},
      {"YMirror", Make<COpYMirror>()},
      {"Invert", Make<COpInvert>()},
      {"Change transparency", Make<COpChangeTransparency>()},
      {"Lock", Make<COpLock>(1), {"pA", "fold"}},
      {"Unlock", Make<COpLock>(0)},
      // Alignments, to the selection and to the layout.
      {"Align left", Make<COpAlignLeft>(0), {"pA", "image", "text"}},
      {"Align left", Make<COpAlignLeft>(1)},
      {"Align right", Make<COpAlignRight>(0)},
      {"Align right", Make<COpAlignRight>(1)},
      {"Align top", Make<COpAlignTop>(0)},
      {"Align top", Make<COpAlignTop>(1)},
      {"Align bottom", Make<COpAlignBottom>(0)},
      {"Align bottom", Make<COpAlignBottom>(1)},
      {"Center vertically", Make<COpCenterVertically>(0)},
      {"Center vertically", Make<COpCenterVertically>(1)},
      {"Center horizontally", Make<COpCenterHorizontally>(0)},
      {"Center horizontally", Make<COpCenterHorizontally>(1)},
      // Sizes: a page shown whole and one shown with its bounding box to
      // the trim box, then the same again.
      {"Change sizetype", Make<COpChangeSizeType>(static_cast<int>(kSizeTrimBox)), {"pA", "pB"}},
      {"Change sizetype", Make<COpChangeSizeType>(static_cast<int>(kSizeTrimBox)), {}, Entry::kNone},
      {"Size correction", Make<COpSizeCorrection>(0.5), {"pA"}},
      {"Size correction", Make<COpSizeCorrection>(1.0), {}, Entry::kMerged},
      {"X scaling", Make<COpXScaling>(0.5, 1), {"pB"}},
      {"Y scaling", Make<COpYScaling>(1.25, 1)},
      {"Y scaling", Make<COpYScaling>(1.5, 1), {}, Entry::kMerged},
      // A crop after the trim box, then a crop after that crop.
      {"Crop", Make<COpCrop>(20.0, 30.0, 120.0, 90.0, 0), {"pA"}},
      {"Crop", Make<COpCrop>(25.0, 35.0, 100.0, 80.0, 1)},
      {"Crop", Make<COpCrop>(30.0, 40.0, 90.0, 70.0, 1), {}, Entry::kMerged},
      // Defaults for pages placed later.
      {"Default rotation", Make<COpDefaultRotation>(1)},
      {"Default rotation", Make<COpDefaultRotation>(2)},
      {"Default x-mirroring", Make<COpDefaultXMirroring>(1)},
      {"Default y-mirroring", Make<COpDefaultYMirroring>(1)},
      {"Default inverting", Make<COpDefaultInverting>(1)},
      {"Default transparency", Make<COpDefaultTransparency>(1)},
      {"Default sizetype", Make<COpDefaultSizeType>(3)},
      {"Default sizecorrection", Make<COpDefaultSizeCorrection>(1.5, 0.0, 1)},
      {"Default sizecorrection", Make<COpDefaultSizeCorrection>(2.5, 1.5, 1), {}, Entry::kMerged},
      {"Default x-scaling", Make<COpDefaultXScaling>(0.5, 1.0, 1)},
      {"Default y-scaling", Make<COpDefaultYScaling>(2.0, 1.0, 0)},
      // Layouts: turned, resized, shrunk to their content, inserted,
      // visited and deleted. The text marks leave first: their boxes are
      // font widths, which no turn gives back to the last bit.
      {"Delete", Make<COpDelete>(), {"text", "text2"}},
      {"Rotate layout", Make<COpRotateLayout>(1)},
      {"Rotate all layouts", Make<COpRotateLayout>(-1)},
      {"Resize layout", Make<COpResizeLayout>(0, 700.0, 450.0)},
      {"Resize all layouts", Make<COpResizeLayout>(-1, 800.0, 500.0)},
      {"Minimalize layout", Make<COpResizeLayout>(1, 0.0, 0.0)},
      {"Minimalize all layouts", Make<COpResizeLayout>(-1, 0.0, 0.0)},
      {"Insert layout", Make<COpInsertLayout>(1)},
      {"Goto layout", Make<COpGotoLayout>(2)},
      {"Delete layout", Make<COpDeleteLayout>()},
      {"Goto layout", Make<COpGotoLayout>(0)},
      {"Delete layout", Make<COpDeleteLayout>()},
      // Work files whose pages are placed leave, records and all, while the
      // screens are global.
      {"Change screen mode", Make<COpChangeScreenMode>(1)},
      {"Remove workfile(s)",
       [](Chain& c) {
         return std::make_unique<COpRemoveWorkFiles>(
             &c.set, std::vector<std::uint32_t>{c.FileId(c.files.extra), c.FileId(c.files.pages)});
       }},
      {"Change selection", Make<COpChangeSelection>(std::vector<int>{0, 1})},
  };

  c.Keep("the document as built");
  for (const Step& step : steps) {
    c.Run(step);
    ASSERT_FALSE(HasFatalFailure()) << "at " << step.name;
  }
  const std::size_t done = static_cast<std::size_t>(c.doc.GetOperationCount());
  ASSERT_EQ(c.states.size(), done + 1);
  ASSERT_EQ(c.doc.GetUndoPosition() + 1, static_cast<int>(done));
  const int modified = c.doc.GetModifiedCounter();

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (std::size_t n = done; n > 0; --n) {
      ASSERT_EQ(c.doc.UndoStep(), 1) << "undo of \"" << c.states[n].label << "\"";
      c.ExpectState(n - 1, "undo of \"" + c.states[n].label + "\"");
    }
    EXPECT_FALSE(c.doc.IsModified()) << "the fully undone document counts as modified";
    EXPECT_EQ(c.doc.GetModifiedCounter(), 0);
    for (std::size_t n = 1; n <= done; ++n) {
      ASSERT_EQ(c.doc.RedoStep(), 1) << "redo of \"" << c.states[n].label << "\"";
      c.ExpectState(n, "redo of \"" + c.states[n].label + "\"");
    }
    EXPECT_EQ(c.doc.GetModifiedCounter(), modified);
  }
}

}  // namespace
}  // namespace tessel
