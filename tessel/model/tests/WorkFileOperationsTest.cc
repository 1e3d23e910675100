// Work-file and screen operations: adding and removing work files, the
// screen mode, and new replacement values for screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tessel/model/WorkFileOperations.h"
#include "tessel/model/tests/OperationFixtures.h"
#include "tessel/model/tests/ScreenValues.h"
#include "tessel/model/tests/WorkFileFixtures.h"

namespace tessel {
namespace {

using test::MakeScreen;

namespace fs = std::filesystem;
using test::OperationDocument;
using test::PageFixtures;
using test::Snapshot;

// Keeps the order that WorkFiles() gives, so comparing two results also compares the order.
std::vector<std::uint32_t> WorkFileIds(const CPageLayoutSet& set) {
  std::vector<std::uint32_t> ids;
  for (const DocWorkFileRef& f : set.WorkFiles()) ids.push_back(f->id);
  return ids;
}

TEST(WorkFileOperations, AddingOnlyFilesTheDocumentHasRecordsNothing) {
  OperationDocument d;
  const fs::path plain(d.files.plain);
  // Another spelling of the same file is the same file.
  const std::string roundabout = (plain.parent_path() / "." / plain.filename()).string();
  const std::vector<std::string> paths{d.files.plain, d.files.type5, roundabout};
  // With nothing to add, Execute returns 0. No operation is recorded, the document stays
  // unmodified and the sink gets no notification.
  EXPECT_EQ(d.doc.Execute(std::make_unique<COpAddWorkFiles>(&d.set, paths, 0)), 0);
  EXPECT_EQ(d.doc.GetOperationCount(), 0);
  EXPECT_FALSE(d.doc.IsModified());
  EXPECT_TRUE(d.sink.calls.empty());
}

TEST(WorkFileOperations, UndoAndRedoOfAddingKeepTheIdsAndThePagesThatNameThem) {
  OperationDocument d;
  const fs::path folder = test::NewFixtureFolder();
  const std::string extra = test::WriteWorkFixture(folder, "extra", test::StandardFixture("separated"));
  auto op = std::make_unique<COpAddWorkFiles>(&d.set, std::vector<std::string>{d.files.plain, extra, extra}, 0);
  // plain is already present and extra is listed twice, so only one extra remains to be added.
  ASSERT_EQ(op->Paths(), (std::vector<std::string>{extra})) << "present and repeated paths are left out";
  // Ids are assigned when the operation is built, before Execute, so the test can look the new
  // file up afterwards.
  const std::uint32_t id = op->Ids().at(0);
  ASSERT_EQ(d.doc.Execute(std::move(op)), 1);
  // The sink hears about the file list first, then the screen list.
  EXPECT_EQ(d.sink.calls, (std::vector<std::string>{"file list 1", "screen list 1"}));
  EXPECT_EQ(d.doc.GetOperation(0)->GetName(), "Add workfile(s)");
  ASSERT_TRUE(d.set.FindDocWorkFile(id));

  // The page element names the new file's id and its page 2. It must go unavailable when undo
  // removes the file, and be reattached to the same page record on redo.
  auto* page = new CPageElement(&d.set, id, 2, 99, {});
  d.set.AddElementToCurrent(ElementRef(page));
  EXPECT_FALSE(page->IsUnavailable());
  d.doc.OnEditUndo(0);
  EXPECT_FALSE(d.set.FindDocWorkFile(id));
  EXPECT_TRUE(page->IsUnavailable());
  d.doc.OnEditRedo(0);
  ASSERT_TRUE(d.set.FindDocWorkFile(id));
  // The stored path is the canonical form of the path that was added.
  EXPECT_EQ(d.set.FindDocWorkFile(id)->workFile->path, fs::canonical(extra).string());
  EXPECT_FALSE(page->IsUnavailable());
  EXPECT_EQ(page->GetWorkPage(), d.set.GetDocWorkPage(id, 2));
}

// Asked for separation pages, a file that has none is added by its work
// pages, never with no page: a composite file, and plates with a composite
// page among them (which do not group into printed pages). A job of
// plates is added as asked, or by its printed pages when those are asked
// for whatever the view.
TEST(WorkFileOperations, AFileIsAddedByThePagesItHas) {
  const fs::path folder = test::NewFixtureFolder();
  const std::string composite = test::WriteWorkFixture(folder, "composite", test::StandardFixture("composite"));
  const std::string plates = test::WriteWorkFixture(folder, "plates", test::StandardFixture("separated"));
  workfile_fixtures::WorkFile withCover = test::StandardFixture("separated");
  withCover.pages.push_back(test::StandardFixture("composite").pages[0]);
  withCover.pages.back().sourcePage = 2;
  const std::string mixed = test::WriteWorkFixture(folder, "plates-and-cover", withCover);
  const struct Case {
    const std::string& path;
    int separated;
    bool printedPages;
    int flag;
    std::size_t pages;
  } cases[] = {
      {composite, 1, false, 0, 1}, {mixed, 1, false, 0, 5}, {mixed, 1, true, 0, 5}, {mixed, 0, false, 0, 5},
      {plates, 1, false, 1, 1},    {plates, 0, false, 0, 4}, {plates, 0, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fs::path(c.path).filename().string() + " separated " + std::to_string(c.separated) +
                 (c.printedPages ? " printed pages" : ""));
    // SeparatedFlagFor predicts from the path alone the flag that the add operation will store.
    EXPECT_EQ(SeparatedFlagFor(c.path, c.separated, c.printedPages), c.flag);
    OperationDocument d;
    ASSERT_EQ(d.doc.Execute(std::make_unique<COpAddWorkFiles>(&d.set, std::vector<std::string>{c.path},
                                                              c.separated, c.printedPages)),
              1);
    // The lookup is by path and flag together, because the flag chosen is part of what identifies
    // the added file.
    const DocWorkFileRef file = d.set.FindDocWorkFileByPath(c.path, c.flag);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->separated, c.flag);
    EXPECT_EQ(file->PageCount(), c.pages);
    // Added once: the same drop again finds it.
    EXPECT_EQ(d.doc.Execute(std::make_unique<COpAddWorkFiles>(&d.set, std::vector<std::string>{c.path},
                                                              c.separated, c.printedPages)),
              0);
  }
}

TEST(WorkFileOperations, PathsThatAreNoWorkFilesAddNothing) {
  OperationDocument d;
  const fs::path folder = test::NewFixtureFolder();
  // None of these is a work file: text that only starts like a PDF, a named pipe and a directory,
  // plus a missing path in the list.
  const fs::path text = folder / "notes.pdf", fifo = folder / "pipe.pdf", dir = folder / "folder.pdf";
  std::ofstream(text) << "%PDF-1.4\nnot really\n";
  // The pipe has no writer, so opening it must not block the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir);
  const std::vector<std::string> paths{(folder / "missing.pdf").string(), text.string(), fifo.string(), dir.string()};
  const auto before = WorkFileIds(d.set);
  auto op = std::make_unique<COpAddWorkFiles>(&d.set, paths, 0);
  // All four paths stay in the list, because none is yet in the document. Whether they can be read
  // is decided only when the operation runs.
  ASSERT_EQ(op->Paths().size(), 4u);
  // Recorded, as the list was not empty, but no file joined the document.
  ASSERT_EQ(d.doc.Execute(std::move(op)), 1);
  EXPECT_EQ(WorkFileIds(d.set), before);
  // No file was added, so there is a screen list notification but no file list one.
  EXPECT_EQ(d.sink.calls, (std::vector<std::string>{"screen list 1"}));
  d.doc.OnEditUndo(0);
  d.doc.OnEditRedo(0);
  // Undo and redo of this empty step still leave the id list as it was.
  EXPECT_EQ(WorkFileIds(d.set), before);
}

TEST(WorkFileOperations, AFileThatCannotBeOpenedAgainFailsTheUndoAndStaysRemoved) {
  OperationDocument d;
  const fs::path folder = test::NewFixtureFolder();
  const std::string doomed = test::WriteWorkFixture(folder, "doomed", test::StandardFixture("separated"));
  // Added directly with id 4001, outside the undo history, so the removal below is the only
  // recorded step.
  ASSERT_TRUE(d.set.AddWorkFile(doomed, 4001, 0));
  // 4242 belongs to no file and is skipped. The step still removes the other two files.
  const std::vector<std::uint32_t> ids{PageFixtures::tinyGrayId, 4001, 4242 /* not the document's */};
  ASSERT_EQ(d.doc.Execute(std::make_unique<COpRemoveWorkFiles>(&d.set, ids)), 1);
  EXPECT_FALSE(d.set.FindDocWorkFile(4001));
  EXPECT_FALSE(d.set.FindDocWorkFile(PageFixtures::tinyGrayId));
  const auto removed = Snapshot(d.set);
  // Deleting the file from disk means undo cannot reopen it.
  fs::remove(doomed);
  d.sink.calls.clear();

  // The undo of the step fails as a whole: the error message appears exactly once, and the file
  // that could still be opened is not restored either.
  d.doc.OnEditUndo(0);
  EXPECT_EQ(std::count(d.sink.calls.begin(), d.sink.calls.end(),
                       "message Error: Unable to undo the last operation in the undo list. [OK] 1 1 4"),
            1);
  EXPECT_EQ(Snapshot(d.set), removed) << "both files of the step stay removed";
  // After the failed undo, the undo position is back at 0 and the modified counter stays at 1, so
  // the document still counts as changed.
  EXPECT_EQ(d.doc.GetUndoPosition(), 0);
  EXPECT_EQ(d.doc.GetModifiedCounter(), 1);

  // Removing nothing that the document has is no step.
  EXPECT_EQ(d.doc.Execute(std::make_unique<COpRemoveWorkFiles>(&d.set, std::vector<std::uint32_t>{4001})), 0);
}

// The type 5 file's Magenta screen, which no other file has.
CScreen Magenta(const CPageLayoutSet& set) {
  // Throws when the screen is missing instead of returning a default screen, so a changed fixture
  // fails loudly.
  for (const CScreen& s : set.FindDocWorkFile(PageFixtures::type5Id)->screens)
    if (s.name == "Magenta") return s;
  throw std::runtime_error("no Magenta screen");
}

TEST(WorkFileOperations, SwitchingScreenModesGivesEveryReplacementBack) {
  OperationDocument d;
  CScreen magenta = Magenta(d.set);
  // The replacement is given while the screens are per file, so that the switch to mode 1 must
  // carry it into the global list.
  magenta.replacementFrequency = 110;
  magenta.replacementAngle = 82.5;
  d.set.ReplaceWorkFileScreen(PageFixtures::type5Id, magenta);
  const auto start = Snapshot(d.set);
  // Switching to mode 1 builds the global list from the files' screens, with their replacement
  // values.
  ASSERT_EQ(d.doc.Execute(std::make_unique<COpChangeScreenMode>(&d.set, 1)), 1);
  EXPECT_EQ(d.sink.calls, (std::vector<std::string>{"screen list 1"}));
  const ScreenList global = d.set.GlobalScreens();
  // The file's replaced screen reached the global list.
  const CScreen* inGlobal = FindScreen(magenta, global);
  ASSERT_NE(inGlobal, nullptr);
  EXPECT_EQ(inGlobal->replacementFrequency, 110);
  EXPECT_EQ(inGlobal->replacementAngle, 82.5);

  d.doc.Execute(std::make_unique<COpChangeScreenMode>(&d.set, 0));
  // Mode 0 leaves no global screens. Switching back to mode 1 must rebuild the same list, values
  // included, position by position.
  EXPECT_TRUE(d.set.GlobalScreens().empty());
  d.doc.Execute(std::make_unique<COpChangeScreenMode>(&d.set, 1));
  const auto mode1 = Snapshot(d.set);
  EXPECT_EQ(d.set.GlobalScreens().size(), global.size());
  for (std::size_t i = 0; i < global.size(); ++i) {
    EXPECT_EQ(d.set.GlobalScreens()[i].Compare(global[i]), 0) << i;
    EXPECT_EQ(d.set.GlobalScreens()[i].replacementFrequency, global[i].replacementFrequency) << i;
    EXPECT_EQ(d.set.GlobalScreens()[i].replacementAngle, global[i].replacementAngle) << i;
  }
  // Undoing with 3 returns to the snapshot taken before all three mode changes. Redoing with 3
  // brings back the state after the last one.
  d.doc.OnEditUndo(3);
  EXPECT_EQ(Snapshot(d.set), start);
  d.doc.OnEditRedo(3);
  EXPECT_EQ(Snapshot(d.set), mode1);
}

TEST(WorkFileOperations, PerFileScreensTakeTheEqualGlobalScreensValuesOrNone) {
  OperationDocument d;
  // A global list with the plain file's screen only, replaced by 85 / 7.5.
  CScreen only = d.set.FindDocWorkFile(PageFixtures::plainId)->screens.at(0);
  only.replacementFrequency = 85;
  only.replacementAngle = 7.5;
  // Puts the document in mode 1 with a global list that holds just the plain file's screen,
  // replaced by 85 / 7.5.
  d.set.SetScreenMode(1, {only}, {});
  // The type 5 file's screens had values of their own.
  for (CScreen s : d.set.FindDocWorkFile(PageFixtures::type5Id)->screens) {
    s.replacementFrequency = 60;
    s.replacementAngle = 30;
    d.set.ReplaceWorkFileScreen(PageFixtures::type5Id, s);
  }
  // Switching to mode 0 gives each per-file screen the values of a global screen that compares
  // equal to it, or 0 / 0 when none does.
  ASSERT_EQ(d.doc.Execute(std::make_unique<COpChangeScreenMode>(&d.set, 0)), 1);
  const CScreen& plain = d.set.FindDocWorkFile(PageFixtures::plainId)->screens.at(0);
  EXPECT_EQ(plain.replacementFrequency, 85);
  EXPECT_EQ(plain.replacementAngle, 7.5);
  // Its unnamed screen equals the global one; Cyan and Magenta have none.
  for (const CScreen& s : d.set.FindDocWorkFile(PageFixtures::type5Id)->screens) {
    // Compare decides equality, so a screen may take 85 / 7.5 even if it belongs to another file.
    const bool equal = s.Compare(only) == 0;
    EXPECT_EQ(s.replacementFrequency, equal ? 85 : 0) << s.name;
    EXPECT_EQ(s.replacementAngle, equal ? 7.5 : 0) << s.name;
  }
  // Undo restores mode 1 and the type 5 file's own earlier values, such as 60.
  d.doc.OnEditUndo(0);
  EXPECT_EQ(d.set.GetScreenMode(), 1);
  EXPECT_EQ(d.set.FindDocWorkFile(PageFixtures::type5Id)->screens.at(0).replacementFrequency, 60);
}

TEST(WorkFileOperations, ValuesNotGivenAreCompletedFromTheReplacedScreen) {
  const double ng = COpModifyScreen::kNotGiven;
  struct Case {
    const char* screen;
    double rf, ra;            // given
    double storedF, storedA;  // stored
  };
  // Alpha never had a frequency or a replacement; Beta has a frequency of
  // 120 at 30 degrees; Gamma is already replaced by 133 at 45 degrees.
  const Case cases[] = {
      {"Alpha", ng, 7, 150, 7},   {"Alpha", 90, ng, 90, 0}, {"Alpha", ng, ng, 150, 0},
      {"Beta", ng, 22, 120, 22},  {"Beta", 85, ng, 85, 30}, {"Beta", ng, ng, 120, 30},
      {"Gamma", ng, ng, 133, 45}, {"Gamma", 60, 5, 60, 5},  {"gamma", ng, 5, 133, 5},
  };
  for (const Case& c : cases) {
    OperationDocument d;
    const ScreenList global{MakeScreen("Alpha", 0, 0), MakeScreen("Beta", 120, 30),
                            MakeScreen("Gamma", 100, 15, 133, 45)};
    d.set.SetScreenMode(1, global, {});
    // Matches without regard to case, so "gamma" is built with Gamma's own frequency and angle.
    const auto target = std::find_if(global.begin(), global.end(),
                                     [&](const CScreen& g) { return EqualNamesNoCase(g.name, c.screen); });
    ASSERT_NE(target, global.end());
    CScreen given = MakeScreen(c.screen, target->frequency, target->angle, c.rf, c.ra);
    // An empty id list addresses the global screen list.
    ASSERT_EQ(d.doc.Execute(std::make_unique<COpModifyScreen>(&d.set, std::vector<std::uint32_t>{}, ScreenList{given})),
              1)
        << c.screen;
    // The change is reported as "screen list 0", not "screen list 1" as the mode and file
    // operations report it.
    EXPECT_EQ(d.sink.calls, (std::vector<std::string>{"screen list 0"}));
    const CScreen* stored = FindScreen(given, d.set.GlobalScreens());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->replacementFrequency, c.storedF) << c.screen << " " << c.rf << " " << c.ra;
    EXPECT_EQ(stored->replacementAngle, c.storedA) << c.screen << " " << c.rf << " " << c.ra;
    // Undo must restore the replacement values each screen had before, including none.
    d.doc.OnEditUndo(0);
    const CScreen* back = FindScreen(given, d.set.GlobalScreens());
    const CScreen* before = FindScreen(given, global);
    EXPECT_EQ(back->replacementFrequency, before->replacementFrequency);
    EXPECT_EQ(back->replacementAngle, before->replacementAngle);
  }
}

TEST(WorkFileOperations, APerFileScreenIsFoundThroughItsFilesId) {
  OperationDocument d;
  const double ng = COpModifyScreen::kNotGiven;
  CScreen s = d.set.FindDocWorkFile(PageFixtures::plainId)->screens.at(0);
  // Only the angle is given. The frequency comes from the file's screen, which is 120 in this
  // fixture.
  s.replacementFrequency = ng;
  s.replacementAngle = 22.5;
  const std::vector<std::uint32_t> ids{PageFixtures::plainId};
  ASSERT_EQ(d.doc.Execute(std::make_unique<COpModifyScreen>(&d.set, ids, ScreenList{s})), 1);
  EXPECT_EQ(d.set.FindDocWorkFile(PageFixtures::plainId)->screens.at(0).replacementFrequency, 120);
  EXPECT_EQ(d.set.FindDocWorkFile(PageFixtures::plainId)->screens.at(0).replacementAngle, 22.5);
  // Another file's id, or a screen that is nowhere: nothing to change.
  EXPECT_EQ(d.doc.Execute(std::make_unique<COpModifyScreen>(
                &d.set, std::vector<std::uint32_t>{PageFixtures::separationId}, ScreenList{s})),
            0);
  // A screen that matches nothing in the plain file also changes nothing, and Execute returns 0.
  EXPECT_EQ(d.doc.Execute(std::make_unique<COpModifyScreen>(&d.set, ids, ScreenList{MakeScreen("Nowhere", 1, 2)})), 0);
  // Only the first modification was recorded.
  EXPECT_EQ(d.doc.GetOperationCount(), 1);
}

}  // namespace
}  // namespace tessel
