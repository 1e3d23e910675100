// The Mark Settings dialog on a template sheet: the list and the properties
// area as marks are added and deleted, OK and Cancel (the sheet's marks as
// a mark list, byte for byte), mark set files saved, loaded, added and
// damaged, the colour choice, and values from a file the controls cannot
// show.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/app/testing/ProgramEnvironment.h"
#include "tessel/imposition/ImpositionValues.h"
#include "tessel/imposition/MarkList.h"
#include "tessel/imposition/SheetCalibrationMark.h"
#include "tessel/imposition/SheetCollationMark.h"
#include "tessel/imposition/SheetImageMark.h"
#include "tessel/imposition/SheetLineMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/imposition/SheetTextMark.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/tests/RecordingUiSink.h"
#include "tessel/model/tests/WorkFileFixtures.h"
#include "tessel/panes/marks/BrowseImageMarkDlg.h"
#include "tessel/panes/marks/CalibrationMarkPage.h"
#include "tessel/panes/marks/CollationMarkPage.h"
#include "tessel/panes/marks/CropMarkPage.h"
#include "tessel/panes/marks/FoldingMarkPage.h"
#include "tessel/panes/marks/ImageMarkPage.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"
#include "tessel/panes/marks/MarkShapeList.h"
#include "tessel/panes/marks/PreviewCtrls.h"
#include "tessel/panes/marks/RegistrationMarkPage.h"
#include "tessel/panes/marks/SheetPositionPicker.h"
#include "tessel/panes/marks/TextMarkPage.h"
#include "tessel/panes/tests/SheetPickerSamples.h"
#include <QLabel>

namespace tessel {
namespace {

using testing::PickerSample;

std::string MarkListText(const TemplateSheet& sheet) {
  std::string text;
  WriteMarkList(text, sheet.Marks());
  return text;
}

std::vector<std::string> ListedMarks(const QListWidget& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.count(); ++i) names.push_back(list.item(i)->text().toStdString());
  return names;
}

class MarkSettingsDlgTest : public ::testing::Test {
protected:
  MarkSettingsDlgTest() : runner(dialogs) {}

  std::filesystem::path File(const std::string& name, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(folder.path().toStdString()) / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  template <typename T>
  static T* Get(const CDlgMarkSettings& dlg, int id) {
    return dynamic_cast<T*>(dlg.Control(id));
  }
  static bool PropertiesShown(const CDlgMarkSettings& dlg) {
    return dlg.Control(CDlgMarkSettings::kProperties)->isVisibleTo(&dlg);
  }
  // The next file dialog is answered with that path.
  void AnswerFile(const std::filesystem::path& path) {
    dialogs.Push([path](QDialog& d) {
      auto* name = dynamic_cast<QFileDialog&>(d).findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QString::fromStdString(path.string()));
      d.accept();
    });
  }

  PickerSample sample;
  TemplateSheet& sheet = *sample.sheet;
  test::RecordingUiSink sink;
  QTemporaryDir folder;
  platform::ScriptedDialogRunner dialogs;
  platform::ScopedDialogRunner runner;
};

TEST_F(MarkSettingsDlgTest, AddingAndDeletingMovesTheSelection) {
  CDlgMarkSettings dlg(sheet, sink);
  QListWidget& list = *dlg.MarkListBox();
  EXPECT_EQ(list.count(), 0);
  EXPECT_FALSE(PropertiesShown(dlg));
  EXPECT_EQ(dlg.CurrentMark(), nullptr);

  // The add menu lists the seven kinds; its third entry adds a registration mark.
  ASSERT_EQ(dlg.AddMenu()->actions().size(), 7);
  EXPECT_EQ(dlg.AddMenu()->actions()[0]->text(), "Crop marks");
  EXPECT_EQ(dlg.AddMenu()->actions()[6]->text(), "Custom image");
  dlg.AddMenu()->actions()[0]->trigger();
  EXPECT_EQ(list.currentRow(), 0);
  EXPECT_TRUE(PropertiesShown(dlg));
  EXPECT_EQ(Get<QWidget>(dlg, CDlgMarkSettings::kProperties)->property("title").toString(), "Crop mark properties");
  dlg.AddMenu()->actions()[3]->trigger();
  dlg.AddMenu()->actions()[2]->trigger();
  EXPECT_EQ(ListedMarks(list), (std::vector<std::string>{"Crop mark", "Text label", "Registration mark"}));
  EXPECT_EQ(list.currentRow(), 2);
  EXPECT_EQ(dlg.CurrentMark(), dlg.WorkingSheet().Marks()[2].get());
  EXPECT_EQ(dlg.CurrentMark()->Sheet(), &dlg.WorkingSheet());

  // Deleting the last entry selects the one before; a middle one, the next.
  QTest::mouseClick(Get<QPushButton>(dlg, CDlgMarkSettings::kDeleteMark), Qt::LeftButton);
  EXPECT_EQ(ListedMarks(list), (std::vector<std::string>{"Crop mark", "Text label"}));
  EXPECT_EQ(list.currentRow(), 1);
  EXPECT_EQ(dlg.CurrentMark()->Kind(), MarkKind::Text);
  list.setCurrentRow(0);
  EXPECT_EQ(dlg.CurrentMark()->Kind(), MarkKind::Crop);
  dlg.DeleteMark();
  EXPECT_EQ(ListedMarks(list), (std::vector<std::string>{"Text label"}));
  EXPECT_EQ(dlg.WorkingSheet().Marks().size(), 1u);
  dlg.DeleteMark();
  EXPECT_EQ(list.count(), 0);
  EXPECT_TRUE(dlg.WorkingSheet().Marks().empty());
  EXPECT_FALSE(PropertiesShown(dlg));
  EXPECT_EQ(dlg.CurrentMark(), nullptr);
  dlg.DeleteMark();  // nothing selected: nothing happens
  EXPECT_EQ(list.count(), 0);
}

TEST_F(MarkSettingsDlgTest, OkGivesTheMarksAndCancelLeavesTheSheet) {
  sheet.AddMark(CreateMark(MarkKind::Crop, &sheet));
  sheet.AddMark(CreateMark(MarkKind::Collation, &sheet));
  sheet.Marks()[0]->cyan = 1;
  static_cast<SheetCollationMark&>(*sheet.Marks()[1]).SetPlace(5, 3);
  const std::string before = MarkListText(sheet);
  const std::filesystem::path set = File("set.mrk", "BeginMarkList\r\nEndMarkList\r\n");

  // Cancel after adding, deleting and loading: the sheet's list is as it was.
  for (int step = 0; step < 3; ++step) {
    CDlgMarkSettings dlg(sheet, sink);
    EXPECT_EQ(ListedMarks(*dlg.MarkListBox()), (std::vector<std::string>{"Crop mark", "Collation mark"}));
    EXPECT_EQ(MarkListText(dlg.WorkingSheet()), before);
    if (step == 0) dlg.AddMark(MarkKind::Text);
    if (step == 1) dlg.DeleteMark();
    if (step == 2) dlg.LoadMarkSet(set, false);
    EXPECT_NE(MarkListText(dlg.WorkingSheet()), before);
    dialogs.Push([&dlg](QDialog&) { QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton); });
    EXPECT_FALSE(dlg.DoModal());
    EXPECT_EQ(MarkListText(sheet), before) << step;
    EXPECT_EQ(sheet.Marks()[0]->Sheet(), &sheet);
  }

  // OK: the sheet holds the working sheet's marks, the very objects.
  SheetMark* added = nullptr;
  {
    CDlgMarkSettings dlg(sheet, sink);
    dlg.AddMark(MarkKind::Registration);
    added = dlg.CurrentMark();
    dialogs.Push([&dlg](QDialog&) { QTest::mouseClick(dlg.OkButton(), Qt::LeftButton); });
    EXPECT_TRUE(dlg.DoModal());
  }
  ASSERT_EQ(sheet.Marks().size(), 3u);
  EXPECT_EQ(sheet.Marks()[2].get(), added);
  EXPECT_EQ(added->Sheet(), &sheet);  // still the sheet's after the working copy is gone
  EXPECT_EQ(sheet.Marks()[0]->cyan, 1);
}

TEST_F(MarkSettingsDlgTest, MarkSetFiles) {
  sheet.AddMark(CreateMark(MarkKind::Folding, &sheet));
  sheet.AddMark(CreateMark(MarkKind::Crop, &sheet));
  CDlgMarkSettings dlg(sheet, sink);

  // Save through the button and its file dialog, then read the file back.
  const std::filesystem::path saved = std::filesystem::path(folder.path().toStdString()) / "two";
  dlg.CurrentMark()->black = 1;
  AnswerFile(saved);
  QTest::mouseClick(Get<QPushButton>(dlg, CDlgMarkSettings::kSaveSet), Qt::LeftButton);
  ASSERT_TRUE(dialogs.Done());
  const std::filesystem::path file = saved.string() + ".mrk";  // the default extension
  ASSERT_TRUE(std::filesystem::exists(file));
  std::stringstream written;
  written << std::ifstream(file, std::ios::binary).rdbuf();
  EXPECT_EQ(written.str(), MarkListText(dlg.WorkingSheet()));

  // A set of a crop mark (all four process flags) and a text label.
  TemplateSheet& other = sample.Add(1, 1, 0);
  other.AddMark(CreateMark(MarkKind::Crop, &other));
  other.AddMark(CreateMark(MarkKind::Text, &other));
  other.Marks()[0]->cyan = other.Marks()[0]->magenta = 1;
  std::string setText;
  WriteMarkList(setText, other.Marks());
  const std::filesystem::path set = File("set.mrk", setText);

  // Add: the crop mark takes the old one's place, the label comes last.
  AnswerFile(set);
  QTest::mouseClick(Get<QPushButton>(dlg, CDlgMarkSettings::kAddSet), Qt::LeftButton);
  EXPECT_EQ(ListedMarks(*dlg.MarkListBox()), (std::vector<std::string>{"Folding mark", "Crop mark", "Text label"}));
  EXPECT_EQ(dlg.WorkingSheet().Marks()[1]->magenta, 1);
  EXPECT_EQ(dlg.MarkListBox()->currentRow(), 0);

  // A damaged file: the message names the file and line; nothing changes.
  const std::string before = MarkListText(dlg.WorkingSheet());
  const std::filesystem::path damaged = File("damaged.mrk", "BeginMarkList\r\nMark_Crop 1 x\r\nEndMarkList\r\n");
  for (bool add : {false, true}) {
    sink.calls.clear();
    dlg.LoadMarkSet(damaged, add);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_NE(sink.calls[0].find("Syntax error in the mark file \"" + damaged.string() + "\" at line 2"),
              std::string::npos)
        << sink.calls[0];
    EXPECT_EQ(MarkListText(dlg.WorkingSheet()), before);
    EXPECT_EQ(dlg.MarkListBox()->count(), 3);
  }
  for (const std::string& bad : {std::string("BeginMarkList\r\nMark_Text 1"), std::string("\x01\xff\x00garbage", 11)}) {
    sink.calls.clear();
    dlg.LoadMarkSet(File("bad.mrk", bad), false);
    EXPECT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(MarkListText(dlg.WorkingSheet()), before);
  }

  // Load replaces the whole list.
  AnswerFile(set);
  QTest::mouseClick(Get<QPushButton>(dlg, CDlgMarkSettings::kLoadSet), Qt::LeftButton);
  EXPECT_EQ(ListedMarks(*dlg.MarkListBox()), (std::vector<std::string>{"Crop mark", "Text label"}));
  EXPECT_EQ(MarkListText(dlg.WorkingSheet()), setText);

  // An unwritable target (a folder of that name) keeps the old file and is reported.
  const std::filesystem::path blocked = std::filesystem::path(folder.path().toStdString()) / "blocked.mrk";
  std::filesystem::create_directory(blocked);
  sink.calls.clear();
  dlg.SaveMarkSet(blocked);
  ASSERT_EQ(sink.calls.size(), 2u);
  EXPECT_EQ(sink.calls[0], "beep");
  EXPECT_EQ(sink.calls[1].rfind("file error blocked.mrk", 0), 0u) << sink.calls[1];
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
}

TEST_F(MarkSettingsDlgTest, ColourChoice) {
  SheetMarkRef mark = CreateMark(MarkKind::Registration, &sheet);
  mark->allSeparations = 0;
  mark->cyan = mark->black = 1;
  mark->spotColorsOn = 1;
  mark->spotColors = "Gold, Silver";
  sheet.AddMark(mark);
  CDlgMarkSettings dlg(sheet, sink);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto* all = Get<QRadioButton>(dlg, CDlgMarkSettings::kAllSeparations);
  auto* selected = Get<QRadioButton>(dlg, CDlgMarkSettings::kSelectedSeparations);
  auto* spot = Get<QCheckBox>(dlg, CDlgMarkSettings::kSpot);
  auto* edit = Get<QPlainTextEdit>(dlg, CDlgMarkSettings::kSpotEdit);
  auto boxes = [&] {
    std::string s;
    for (int id = CDlgMarkSettings::kCyan; id <= CDlgMarkSettings::kBlack; ++id) {
      auto* box = Get<QCheckBox>(dlg, id);
      s += box->isChecked() ? 'x' : '-';
      s += box->isEnabled() ? 'e' : 'd';
    }
    return s + (spot->isChecked() ? 'x' : '-') + (spot->isEnabled() ? 'e' : 'd') + (edit->isEnabled() ? 'e' : 'd');
  };
  EXPECT_TRUE(selected->isChecked());
  EXPECT_EQ(boxes(), "xe-e-exexee");
  EXPECT_EQ(edit->toPlainText(), "Gold, Silver");

  // All separations: boxes cleared and disabled, flags kept.
  EXPECT_EQ(all->text(), QStringLiteral("All separations"));
  all->click();
  SheetMark& m = *dlg.CurrentMark();
  EXPECT_EQ(m.allSeparations, 1);
  EXPECT_EQ(boxes(), "-d-d-d-d-dd");
  EXPECT_TRUE(edit->toPlainText().isEmpty());
  EXPECT_EQ(m.cyan + m.magenta + m.yellow + m.black, 2);
  EXPECT_EQ(m.spotColorsOn, 1);
  EXPECT_EQ(m.spotColors, "Gold, Silver");
  selected->click();
  EXPECT_EQ(boxes(), "xe-e-exexee");

  // Boxes write their flags; the spot box disables the edit.
  Get<QCheckBox>(dlg, CDlgMarkSettings::kMagenta)->click();
  Get<QCheckBox>(dlg, CDlgMarkSettings::kCyan)->click();
  EXPECT_EQ(m.magenta, 1);
  EXPECT_EQ(m.cyan, 0);
  spot->click();
  EXPECT_EQ(m.spotColorsOn, 0);
  EXPECT_FALSE(edit->isEnabled());
  spot->click();

  // The spot text is taken when the edit loses the focus; a pasted text too
  // long for a record is cut to what fits.
  edit->setFocus();
  edit->setPlainText(QString(10000, u'('));
  dlg.OkButton()->setFocus();
  EXPECT_LT(m.spotColors.size(), 10000u);
  EXPECT_GT(m.spotColors.size(), 100u);
  EXPECT_EQ(edit->toPlainText().toStdString(), m.spotColors);
  // Cut where one more character no longer fits.
  EXPECT_THROW(m.SetSpotColors(m.spotColors + "("), ImpositionValueError);
}

TEST_F(MarkSettingsDlgTest, SidesAndSignatures) {
  SheetMarkRef original = CreateMark(MarkKind::Text, &sheet);
  SheetMarkRef odd = CreateMark(MarkKind::Text, &sheet);
  original->sides = 2;
  original->signatureMode = 1;
  original->signatureNumber = 4;
  odd->sides = 7;  // values no control can show, as a file may hold them
  odd->signatureMode = 5;
  sheet.AddMark(original);
  sheet.AddMark(odd);
  CDlgMarkSettings dlg(sheet, sink);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  SheetMark* first = dlg.WorkingSheet().Marks()[0].get();  // the working copy's clone
  auto* side = Get<QComboBox>(dlg, CDlgMarkSettings::kSide);
  auto* selection = Get<QComboBox>(dlg, CDlgMarkSettings::kSignatureSelection);
  auto* number = Get<UnitEdit>(dlg, CDlgMarkSettings::kSignatureNumber);
  auto* mirror = Get<QCheckBox>(dlg, CDlgMarkSettings::kMirror);
  EXPECT_EQ(side->currentText(), "back");
  EXPECT_EQ(selection->currentText(), "from first");
  EXPECT_EQ(number->text(), "4");
  EXPECT_TRUE(number->isEnabled());

  dlg.MarkListBox()->setCurrentRow(1);
  EXPECT_EQ(side->currentIndex(), -1);
  EXPECT_EQ(selection->currentIndex(), -1);
  EXPECT_TRUE(number->text().isEmpty());

  // The controls write the mark's values.
  dlg.MarkListBox()->setCurrentRow(0);
  side->activated(2);
  EXPECT_EQ(first->sides, 3);
  mirror->click();
  EXPECT_EQ(first->mirrorOnBack, 1);
  number->setFocus();
  number->selectAll();
  QTest::keyClicks(number, "12");
  mirror->setFocus();
  EXPECT_EQ(first->signatureNumber, 12);
  selection->activated(0);
  EXPECT_EQ(first->signatureMode, 0);
  EXPECT_FALSE(number->isEnabled());
  EXPECT_TRUE(number->text().isEmpty());
  EXPECT_EQ(first->signatureNumber, 12);
  selection->activated(2);
  EXPECT_EQ(number->text(), "12");
}

// The crop and folding pages: their values shown and written, and the shared
// controls as they set them up (no mirror on back for line marks).
TEST_F(MarkSettingsDlgTest, CropAndFoldingPages) {
  SheetMarkRef crop = CreateMark(MarkKind::Crop, &sheet);
  crop->mirrorOnBack = 1;
  crop->sides = 1;
  sheet.AddMark(crop);
  sheet.AddMark(CreateMark(MarkKind::Folding, &sheet));
  sheet.AddMark(CreateMark(MarkKind::Calibration, &sheet));
  CDlgMarkSettings dlg(sheet, sink);
  dlg.InstallPage(MarkKind::Calibration, nullptr);  // a kind left without its page
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto* mirror = Get<QCheckBox>(dlg, CDlgMarkSettings::kMirror);
  auto* side = Get<QComboBox>(dlg, CDlgMarkSettings::kSide);

  struct Case {
    int row;
    MarkKind kind;
    int firstId;
  };
  for (const Case& c : {Case{0, MarkKind::Crop, CCropMarkPage::kLineLength},
                        Case{1, MarkKind::Folding, CFoldingMarkPage::kLineLength}}) {
    SCOPED_TRACE(c.row);
    dlg.MarkListBox()->setCurrentRow(c.row);
    CMarkPage* page = dlg.ShownPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page, dlg.Page(c.kind));
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(page->isEnabled());
    EXPECT_FALSE(mirror->isEnabled());
    EXPECT_FALSE(mirror->isChecked());
    EXPECT_TRUE(side->isEnabled());
    EXPECT_TRUE(Get<QRadioButton>(dlg, CDlgMarkSettings::kAllSeparations)->isEnabled());
    EXPECT_TRUE(Get<QComboBox>(dlg, CDlgMarkSettings::kSignatureSelection)->isEnabled());
    auto& line = dynamic_cast<SheetLineMark&>(*dlg.CurrentMark());
    auto* length = Get<UnitEdit>(dlg, c.firstId);
    auto* width = Get<UnitEdit>(dlg, c.firstId + 1);
    auto* distance = Get<UnitEdit>(dlg, c.firstId + 2);
    EXPECT_DOUBLE_EQ(length->GetValue(), line.lineLength);
    EXPECT_DOUBLE_EQ(distance->GetValue(), 3.0);
    // Each edit writes its field when the value is committed.
    const std::pair<UnitEdit*, const char*> typed[] = {{length, "12.5"}, {width, "0.25"}, {distance, "4"}};
    for (const auto& [edit, text] : typed) {
      edit->setFocus();
      edit->selectAll();
      QTest::keyClicks(edit, text);
      QTest::keyClick(edit, Qt::Key_Return);
    }
    EXPECT_DOUBLE_EQ(line.lineLength, 12.5);
    EXPECT_DOUBLE_EQ(line.lineWidth, 0.25);
    EXPECT_DOUBLE_EQ(line.distance, 4.0);
  }
  EXPECT_EQ(dlg.WorkingSheet().Marks()[0]->mirrorOnBack, 1);  // not shown, not cleared
  EXPECT_EQ(side->currentText(), "both");

  // A kind without its page: no page shown, the mirror box offered; none shown
  // once the properties are hidden.
  dlg.MarkListBox()->setCurrentRow(2);
  EXPECT_EQ(dlg.ShownPage(), nullptr);
  EXPECT_FALSE(dlg.Page(MarkKind::Crop)->isEnabled());
  EXPECT_TRUE(mirror->isEnabled());
  dlg.MarkListBox()->setCurrentRow(0);
  EXPECT_EQ(side->currentText(), "front");
  for (int i = 0; i < 3; ++i) dlg.DeleteMark();
  EXPECT_EQ(dlg.ShownPage(), nullptr);
  EXPECT_FALSE(dlg.Page(MarkKind::Folding)->isEnabled());
}

// The registration page: size and distance written to their fields, the
// shape list's pictures and selection, a shape the list does not hold.
TEST_F(MarkSettingsDlgTest, RegistrationPage) {
  SheetMarkRef other = CreateMark(MarkKind::Registration, &sheet);
  static_cast<SheetRegistrationMark&>(*other).shape = 7;
  sheet.AddMark(CreateMark(MarkKind::Registration, &sheet));
  sheet.AddMark(other);
  CDlgMarkSettings dlg(sheet, sink);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto& page = dynamic_cast<CRegistrationMarkPage&>(*dlg.ShownPage());
  auto& mark = dynamic_cast<SheetRegistrationMark&>(*dlg.CurrentMark());
  MarkShapeList& shapes = *page.Shapes();
  EXPECT_EQ(shapes.currentRow(), 0);
  EXPECT_FALSE(Get<QCheckBox>(dlg, CDlgMarkSettings::kMirror)->isEnabled());

  auto* size = Get<UnitEdit>(dlg, CRegistrationMarkPage::kMarkSize);
  size->setFocus();
  size->selectAll();
  QTest::keyClicks(size, "7.5");
  QTest::keyClick(size, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(mark.lineLength, 7.5);

  // The pictures: probes in each square (side w, centre c, arm 3w/8, radius w/4).
  const QImage image = shapes.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb ink = shapes.palette().color(QPalette::Text).rgb();
  const QRgb paper = shapes.palette().color(QPalette::Base).rgb();
  const int w = shapes.ItemSide();
  ASSERT_GE(w, 24);
  const int arm = (w / 8) * 3, radius = w / 4;
  for (int item = 0; item < 2; ++item) {
    SCOPED_TRACE(item);
    const QRect r = shapes.visualItemRect(shapes.item(item));
    ASSERT_EQ(r.width(), w);
    const int cx = r.left() + w / 2, cy = r.top() + r.height() / 2;
    EXPECT_EQ(image.pixel(cx + arm, cy), ink);            // arm end
    EXPECT_EQ(image.pixel(cx, cy - arm), ink);
    EXPECT_EQ(image.pixel(cx + arm + 2, cy), paper);      // beyond it
    const QRgb inside = image.pixel(cx + radius / 2, cy + radius / 2);
    EXPECT_EQ(inside, item == 0 ? paper : ink);           // open or filled circle
    const QRgb crossInside = image.pixel(cx + radius / 2, cy);
    EXPECT_EQ(crossInside, item == 0 ? ink : paper);      // the cross redrawn inside
    bool ring = false;  // the circle's edge on the diagonal
    for (int d = radius * 7 / 10 - 2; d <= radius * 7 / 10 + 2; ++d) {
      ring |= image.pixel(cx + d, cy - d) == ink || image.pixel(cx + d + 1, cy - d) == ink;
    }
    EXPECT_TRUE(ring);
    EXPECT_EQ(image.pixel(r.left() + 1, cy + 3), item == 0 ? ink : paper);  // the selection outline
  }

  QTest::mouseClick(shapes.viewport(), Qt::LeftButton, {}, shapes.visualItemRect(shapes.item(1)).center());
  EXPECT_EQ(mark.shape, 1);

  // A shape the list does not hold: no entry selected, the value kept.
  dlg.MarkListBox()->setCurrentRow(1);
  EXPECT_EQ(&page, dlg.ShownPage());
  EXPECT_EQ(shapes.currentRow(), -1);
  EXPECT_TRUE(shapes.selectedItems().isEmpty());
  EXPECT_EQ(dynamic_cast<SheetRegistrationMark&>(*dlg.CurrentMark()).shape, 7);
  dlg.MarkListBox()->setCurrentRow(0);
  EXPECT_EQ(shapes.currentRow(), 1);
}

// The placement controls: what line marks leave of them, the page protocol's
// type list, points, lines with their help texts and offsets, and the picker
// drawing the working sheet with its pending grid.
TEST_F(MarkSettingsDlgTest, PlacementControls) {
  sheet.AddMark(CreateMark(MarkKind::Crop, &sheet));
  sheet.SetPendingDimensions(sheet.WorkStyle(), 2, 4);  // a column more, pending
  CDlgMarkSettings dlg(sheet, sink);
  dlg.show();
  auto* type = Get<QComboBox>(dlg, CDlgMarkSettings::kPlacementType);
  auto* x = Get<UnitEdit>(dlg, CDlgMarkSettings::kXOffset);
  auto* y = Get<UnitEdit>(dlg, CDlgMarkSettings::kYOffset);
  auto* xHelp = Get<QLabel>(dlg, CDlgMarkSettings::kXHelp);
  auto* yHelp = Get<QLabel>(dlg, CDlgMarkSettings::kYHelp);
  SheetPositionPicker& picker = *dlg.Picker();
  EXPECT_EQ(dlg.WorkingSheet().Columns(), 4);
  EXPECT_EQ(picker.Layout().Columns(), 4);
  EXPECT_EQ(sheet.Columns(), 3);  // the edited sheet is left as it is

  // A crop mark: no types, picker inactive, offsets disabled and empty.
  EXPECT_EQ(type->count(), 0);
  EXPECT_FALSE(type->isEnabled());
  EXPECT_EQ(picker.PlacementType(), -1);
  EXPECT_FALSE(x->isEnabled());
  EXPECT_TRUE(x->text().isEmpty());
  EXPECT_TRUE(y->text().isEmpty());
  EXPECT_FALSE(xHelp->isEnabled());

  dlg.SetAllowedPlacements(1 | 2 | 4 | 32);
  ASSERT_EQ(type->count(), 4);
  EXPECT_EQ(type->itemText(0), " page based point");
  EXPECT_EQ(type->itemText(3), " collation mark place");
  EXPECT_EQ(type->itemData(3).toInt(), 32);
  EXPECT_TRUE(type->isEnabled());
  dlg.ShowPointPlacement(2, 1, 1);
  EXPECT_EQ(type->currentText(), " sheet based point");
  EXPECT_EQ(picker.PlacementType(), 2);
  EXPECT_EQ(picker.GetFirstIndex(), 1);
  dlg.ShowPointPlacement(8, 0, 0);  // not offered: no entry selected
  EXPECT_EQ(type->currentIndex(), -1);
  type->activated(0);
  EXPECT_EQ(picker.PlacementType(), 1);

  dlg.ShowOffsets(true, 12.5, -3);
  EXPECT_TRUE(x->isEnabled());
  EXPECT_DOUBLE_EQ(x->GetValue(), 12.5);
  EXPECT_DOUBLE_EQ(y->GetValue(), -3);

  // Help texts of lines ("last" is 4 x 4 - 2 = 14 for vertical gutter lines).
  dlg.SetAllowedPlacements(8 | 16);
  struct Line {
    int type, index, vertical;
    const char* x;
    const char* y;
  };
  const Line lines[] = {
      {8, 0, 1, "( X: distance from left edge of trimmed sheet )", "( Y: remove this length from endpoints )"},
      {8, 7, 1, "( X: horizontal position displacement )", "( Y: remove this length from endpoints )"},
      {8, 14, 1, "( X: distance from right edge of trimmed sheet )", "( Y: remove this length from endpoints )"},
      {8, 0, 0, "( X: remove this length from endpoints )", "( Y: distance from top edge of trimmed sheet )"},
      {8, 3, 0, "( X: remove this length from endpoints )", "( Y: vertical position displacement )"},
      {8, 6, 0, "( X: remove this length from endpoints )", "( Y: distance from bottom edge of trimmed sheet )"},
      {16, 2, 1, "( X: distance from the sheet's right edge )", "( Y: remove this length from endpoints )"},
      {16, 0, 0, "( X: remove this length from endpoints )", "( Y: distance from the sheet's top edge )"},
      {16, 5, 0, "( X: remove this length from endpoints )", "( Y: distance from the sheet's top edge )"},
  };
  for (const Line& line : lines) {
    dlg.ShowLinePlacement(line.type, line.index, line.vertical);
    EXPECT_EQ(xHelp->text().toStdString(), line.x) << line.type << " " << line.index << " " << line.vertical;
    EXPECT_EQ(yHelp->text().toStdString(), line.y) << line.type << " " << line.index << " " << line.vertical;
  }
  EXPECT_EQ(type->currentText(), " sheet based line");
}

void Commit(UnitEdit* edit, const char* text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromLatin1(text));
  QTest::keyClick(edit, Qt::Key_Return);
}

// The centre of a collation place on the picker.
QPoint PlaceCentre(const SheetPositionPicker& picker, int x, int y) {
  const PixelRect r = picker.Layout().CollationPlace(x, y);
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The collation page: its values shown and written, the shared controls it
// leaves (colours and the place only), "none" emptying the numbering without
// changing it, the orientation icon by the gutter of the place, a pick on
// the picker stored as the place, and an orientation no entry stands for.
TEST_F(MarkSettingsDlgTest, CollationPage) {
  SheetMarkRef mark = CreateMark(MarkKind::Collation, &sheet);
  auto& stored = static_cast<SheetCollationMark&>(*mark);
  stored.SetPlace(5, 3);  // column 1's centre, on the horizontal gutter
  stored.textOrientation = 1;
  stored.numberingStart = 5;
  stored.numberingStep = 2;
  stored.segmentWidth = 2.5;
  stored.sides = 2;
  stored.mirrorOnBack = 1;
  stored.signatureMode = 1;
  stored.signatureNumber = 3;
  stored.allSeparations = 0;
  stored.cyan = 1;
  SheetMarkRef odd = CreateMark(MarkKind::Collation, &sheet);
  static_cast<SheetCollationMark&>(*odd).textOrientation = 7;  // as a file may hold it
  sheet.AddMark(mark);
  sheet.AddMark(odd);
  CDlgMarkSettings dlg(sheet, sink);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto& page = dynamic_cast<CCollationMarkPage&>(*dlg.ShownPage());
  auto& c = dynamic_cast<SheetCollationMark&>(*dlg.CurrentMark());
  auto edit = [&](int id) { return dynamic_cast<UnitEdit*>(page.Control(id)); };
  auto* orientation = dynamic_cast<QComboBox*>(page.Control(CCollationMarkPage::kOrientation));
  auto* icon = dynamic_cast<QLabel*>(page.Control(CCollationMarkPage::kOrientationIcon));
  ASSERT_TRUE(orientation && icon);
  // The page's numbers are its own: the dialog's Y offset is another edit.
  EXPECT_NE(dlg.Control(CDlgMarkSettings::kYOffset), page.Control(CCollationMarkPage::kStart));

  EXPECT_DOUBLE_EQ(edit(CCollationMarkPage::kSegmentWidth)->GetValue(), 2.5);
  EXPECT_DOUBLE_EQ(edit(CCollationMarkPage::kSegmentLength)->GetValue(), 15.0);
  EXPECT_EQ(orientation->currentText(), QString::fromUtf8("90°"));
  EXPECT_EQ(edit(CCollationMarkPage::kStart)->text(), "5");
  EXPECT_EQ(edit(CCollationMarkPage::kStep)->text(), "2");
  auto iconShows = [&](int id) {
    return page.IconId() == id && icon->pixmap().toImage() == CollationIcon(id).toImage();
  };
  EXPECT_TRUE(iconShows(224 + 2));

  // The shared controls: colours as the mark has them, the one placement
  // type with the mark's place; no offsets, sides, mirroring or signatures.
  auto* type = Get<QComboBox>(dlg, CDlgMarkSettings::kPlacementType);
  ASSERT_EQ(type->count(), 1);
  EXPECT_EQ(type->currentText(), " collation mark place");
  EXPECT_TRUE(type->isEnabled());
  SheetPositionPicker& picker = *dlg.Picker();
  EXPECT_EQ(picker.PlacementType(), kCollationPlace);
  EXPECT_EQ(picker.GetFirstIndex(), 5);
  EXPECT_EQ(picker.GetSecondIndex(), 3);
  EXPECT_TRUE(Get<QRadioButton>(dlg, CDlgMarkSettings::kSelectedSeparations)->isChecked());
  EXPECT_TRUE(Get<QCheckBox>(dlg, CDlgMarkSettings::kCyan)->isChecked());
  for (int id : {CDlgMarkSettings::kXOffset, CDlgMarkSettings::kYOffset}) {
    EXPECT_FALSE(Get<UnitEdit>(dlg, id)->isEnabled());
    EXPECT_TRUE(Get<UnitEdit>(dlg, id)->text().isEmpty());
  }
  EXPECT_FALSE(Get<QComboBox>(dlg, CDlgMarkSettings::kSide)->isEnabled());
  EXPECT_EQ(Get<QComboBox>(dlg, CDlgMarkSettings::kSide)->currentIndex(), -1);
  EXPECT_FALSE(Get<QCheckBox>(dlg, CDlgMarkSettings::kMirror)->isEnabled());
  EXPECT_FALSE(Get<QCheckBox>(dlg, CDlgMarkSettings::kMirror)->isChecked());
  EXPECT_FALSE(Get<QComboBox>(dlg, CDlgMarkSettings::kSignatureSelection)->isEnabled());
  EXPECT_EQ(Get<QComboBox>(dlg, CDlgMarkSettings::kSignatureSelection)->currentIndex(), -1);
  EXPECT_TRUE(Get<UnitEdit>(dlg, CDlgMarkSettings::kSignatureNumber)->text().isEmpty());

  // Each edit writes its field; start and step as whole numbers.
  const std::pair<int, const char*> typed[] = {
      {CCollationMarkPage::kSegmentWidth, "1.5"}, {CCollationMarkPage::kSegmentLength, "20"},
      {CCollationMarkPage::kStepDistance, "-4"},  {CCollationMarkPage::kEmptyArea, "2"},
      {CCollationMarkPage::kStart, "12"},         {CCollationMarkPage::kStep, "3"}};
  for (const auto& [id, text] : typed) Commit(edit(id), text);
  EXPECT_DOUBLE_EQ(c.segmentWidth, 1.5);
  EXPECT_DOUBLE_EQ(c.segmentLength, 20);
  EXPECT_DOUBLE_EQ(c.stepDistance, -4);
  EXPECT_DOUBLE_EQ(c.emptyArea, 2);
  EXPECT_EQ(c.numberingStart, 12);
  EXPECT_EQ(c.numberingStep, 3);
  dynamic_cast<QCheckBox*>(page.Control(CCollationMarkPage::kZigzag))->click();
  EXPECT_EQ(c.zigzag, 1);

  // "none": start and step disabled and empty, their values kept.
  Q_EMIT orientation->activated(0);
  EXPECT_EQ(c.textOrientation, -1);
  for (int id : {CCollationMarkPage::kStart, CCollationMarkPage::kStep}) {
    EXPECT_FALSE(edit(id)->isEnabled());
    EXPECT_TRUE(edit(id)->text().isEmpty());
  }
  EXPECT_EQ(c.numberingStart, 12);
  EXPECT_EQ(c.numberingStep, 3);
  EXPECT_TRUE(iconShows(224));
  Q_EMIT orientation->activated(4);
  EXPECT_EQ(c.textOrientation, 3);
  EXPECT_TRUE(edit(CCollationMarkPage::kStart)->isEnabled());
  EXPECT_EQ(edit(CCollationMarkPage::kStart)->text(), "12");
  EXPECT_TRUE(iconShows(228));

  // A pick on a vertical gutter (beside row 1) becomes the place; the icon
  // turns to the vertical gutter's.
  QTest::mouseClick(&picker, Qt::LeftButton, {}, PlaceCentre(picker, 3, 5));
  EXPECT_EQ(c.Anchor().column[kFront], 3);
  EXPECT_EQ(c.Anchor().row[kFront], 5);
  EXPECT_EQ(c.Anchor().column[kBack], 3);
  EXPECT_EQ(c.Anchor().type, kCollationPlace);
  EXPECT_TRUE(iconShows(219 + 4));
  QTest::mouseClick(&picker, Qt::LeftButton, {}, PlaceCentre(picker, 9, 3));
  EXPECT_EQ(c.Anchor().column[kFront], 9);
  EXPECT_TRUE(iconShows(224 + 4));

  // An orientation no entry stands for: none selected, no icon, numbering
  // offered; nothing is changed by showing it.
  dlg.MarkListBox()->setCurrentRow(1);
  EXPECT_EQ(dlg.ShownPage(), &page);
  EXPECT_EQ(orientation->currentIndex(), -1);
  EXPECT_EQ(page.IconId(), 0);
  EXPECT_TRUE(icon->pixmap().isNull());
  EXPECT_TRUE(edit(CCollationMarkPage::kStart)->isEnabled());
  EXPECT_EQ(dynamic_cast<SheetCollationMark&>(*dlg.CurrentMark()).textOrientation, 7);
  EXPECT_EQ(picker.GetFirstIndex(), -1);  // not placed yet
  EXPECT_TRUE(Get<QCheckBox>(dlg, CDlgMarkSettings::kCyan)->isChecked() == false);
}

// Icons 219 .. 228: the bar along a vertical gutter for the first five and
// along a horizontal one for the rest, the letter turned by the orientation
// (none without it); all ten differ.
TEST(CollationIcons, BarByGutterAndLetterByOrientation) {
  std::vector<QImage> images;
  for (int id = 219; id <= 228; ++id) {
    SCOPED_TRACE(id);
    const QPixmap pixmap = CollationIcon(id);
    ASSERT_EQ(pixmap.size(), QSize(32, 32));
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const bool horizontal = id >= 224;
    auto inked = [&](int x, int y) { return qAlpha(image.pixel(x, y)) == 255; };
    EXPECT_TRUE(inked(horizontal ? 16 : 5, horizontal ? 5 : 16));   // on the bar
    EXPECT_FALSE(inked(horizontal ? 5 : 16, horizontal ? 16 : 5));  // across from it
    // The letter's box beside the bar: empty for "none".
    const QRect box = horizontal ? QRect(8, 13, 16, 16) : QRect(13, 8, 16, 16);
    int letter = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) letter += inked(x, y);
    if ((id - 219) % 5 == 0) {
      EXPECT_EQ(letter, 0);
    } else {
      EXPECT_GT(letter, 40);
    }
    for (const QImage& before : images) EXPECT_NE(before, image);
    images.push_back(image);
  }
  // 0° shows the F's top arm along the box's top, 180° along its bottom.
  const QImage upright = CollationIcon(220).toImage(), turned = CollationIcon(222).toImage();
  EXPECT_EQ(qAlpha(upright.pixel(13 + 8, 8 + 2)), 255);
  EXPECT_EQ(qAlpha(upright.pixel(13 + 8, 8 + 13)), 0);
  EXPECT_EQ(qAlpha(turned.pixel(13 + 8, 8 + 2)), 0);
  EXPECT_EQ(qAlpha(turned.pixel(13 + 8, 8 + 13)), 255);
  EXPECT_TRUE(CollationIcon(218).isNull());
  EXPECT_TRUE(CollationIcon(229).isNull());
}

// A page that records what the dialog sends on, standing in for a kind
// whose marks have offsets and points.
class RecordingPage final : public CMarkPage {
public:
  using CMarkPage::CMarkPage;
  void SetMark(SheetMark* mark) override {
    mark_ = mark;
    dialog_.SetAllowedPlacements(kPageBasedPoint | kSheetBasedPoint);
    dialog_.ShowPointPlacement(kPageBasedPoint, 0, 0);
    dialog_.ShowOffsets(true, 1, 2);
  }
  void OnControlNotify(int id, int code) override { calls.emplace_back(id, code); }
  std::vector<std::pair<int, int>> calls;
};

// The offset edits' notifications and the picker's reach the page shown,
// unchanged; a page not shown hears nothing.
// The text page: the mark's values and its placement in the shared
// controls, variables replacing the selection at the caret, the font size,
// a quarter turn of the label's picture with its nine points, the points
// picked in the preview and on the sheet and the offsets (both sides), a
// paste beyond the edit's limit, a text no record can carry, a turn no
// entry stands for, and Escape in the text cancelling the dialog.
TEST_F(MarkSettingsDlgTest, TextPage) {
  SheetMarkRef mark = CreateMark(MarkKind::Text, &sheet);
  auto& stored = static_cast<SheetTextMark&>(*mark);
  stored.SetText("Job $job!");
  stored.fontSize = 12;
  stored.anchor.InitPoint(kSheetBasedPoint, 2, 0, 3.5, -2);
  stored.hAlign = {1, 1};
  stored.vAlign = {2, 2};
  stored.mirrorOnBack = 1;
  SheetMarkRef odd = CreateMark(MarkKind::Text, &sheet);
  static_cast<SheetTextMark&>(*odd).rotation = 7;  // as a file may hold it
  sheet.AddMark(mark);
  sheet.AddMark(odd);
  const std::string before = MarkListText(sheet);
  CDlgMarkSettings dlg(sheet, sink);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto& page = dynamic_cast<CTextMarkPage&>(*dlg.ShownPage());
  auto& t = dynamic_cast<SheetTextMark&>(*dlg.CurrentMark());
  auto* text = dynamic_cast<QPlainTextEdit*>(page.Control(CTextMarkPage::kText));
  auto* rotation = dynamic_cast<QComboBox*>(page.Control(CTextMarkPage::kRotation));
  auto* fontSize = dynamic_cast<UnitEdit*>(page.Control(CTextMarkPage::kFontSize));
  MarkPreviewCtrl& preview = *page.Preview();
  ASSERT_TRUE(text && rotation && fontSize);

  EXPECT_EQ(text->toPlainText(), "Job $job!");
  EXPECT_EQ(fontSize->text(), "12");
  EXPECT_EQ(rotation->currentText(), QString::fromUtf8("0°"));
  ASSERT_TRUE(preview.Loaded());
  EXPECT_EQ(preview.ChosenPoint(), std::make_pair(1, 2));
  // Shared controls: the three point placements with the mark's point, its
  // offsets, mirroring offered and checked.
  auto* type = Get<QComboBox>(dlg, CDlgMarkSettings::kPlacementType);
  EXPECT_EQ(type->count(), 3);
  EXPECT_EQ(type->currentData().toInt(), kSheetBasedPoint);
  SheetPositionPicker& picker = *dlg.Picker();
  EXPECT_EQ(picker.PlacementType(), kSheetBasedPoint);
  EXPECT_EQ(picker.GetFirstIndex(), 2);
  EXPECT_EQ(picker.GetSecondIndex(), 0);
  EXPECT_TRUE(Get<UnitEdit>(dlg, CDlgMarkSettings::kXOffset)->isEnabled());
  EXPECT_DOUBLE_EQ(Get<UnitEdit>(dlg, CDlgMarkSettings::kXOffset)->GetValue(), 3.5);
  EXPECT_DOUBLE_EQ(Get<UnitEdit>(dlg, CDlgMarkSettings::kYOffset)->GetValue(), -2);
  EXPECT_TRUE(Get<QCheckBox>(dlg, CDlgMarkSettings::kMirror)->isEnabled());
  EXPECT_TRUE(Get<QCheckBox>(dlg, CDlgMarkSettings::kMirror)->isChecked());
  EXPECT_TRUE(Get<QComboBox>(dlg, CDlgMarkSettings::kSide)->isEnabled());
  EXPECT_TRUE(Get<QRadioButton>(dlg, CDlgMarkSettings::kAllSeparations)->isEnabled());

  // "Add...": the five variables; each replaces the selection at the caret.
  ASSERT_EQ(page.AddMenu()->actions().size(), 5);
  EXPECT_EQ(page.AddMenu()->actions()[0]->text(), "Sheet &identifier");
  auto insert = [&](int from, int to, int command) {
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    page.InsertVariable(command);
  };
  insert(4, 8, 32843);  // "$job" selected
  EXPECT_EQ(t.Text(), "Job $sheet!");
  EXPECT_EQ(text->textCursor().position(), 10);
  EXPECT_TRUE(text->hasFocus());
  insert(0, 0, 32812);
  EXPECT_EQ(t.Text(), "$color Job $sheet!");
  // Through the menu's own entry.
  text->moveCursor(QTextCursor::End);
  page.AddMenu()->actions()[4]->trigger();
  EXPECT_EQ(t.Text(), "$color Job $sheet! $time");

  Commit(fontSize, "14");
  EXPECT_DOUBLE_EQ(t.fontSize, 14);

  // A quarter turn turns the picture: its sides swap and the nine points
  // stand around the turned picture.
  const IRect upright = preview.Picture()->rect;
  EXPECT_GT(upright.Width(), 3 * upright.Height());
  Q_EMIT rotation->activated(1);
  EXPECT_EQ(t.rotation, 1);
  const IRect turned = preview.Picture()->rect;
  EXPECT_GT(turned.Height(), 3 * turned.Width());
  const MarkPoints points = preview.Points();
  // (So narrow a picture keeps its x points at least 8 pixels from the
  // middle, at or beyond its edges.)
  EXPECT_GE(points.x[1] - points.x[0], 8);
  EXPECT_GE(points.x[2] - points.x[1], 8);
  EXPECT_LE(points.x[0], turned.left);
  EXPECT_GE(points.x[2], turned.right - 1);
  EXPECT_EQ(points.y[0], turned.top);
  EXPECT_EQ(points.y[2], turned.bottom - 1);
  // The lower-right point picked: the mark's point on both sides.
  QTest::mouseClick(&preview, Qt::LeftButton, {}, QPoint(points.x[2], points.y[2]));
  EXPECT_EQ(t.hAlign, (std::array<int, 2>{2, 2}));
  EXPECT_EQ(t.vAlign, (std::array<int, 2>{2, 2}));

  // Offsets and the picker: both sides.
  Commit(Get<UnitEdit>(dlg, CDlgMarkSettings::kXOffset), "7");
  Commit(Get<UnitEdit>(dlg, CDlgMarkSettings::kYOffset), "-1.5");
  EXPECT_EQ(t.anchor.offsetX, (std::array<double, 2>{7, 7}));
  EXPECT_EQ(t.anchor.offsetY, (std::array<double, 2>{-1.5, -1.5}));
  // (The dialog's forwarding of a pick is tested with a recording page.)
  picker.SetPoint(kSheetBasedPoint, 0, 2);
  page.OnControlNotify(SheetPositionPicker::kControlId, SheetPositionPicker::kClickCode);
  EXPECT_EQ(t.anchor.type, kSheetBasedPoint);
  EXPECT_EQ(t.anchor.column, (std::array<int, 2>{0, 0}));
  EXPECT_EQ(t.anchor.row, (std::array<int, 2>{2, 2}));

  // A paste of 100,000 characters is cut at the edit's limit.
  text->selectAll();
  text->insertPlainText(QString(100000, QLatin1Char('x')));
  EXPECT_EQ(text->toPlainText().size(), CTextMarkPage::kMaxText);
  EXPECT_EQ(t.Text(), std::string(CTextMarkPage::kMaxText, 'x'));
  // A text whose written form no record carries (every line break takes
  // four bytes): the warning sound, and the mark and the edit keep the text.
  sink.calls.clear();
  text->selectAll();
  text->insertPlainText(QString(600, QLatin1Char('\n')));
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"beep"}));
  EXPECT_EQ(t.Text(), std::string(CTextMarkPage::kMaxText, 'x'));
  EXPECT_EQ(text->toPlainText().toStdString(), t.Text());

  // A turn no entry stands for: no selection and an empty preview.
  dlg.MarkListBox()->setCurrentRow(1);
  EXPECT_EQ(dlg.ShownPage(), &page);
  EXPECT_EQ(rotation->currentIndex(), -1);
  EXPECT_FALSE(preview.Loaded());
  EXPECT_EQ(dynamic_cast<SheetTextMark&>(*dlg.CurrentMark()).rotation, 7);

  // Escape in the text cancels the dialog; the sheet keeps its marks.
  dlg.MarkListBox()->setCurrentRow(0);
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(MarkListText(sheet), before);
}

// "Add..." as the operator uses it: the button's menu puts the variable
// where the caret is, at the end of the text when the operator has not
// placed it, and a blank keeps it from running into a neighbouring word.
TEST_F(MarkSettingsDlgTest, AddedVariableGoesToTheCaret) {
  struct Case {
    int caret;  // a click before this character; -1 none (the text as shown)
    const char* entry;
    const char* expected;
  };
  const Case cases[] = {
      {-1, "Creation &date", "$job $sheet $date"},
      {4, "Creation &time", "$job $time $sheet"},
      {0, "Sheet &color", "$color $job $sheet"},
      {11, "Job &name", "$job $sheet $job"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    PickerSample fresh;
    TemplateSheet& own = *fresh.sheet;
    SheetMarkRef mark = CreateMark(MarkKind::Text, &own);
    static_cast<SheetTextMark&>(*mark).SetText("$job $sheet");
    own.AddMark(mark);
    CDlgMarkSettings dlg(own, sink);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    auto& page = dynamic_cast<CTextMarkPage&>(*dlg.ShownPage());
    auto* text = dynamic_cast<QPlainTextEdit*>(page.Control(CTextMarkPage::kText));
    auto* add = dynamic_cast<QPushButton*>(page.Control(CTextMarkPage::kAdd));
    ASSERT_TRUE(text && add);
    if (c.caret >= 0) {
      QTextCursor at = text->textCursor();
      at.setPosition(c.caret);
      QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, text->cursorRect(at).center());
      ASSERT_EQ(text->textCursor().position(), c.caret);
    }
    QTest::mouseClick(add, Qt::LeftButton);
    QMenu& menu = *page.AddMenu();
    ASSERT_TRUE(menu.isVisible());
    QAction* entry = nullptr;
    for (QAction* action : menu.actions())
      if (action->text() == QString::fromUtf8(c.entry)) entry = action;
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(entry).center());
    EXPECT_EQ(dynamic_cast<SheetTextMark&>(*dlg.CurrentMark()).Text(), c.expected);
    EXPECT_EQ(text->toPlainText().toStdString(), c.expected);
    EXPECT_TRUE(text->hasFocus());
  }
}

// The text page's preview is the label as the operator types it: typing
// changes it, two texts of one length differ (letters, not a block), the
// ink stays in the label's box, a larger font draws it larger while it fits,
// and a quarter turn stands it upright. An empty text shows nothing.
TEST_F(MarkSettingsDlgTest, TextPreviewShowsTheLabelAsTyped) {
  SheetMarkRef mark = CreateMark(MarkKind::Text, &sheet);
  static_cast<SheetTextMark&>(*mark).SetText("");
  static_cast<SheetTextMark&>(*mark).fontSize = 12;
  sheet.AddMark(mark);
  CDlgMarkSettings dlg(sheet, sink);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  auto& page = dynamic_cast<CTextMarkPage&>(*dlg.ShownPage());
  auto* text = dynamic_cast<QPlainTextEdit*>(page.Control(CTextMarkPage::kText));
  auto* fontSize = dynamic_cast<UnitEdit*>(page.Control(CTextMarkPage::kFontSize));
  auto* rotation = dynamic_cast<QComboBox*>(page.Control(CTextMarkPage::kRotation));
  ASSERT_TRUE(text && fontSize && rotation);
  MarkPreviewCtrl& preview = *page.Preview();
  // The label's pixels alone: without the points, dark pixels are ink.
  auto shown = [&] {
    preview.SetPointsOffered(false);
    return preview.grab().toImage();
  };
  auto inkOutside = [&](const QImage& image, const IRect& box) {
    int ink = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) >= 128) continue;
        ++ink;
        if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) ++outside;
      }
    return std::make_pair(ink, outside);
  };

  EXPECT_FALSE(preview.Picture());
  const QImage empty = shown();
  text->setFocus();
  QTest::keyClicks(text, "MMMM");
  ASSERT_TRUE(preview.Picture());
  const IRect box = preview.Picture()->rect;
  const QImage wide = shown();
  EXPECT_NE(wide, empty);
  const auto [ink, outside] = inkOutside(wide, box);
  EXPECT_GT(ink, box.Width() * box.Height() / 8) << "the letters are drawn";
  EXPECT_EQ(outside, 0);

  text->selectAll();
  QTest::keyClicks(text, "iiii");
  EXPECT_EQ(static_cast<SheetTextMark&>(*dlg.CurrentMark()).Text(), "iiii");
  ASSERT_TRUE(preview.Picture());
  EXPECT_EQ(preview.Picture()->rect, box) << "a box as the mark measures it";
  const QImage narrow = shown();
  EXPECT_NE(narrow, wide);
  EXPECT_LT(inkOutside(narrow, box).first, ink);

  // Twice the font size, twice the size on the screen (it still fits).
  Commit(fontSize, "24");
  ASSERT_TRUE(preview.Picture());
  EXPECT_NEAR(preview.Picture()->rect.Height(), 2 * box.Height(), 1);
  EXPECT_NEAR(preview.Picture()->rect.Width(), 2 * box.Width(), 1);

  // A quarter turn: the label stands upright, its ink inside the turned box.
  Q_EMIT rotation->activated(1);
  ASSERT_TRUE(preview.Picture());
  const IRect turned = preview.Picture()->rect;
  EXPECT_GT(turned.Height(), 2 * turned.Width());
  const auto [turnedInk, turnedOutside] = inkOutside(shown(), turned);
  EXPECT_GT(turnedInk, 0);
  EXPECT_EQ(turnedOutside, 0);

  // Nothing typed, nothing shown.
  text->clear();
  EXPECT_FALSE(preview.Picture());
}

// The centre of a placement line on the picker.
QPoint LineCentre(const PixelRect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// The calibration page: its values, the values the bar cannot use named by
// number, the value list stored when left (and when another mark is shown),
// the grouping and show-values choices, offsets by placement (point, then
// across and along a vertical and a horizontal gutter line), the bar turned
// to lie along a line picked on the sheet, a turn across the line refused
// with the warning sound, a paste beyond the edit's limit and values no
// record carries.
TEST_F(MarkSettingsDlgTest, CalibrationPage) {
  ASSERT_TRUE(std::filesystem::exists(GetProgramFolder() / CCalibrationMarkPage::kSample));
  SheetMarkRef mark = CreateMark(MarkKind::Calibration, &sheet);
  auto& stored = static_cast<SheetCalibrationMark&>(*mark);
  stored.cellSize = 6;
  stored.cellGap = 0.5;
  stored.SetValues("100,50,5x,20");
  stored.showValues = 0;
  stored.groupBySeparations = 0;
  stored.anchor.InitPoint(kPageBasedPoint, 1, 1, 3, -2);
  stored.hAlign = {2, 2};
  stored.vAlign = {1, 1};
  sheet.AddMark(mark);
  sheet.AddMark(CreateMark(MarkKind::Calibration, &sheet));  // on the top gutter line
  CDlgMarkSettings dlg(sheet, sink);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto& page = dynamic_cast<CCalibrationMarkPage&>(*dlg.ShownPage());
  auto& bar = dynamic_cast<SheetCalibrationMark&>(*dlg.CurrentMark());
  auto* cellSize = dynamic_cast<UnitEdit*>(page.Control(CCalibrationMarkPage::kCellSize));
  auto* cellGap = dynamic_cast<UnitEdit*>(page.Control(CCalibrationMarkPage::kCellGap));
  auto* values = dynamic_cast<QPlainTextEdit*>(page.Control(CCalibrationMarkPage::kValues));
  auto* showValues = dynamic_cast<QCheckBox*>(page.Control(CCalibrationMarkPage::kShowValues));
  auto* bySeparations = dynamic_cast<QRadioButton*>(page.Control(CCalibrationMarkPage::kBySeparations));
  auto* byValues = dynamic_cast<QRadioButton*>(page.Control(CCalibrationMarkPage::kByValues));
  auto* rotation = dynamic_cast<QComboBox*>(page.Control(CCalibrationMarkPage::kRotation));
  ASSERT_TRUE(cellSize && cellGap && values && showValues && bySeparations && byValues && rotation);
  auto* type = Get<QComboBox>(dlg, CDlgMarkSettings::kPlacementType);
  auto* x = Get<UnitEdit>(dlg, CDlgMarkSettings::kXOffset);
  auto* y = Get<UnitEdit>(dlg, CDlgMarkSettings::kYOffset);
  SheetPositionPicker& picker = *dlg.Picker();
  MarkPreviewCtrl& preview = *page.Preview();

  EXPECT_DOUBLE_EQ(cellSize->GetValue(), 6);
  EXPECT_DOUBLE_EQ(cellGap->GetValue(), 0.5);
  EXPECT_EQ(values->toPlainText(), "100,50,5x,20");
  EXPECT_EQ(page.ValuesProblem().toStdString(),
            "Value 3 is not a whole number of up to nine digits: the bar ends before it.");
  EXPECT_FALSE(showValues->isChecked());
  EXPECT_TRUE(byValues->isChecked());
  EXPECT_EQ(rotation->currentText(), QString::fromUtf8("0°"));
  ASSERT_TRUE(preview.Loaded());
  EXPECT_TRUE(preview.PointsOffered());
  EXPECT_EQ(preview.ChosenPoint(), std::make_pair(2, 1));
  // Points and lines offered; the mark's point and offsets shown.
  ASSERT_EQ(type->count(), 5);
  EXPECT_EQ(type->itemData(4).toInt(), kSheetBasedLine);
  EXPECT_EQ(type->currentData().toInt(), kPageBasedPoint);
  EXPECT_EQ(picker.GetFirstIndex(), 1);
  EXPECT_TRUE(x->isEnabled());
  EXPECT_DOUBLE_EQ(x->GetValue(), 3);
  EXPECT_DOUBLE_EQ(y->GetValue(), -2);
  EXPECT_TRUE(Get<QRadioButton>(dlg, CDlgMarkSettings::kAllSeparations)->isEnabled());
  EXPECT_TRUE(Get<QCheckBox>(dlg, CDlgMarkSettings::kMirror)->isEnabled());

  Commit(cellSize, "7.5");
  Commit(cellGap, "0");
  EXPECT_DOUBLE_EQ(bar.cellSize, 7.5);
  EXPECT_DOUBLE_EQ(bar.cellGap, 0);
  showValues->click();
  bySeparations->click();
  EXPECT_EQ(bar.showValues, 1);
  EXPECT_EQ(bar.groupBySeparations, 1);
  byValues->click();
  EXPECT_EQ(bar.groupBySeparations, 0);
  // The values are stored when the edit is left.
  values->setFocus();
  values->selectAll();
  QTest::keyClicks(values, QStringLiteral("90,45"));
  EXPECT_EQ(bar.Values(), "100,50,5x,20");
  cellSize->setFocus();
  EXPECT_EQ(bar.Values(), "90,45");
  EXPECT_TRUE(page.ValuesProblem().isEmpty());

  // On a point the offsets are the point's, both sides.
  Commit(x, "4");
  Commit(y, "-1");
  EXPECT_EQ(bar.anchor.offsetX, (std::array<double, 2>{4, 4}));
  EXPECT_EQ(bar.anchor.offsetY, (std::array<double, 2>{-1, -1}));

  // The vertical gutter line after the first column: the bar stands up.
  // (The type chosen alone: the top edge of the page block, a horizontal
  // line, so the bar keeps lying.)
  Q_EMIT type->activated(type->findData(kGutterBasedLine));
  EXPECT_EQ(bar.anchor.type, kGutterBasedLine);
  EXPECT_EQ(bar.anchor.vertical, 0);
  EXPECT_EQ(bar.rotation, 0);
  QTest::mouseClick(&picker, Qt::LeftButton, {}, LineCentre(picker.Layout().GutterLine(3, true)));
  EXPECT_EQ(bar.anchor.type, kGutterBasedLine);
  EXPECT_EQ(bar.anchor.vertical, 1);
  EXPECT_EQ(bar.anchor.linePosition, 3);
  EXPECT_EQ(bar.rotation, 1);
  EXPECT_EQ(rotation->currentText(), QString::fromUtf8("90°"));
  EXPECT_FALSE(preview.PointsOffered());
  const IRect upright = preview.Picture()->rect;
  EXPECT_GT(upright.Height(), upright.Width());
  // 180° would lay it across its line: the warning sound, 90° kept.
  sink.calls.clear();
  Q_EMIT rotation->activated(2);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"beep"}));
  EXPECT_EQ(bar.rotation, 1);
  EXPECT_EQ(rotation->currentText(), QString::fromUtf8("90°"));
  Q_EMIT rotation->activated(3);
  EXPECT_EQ(bar.rotation, 3);
  // Across a vertical line X is the distance from it (both sides), Y the
  // length off its ends; the point's offsets stay.
  const MarkAnchor before = bar.anchor;
  EXPECT_DOUBLE_EQ(x->GetValue(), before.lineOffset[kFront]);
  EXPECT_DOUBLE_EQ(y->GetValue(), before.lineInset);
  Commit(x, "5");
  Commit(y, "1.5");
  EXPECT_EQ(bar.anchor.lineOffset, (std::array<double, 2>{5, 5}));
  EXPECT_DOUBLE_EQ(bar.anchor.lineInset, 1.5);
  EXPECT_EQ(bar.anchor.offsetX, before.offsetX);
  EXPECT_EQ(bar.anchor.offsetY, before.offsetY);

  // The horizontal gutter line between the rows: the bar lies down (270°
  // to 180°), and X and Y change their meaning.
  QTest::mouseClick(&picker, Qt::LeftButton, {}, LineCentre(picker.Layout().GutterLine(3, false)));
  EXPECT_EQ(bar.anchor.vertical, 0);
  EXPECT_EQ(bar.anchor.linePosition, 3);
  EXPECT_EQ(bar.rotation, 2);
  EXPECT_EQ(rotation->currentText(), QString::fromUtf8("180°"));
  EXPECT_DOUBLE_EQ(x->GetValue(), 1.5);
  EXPECT_DOUBLE_EQ(y->GetValue(), 5);
  Commit(x, "2");
  Commit(y, "6");
  EXPECT_DOUBLE_EQ(bar.anchor.lineInset, 2);
  EXPECT_EQ(bar.anchor.lineOffset, (std::array<double, 2>{6, 6}));
  sink.calls.clear();
  Q_EMIT rotation->activated(1);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"beep"}));
  EXPECT_EQ(bar.rotation, 2);

  // Back to a point: the preview offers its points again; a pick there is
  // the bar's point, both sides.
  Q_EMIT type->activated(type->findData(kSheetBasedPoint));
  EXPECT_EQ(bar.anchor.type, kSheetBasedPoint);
  EXPECT_TRUE(preview.PointsOffered());
  const MarkPoints points = preview.Points();
  QTest::mouseClick(&preview, Qt::LeftButton, {}, QPoint(points.x[0], points.y[0]));
  EXPECT_EQ(bar.hAlign, (std::array<int, 2>{0, 0}));
  EXPECT_EQ(bar.vAlign, (std::array<int, 2>{0, 0}));

  // A paste of 100,000 characters is cut at the edit's limit; values whose
  // written form no record carries (line breaks take four bytes each) beep
  // and the mark keeps its values.
  values->setFocus();
  values->selectAll();
  values->insertPlainText(QString(100000, QLatin1Char('7')));
  EXPECT_EQ(values->toPlainText().size(), CCalibrationMarkPage::kMaxValues);
  page.Commit();
  EXPECT_EQ(bar.Values(), std::string(CCalibrationMarkPage::kMaxValues, '7'));
  EXPECT_EQ(page.ValuesProblem().toStdString(),
            "Value 1 is not a whole number of up to nine digits: the bar ends before it.");
  sink.calls.clear();
  values->selectAll();
  values->insertPlainText(QString(600, QLatin1Char('\n')));
  page.Commit();
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"beep"}));
  EXPECT_EQ(bar.Values(), std::string(CCalibrationMarkPage::kMaxValues, '7'));
  EXPECT_EQ(values->toPlainText().toStdString(), bar.Values());

  // Values typed and not left are the mark's when another mark is shown;
  // the other bar shows its own line and values.
  values->selectAll();
  QTest::keyClicks(values, QStringLiteral("1,2,3"));
  dlg.MarkListBox()->setCurrentRow(1);
  EXPECT_EQ(bar.Values(), "1,2,3");
  EXPECT_EQ(dlg.ShownPage(), &page);
  EXPECT_EQ(values->toPlainText(), "100,90,80,70,60,50,40,30,20,10");
  EXPECT_EQ(type->currentData().toInt(), kGutterBasedLine);
  EXPECT_FALSE(preview.PointsOffered());
  EXPECT_DOUBLE_EQ(x->GetValue(), 2);  // a horizontal line: the length off its ends
  EXPECT_DOUBLE_EQ(y->GetValue(), 2);

  // OK gives the sheet the bar as edited.
  dlg.MarkListBox()->setCurrentRow(0);
  values->setFocus();
  values->selectAll();
  QTest::keyClicks(values, QStringLiteral("33"));
  dlg.OkButton()->click();
  EXPECT_EQ(static_cast<SheetCalibrationMark&>(*sheet.Marks()[0]).Values(), "33");
  EXPECT_EQ(static_cast<SheetCalibrationMark&>(*sheet.Marks()[0]).rotation, 2);
}

// A work file of four plates shown as two separation pages of two plates
// each (composite: four pages), the second 300 x 400 points with a bounding
// box of 240 x 360 points.
std::string TwoSeparationPages(const std::filesystem::path& folder) {
  workfile_fixtures::WorkFile two = test::StandardFixture("separated");
  workfile_fixtures::AllPagesInfo all;
  workfile_fixtures::SeparationPage first, second;
  first.plates = {0, 1};
  first.trimInfo = {1, 28.35, 28.35, 566.93, 813.54};
  first.bbox = {20, 20, 575.28, 821.89};
  second.plates = {2, 3};
  second.pageSize = {300, 400};
  second.bbox = {10, 20, 250, 380};
  second.pageNumber = 2;
  all.pages = {first, second};
  two.allPages = all;
  return test::WriteWorkFixture(folder, "two-separations", two);
}

bool Told(const test::RecordingUiSink& sink, const std::string& text) {
  for (const std::string& call : sink.calls)
    if (call.find(text) != std::string::npos) return true;
  return false;
}

// The image-mark file browser: the page count by mode, the mode switch
// back to page 1, a page typed, a plain PDF refused at OK with the page and
// count emptied, a name typed validated at OK (letter case included).
TEST_F(MarkSettingsDlgTest, ImageMarkBrowser) {
  const std::string plates = TwoSeparationPages(folder.path().toStdString());
  const std::string plainPdf = (std::filesystem::path(folder.path().toStdString()) / "plain.pdf").string();
  {
    test::RawWorkFile raw;
    raw.stamp = false;
    raw.trailer.clear();
    std::filesystem::copy_file(test::WriteRawWorkFile(folder.path().toStdString(), "unstamped", raw), plainPdf);
  }
  CDlgBrowseImageMark dlg(0, sink);
  EXPECT_EQ(dlg.windowTitle(), "Select custom image mark");
  EXPECT_FALSE(dlg.PageEdit()->isEnabled());
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  dlg.PreviewFile(plates);
  ASSERT_TRUE(dlg.Valid());
  const QString composite = dlg.PageCountLabel()->text();
  dlg.SeparationsBox()->click();
  EXPECT_EQ(dlg.Separated(), 1);
  EXPECT_EQ(dlg.PageCountLabel()->text(), "/ 2");
  Commit(dlg.PageEdit(), "2");
  EXPECT_EQ(dlg.PageNumber(), 2);
  EXPECT_EQ(dlg.PageEdit()->text(), "2");
  // The mode switch starts again at page 1 with the other mode's count.
  dlg.SeparationsBox()->click();
  EXPECT_EQ(dlg.Separated(), 0);
  EXPECT_EQ(dlg.PageNumber(), 1);
  EXPECT_EQ(dlg.PageCountLabel()->text(), composite);
  EXPECT_EQ(composite, "/ 4");

  // A plain PDF: no page, no count, and OK tells the user and stays.
  dlg.PreviewFile(plainPdf);
  EXPECT_FALSE(dlg.Valid());
  EXPECT_FALSE(dlg.PageEdit()->isEnabled());
  EXPECT_TRUE(dlg.PageEdit()->text().isEmpty());
  EXPECT_TRUE(dlg.PageCountLabel()->text().isEmpty());
  auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  auto type = [&](const std::string& text) {
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QString::fromStdString(text));
  };
  type(plainPdf);
  dlg.accept();
  EXPECT_TRUE(Told(sink, CDlgBrowseImageMark::kNotWorkFile));
  EXPECT_TRUE(dlg.isVisible());
  // A name typed: previewed and judged at OK. The same name in other
  // letters names another (missing) file here.
  std::filesystem::path otherCase(plates);
  otherCase.replace_filename("TWO-SEPARATIONS.pdf");
  type(otherCase.string());
  sink.calls.clear();
  dlg.accept();
  EXPECT_TRUE(Told(sink, CDlgBrowseImageMark::kNotWorkFile));
  EXPECT_TRUE(dlg.isVisible());
  type(plates);
  sink.calls.clear();
  dlg.accept();
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.PathName(), plates);
  EXPECT_EQ(dlg.PageNumber(), 1);
}

// The image page: a new image mark opens the browser at once (cancelled:
// no file, a zero size), page 2 of a separated file chosen (path as chosen,
// mode, index and the page's box sizes stored; the folder remembered),
// size type and turn in the size text, the colours off; a missing file, a
// page beyond the file and a turn no entry stands for show nothing.
TEST_F(MarkSettingsDlgTest, ImagePage) {
  test::ProgramEnvironment environment(std::filesystem::path(folder.path().toStdString()) / "config");
  const std::string plates = TwoSeparationPages(folder.path().toStdString());
  auto addImage = [&](const std::string& path, int index, int rotation) {
    SheetMarkRef mark = CreateMark(MarkKind::Image, &sheet);
    auto& image = static_cast<SheetImageMark&>(*mark);
    image.SetImage(path, 1, index, 0, 0, 0, 0, 0);
    image.rotation = rotation;
    sheet.AddMark(mark);
  };
  addImage("/nonexistent/missing.pdf", 0, 0);
  addImage(plates, 9, 0);  // beyond the file's two pages
  addImage(plates, 0, 5);
  addImage(plates, 1, 0);  // as read from a file: a path without sizes
  CDlgMarkSettings dlg(sheet, sink);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto& page = dynamic_cast<CImageMarkPage&>(*dlg.ShownPage());
  auto* sizeType = dynamic_cast<QComboBox*>(page.Control(CImageMarkPage::kSizeType));
  auto* rotation = dynamic_cast<QComboBox*>(page.Control(CImageMarkPage::kRotation));
  auto* path = dynamic_cast<QLineEdit*>(page.Control(CImageMarkPage::kPath));
  ASSERT_TRUE(sizeType && rotation && path);
  EXPECT_FALSE(page.Preview()->Loaded());  // the missing file
  dlg.MarkListBox()->setCurrentRow(1);
  EXPECT_FALSE(page.Preview()->Loaded());
  dlg.MarkListBox()->setCurrentRow(2);
  EXPECT_FALSE(page.Preview()->Loaded());
  EXPECT_EQ(rotation->currentIndex(), -1);
  // The sizes a record lacks come from the page.
  dlg.MarkListBox()->setCurrentRow(3);
  EXPECT_TRUE(page.Preview()->Loaded());
  EXPECT_EQ(page.SizeText(), "105.83 x 141.11 mm");
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.Runs(), 0);  // marks with a file open no browser

  // A new image mark: the browser at once; cancelled, nothing chosen.
  dialogs.Push([](QDialog& d) {
    EXPECT_NE(dynamic_cast<CDlgBrowseImageMark*>(&d), nullptr);
    d.reject();
  });
  dlg.AddMark(MarkKind::Image);
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.Runs(), 1);
  auto& image = dynamic_cast<SheetImageMark&>(*dlg.CurrentMark());
  EXPECT_TRUE(image.Path().empty());
  EXPECT_TRUE(path->text().isEmpty());
  EXPECT_EQ(page.SizeText(), "0.00 x 0.00 mm");
  EXPECT_FALSE(page.Preview()->Loaded());
  // Images keep their own colours; the three point placements.
  EXPECT_FALSE(Get<QRadioButton>(dlg, CDlgMarkSettings::kAllSeparations)->isEnabled());
  EXPECT_FALSE(Get<QRadioButton>(dlg, CDlgMarkSettings::kAllSeparations)->isChecked());
  EXPECT_EQ(Get<QComboBox>(dlg, CDlgMarkSettings::kPlacementType)->count(), 3);
  EXPECT_TRUE(Get<UnitEdit>(dlg, CDlgMarkSettings::kXOffset)->isEnabled());

  // "File:": page 2 of the separated file.
  dialogs.Push([&](QDialog& d) {
    auto& browser = dynamic_cast<CDlgBrowseImageMark&>(d);
    if (!browser.SeparationsBox()->isChecked()) browser.SeparationsBox()->click();
    browser.PreviewFile(plates);
    browser.ShowPage(2);
    browser.accept();
  });
  QTest::mouseClick(dynamic_cast<QPushButton*>(page.Control(CImageMarkPage::kFile)), Qt::LeftButton);
  EXPECT_EQ(dialogs.Runs(), 2);
  EXPECT_EQ(image.Path(), plates);
  EXPECT_EQ(image.BrowseAllView(), 1);
  EXPECT_EQ(image.PageIndex(), 1);
  EXPECT_EQ(path->text().toStdString(), plates);
  EXPECT_EQ(settings::ImageMark_LastFolder.Get(), std::filesystem::path(plates).parent_path().string());
  EXPECT_TRUE(page.Preview()->Loaded());
  PagePreviewCtrl reference;
  ASSERT_EQ(reference.ShowPage(plates, 1, 1, 0, 0), 1);
  double fw = 0, fh = 0, bw = 0, bh = 0;
  ASSERT_TRUE(reference.GetPageBoxSizes(fw, fh, bw, bh));
  const int chosenType = image.SizeType();
  auto sizeText = [](double w, double h) { return QString::asprintf("%.2f x %.2f mm", w, h); };
  EXPECT_EQ(page.SizeText(), chosenType == 0 ? sizeText(fw, fh) : sizeText(bw, bh));
  Q_EMIT sizeType->activated(0);
  EXPECT_EQ(image.SizeType(), 0);
  EXPECT_EQ(page.SizeText(), sizeText(fw, fh));
  Q_EMIT sizeType->activated(1);
  EXPECT_EQ(page.SizeText(), sizeText(bw, bh));
  Q_EMIT rotation->activated(1);
  EXPECT_EQ(image.rotation, 1);
  EXPECT_EQ(page.SizeText(), sizeText(bh, bw));
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(MarkSettingsDlgTest, NotificationsReachThePageShown) {
  sheet.AddMark(CreateMark(MarkKind::Text, &sheet));
  sheet.AddMark(CreateMark(MarkKind::Crop, &sheet));
  CDlgMarkSettings dlg(sheet, sink);
  auto* page = new RecordingPage(dlg);
  dlg.InstallPage(MarkKind::Text, page);
  EXPECT_EQ(dlg.Page(MarkKind::Text), page);
  dlg.MarkListBox()->setCurrentRow(0);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  ASSERT_EQ(dlg.ShownPage(), page);
  using Calls = std::vector<std::pair<int, int>>;

  Commit(Get<UnitEdit>(dlg, CDlgMarkSettings::kXOffset), "4");
  Commit(Get<UnitEdit>(dlg, CDlgMarkSettings::kYOffset), "5");
  EXPECT_EQ(page->calls, (Calls{{1274, UnitEdit::kEnterCommit}, {1275, UnitEdit::kEnterCommit}}));
  page->calls.clear();
  // A pick of the hovered cell's centre, and a choice of the type list.
  SheetPositionPicker& picker = *dlg.Picker();
  const SheetPickerLayout& layout = picker.Layout();
  QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(layout.X()[1], layout.Y()[1]));
  EXPECT_EQ(picker.GetFirstIndex(), 1);
  Q_EMIT Get<QComboBox>(dlg, CDlgMarkSettings::kPlacementType)->activated(1);
  EXPECT_EQ(page->calls, (Calls{{1289, -2}, {1289, -2}}));

  // Another page shown: the recording page hears nothing more.
  page->calls.clear();
  dlg.MarkListBox()->setCurrentRow(1);
  Q_EMIT Get<UnitEdit>(dlg, CDlgMarkSettings::kXOffset)->Notified(UnitEdit::kEnterCommit);
  picker.SetPlacementType(kSheetBasedPoint);
  EXPECT_TRUE(page->calls.empty());
  EXPECT_FALSE(page->isEnabled());
}


// What is wrong with the up-down buttons of the unit edits shown in
// `root`: a button that is not beside its edit (in another parent), cut
// off by its parent's edge, or lying on another control; and an edit
// narrower than its text needs.
std::vector<std::string> SpinProblems(QWidget& root) {
  std::vector<std::string> problems;
  auto rectIn = [&root](const QWidget& w) { return QRect(w.mapTo(&root, QPoint(0, 0)), w.size()); };
  auto name = [](const QWidget& w) {
    if (auto* label = qobject_cast<const QLabel*>(&w)) return "\"" + label->text().toStdString() + "\"";
    if (auto* button = qobject_cast<const QAbstractButton*>(&w)) return "\"" + button->text().toStdString() + "\"";
    return std::string(w.metaObject()->className()) + " " + w.objectName().toStdString();
  };
  const QList<UnitEdit*> edits = root.findChildren<UnitEdit*>();
  for (UnitEdit* edit : edits) {
    if (!edit->isVisibleTo(&root)) continue;
    const std::string what = name(*edit);
    if (edit->width() < edit->minimumSizeHint().width()) problems.push_back(what + " narrower than its text");
    UnitSpin* spin = edit->GetSpin();
    if (!spin) continue;
    if (spin->parentWidget() != edit->parentWidget() || !spin->isVisibleTo(&root)) {
      problems.push_back(what + ": its button is not beside it");
      continue;
    }
    if (!spin->parentWidget()->rect().contains(spin->geometry())) problems.push_back(what + ": its button is cut off");
    const QRect button = rectIn(*spin);
    for (QWidget* other : root.findChildren<QWidget*>()) {
      const bool control = qobject_cast<QLabel*>(other) || qobject_cast<QAbstractButton*>(other) ||
                           qobject_cast<QComboBox*>(other) || qobject_cast<QLineEdit*>(other);
      if (!control || other == edit || !other->isVisibleTo(&root) || other->isAncestorOf(spin)) continue;
      if (rectIn(*other).intersects(button)) problems.push_back(what + ": its button lies on " + name(*other));
    }
  }
  return problems;
}

// Every page's unit edits keep their buttons whole and beside them, clear
// of the labels and lists around them, and so do the dialog's own offsets
// and signature number.
TEST_F(MarkSettingsDlgTest, SpinButtonsStandClearOnEveryPage) {
  const MarkKind kinds[] = {MarkKind::Crop,        MarkKind::Folding,   MarkKind::Registration, MarkKind::Text,
                            MarkKind::Calibration, MarkKind::Collation, MarkKind::Image};
  for (MarkKind kind : kinds) {
    SheetMarkRef mark = CreateMark(kind, &sheet);
    if (kind == MarkKind::Image) static_cast<SheetImageMark&>(*mark).SetImage("/nonexistent/a.pdf", 0, 0, 0, 0, 0, 0, 0);
    sheet.AddMark(mark);
  }
  CDlgMarkSettings dlg(sheet, sink);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  for (int row = 0; row < dlg.MarkListBox()->count(); ++row) {
    dlg.MarkListBox()->setCurrentRow(row);
    QCoreApplication::processEvents();
    auto* content = dlg.findChild<QWidget*>(QStringLiteral("PropertiesContent"));
    ASSERT_NE(content, nullptr);
    const std::vector<std::string> problems = SpinProblems(*content);
    EXPECT_TRUE(problems.empty()) << dlg.MarkListBox()->item(row)->text().toStdString() << ": "
                                  << ::testing::PrintToString(problems);
    // A label with no buddy shows its text as it stands: "&&" would read
    // as two ampersands.
    for (const QLabel* label : content->findChildren<QLabel*>()) {
      if (label->isVisibleTo(content) && !label->buddy()) {
        EXPECT_FALSE(label->text().contains(QStringLiteral("&&"))) << label->text().toStdString();
      }
    }
  }
}

// The image-mark file browser as the image page opens it: the file list's
// Name column shows a file name whole beside the preview panel, and the
// page number's button stands clear of the page count after it.
TEST_F(MarkSettingsDlgTest, ImageBrowserShowsNamesAndPageCountClear) {
  const std::string plates = TwoSeparationPages(folder.path().toStdString());
  CDlgBrowseImageMark browser(0, sink);
  browser.setDirectory(folder.path());
  dialogs.Push([&](QDialog& d) {
    QCoreApplication::processEvents();
    browser.PreviewFile(plates);
    ASSERT_TRUE(browser.Valid());
    EXPECT_EQ(browser.PageCountLabel()->text(), "/ 4");
    auto* view = d.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    const QString name = QString::fromStdString(std::filesystem::path(plates).filename().string());
    EXPECT_GE(view->header()->sectionSize(0), view->fontMetrics().horizontalAdvance(name) + view->iconSize().width())
        << view->header()->sectionSize(0);
    QCoreApplication::processEvents();
    const std::vector<std::string> problems = SpinProblems(d);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    const QLabel& count = *browser.PageCountLabel();
    EXPECT_GE(count.width(), count.sizeHint().width());
    EXPECT_TRUE(d.rect().contains(QRect(count.mapTo(&d, QPoint(0, 0)), count.size())));
    d.reject();
  });
  platform::CurrentDialogRunner().DoModal(browser);
  EXPECT_TRUE(dialogs.Done());
}

// A collation mark left without a place (new, or read so from a file) keeps
// OK from closing: a message says what it lacks and the mark is shown;
// once a place is picked on the sheet picture OK closes with it.
TEST_F(MarkSettingsDlgTest, OkRefusesACollationMarkWithoutAPlace) {
  sheet.AddMark(CreateMark(MarkKind::Crop, &sheet));
  CDlgMarkSettings dlg(sheet, sink);
  dlg.show();
  dlg.AddMark(MarkKind::Collation);
  dlg.AddMark(MarkKind::Text);
  ASSERT_EQ(dlg.MarkListBox()->currentRow(), 2);
  const std::string before = MarkListText(sheet);
  sink.calls.clear();
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(MarkListText(sheet), before) << "the sheet keeps its marks";
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0],
            "message Warning: The collation mark has no place yet: pick its place on the sheet picture. [OK] 1 1 3");
  EXPECT_EQ(dlg.MarkListBox()->currentRow(), 1);
  ASSERT_EQ(dlg.CurrentMark()->Kind(), MarkKind::Collation);

  SheetPositionPicker& picker = *dlg.Picker();
  QTest::mouseClick(&picker, Qt::LeftButton, {}, PlaceCentre(picker, 5, 3));
  EXPECT_TRUE(static_cast<SheetCollationMark&>(*dlg.CurrentMark()).Placed());
  sink.calls.clear();
  QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(sink.calls.empty());
  ASSERT_EQ(sheet.Marks().size(), 3u);
  EXPECT_EQ(FirstUnplacedCollationMark(sheet.Marks()), -1);
}

}  // namespace
}  // namespace tessel
