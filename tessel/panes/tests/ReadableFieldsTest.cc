// Every pane and every dialog of the program, read as an operator reads
// them: each unit edit, spin box and list gets the widest value it accepts
// (the ends of its range in the current unit, its named values, its
// longest item), and the test fails when a text is wider than the place
// its field draws it in, or when a dialog does not fit a 1366 x 768
// screen. The same test runs at the device pixel ratio 2 and under de_DE
// (see the CMake file). Free-text fields (names, paths, page ranges) have
// no widest value and are only listed.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/frame/AboutBox.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/testing/FileListRows.h"
#include "tessel/app/print/PrintDialog.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/Signature.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/WorkFileOperations.h"
#include "tessel/model/tests/RecordingUiSink.h"
#include "tessel/model/tests/WorkFileFixtures.h"
#include "tessel/panes/bars/FileBrowserBar.h"
#include "tessel/panes/dialogs/CustomRunpageDlg.h"
#include "tessel/panes/dialogs/EditSignatureDlg.h"
#include "tessel/panes/dialogs/GuidelinesDlg.h"
#include "tessel/panes/dialogs/GutterParamsDlg.h"
#include "tessel/panes/dialogs/InsertBlankDlg.h"
#include "tessel/panes/dialogs/NotEnoughPlaceDlg.h"
#include "tessel/panes/dialogs/PageParamsDlg.h"
#include "tessel/panes/dialogs/ResizeLayoutDlg.h"
#include "tessel/panes/dialogs/ScreenEditDlg.h"
#include "tessel/panes/marks/BrowseImageMarkDlg.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"
#include "tessel/panes/testing/PaneWindow.h"

namespace tessel {
namespace {

constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;

// Where a line edit draws its text: the style's contents rectangle less
// the text margins and the two pixels the edit keeps on each side.
int LineEditTextWidth(const QLineEdit& edit) {
  QStyleOptionFrame panel;
  panel.initFrom(&edit);
  panel.rect = edit.rect();
  panel.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, &edit) : 0;
  panel.state |= QStyle::State_Sunken;
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &panel, &edit);
  const QMargins margins = edit.textMargins();
  return contents.width() - margins.left() - margins.right() - 4;
}

// Where a list draws the current item's text.
int ComboTextWidth(const QComboBox& combo) {
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  option.editable = combo.isEditable();
  return combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo).width();
}

// The text's width as the edit lays it out, and the cursor after it.
int NeededWidth(const QWidget& field, const QString& text) {
  return static_cast<int>(std::ceil(QFontMetricsF(field.font()).horizontalAdvance(text))) + 1;
}

// A page of 4999 x 4999 mm, so the Work Files pane shows a long size.
const std::string& LargePageFile() {
  static const std::string path = [] {
    constexpr double kSide = 4999 * 72 / 25.4;
    workfile_fixtures::Page page;
    page.width = page.height = kSide;
    page.trimInfo = std::array<double, 5>{0, 0, 0, 0, 0};
    page.bbox = {0, 0, page.width, page.height};
    page.previews = {{10, 10, false}};
    page.content = "0 g 0 0 9 9 re f";
    workfile_fixtures::WorkFile file;
    file.pages = {page};
    file.trimSize.reset();
    return test::WriteWorkFixture(test::NewFixtureFolder(), "large", file);
  }();
  return path;
}

// Walks one pane or dialog and records what was checked and what was cut.
class FieldWalk {
public:
  explicit FieldWalk(std::string surface) : surface_(std::move(surface)) {}

  void Walk(QWidget& top) {
    for (QWidget* w : top.findChildren<QWidget*>()) {
      if (!w->isVisibleTo(&top) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
      if (auto* edit = dynamic_cast<UnitEdit*>(w)) CheckUnitEdit(*edit);
      else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) CheckSpinBox(*spin);
      else if (auto* combo = qobject_cast<QComboBox*>(w)) CheckCombo(*combo);
      else if (auto* line = qobject_cast<QLineEdit*>(w)) Listed(*line, "free text");
    }
  }
  // Read-only fields that show lengths of the same range as `like`.
  void CheckReadouts(QWidget& top, const UnitEdit& like, const std::vector<const char*>& names) {
    for (const char* name : names) {
      auto* label = top.findChild<QLabel*>(QString::fromLatin1(name));
      if (!label) {
        ADD_FAILURE() << surface_ << ": no read-only field " << name;
        continue;
      }
      ++fields_;
      const int room = label->contentsRect().width() - std::max(0, label->indent()) - 2 * label->margin();
      for (const QString& text : like.WidestTexts()) Fits(*label, text, room);
      Listed(*label, "read-only length");
    }
  }
  // A list's column holds its widest entry.
  template <class View>
  void CheckColumn(const View& view, int column, const char* what) {
    ++fields_;
    // Each entry's width as the view's delegate measures it.
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = view.fontMetrics();
    option.decorationSize = view.iconSize();
    const QModelIndex root = view.rootIndex();
    int needed = 0;
    for (int row = 0; row < view.model()->rowCount(root); ++row)
      needed = std::max(needed, view.itemDelegate()->sizeHint(option, view.model()->index(row, column, root)).width());
    if (needed > view.columnWidth(column))
      ADD_FAILURE() << Name(view) << ": column " << column << " (" << what << ") needs " << needed
                    << " pixels, has " << view.columnWidth(column);
    Listed(view, (std::string("column ") + what).c_str());
  }
  // A dialog must fit the small screen, its buttons inside.
  void CheckDialogSize(QDialog& dialog) {
    const QSize frame = dialog.frameGeometry().size();
    const QSize size = frame.isValid() && frame.width() >= dialog.width() ? frame : dialog.size();
    checked_ << "  " << surface_ << ": dialog " << size.width() << " x " << size.height() << "\n";
    if (size.width() > kScreenWidth || size.height() > kScreenHeight)
      ADD_FAILURE() << surface_ << " is " << size.width() << " x " << size.height() << ", larger than "
                    << kScreenWidth << " x " << kScreenHeight;
    // One that fits the screen opens inside it, centred on the main window
    // as far as the screen allows.
    const QRect free = dialog.screen()->availableGeometry();
    const QRect placed = dialog.frameGeometry();
    if (size.width() > free.width() || size.height() > free.height()) return;
    if (!free.contains(placed))
      ADD_FAILURE() << surface_ << " opens at " << placed.x() << ", " << placed.y() << ", past the screen's edge";
    const QPoint off = placed.center() - dialog.parentWidget()->window()->frameGeometry().center();
    const bool againstX = placed.left() == free.left() || placed.right() == free.right();
    const bool againstY = placed.top() == free.top() || placed.bottom() == free.bottom();
    if ((std::abs(off.x()) > 1 && !againstX) || (std::abs(off.y()) > 1 && !againstY))
      ADD_FAILURE() << surface_ << " opens off the centre of its parent by " << off.x() << ", " << off.y();
  }
  std::string Listing() const { return checked_.str(); }
  int Fields() const { return fields_; }

private:
  std::string Name(const QWidget& w) const {
    return surface_ + "/" + (w.objectName().isEmpty() ? std::string(w.metaObject()->className())
                                                        : w.objectName().toStdString());
  }
  void Fits(const QWidget& field, const QString& text, int room) {
    const int needed = NeededWidth(field, text);
    if (needed > room)
      ADD_FAILURE() << Name(field) << ": \"" << text.toStdString() << "\" needs " << needed << " pixels, has "
                    << room;
  }
  void Listed(const QWidget& field, const char* what) {
    checked_ << "  " << Name(field) << " (" << what << ")\n";
  }
  void CheckUnitEdit(UnitEdit& edit) {
    ++fields_;
    const QString kept = edit.text();
    const QStringList texts = edit.WidestTexts();
    // Shown in the edit as a typed value beyond the range would show:
    // clamped to the end of the range.
    for (const QString& text : texts) {
      edit.setText(text);
      Fits(edit, edit.text(), LineEditTextWidth(edit));
    }
    // Values typed far beyond the range read back clamped, and what the
    // edit then shows fits too.
    for (const char* typed : {"-99999999999999", "99999999999999"}) {
      edit.setText(QString::fromLatin1(typed));
      edit.GetValue();
      if (edit.text() == QString::fromLatin1(typed)) ADD_FAILURE() << Name(edit) << ": " << typed << " not clamped";
      Fits(edit, edit.text(), LineEditTextWidth(edit));
    }
    edit.setText(kept);
    Listed(edit, ("unit edit: " + texts.join(QStringLiteral(" | ")).toStdString()).c_str());
  }
  void CheckSpinBox(QAbstractSpinBox& spin) {
    ++fields_;
    auto* line = spin.findChild<QLineEdit*>();
    if (!line) return;
    // The spin box's own rendering of its ends (prefix, suffix and the
    // locale's digits included).
    QStringList shown;
    for (const char* end : {"minimum", "maximum"}) {
      const QVariant kept = spin.property("value");
      spin.setProperty("value", spin.property(end));
      shown << line->text();
      spin.setProperty("value", kept);
    }
    for (const QString& text : shown) Fits(*line, text, LineEditTextWidth(*line));
    Listed(spin, ("spin box: " + shown.join(QStringLiteral(" | ")).toStdString()).c_str());
  }
  void CheckCombo(QComboBox& combo) {
    // A list of folders (the File Browser's, a file dialog's) holds paths,
    // free text of any length.
    if (combo.objectName() == QStringLiteral("lookInCombo") || combo.objectName() == QStringLiteral("FolderComboBox"))
      return Listed(combo, "folder paths");
    ++fields_;
    QString widest;
    for (int i = 0; i < combo.count(); ++i) {
      Fits(combo, combo.itemText(i), ComboTextWidth(combo));
      if (combo.itemText(i).size() > widest.size()) widest = combo.itemText(i);
    }
    Listed(combo, ("list of " + std::to_string(combo.count()) + ", longest \"" + widest.toStdString() + "\"").c_str());
  }

  std::string surface_;
  std::ostringstream checked_;
  int fields_ = 0;
};

class ReadableFieldsTest : public test::PaneWindowTest {
protected:
  void SetUp() override {
    PaneWindowTest::SetUp();
    Start().show();
    QApplication::processEvents();
  }
  // A working signature of the job's template with one 2 x 2 sheet.
  SignatureRef NewSignature() {
    SignatureRef signature(new Signature(&ActiveJob()->Template()));
    signature->SetName("Signature2");
    auto sheet = std::make_unique<TemplateSheet>(signature.get());
    sheet->SetPendingDimensions(kSheetwiseTurn, 2, 2);
    sheet->ApplyDimensions(true);
    signature->AddSheet(std::move(sheet));
    return signature;
  }
  // Shows the dialog as the program's runner would (no event loop of its
  // own) and walks it.
  void WalkDialog(const std::string& name, QDialog& dialog, const std::function<void()>& between = {}) {
    if (!dialog.isVisible()) platform::PrepareDialog(dialog);
    dialog.show();
    QApplication::processEvents();
    if (between) {
      between();
      QApplication::processEvents();
    }
    FieldWalk walk(name);
    walk.Walk(dialog);
    walk.CheckDialogSize(dialog);
    listing += walk.Listing();
    fields += walk.Fields();
    dialog.hide();
  }
  void WalkPane(Pane pane, const std::function<void(QWidget&, FieldWalk&)>& more = {}) {
    ShowPane(pane);
    QApplication::processEvents();
    QWidget* page = Frame().PaneTabs()->widget(static_cast<int>(pane));
    ASSERT_NE(page, nullptr);
    // A pane behind a hidden tab is never laid out: it must be in front.
    ASSERT_TRUE(page->isVisible()) << page->objectName().toStdString();
    FieldWalk walk("pane " + page->objectName().toStdString());
    walk.Walk(*page);
    if (more) more(*page, walk);
    listing += walk.Listing();
    fields += walk.Fields();
  }

  test::RecordingUiSink sink;
  std::string listing;
  int fields = 0;
};

TEST_F(ReadableFieldsTest, EveryValueShowsWholeAndEveryDialogFitsTheScreen) {
  // The Positioning pane goes with a layout, Run Pages and Binding with
  // an imposition job's template.
  NewManualJob();
  WalkPane(Pane::kPositioning, [](QWidget& page, FieldWalk& walk) {
    walk.CheckReadouts(page, *page.findChild<UnitEdit*>(QStringLiteral("PositionX")),
                       {"CursorX", "CursorY", "SelectionWidth", "SelectionHeight"});
  });
  NewImpositionJob();
  ASSERT_EQ(ActiveDocument()->Execute(std::make_unique<COpAddWorkFiles>(
                &ActiveDocument()->GetLayoutSet(), std::vector<std::string>{LargePageFile()}, 0)),
            1);
  WalkPane(Pane::kWorkPages, [](QWidget& page, FieldWalk& walk) {
    walk.CheckColumn(*page.findChild<QTreeView*>(), 1, "parameters and counters");
  });
  // The File Browser on a folder with a file: its size and date whole.
  {
    QFile file(QString::fromStdString((folder.path() / "job.tsl").string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0123456789");
  }
  auto* browser = static_cast<FileBrowserBar*>(Frame().PaneTabs()->widget(static_cast<int>(Pane::kFileBrowser)));
  ShowPane(Pane::kFileBrowser);
  ASSERT_TRUE(browser->ShowFolder(folder.path()));
  WalkPane(Pane::kFileBrowser, [](QWidget& page, FieldWalk& walk) {
    const QTableView& list = *static_cast<FileBrowserBar&>(page).FileList();
    walk.CheckColumn(list, 1, "size");
    walk.CheckColumn(list, 3, "modified");
  });
  for (Pane pane : {Pane::kScreens, Pane::kRunPages, Pane::kBinding})
    WalkPane(pane);

  QWidget* parent = &Frame();
  SignatureRef signature = NewSignature();
  TemplateSheet& sheet = signature->Sheet(0);
  {
    CDlgMarkSettings dlg(sheet, sink, parent);
    // Every kind's property page, each in turn, and the whole dialog again
    // with all of them on the sheet: it must not grow off the screen.
    WalkDialog("Mark Settings (empty)", dlg);
    for (int kind = 0; kind < 7; ++kind) {
      dlg.AddMark(static_cast<MarkKind>(kind));
      WalkDialog("Mark Settings (" + dlg.CurrentMark()->GetKindName() + ")", dlg);
    }
  }
  {
    CDlgEditSignature dlg(*signature, 0, true, sink, parent);
    WalkDialog("Edit Signature", dlg);
  }
  {
    int number = 1, front = 0, back = 0;
    CDlgPageParams dlg(sheet.Cell(0), kFront, number, front, back, parent);
    WalkDialog("Page Parameters", dlg);
  }
  {
    GutterHalves gutter{5, 5};
    CDlgGutterParams dlg(gutter, 1, parent);
    WalkDialog("Gutter Parameters", dlg);
  }
  {
    CDlgResizeLayout dlg(210, 297, parent);
    WalkDialog("Resize Page Layout", dlg);
  }
  {
    CDlgNotEnoughPlace dlg(parent);
    WalkDialog("Not enough place", dlg);
  }
  {
    CDlgGuidelines dlg(parent, *ActiveDocument(), 0, -1, 10);
    WalkDialog("Guidelines", dlg);
  }
  {
    double frequency = 150, angle = 45;
    CDlgScreenEdit dlg(&frequency, &angle, parent);
    WalkDialog("Screen Edit", dlg);
  }
  {
    RunPageParams params;
    CDlgCustomRunpage dlg(&params, parent);
    WalkDialog("Custom Runpage Settings", dlg);
  }
  {
    int index = 1, count = 1;
    CDlgInsertBlank dlg(&index, &count, 99999, parent);
    WalkDialog("Insert Blank Pages", dlg);
  }
  {
    CDlgBrowseImageMark dlg(0, sink, parent);
    WalkDialog("Image mark browser", dlg);
  }
  {
    std::vector<int> layouts = {0, 1};
    std::vector<std::string> colours = {"Cyan", "Magenta", "Yellow", "Black"};
    platform::PrinterInfo queue;
    queue.name = "Proof";
    queue.deviceUri = "socket://127.0.0.1:9100";
    CDlgPrint dlg(layouts, 1, colours, true, output::PrinterList({queue}), parent);
    WalkDialog("Print", dlg);
  }
  {
    DlgPrinterProperties dlg("Proof", platform::PrinterCaps{}, parent);
    WalkDialog("Printer Properties", dlg);
  }
  {
    AboutBox dlg(parent);
    WalkDialog("About", dlg);
  }
  {
    // The program's own Open dialog, on a folder holding a file.
    dialogs.Push([this](QDialog& d) {
      auto& files = static_cast<QFileDialog&>(d);
      files.setViewMode(QFileDialog::Detail);
      files.setDirectory(QString::fromStdString(folder.path().string()));
      auto* view = files.findChild<QTreeView*>(QStringLiteral("treeView"));
      ASSERT_NE(view, nullptr);
      // The folder is read as events run: the wait ends on the file's row
      // shown with its date, the column checked below.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !test::FileListText(*view, QStringLiteral("job.tsl"), 3).isEmpty(); },
                                  5000))
          << "no date shown for job.tsl";
      FieldWalk walk("Open");
      walk.CheckColumn(*view, 3, "date");
      walk.CheckDialogSize(d);
      listing += walk.Listing();
      fields += walk.Fields();
      d.reject();
    });
    Run(cmd::kFileOpen);
    EXPECT_TRUE(dialogs.Done());
  }
  EXPECT_GT(fields, 0);
  std::cout << "Checked at ratio " << qApp->devicePixelRatio() << ", locale " << QLocale().name().toStdString()
            << ", " << fields << " fields:\n"
            << listing;
}

}  // namespace
}  // namespace tessel
