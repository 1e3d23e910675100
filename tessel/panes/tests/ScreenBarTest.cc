// The Screens pane on a layout document in the main window, with work files
// whose pages carry type 1 and type 5 halftones: the rows it shows, what
// its four commands and the Screen Edit dialog change (as the undo list
// and the rows show it), the mode list with and without a document, undo
// and redo rewriting in place, the column widths, and a replaced screen
// reaching the sheet PDF.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <optional>
#include <regex>

#include "pdfio/tests/WriterSupport.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/MyToolBar.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/model/AddPageElements.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/WorkFileOperations.h"
#include "tessel/output/LayoutPrintSource.h"
#include "tessel/panes/bars/FramePanes.h"
#include "tessel/panes/bars/ScreenBar.h"
#include "tessel/panes/dialogs/ScreenEditDlg.h"
#include "tessel/panes/testing/PaneWindow.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace tessel {
namespace {

using Texts = std::vector<std::string>;
const std::string kDeg = "\xc2\xb0";

class ScreenBarTest : public test::PaneWindowTest {
protected:
  ScreenBar& Bar() { return *Panes().Screens(); }
  // The undo list after the document was opened.
  Texts Steps() {
    const Texts all = UndoNames();
    return Texts(all.begin() + std::min<std::size_t>(baseline_, all.size()), all.end());
  }
  QTableWidget& List() { return *Bar().ScreenList(); }

  // A new manual document holding the work files "composite" (a type 1
  // halftone), "halftone-type5" and "plain" (no screens), the Screens
  // pane shown. Steps() leaves out the step that added the files.
  CDocumentTESSEL& OpenDocument() {
    CDocumentTESSEL& document = NewManualJob();
    std::vector<std::string> paths;
    for (auto [name, file] : workfile_fixtures::StandardFixtures()) {
      if (name != "composite" && name != "halftone-type5") continue;
      paths.push_back((folder.path() / (name + ".pdf")).string());
      workfile_fixtures::WriteWorkFile(paths.back(), file);
      if (name != "composite") continue;
      // The same page without any screen.
      file.pages[0].halftones.clear();
      file.pages[0].screenList.clear();
      paths.push_back((folder.path() / "plain.pdf").string());
      workfile_fixtures::WriteWorkFile(paths.back(), file);
    }
    EXPECT_EQ(document.Execute(std::make_unique<COpAddWorkFiles>(&document.GetLayoutSet(), paths, 0)), 1);
    baseline_ = document.GetOperationCount();
    ShowPane(Pane::kScreens);
    return document;
  }
  // The rows as shown: "# name" for a bold header row, else the three
  // columns joined by "|".
  Texts Shown() {
    Texts texts;
    for (int r = 0; r < List().rowCount(); ++r) {
      const QTableWidgetItem* first = List().item(r, 0);
      if (first && first->font().bold()) {
        texts.push_back("# " + first->text().toStdString());
        continue;
      }
      std::string row;
      for (int c = 0; c < 3; ++c)
        row += std::string(c ? "|" : "") + (List().item(r, c) ? List().item(r, c)->text().toStdString() : "?");
      texts.push_back(row);
    }
    return texts;
  }
  void Select(const std::vector<int>& rows) {
    List().clearSelection();
    for (int r : rows)
      List().selectionModel()->select(List().model()->index(r, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Presses a toolbar button of the pane.
  void Press(int command) {
    QAction* action = Bar().ToolBar()->ButtonAction(command);
    ASSERT_NE(action, nullptr);
    QApplication::processEvents();
    action->trigger();
    QApplication::processEvents();
  }
  struct Dialog {
    QString frequency, angle;  // the start texts; empty for a disabled field
    const char* typeFrequency;  // typed, or null
    const char* typeAngle;
    bool ok = true;
  };
  void Answer(const Dialog& d) { Answer(d.frequency, d.angle, d.typeFrequency, d.typeAngle, d.ok); }
  // A dialog step: checks the start values (empty for a disabled field),
  // types the texts given (null: leave it) and presses OK or Cancel.
  void Answer(QString frequency, QString angle, const char* typeFrequency, const char* typeAngle, bool ok = true) {
    dialogs.Push([=](QDialog& d) {
      auto& dialog = static_cast<CDlgScreenEdit&>(d);
      EXPECT_EQ(dialog.FrequencyEdit()->text(), frequency);
      EXPECT_EQ(dialog.AngleEdit()->text(), angle);
      EXPECT_EQ(dialog.FrequencyEdit()->isEnabled(), !frequency.isEmpty());
      EXPECT_EQ(dialog.FrequencyLabel()->isEnabled(), !frequency.isEmpty());
      EXPECT_EQ(dialog.AngleEdit()->isEnabled(), !angle.isEmpty());
      EXPECT_EQ(dialog.AngleLabel()->isEnabled(), !angle.isEmpty());
      if (typeFrequency) dialog.FrequencyEdit()->setText(QString::fromLatin1(typeFrequency));
      if (typeAngle) dialog.AngleEdit()->setText(QString::fromLatin1(typeAngle));
      QTest::mouseClick(ok ? dialog.OkButton() : dialog.CancelButton(), Qt::LeftButton);
    });
  }

  std::size_t baseline_ = 0;
};

// Shown at the start: the composite file's default screen (frequency 0)
// named after the plates it prints, process and spot, and the type 5
// file's plates, its default screen standing for those without their own.
const std::string kCompositePlates = "Cyan, Magenta, Yellow, Black, PANTONE 185 C";
const Texts kStart = {"# composite.pdf",
                      kCompositePlates + "|undefined|",
                      "# halftone-type5.pdf",
                      "Cyan|133 lpi  15" + kDeg + "|",
                      "Magenta|133 lpi  75" + kDeg + "|",
                      "Yellow, Black|undefined|",
                      "# plain.pdf"};

TEST_F(ScreenBarTest, CommandsOnSelectedScreensAndTheDialog) {
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  const QString lpi150 = "150.00 lpi", deg0 = "0.00 " + QString::fromStdString(kDeg);
  const struct Case {
    const char* name;
    std::vector<int> selected;
    int command;
    std::optional<Dialog> answer;  // the dialog's step, if one opens
    Texts after;                                  // rows that change, by row: "row=text"
    int operations;
  } cases[] = {
      {"no row selected: every screen is reset", {}, cmd::kResetScreens, {}, {}, 1},
      {"header rows alone collect nothing", {0, 2, 6}, cmd::kEditScreens, {}, {}, 0},
      {"frequency and replacement 0 start with 150 and the own angle", {1}, cmd::kEditScreens,
       Dialog{lpi150, deg0, "85", "22.5"},
       {"1=" + kCompositePlates + "|undefined|85 lpi  22.5" + kDeg}, 1},
      {"Set angle gives the original frequency (150 for 0)", {1, 3}, cmd::kSetScreenAngle,
       Dialog{"", deg0, nullptr, "30"},
       {"1=" + kCompositePlates + "|undefined|150 lpi  30" + kDeg, "3=Cyan|133 lpi  15" + kDeg + "|133 lpi  30" + kDeg}, 1},
      {"Set frequency starts with the first screen's own", {4, 5}, cmd::kSetScreenFrequency,
       Dialog{"133.00 lpi", "", "100", nullptr},
       {"4=Magenta|133 lpi  75" + kDeg + "|100 lpi  75" + kDeg, "5=Yellow, Black|undefined|100 lpi  0" + kDeg}, 1},
      {"values beyond the ranges are clamped", {3}, cmd::kEditScreens,
       Dialog{"133.00 lpi", "15.00 " + QString::fromStdString(kDeg), "1e9", "-2000000"},
       {"3=Cyan|133 lpi  15" + kDeg + "|1e+06 lpi  -1e+06" + kDeg}, 1},
      {"a frequency below the range", {5}, cmd::kSetScreenFrequency,
       Dialog{lpi150, "", "0", nullptr}, {"5=Yellow, Black|undefined|0.1 lpi  0" + kDeg}, 1},
      {"Cancel writes nothing and builds nothing", {3}, cmd::kEditScreens,
       Dialog{"133.00 lpi", "15.00 " + QString::fromStdString(kDeg), "99", "9", false},
       {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenDocument();
    // The first case starts from replacements of its own.
    if (c.command == cmd::kResetScreens) {
      CPageLayoutSet& set = ActiveDocument()->GetLayoutSet();
      for (const DocWorkFileRef& f : set.WorkFiles())
        for (CScreen& s : f->screens) s.replacementFrequency = 60, s.replacementAngle = 5;
      Bar().UpdateScreenList(0);
      EXPECT_EQ(Shown()[3], "Cyan|133 lpi  15" + kDeg + "|60 lpi  5" + kDeg);
    } else {
      EXPECT_EQ(Shown(), kStart);
    }
    Select(c.selected);
    const int runs = dialogs.Runs();
    if (c.answer) Answer(*c.answer);
    Press(c.command);
    EXPECT_EQ(dialogs.Runs() - runs, c.answer ? 1 : 0);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(Steps(), Texts(c.operations, "Modify screen"));
    Texts expected = kStart;
    for (const std::string& change : c.after) {
      const std::size_t eq = change.find('=');
      expected[std::stoul(change.substr(0, eq))] = change.substr(eq + 1);
    }
    EXPECT_EQ(Shown(), expected);
  }
}

// The user's own check in the global mode; then undo and redo rewrite the
// "Change to" column in place; the mode list adds no step for the mode it
// shows; without a document it only keeps the choice.
TEST_F(ScreenBarTest, GlobalModeUndoRedoInPlaceAndTheModeWithoutADocument) {
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  CDocumentTESSEL& document = OpenDocument();
  QComboBox* mode = Bar().ModeList();
  ASSERT_TRUE(mode->isEnabled());
  EXPECT_EQ(mode->currentIndex(), 0);
  mode->setCurrentIndex(0);
  Q_EMIT mode->activated(0);
  EXPECT_TRUE(Steps().empty());
  mode->setCurrentIndex(1);
  Q_EMIT mode->activated(1);
  EXPECT_EQ(Steps(), Texts{"Change screen mode"});
  const Texts global = Shown();
  ASSERT_GE(global.size(), 2u);
  EXPECT_EQ(std::count_if(global.begin(), global.end(), [](const std::string& r) { return r[0] == '#'; }), 0);
  // The one default screen of the set stands for every plate of its files
  // that no screen of the list names.
  EXPECT_NE(std::find(global.begin(), global.end(), "Yellow, Black, PANTONE 185 C|undefined|"), global.end());
  int cyan = -1;
  for (int r = 0; r < List().rowCount(); ++r)
    if (List().item(r, 0)->text() == "Cyan") cyan = r;
  ASSERT_GE(cyan, 0);
  Select({cyan});
  Answer("133.00 lpi", "15.00 " + QString::fromStdString(kDeg), "120", "45");
  Press(cmd::kEditScreens);
  EXPECT_EQ(List().item(cyan, 2)->text().toStdString(), "120 lpi  45" + kDeg);
  EXPECT_EQ(Steps(), (Texts{"Change screen mode", "Modify screen"}));
  EXPECT_EQ(document.GetLayoutSet().GlobalScreens()[cyan].replacementFrequency, 120);

  // Undo and redo rewrite column 2: no row comes or goes.
  QSignalSpy inserted(List().model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(List().model(), &QAbstractItemModel::rowsRemoved);
  const QTableWidgetItem* firstItem = List().item(0, 0);
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(Shown(), global);
  ASSERT_TRUE(Run(cmd::kEditRedo));
  EXPECT_EQ(List().item(cyan, 2)->text().toStdString(), "120 lpi  45" + kDeg);
  EXPECT_EQ(inserted.count() + removed.count(), 0);
  EXPECT_EQ(List().item(0, 0), firstItem);

  // The same in the per-work-file mode, where the header rows stay.
  ASSERT_TRUE(Run(cmd::kEditUndo));
  ASSERT_TRUE(Run(cmd::kEditUndo));
  EXPECT_EQ(Shown(), kStart);
  Select({3});
  Answer("133.00 lpi", "", "120", nullptr);
  Press(cmd::kSetScreenFrequency);
  const QTableWidgetItem* header = List().item(2, 0);
  inserted.clear();
  removed.clear();
  for (int step : {cmd::kEditUndo, cmd::kEditRedo, cmd::kEditUndo}) ASSERT_TRUE(Run(step));
  EXPECT_EQ(Shown(), kStart);
  EXPECT_EQ(List().item(2, 0), header);
  EXPECT_EQ(inserted.count() + removed.count(), 0);

  // No document: the list only keeps the choice, and the next
  // deactivation shows it.
  // A work file gone from the set before the pane heard of it: the rows
  // of that file collect nothing, and the next refresh, even a rewrite,
  // shows no row of it.
  CPageLayoutSet& set = document.GetLayoutSet();
  set.RemoveWorkFile(set.WorkFiles()[1]->id);
  Select({});
  Press(cmd::kResetScreens);
  EXPECT_EQ(Steps().back(), "Modify screen");
  Bar().UpdateScreenList(0);
  EXPECT_EQ(Shown(), (Texts{"# composite.pdf", kCompositePlates + "|undefined|", "# plain.pdf"}));

  const auto closeActive = [&] {
    ActiveDocument()->MarkSaved();
    ASSERT_TRUE(Run(cmd::kFileClose));
    QApplication::processEvents();
    ASSERT_EQ(ActiveDocument(), nullptr);
  };
  closeActive();
  EXPECT_EQ(List().rowCount(), 0);
  EXPECT_EQ(mode->currentIndex(), 0);
  Bar().ToolBar()->UpdateButtons();
  for (int command : {cmd::kEditScreens, cmd::kSetScreenFrequency, cmd::kSetScreenAngle, cmd::kResetScreens})
    EXPECT_FALSE(Bar().ToolBar()->ButtonAction(command)->isEnabled()) << command;
  mode->setCurrentIndex(1);
  Q_EMIT mode->activated(1);
  EXPECT_EQ(settings::DefaultScreenMode.Get(), 1);
  OpenDocument();
  EXPECT_EQ(mode->currentIndex(), 0) << "the document's own mode";
  closeActive();
  EXPECT_EQ(mode->currentIndex(), 1);
}

// The columns start at half, a quarter and the rest of the list's width,
// and the widths are stored then and when the pane goes.
TEST_F(ScreenBarTest, ColumnWidthsStartByShareAndAreStored) {
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  ShowPane(Pane::kScreens);
  QTableWidget& list = List();
  const std::array<int, 3> widths = InitialScreenColumnWidths(list.contentsRect().width());
  ASSERT_GT(widths[0], 0);
  EXPECT_EQ((std::array<int, 3>{list.columnWidth(0), list.columnWidth(1), list.columnWidth(2)}), widths);
  EXPECT_EQ((std::array<int, 3>{settings::ScreenList_ColumnWidth0.Get(), settings::ScreenList_ColumnWidth1.Get(),
                                settings::ScreenList_ColumnWidth2.Get()}),
            widths);
  {
    ScreenBar other(Panes().Host());
    EXPECT_EQ(other.ScreenList()->columnWidth(1), widths[1]);
    other.ScreenList()->setColumnWidth(1, 33);
  }
  EXPECT_EQ(settings::ScreenList_ColumnWidth1.Get(), 33);
}

// A screen replaced in the pane is the one the sheet PDF of the layout
// carries in the placed page's type 5 halftone.
TEST_F(ScreenBarTest, AReplacedScreenReachesTheSheetPdf) {
  REQUIRE_TOOL("qpdf", "qpdf");
  CMainFrame& frame = Start();
  QApplication::setActiveWindow(&frame);
  CDocumentTESSEL& document = OpenDocument();
  CPageLayoutSet& set = document.GetLayoutSet();
  std::uint32_t type5 = 0;
  for (const DocWorkFileRef& f : set.WorkFiles())
    if (f->workFile->path.find("halftone-type5") != std::string::npos) type5 = f->id;
  ASSERT_NE(type5, 0u);
  ASSERT_EQ(document.Execute(std::make_unique<COpAddPageElements>(&set)), 1);
  ASSERT_EQ(document.ExecuteInCurrent(
                std::make_unique<COpPlaceElement>(&set, type5, 0, 20.0, 20.0, 1, 0, 0, 0, 0, 0, 0.0, 1.0, 1.0)),
            1);
  Select({3});
  Answer("133.00 lpi", "15.00 " + QString::fromStdString(kDeg), "120", "45");
  Press(cmd::kEditScreens);
  ASSERT_EQ(Shown()[3], "Cyan|133 lpi  15" + kDeg + "|120 lpi  45" + kDeg);

  const std::filesystem::path sheet = folder.path() / "sheet.pdf";
  output::LayoutPrintSource source(set);
  ASSERT_TRUE(source.WriteSheetPdf(set.GetCurrentLayoutIndex(), "", sheet, {}));
  const auto json = pdfio_test::RunCommand("qpdf --json " + pdfio_test::Quote(sheet.string()));
  ASSERT_EQ(json.status, 0) << json.out;
  // The Cyan component of the page's halftone, and no Cyan at 133 15.
  const std::regex halftone(R"("/Angle":\s*([-0-9.]+),\s*"/Frequency":\s*([-0-9.]+))");
  std::vector<std::pair<double, double>> screens;
  for (auto it = std::sregex_iterator(json.out.begin(), json.out.end(), halftone); it != std::sregex_iterator(); ++it)
    screens.emplace_back(std::stod((*it)[2]), std::stod((*it)[1]));
  const auto has = [&](double frequency, double angle) {
    return std::find(screens.begin(), screens.end(), std::make_pair(frequency, angle)) != screens.end();
  };
  EXPECT_TRUE(has(120, 45)) << json.out;
  EXPECT_FALSE(has(133, 15)) << json.out;
  EXPECT_TRUE(has(133, 75)) << "Magenta stays";
  EXPECT_NE(json.out.find("\"/HalftoneType\": 5"), std::string::npos);
}

}  // namespace
}  // namespace tessel
