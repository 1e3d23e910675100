// Printing from the program: "Print page layouts" driven through its
// widgets over the dialog model, its Properties, the layout view's Ctrl+P to
// a PDF file, and "Print Status" running the job with Cancel, the
// converter's text and a private print service's loopback queue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "common/Numbers.h"
#include "pdfio/Document.h"
#include "pdfio/tests/WriterSupport.h"
#include "platform/SettingsStore.h"
#include "platform/TempFolder.h"
#include "platform/tests/PrivateCups.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/app/print/PrintCommand.h"
#include "tessel/app/print/PrintDialog.h"
#include "tessel/app/print/PrintStatus.h"
#include "tessel/app/templateview/ViewTemplate.h"
#include "tessel/app/testing/FileListRows.h"
#include "tessel/app/tests/DocumentWindowsFixture.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/PreSeparatedJob.h"
#include "tessel/output/tests/PlacementTestSupport.h"
#include "tessel/output/tests/PlateSeparations.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using output::PrinterList;
using platform::PrinterInfo;

PrinterInfo Queue(std::string name, std::string uri = "socket://127.0.0.1:9100", bool isDefault = false) {
  PrinterInfo p;
  p.name = std::move(name);
  p.state = "idle";
  p.model = "Local Raw Printer";
  p.info = "Proofing";
  p.deviceUri = std::move(uri);
  p.isDefault = isDefault;
  return p;
}

class PrintTest : public DocumentWindowsTest {
protected:
  void SetUp() override {
    DocumentWindowsTest::SetUp();
    Start();
  }
  void TearDown() override {
    InstallPrintConverter({});
    DocumentWindowsTest::TearDown();
  }

  // The dialog over `count` layouts (current: the second) and the queues.
  struct Open {
    std::vector<int> layouts;
    std::vector<std::string> colours;
    std::unique_ptr<CDlgPrint> dialog;
  };
  Open MakeDialog(int count, std::vector<PrinterInfo> queues, std::vector<std::string> colours = {}) {
    Open open;
    for (int i = 0; i < count; ++i) open.layouts.push_back(i);
    open.colours = std::move(colours);
    const bool plates = !open.colours.empty();
    open.dialog = std::make_unique<CDlgPrint>(open.layouts, 1, open.colours, plates, PrinterList(std::move(queues)),
                                              &Frame());
    return open;
  }
  // Runs the dialog: `step` acts on its widgets; then OK is clicked unless
  // the step ended the dialog; a message box that opens is read into
  // `message` and closed.
  int RunDialog(CDlgPrint& dialog, std::function<void(CDlgPrint&)> step, std::string* message = nullptr) {
    dialogs.Push([step, &dialog](QDialog&) {
      step(dialog);
      if (dialog.isVisible()) dialog.OkButton()->click();
    });
    if (message) ReadMessage(message);
    return dialog.DoModal();
  }
  void ReadMessage(std::string* text) {
    dialogs.Push([text](QDialog& d) {
      auto* box = d.findChild<QPlainTextEdit*>();
      ASSERT_NE(box, nullptr);
      *text = box->toPlainText().toStdString();
      d.done(1);
    });
  }
  static void Choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
  }
  static std::pair<bool, bool> State(const QAbstractButton* b) { return {b->isChecked(), b->isEnabled()}; }
};

// The range texts and the odd / even filter through the widgets: the
// layouts OK leaves, or the message and the caret of a refused range (the
// dialog then stays open).
TEST_F(PrintTest, RangesAndOddEvenThroughTheWidgets) {
  struct Case {
    const char* text;
    int oddEven;
    int layouts;
    std::vector<int> kept;  // empty: refused
    std::string message;
    int caret;
  };
  const Case cases[] = {
      {"3, 5-7;9-", 0, 10, {2, 4, 5, 6, 8, 9}, "", 0},
      {"-2", 0, 10, {0, 1}, "", 0},
      {"", 1, 5, {0, 2, 4}, "", 0},  // all layouts, "odd layouts": 1, 3, 5
      {"", 2, 5, {1, 3}, "", 0},
      {"-", 0, 5, {}, "Invalid print range!", -1},
      {"50", 0, 5, {}, "Invalid print range!", -1},
      {"2", 1, 5, {}, "Invalid print range!", -1},  // layout 2 is not odd: nothing left
      {"4-2", 0, 5, {}, "Error in print range!", 3},
      {"x", 0, 5, {}, "Error in print range!", 0},
      {"1 2", 0, 5, {}, "Error in print range!", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Open open = MakeDialog(c.layouts, {});
    std::string message;
    bool stayedOpen = false;
    int caret = -1;
    const int result = RunDialog(
        *open.dialog,
        [&](CDlgPrint& d) {
          if (*c.text) {
            d.Get<QRadioButton>(CDlgPrint::kListedLayouts)->click();
            d.Get<QLineEdit>(CDlgPrint::kRange)->setText(QString::fromUtf8(c.text));
          } else {
            d.Get<QRadioButton>(CDlgPrint::kAllLayouts)->click();
          }
          Choose(d.Get<QComboBox>(CDlgPrint::kOddEven), c.oddEven);
          d.OkButton()->click();
          stayedOpen = d.isVisible();
          caret = d.Get<QLineEdit>(CDlgPrint::kRange)->cursorPosition();
          d.reject();
        },
        c.kept.empty() ? &message : nullptr);
    ASSERT_TRUE(dialogs.Done());
    if (c.kept.empty()) {
      EXPECT_TRUE(stayedOpen);
      EXPECT_EQ(message, c.message);
      if (c.caret >= 0) {
        EXPECT_EQ(caret, c.caret);
      }
      EXPECT_EQ(result, QDialog::Rejected);
      EXPECT_EQ(open.layouts.size(), static_cast<std::size_t>(c.layouts)) << "Cancel leaves the list";
    } else {
      EXPECT_FALSE(stayedOpen);
      EXPECT_EQ(open.layouts, c.kept);
    }
  }
}

// "PDF File" and a queue on a file: device force their controls; a
// document of one layout offers the current layout only; the colour list
// of plate lists follows "print as separations".
TEST_F(PrintTest, OutputsForceTheirControls) {
  Open open = MakeDialog(3, {Queue("Proof"), Queue("ToFile", "file:///tmp/out.ps")}, {"Cyan", "Gold"});
  CDlgPrint& d = *open.dialog;
  dialogs.Push([&](QDialog&) {
    ASSERT_EQ(d.Get<QComboBox>(CDlgPrint::kPrinterName)->count(), 4);
    EXPECT_EQ(d.Get<QComboBox>(CDlgPrint::kPrinterName)->itemText(0), QStringLiteral("PDF File"));
    EXPECT_EQ(d.Get<QComboBox>(CDlgPrint::kPrinterName)->itemText(1),
              QStringLiteral("Device Independent PostScript File"));
    d.Get<QComboBox>(CDlgPrint::kPrinterName)->setCurrentIndex(0);
    EXPECT_TRUE(d.Get<QComboBox>(CDlgPrint::kWhereChoice)->isVisible());
    EXPECT_FALSE(d.Get<QLabel>(CDlgPrint::kWhere)->isVisible());
    EXPECT_FALSE(d.Get<QPushButton>(CDlgPrint::kProperties)->isEnabled());
    EXPECT_EQ(State(d.Get<QCheckBox>(CDlgPrint::kPrintToFile)), std::make_pair(true, false));
    EXPECT_EQ(State(d.Get<QCheckBox>(CDlgPrint::kLayoutSize)), std::make_pair(true, false));
    EXPECT_EQ(State(d.Get<QRadioButton>(CDlgPrint::kAsSeparations)), std::make_pair(true, true));
    EXPECT_FALSE(d.Get<QRadioButton>(CDlgPrint::kAsPreview)->isEnabled());
    EXPECT_TRUE(d.Get<QListWidget>(CDlgPrint::kColourList)->isEnabled());
    EXPECT_TRUE(d.Get<QLabel>(CDlgPrint::kStatus)->text().isEmpty());

    d.Get<QComboBox>(CDlgPrint::kPrinterName)->setCurrentIndex(3);  // the queue on a file
    EXPECT_EQ(State(d.Get<QCheckBox>(CDlgPrint::kPrintToFile)), std::make_pair(true, false));
    EXPECT_TRUE(d.Get<QPushButton>(CDlgPrint::kProperties)->isEnabled());
    EXPECT_FALSE(d.Get<QComboBox>(CDlgPrint::kWhereChoice)->isVisible());
    EXPECT_EQ(d.Get<QLabel>(CDlgPrint::kWhere)->text(), QStringLiteral("file:///tmp/out.ps"));
    EXPECT_EQ(d.Get<QLabel>(CDlgPrint::kStatus)->text(), QStringLiteral("idle"));

    d.Get<QComboBox>(CDlgPrint::kPrinterName)->setCurrentIndex(2);  // a PostScript queue
    EXPECT_EQ(State(d.Get<QCheckBox>(CDlgPrint::kPrintToFile)), std::make_pair(false, true));
    EXPECT_EQ(State(d.Get<QCheckBox>(CDlgPrint::kLayoutSize)), std::make_pair(false, true));
    d.Get<QRadioButton>(CDlgPrint::kAsPreview)->click();
    EXPECT_FALSE(d.Get<QListWidget>(CDlgPrint::kColourList)->isEnabled());
    EXPECT_EQ(State(d.Get<QCheckBox>(CDlgPrint::kFitToPage)), std::make_pair(true, false))
        << "a colour preview fits the page";
    d.Get<QRadioButton>(CDlgPrint::kAsSeparations)->click();
    ASSERT_TRUE(d.Get<QListWidget>(CDlgPrint::kColourList)->isEnabled());
    d.Get<QListWidget>(CDlgPrint::kColourList)->item(0)->setCheckState(Qt::Unchecked);  // Cyan left out
    d.OkButton()->click();
  });
  ASSERT_EQ(d.DoModal(), QDialog::Accepted);
  EXPECT_EQ(open.colours, (std::vector<std::string>{"Gold"}));
  EXPECT_EQ(d.Result().outputType, 2);
  EXPECT_FALSE(d.Result().allTypeAsColor);

  Open one = MakeDialog(1, {});
  EXPECT_TRUE(one.dialog->Get<QRadioButton>(CDlgPrint::kCurrentLayout)->isChecked());
  EXPECT_FALSE(one.dialog->Get<QRadioButton>(CDlgPrint::kAllLayouts)->isEnabled());
  EXPECT_FALSE(one.dialog->Get<QLineEdit>(CDlgPrint::kRange)->isEnabled());
  EXPECT_FALSE(one.dialog->Get<QComboBox>(CDlgPrint::kOddEven)->isEnabled());
  // No queue (an unknown printer, a stopped service): the file outputs only,
  // the PDF file shown first whatever was stored.
  EXPECT_EQ(one.dialog->Get<QComboBox>(CDlgPrint::kPrinterName)->count(), 2);
  EXPECT_EQ(one.dialog->Get<QComboBox>(CDlgPrint::kPrinterName)->currentIndex(), 0);
}

// The per-printer entries: "1,0,Proof" sizes the paper by the layout and
// leaves fitting off; invalid and later entries go at OK, an unlisted name
// too; Cancel stores nothing at all.
TEST_F(PrintTest, PrinterEntriesAndCancelStoresNothing) {
  output::PrintSettings stored;
  stored.outputType = 2;
  stored.printRange = 2;
  stored.printers = {"2,0,Proof", "1;0,Proof", "1,0,Proof", "0,0,Proof", "1,1,Gone"};
  stored.Store({"PDF File", "Proof", "Gone"});
  Open open = MakeDialog(4, {Queue("Other"), Queue("Proof", "socket://127.0.0.1:9100", true)});
  CDlgPrint& d = *open.dialog;
  const fs::path store = platform::SettingsStore::DefaultFile();
  const std::string before = Read(store.string());
  dialogs.Push([&](QDialog&) {
    EXPECT_EQ(d.Get<QComboBox>(CDlgPrint::kPrinterName)->currentText(), QStringLiteral("Proof")) << "the default queue";
    EXPECT_TRUE(d.Get<QRadioButton>(CDlgPrint::kListedLayouts)->isChecked());
    EXPECT_EQ(State(d.Get<QCheckBox>(CDlgPrint::kLayoutSize)), std::make_pair(true, true));
    EXPECT_EQ(State(d.Get<QCheckBox>(CDlgPrint::kFitToPage)), std::make_pair(false, false));
    d.Get<QComboBox>(CDlgPrint::kPrinterName)->setCurrentIndex(0);
    d.Get<QRadioButton>(CDlgPrint::kCurrentLayout)->click();
    d.Get<QCheckBox>(CDlgPrint::kPageNames)->click();
    d.reject();
  });
  EXPECT_EQ(d.DoModal(), QDialog::Rejected);
  EXPECT_EQ(Read(store.string()), before) << "Cancel writes nothing";
  EXPECT_EQ(open.layouts.size(), 4u);

  Open again = MakeDialog(4, {Queue("Other"), Queue("Proof", "socket://127.0.0.1:9100", true)});
  RunDialog(*again.dialog, [](CDlgPrint& dialog) { dialog.Get<QRadioButton>(CDlgPrint::kAllLayouts)->click(); });
  output::PrintSettings now;
  now.Load();
  EXPECT_EQ(now.printers, (std::vector<std::string>{"1,0,Proof"}));
  EXPECT_EQ(now.printRange, 1);
  EXPECT_EQ(again.dialog->Result().layoutSize, true);
}

// The widest text of a list's column, as its delegate measures it, and
// what the column has.
struct ColumnRoom {
  int needed = 0, has = 0;
};
ColumnRoom RoomOfColumn(const QTreeView& list, int column) {
  QStyleOptionViewItem option;
  option.initFrom(&list);
  option.font = list.font();
  option.fontMetrics = list.fontMetrics();
  const QModelIndex root = list.rootIndex();
  ColumnRoom room{list.header()->sectionSizeHint(column), list.columnWidth(column)};
  for (int row = 0; row < list.model()->rowCount(root); ++row)
    room.needed =
        std::max(room.needed, list.itemDelegate()->sizeHint(option, list.model()->index(row, column, root)).width());
  return room;
}

// File > Print, "PDF File", at the first window's size: the Write PDF File
// dialog on a folder of PDF files shows their sizes, types and dates
// whole, "29.50 KiB" as the widest size a file can have ("1,024.00 GiB",
// a sparse file just short of 1 TiB), and opens no wider than a
// 1366 x 768 screen, its places beside the list whole too.
TEST_F(PrintTest, TheWritePdfFileDialogShowsItsColumnsWhole) {
  ASSERT_NE(ShowNewManualJob(), nullptr);
  Frame().resize(960, 720);
  const fs::path shown = folder_.path() / "shown";
  fs::create_directories(shown / "sheets");
  std::ofstream(shown / "proof.pdf", std::ios::binary) << std::string(30208, '%');
  std::ofstream(shown / "press.pdf", std::ios::binary).put('%');
  fs::resize_file(shown / "press.pdf", (std::uintmax_t{1} << 40) - 1);
  dialogs.Push([](QDialog& d) {
    auto& print = dynamic_cast<CDlgPrint&>(d);
    print.Get<QComboBox>(CDlgPrint::kPrinterName)->setCurrentIndex(0);
    print.OkButton()->click();
  });
  QString title;
  dialogs.Push([&](QDialog& d) {
    title = d.windowTitle();
    auto& files = dynamic_cast<QFileDialog&>(d);
    files.setDirectory(QString::fromStdString(shown.string()));
    auto* list = files.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible()) << "the list of details";
    const auto whole = [&] {
      for (int column = 1; column <= 3; ++column)
        if (const ColumnRoom room = RoomOfColumn(*list, column); room.needed > room.has) return false;
      return true;
    };
    // The folder is read, its rows sorted and the columns fitted as events
    // run, in no fixed order: the large file is found by its name and the
    // wait ends on what is read below (the time is only a guard against a
    // hang).
    const QString widest = QLocale::system().formattedDataSize((std::int64_t{1} << 40) - 1);
    const auto sizeOfPress = [&] { return test::FileListText(*list, QStringLiteral("press.pdf"), 1); };
    (void)QTest::qWaitFor(
        [&] { return list->model()->rowCount(list->rootIndex()) == 3 && sizeOfPress() == widest && whole(); }, 5000);
    EXPECT_EQ(list->model()->rowCount(list->rootIndex()), 3);
    EXPECT_EQ(sizeOfPress(), widest);
    for (int column = 1; column <= 3; ++column) {
      const ColumnRoom room = RoomOfColumn(*list, column);
      EXPECT_LE(room.needed, room.has) << "column " << column;
    }
    const auto* places = files.findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_NE(places, nullptr);
    EXPECT_GE(places->width(), places->sizeHint().width());
    EXPECT_LE(d.minimumSizeHint().width(), 1366);
    EXPECT_LE(d.frameGeometry().width(), 1366);
    EXPECT_LE(d.frameGeometry().height(), 768);
    d.reject();
  });
  ASSERT_TRUE(Run(cmd::kFilePrint));
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(title, QStringLiteral("Write PDF File"));
}

// Properties edits the queue's device; the store holds it at the next open,
// and a queue that takes no PostScript prints in raster mode.
TEST_F(PrintTest, PropertiesChangeTheQueueDevice) {
  Open open = MakeDialog(2, {Queue("Proof", "socket://127.0.0.1:9100", true)});
  CDlgPrint& d = *open.dialog;
  dialogs.Push([&](QDialog&) {
    d.Get<QComboBox>(CDlgPrint::kPrinterName)->setCurrentIndex(2);
    d.Get<QPushButton>(CDlgPrint::kProperties)->click();
    EXPECT_EQ(State(d.Get<QCheckBox>(CDlgPrint::kFitToPage)), std::make_pair(true, false))
        << "no PostScript: fitted, forced";
    d.reject();
  });
  dialogs.Push([](QDialog& p) {
    auto& properties = dynamic_cast<DlgPrinterProperties&>(p);
    EXPECT_EQ(properties.DpiX()->value(), 600);
    properties.DpiX()->setValue(1200);
    properties.PostScript()->setChecked(false);
    p.accept();
  });
  d.DoModal();
  Open next = MakeDialog(2, {Queue("Proof", "socket://127.0.0.1:9100", true)});
  int shownDpi = 0;
  dialogs.Push([&](QDialog&) {
    next.dialog->Get<QComboBox>(CDlgPrint::kPrinterName)->setCurrentIndex(2);
    next.dialog->Get<QPushButton>(CDlgPrint::kProperties)->click();
    next.dialog->OkButton()->click();
  });
  dialogs.Push([&](QDialog& p) {
    shownDpi = dynamic_cast<DlgPrinterProperties&>(p).DpiX()->value();
    p.reject();  // Cancel: nothing stored
  });
  ASSERT_EQ(next.dialog->DoModal(), QDialog::Accepted);
  EXPECT_EQ(shownDpi, 1200);
  EXPECT_TRUE(next.dialog->Result().raster);
  EXPECT_EQ(platform::LoadPrinterCaps(*SettingsStoreInUse(), "Proof").dpiX, 1200);
}

// A source of `count` blank layouts whose sheet is a small PDF of our own.
class BlankSource : public output::PrintSource {
public:
  int CurrentLayout() const override { return 0; }
  int LayoutCount() const override { return 2; }
  bool HasPlateList(int) const override { return false; }
  std::vector<std::string> UsedPlates(int) const override { return {}; }
  double WidthMm(int) const override { return 100; }
  double HeightMm(int) const override { return 100; }
  bool WriteSheetPdf(int, const std::string&, const fs::path& path, const std::function<bool(int, int)>& progress) override {
    workfile_fixtures::WorkFile work;
    work.pages.emplace_back();
    workfile_fixtures::WriteWorkFile(path.string(), work);
    written.push_back(path);
    return progress(0, 1) && progress(1, 1);
  }
  std::vector<fs::path> written;
};

// Pumps events until `done`, or at least `seconds` as a guard against a
// hang: the dialogs that wait on it close within a second on a quiet
// machine, and a long job's within the seconds its caller gives.
bool PumpUntil(const std::function<bool()>& done, int seconds = 30) {
  for (int i = 0; i < seconds * 100 && !done(); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Cancel while the converter works: the job ends aborted, the window
// closes, no output file and no temporary sheet is left.
TEST_F(PrintTest, CancelDuringTheConversionDeliversNothing) {
  setenv("TESSEL_TEST_CONVERTER", "slow", 1);
  BlankSource source;
  output::PrintJobOptions options;
  options.jobName = "Brochure";
  options.layouts = {0, 1};
  options.postScriptFile = true;
  options.outputFile = folder_.path() / "out.ps";
  options.converter = PAGE_FILE_CONVERTER;
  CDlgPrintStatus status(source, options, "Device Independent PostScript File", options.outputFile.string(), &Frame());
  // The steps run inside the window's events (the conversion pumps them),
  // so the click comes from a timer once the converter has been waiting.
  bool clicked = false, closed = false;
  QTimer poll;
  int seen = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (status.What()->text() != QStringLiteral("Brochure.1") || source.written.empty() || ++seen < 10) return;
    poll.stop();
    clicked = status.isVisible();
    status.CancelButton()->click();
  });
  poll.start(20);
  // Never waits for ever on the converter, whatever goes wrong.
  QTimer::singleShot(20000, &status, [&] { status.CancelButton()->click(); });
  dialogs.Push([&](QDialog& d) { closed = PumpUntil([&] { return !d.isVisible(); }); });
  const bool printed = status.DoModal();
  unsetenv("TESSEL_TEST_CONVERTER");
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(printed);
  EXPECT_TRUE(status.Job().Aborted());
  EXPECT_FALSE(fs::exists(options.outputFile));
  ASSERT_EQ(source.written.size(), 1u);
  EXPECT_FALSE(fs::exists(source.written[0])) << "the temporary sheet goes";
}

// 10 MB of converter text: the window shows the lines of its last 16,384
// characters.
TEST_F(PrintTest, ConverterTextKeepsItsLastLines) {
  BlankSource source;
  CDlgPrintStatus status(source, {}, "Proof", "socket://127.0.0.1:9100", &Frame());
  std::string all;
  for (int i = 0; all.size() < 10'000'000; ++i) all += "%%[ line " + std::to_string(i) + " of the converter ]%%\n";
  for (std::size_t at = 0; at < all.size(); at += 4096) status.ConsoleText(std::string_view(all).substr(at, 4096));
  status.FlushConsole();
  const std::string shown = status.Console()->toPlainText().toStdString();
  ASSERT_LE(shown.size(), ConsoleTail::kLimit);
  EXPECT_GT(shown.size(), ConsoleTail::kLimit / 2);
  EXPECT_TRUE(shown == all.substr(all.size() - shown.size())) << "the last lines, whole";
  EXPECT_EQ(shown.rfind("%%[ line ", 0), 0u);
}

// The program on a document the command-line imposer made and saved
// (one-up sheets of two grey work pages), and the imposer's sheets.
class PrintDocumentTest : public PrintTest {
protected:
  void SetUp() override {
    DocumentWindowsTest::SetUp();
    workfile_fixtures::WorkFile work = TwoA4Pages();
    for (int n = 1; n <= 2; ++n)
      work.pages[n - 1].content =
          "0." + std::to_string(2 + 3 * n) + " g 0 0 595.28 841.89 re f 0 g 100 100 200 300 re f";
    const std::string pages = (folder_.path() / "pages.pdf").string();
    workfile_fixtures::WriteWorkFile(pages, work);
    sheets_ = folder_.path() / "sheets.pdf";
    document_ = folder_.path() / "Brochure.tsl";
    ASSERT_NO_FATAL_FAILURE(ImposeAndOpen(pages));
    layouts_ = Active()->Document().GetLayoutSet().GetLayoutCount();
    ASSERT_EQ(layouts_, 2);
  }
  // A work file of two A4 pages, their trim the one-up template's.
  static workfile_fixtures::WorkFile TwoA4Pages() {
    workfile_fixtures::WorkFile work;
    for (int n = 1; n <= 2; ++n) {
      workfile_fixtures::Page page;
      page.sourcePage = n;
      page.trimInfo = {{1, 0, 0, 595.28, 841.89}};
      page.content = "0.5 g 100 100 200 300 re f";
      work.pages.push_back(page);
    }
    return work;
  }
  // The work file imposed by tessel-impose on the one-up template and
  // saved as document_ (its sheets written to sheets_ when that is set),
  // then opened in the program.
  void ImposeAndOpen(const std::string& workFile) {
    const std::string sheets = sheets_.empty() ? std::string() : " -o " + pdfio_test::Quote(sheets_.string());
    const auto run = pdfio_test::RunCommand(
        pdfio_test::Quote(TESSEL_IMPOSE) + " --template " +
        pdfio_test::Quote((fs::path(TESSEL_SOURCE_DIR) / "tessel/samples/one-up.tpl").string()) + sheets +
        " --save " + pdfio_test::Quote(document_.string()) + " " + pdfio_test::Quote(workFile) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    Start(document_.string());
    ASSERT_NE(Active(), nullptr);
  }
  // Ctrl+P on the layout view.
  void PressCtrlP() {
    auto* view = dynamic_cast<CViewPlacer*>(Active()->Container().View(0));
    ASSERT_NE(view, nullptr);
    // The layout tab (a job document opens on it, but say so).
    Active()->Container().setCurrentIndex(0);
    QApplication::setActiveWindow(&Frame());
    view->setFocus();
    ASSERT_EQ(Frame().RouteChain().view, static_cast<CommandTarget*>(view)) << Active()->Container().count();
    QTest::keyClick(view->ScrollArea(), Qt::Key_P, Qt::ControlModifier);
  }
  void AnswerFile(const fs::path& path, QString* title = nullptr) {
    dialogs.Push([path, title](QDialog& d) {
      auto* name = dynamic_cast<QFileDialog&>(d).findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      if (title) *title = d.windowTitle();
      name->setText(QString::fromStdString(path.string()));
      d.done(QDialog::Accepted);
    });
  }
  fs::path sheets_, document_;
  int layouts_ = 0;
};

// Ctrl+P, "PDF File", one file: the layouts come out as the imposer drew
// its sheets; an unwritable target shows why and leaves no file.
TEST_F(PrintDocumentTest, PdfFileMatchesTheImposersSheets) {
  REQUIRE_TOOL("qpdf", "qpdf");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  int listed = 0;
  dialogs.Push([&](QDialog& d) {
    auto& print = dynamic_cast<CDlgPrint&>(d);
    listed = print.Get<QComboBox>(CDlgPrint::kPrinterName)->count();
    print.Get<QComboBox>(CDlgPrint::kPrinterName)->setCurrentIndex(0);
    print.Get<QRadioButton>(CDlgPrint::kAllLayouts)->click();
    Choose(print.Get<QComboBox>(CDlgPrint::kOddEven), 0);
    print.OkButton()->click();
  });
  const fs::path target = folder_.path() / "out" / "printed.pdf";
  fs::create_directories(target.parent_path());
  QString title;
  AnswerFile(target, &title);
  PressCtrlP();
  ASSERT_TRUE(dialogs.Done()) << "Ctrl+P opened the dialog and the file dialog " << dialogs.Runs();
  EXPECT_GE(listed, 2);
  EXPECT_EQ(title, QStringLiteral("Write PDF File"));
  ASSERT_TRUE(fs::exists(target));
  const auto check = pdfio_test::RunCommand("qpdf --check " + pdfio_test::Quote(target.string()) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.out;
  for (int page = 1; page <= layouts_; ++page) {
    SCOPED_TRACE(page);
    const placement_test::Gray ours = placement_test::RenderGray(target.string(), 20, page);
    const placement_test::Gray theirs = placement_test::RenderGray(sheets_.string(), 20, page);
    ASSERT_GT(ours.width, 0);
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    std::size_t differ = 0, inked = 0;
    for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
      differ += std::abs(int(ours.pixels[i]) - int(theirs.pixels[i])) > 8;
      inked += theirs.pixels[i] < 250;
    }
    EXPECT_LE(differ, ours.pixels.size() / 200) << differ << " of " << ours.pixels.size();
    EXPECT_GE(inked, ours.pixels.size() / 20) << "the pages are on the sheet";
  }

  // A target in a folder that does not exist.
  const fs::path bad = folder_.path() / "missing" / "printed.pdf";
  std::string message;
  dialogs.Push([](QDialog& d) { dynamic_cast<CDlgPrint&>(d).OkButton()->click(); });
  AnswerFile(bad);
  ReadMessage(&message);
  ASSERT_TRUE(Run(cmd::kFilePrint));
  EXPECT_TRUE(dialogs.Done());
  EXPECT_FALSE(message.empty());
  EXPECT_FALSE(fs::exists(bad));
  EXPECT_FALSE(fs::exists(bad.parent_path()));
}

// The private print service: the dialog lists its queues; printed to the
// loopback raw queue through the real converter, the bytes arrive,
// "Print Status" closes and nothing of the converter reached the program's
// standard output or error; with the service stopped only the file outputs
// are left.
TEST_F(PrintDocumentTest, LoopbackQueueReceivesThePrintedLayouts) {
  using platform_test::PrivateCups;
  ASSERT_TRUE(PrivateCups::Installed()) << "cupsd or its socket backend is missing (package cups)";
  PRIVATE_CUPS_WITH_RAW_QUEUE(listener, cups);
  ASSERT_TRUE(cups.AddRawQueue("fileq", "file:///dev/null"));
  InstallPrintConverter(Q5_BINARY);

  QStringList names;
  dialogs.Push([&](QDialog& d) {
    auto& print = dynamic_cast<CDlgPrint&>(d);
    auto* printers = print.Get<QComboBox>(CDlgPrint::kPrinterName);
    for (int i = 0; i < printers->count(); ++i) names << printers->itemText(i);
    const int file = printers->findText(QStringLiteral("fileq"));
    ASSERT_GE(file, 2);
    printers->setCurrentIndex(file);
    EXPECT_EQ(State(print.Get<QCheckBox>(CDlgPrint::kPrintToFile)), std::make_pair(true, false));
    printers->setCurrentIndex(printers->findText(QStringLiteral("rawq")));
    EXPECT_EQ(State(print.Get<QCheckBox>(CDlgPrint::kPrintToFile)), std::make_pair(false, true));
    print.Get<QCheckBox>(CDlgPrint::kLayoutSize)->setChecked(false);
    print.Get<QRadioButton>(CDlgPrint::kListedLayouts)->click();
    print.Get<QLineEdit>(CDlgPrint::kRange)->setText(QStringLiteral("2"));
    print.OkButton()->click();
  });
  // The sheet is larger than the queue's A4 and printed as it stands: the
  // warning is answered with OK.
  std::string warning;
  ReadMessage(&warning);
  bool closed = false;
  QString what;
  dialogs.Push([&](QDialog& d) {
    auto& status = dynamic_cast<CDlgPrintStatus&>(d);
    closed = PumpUntil([&] { return !d.isVisible(); }, 120);
    what = status.What()->text();
  });
  // The converter's banner and progress stay off the program's own
  // standard output and error.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  PressCtrlP();
  const std::string console = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(console.find("interpreter"), std::string::npos) << console;
  EXPECT_EQ(console.find(" byte "), std::string::npos) << console;
  ASSERT_TRUE(dialogs.Done());
  EXPECT_EQ(names.mid(0, 2), (QStringList{QStringLiteral("PDF File"), QStringLiteral("Device Independent PostScript File")}));
  EXPECT_TRUE(names.contains(QStringLiteral("rawq")) && names.contains(QStringLiteral("fileq"))) << names.join(',').toStdString();
  EXPECT_NE(warning.find("larger than the paper of \"rawq\" (210 x 297 mm)"), std::string::npos) << warning;
  EXPECT_TRUE(closed);
  EXPECT_EQ(what, QStringLiteral("Brochure.2"));
  ASSERT_TRUE(listener.WaitFor(1)) << cups.Log();
  const std::string bytes = listener.Received()[0];
  EXPECT_NE(bytes.find("savelevel_TSLPRN"), std::string::npos);
  EXPECT_NE(bytes.find("%%EOF"), std::string::npos);

  cups.Stop();
  int entries = -1;
  dialogs.Push([&](QDialog& d) {
    entries = dynamic_cast<CDlgPrint&>(d).Get<QComboBox>(CDlgPrint::kPrinterName)->count();
    d.reject();
  });
  EXPECT_TRUE(Run(cmd::kFilePrint));
  EXPECT_EQ(entries, 2) << "the file outputs only";
}

// A sheet larger than the queue's paper, printed as it stands ("Use page
// layout size as paper size" and "Fit to page" off): a warning names both
// sizes before anything starts, and Cancel leaves the job unprinted.
TEST_F(PrintDocumentTest, ASheetLargerThanThePaperIsWarnedOf) {
  using platform_test::PrivateCups;
  ASSERT_TRUE(PrivateCups::Installed()) << "cupsd or its socket backend is missing (package cups)";
  PRIVATE_CUPS_WITH_RAW_QUEUE(listener, cups);
  InstallPrintConverter(Q5_BINARY);
  dialogs.Push([&](QDialog& d) {
    auto& print = dynamic_cast<CDlgPrint&>(d);
    auto* printers = print.Get<QComboBox>(CDlgPrint::kPrinterName);
    printers->setCurrentIndex(printers->findText(QStringLiteral("rawq")));
    print.Get<QCheckBox>(CDlgPrint::kLayoutSize)->setChecked(false);
    print.Get<QCheckBox>(CDlgPrint::kFitToPage)->setChecked(false);
    print.OkButton()->click();
  });
  std::string warning;
  QString caption;
  dialogs.Push([&](QDialog& d) {
    auto* box = d.findChild<QPlainTextEdit*>();
    ASSERT_NE(box, nullptr);
    warning = box->toPlainText().toStdString();
    caption = d.windowTitle();
    d.done(2);  // Cancel
  });
  PressCtrlP();
  ASSERT_TRUE(dialogs.Done()) << dialogs.Runs();
  EXPECT_EQ(caption, QStringLiteral("Warning"));
  const CPageLayoutSet& set = Active()->Document().GetLayoutSet();
  const std::string sheet = common::FormatFixed(set.GetLayout(0)->GetWidth(), 0) + " x " +
                            common::FormatFixed(set.GetLayout(0)->GetHeight(), 0) + " mm";
  EXPECT_NE(warning.find("The sheet (" + sheet + ") is larger than the paper of \"rawq\" (210 x 297 mm)"),
            std::string::npos)
      << warning;
  EXPECT_FALSE(listener.WaitFor(1, std::chrono::seconds(1))) << "nothing was printed";
}

// The template tab printed through the print dialog to a PDF file: one
// page whose picture is the tab's (probes against the view's own grab);
// Print Preview shows that one page.
TEST_F(PrintDocumentTest, TemplateTabPrintsItsPicture) {
  REQUIRE_TOOL("pdfinfo", "poppler-utils");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  Active()->Container().setCurrentIndex(1);
  auto* view = dynamic_cast<CViewTemplate*>(Active()->Container().View(1));
  ASSERT_NE(view, nullptr);
  Frame().resize(900, 700);
  QApplication::processEvents();
  const QImage shown = view->Client()->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
  ASSERT_FALSE(shown.isNull());
  const fs::path pdf = folder_.path() / "template.pdf";
  dialogs.Push([&](QDialog& d) {
    QPrinter* printer = dynamic_cast<QPrintDialog&>(d).printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf.string()));
    d.done(QDialog::Accepted);
  });
  ASSERT_TRUE(Run(cmd::kFilePrint));
  ASSERT_TRUE(dialogs.Done());
  const auto info = pdfio_test::RunCommand("pdfinfo " + pdfio_test::Quote(pdf.string()));
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_TRUE(std::regex_search(info.out, std::regex("Pages: +1\n"))) << info.out;
  const placement_test::Gray page = placement_test::RenderGray(pdf.string(), 50);
  ASSERT_GT(page.width, 0);
  // Where the picture lies on the page: fitted into the paper, centred (the
  // paper's margins are small beside the difference of the two shapes).
  const double scale = std::min(double(page.width) / shown.width(), double(page.height) / shown.height());
  const double ox = (page.width - shown.width() * scale) / 2, oy = (page.height - shown.height() * scale) / 2;
  const int background = qGray(qRgb(CViewTemplate::kBackground.r, CViewTemplate::kBackground.g, CViewTemplate::kBackground.b));
  int probes = 0, agree = 0, sheet = 0;
  for (int gy = 1; gy < 20; ++gy)
    for (int gx = 1; gx < 20; ++gx) {
      const int x = shown.width() * gx / 20, y = shown.height() * gy / 20;
      const int want = qGray(shown.pixel(x, y));
      // Only probes inside flat areas: the same grey all around.
      bool flat = true;
      for (int d = -3; d <= 3 && flat; ++d)
        flat = qGray(shown.pixel(std::clamp(x + d, 0, shown.width() - 1), y)) == want &&
               qGray(shown.pixel(x, std::clamp(y + d, 0, shown.height() - 1))) == want;
      if (!flat) continue;
      const int px = static_cast<int>(ox + (x + 0.5) * scale), py = static_cast<int>(oy + (y + 0.5) * scale);
      if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
      ++probes;
      agree += std::abs(page.At(px, py) - want) <= 24;
      sheet += std::abs(want - background) > 24;
    }
  ASSERT_GT(probes, 50);
  EXPECT_GE(agree, probes * 9 / 10) << agree << " of " << probes;
  EXPECT_GT(sheet, 0) << "the sheets are in the picture";

  int pages = -1;
  dialogs.Push([&](QDialog& d) {
    auto* widget = d.findChild<QPrintPreviewWidget*>();
    ASSERT_NE(widget, nullptr);
    widget->updatePreview();
    QApplication::processEvents();
    pages = widget->pageCount();
    d.done(0);
  });
  ASSERT_TRUE(Run(cmd::kFilePrintPreview));
  EXPECT_EQ(pages, 1);
}

// A saved job whose second work page reaches a reference loop through its
// font (nothing that opening the file reads), printed from the program.
class PrintDamagedPageTest : public PrintDocumentTest {
protected:
  void SetUp() override {
    DocumentWindowsTest::SetUp();
    workfile_fixtures::WorkFile work = TwoA4Pages();
    work.pages[1].loopingResources = {{"Font", "", "", ""}};
    work_ = (folder_.path() / "damaged.pdf").string();
    workfile_fixtures::WriteWorkFile(work_, work);
    document_ = folder_.path() / "Damaged.tsl";
    ImposeAndOpen(work_);
  }
  // Ctrl+P to output `entry` of the printer list into `target`, the
  // layouts `range` (empty: all); the message shown, read and closed.
  std::string PrintTo(int entry, const fs::path& target, const QString& range = {}) {
    dialogs.Push([entry, range](QDialog& d) {
      auto& print = dynamic_cast<CDlgPrint&>(d);
      print.Get<QComboBox>(CDlgPrint::kPrinterName)->setCurrentIndex(entry);
      if (range.isEmpty()) {
        print.Get<QRadioButton>(CDlgPrint::kAllLayouts)->click();
      } else {
        print.Get<QRadioButton>(CDlgPrint::kListedLayouts)->click();
        print.Get<QLineEdit>(CDlgPrint::kRange)->setText(range);
      }
      print.OkButton()->click();
    });
    AnswerFile(target);
    // The PostScript file is written by the print job, in its status window.
    if (entry == 1) dialogs.Push([](QDialog& d) { PumpUntil([&] { return !d.isVisible(); }); });
    std::string message;
    ReadMessage(&message);
    PressCtrlP();
    EXPECT_TRUE(dialogs.Done()) << dialogs.Runs();
    return message;
  }
  std::string work_;
};

// The sheet PDF of "PDF File" (both layouts) and the one that "Device
// Independent PostScript File" converts (the second layout, where the
// page is) cannot be written: each output says which page of which work
// file is damaged, leaves no file, and the program goes on with the
// document as it was.
TEST_F(PrintDamagedPageTest, TheOutputNamesTheDamagedPageAndWritesNothing) {
  const std::string damage = "page 2 of the work file \"" + work_ + "\" is damaged (invalid structure)";
  const fs::path pdf = folder_.path() / "sheets.pdf", ps = folder_.path() / "sheets.ps";
  const std::string pdfMessage = PrintTo(0, pdf);
  EXPECT_EQ(pdfMessage, "cannot write \"" + pdf.string() + "\": " + damage);
  EXPECT_FALSE(fs::exists(pdf));
  const std::string psMessage = PrintTo(1, ps, QStringLiteral("2"));
  EXPECT_NE(psMessage.find("The sheet \"Damaged.2\" cannot be written: " + damage + "."), std::string::npos)
      << psMessage;
  EXPECT_FALSE(fs::exists(ps));
  ASSERT_NE(Active(), nullptr);
  EXPECT_FALSE(Active()->Document().IsModified());
  EXPECT_EQ(Active()->Document().GetLayoutSet().GetLayoutCount(), 2);
  for (const auto& entry : fs::directory_iterator(folder_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A job separated by the program that made it (2 printed pages of 5 plates,
// "%%PlateColor" comments) converted with the main job's line, imposed by
// tessel-impose on the one-up template and printed from the program "as
// separations" through a private print service's raw queue: one page per
// plate of each layout, each headed by its plate's name, and Ghostscript
// draws each printed plate as it draws that plate of the job, where the
// template puts the trim.
class PrintSeparatedJobTest : public PrintDocumentTest {
protected:
  void SetUp() override {
    DocumentWindowsTest::SetUp();
    const fs::path ps = folder_.path() / "plates.ps";
    std::ofstream(ps) << job_.Source();
    const auto convert = pdfio_test::RunCommand("cd " + pdfio_test::Quote(folder_.path().string()) + " && " +
                                                pdfio_test::Quote(Q5_BINARY) +
                                                " /colorseparation /r=2540 /findtrim /ppdf plates.ps 2>&1");
    ASSERT_EQ(convert.status, 0) << convert.out;
    document_ = folder_.path() / "Plates.tsl";
    ASSERT_NO_FATAL_FAILURE(ImposeAndOpen((folder_.path() / "plates.pdf").string()));
    ASSERT_EQ(Active()->Document().GetLayoutSet().GetLayoutCount(), 2) << "one layout per printed page";
  }
  // Page n (from 1) of a PostScript file drawn by Ghostscript at 2 px/mm.
  placement_test::Gray Draw(const fs::path& file, int n) {
    const fs::path out = folder_.path() / ("drawn" + std::to_string(n) + ".pgm");
    const auto run = pdfio_test::RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r50.8 "
                                            "-dGraphicsAlphaBits=1 -dFirstPage=" + std::to_string(n) + " -dLastPage=" +
                                            std::to_string(n) + " -sOutputFile=" + pdfio_test::Quote(out.string()) +
                                            " " + pdfio_test::Quote(file.string()) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.out;
    return placement_test::ReadPgm(out.string());
  }
  // Ctrl+P as the operator prints: the raw queue, the layout as paper
  // size, all layouts, as separations or as a colour preview. The
  // dialog's colour list goes to `colours`; the bytes the queue received
  // to `received`.
  void Print(bool asPreview, QStringList* colours, std::string& received) {
    using platform_test::PrivateCups;
    ASSERT_TRUE(PrivateCups::Installed()) << "cupsd or its socket backend is missing (package cups)";
    REQUIRE_TOOL("gs", "ghostscript");
    PRIVATE_CUPS_WITH_RAW_QUEUE(listener, cups);
    InstallPrintConverter(Q5_BINARY);
    dialogs.Push([&](QDialog& d) {
      auto& print = dynamic_cast<CDlgPrint&>(d);
      auto* printers = print.Get<QComboBox>(CDlgPrint::kPrinterName);
      printers->setCurrentIndex(printers->findText(QStringLiteral("rawq")));
      auto* layoutSize = print.Get<QCheckBox>(CDlgPrint::kLayoutSize);
      if (!layoutSize->isChecked()) layoutSize->click();
      print.Get<QRadioButton>(CDlgPrint::kAllLayouts)->click();
      Choose(print.Get<QComboBox>(CDlgPrint::kOddEven), 0);
      auto* separations = print.Get<QRadioButton>(CDlgPrint::kAsSeparations);
      EXPECT_TRUE(separations->isEnabled()) << "the layouts hold lists of plates";
      print.Get<QRadioButton>(asPreview ? CDlgPrint::kAsPreview : CDlgPrint::kAsSeparations)->click();
      auto* list = print.Get<QListWidget>(CDlgPrint::kColourList);
      EXPECT_EQ(list->isEnabled(), !asPreview);
      if (colours)
        for (int i = 0; i < list->count(); ++i) *colours << list->item(i)->text();
      print.OkButton()->click();
    });
    bool closed = false;
    dialogs.Push([&](QDialog& d) { closed = PumpUntil([&] { return !d.isVisible(); }, 240); });
    PressCtrlP();
    ASSERT_TRUE(dialogs.Done());
    EXPECT_TRUE(closed);
    ASSERT_TRUE(listener.WaitFor(1)) << cups.Log();
    received = listener.Received()[0];
  }
  test_support::PreSeparatedJob job_;
};

TEST_F(PrintSeparatedJobTest, EveryPlatePrintsAsTheJobsPlate) {
  QStringList colours;
  std::string bytes;
  Print(false, &colours, bytes);
  if (HasFatalFailure()) return;
  QStringList plates;
  for (const std::string& p : job_.plates) plates << QString::fromStdString(p);
  EXPECT_EQ(colours, plates);
  const fs::path received = folder_.path() / "received.ps";
  std::ofstream(received, std::ios::binary) << bytes;

  // Each printed page is headed by its plate, layout by layout.
  std::vector<std::string> headed;
  for (std::size_t at = bytes.find("%%PlateColor: "); at != std::string::npos;
       at = bytes.find("%%PlateColor: ", at + 1))
    headed.push_back(bytes.substr(at + 14, bytes.find("\r\n", at) - at - 14));
  std::vector<std::string> expected;
  for (int layout = 0; layout < job_.pages; ++layout) expected.insert(expected.end(), job_.plates.begin(), job_.plates.end());
  ASSERT_EQ(headed, expected);

  // The trim: (40, 33) px from the top-left corner of the job's page,
  // (110, 153) px on the 320 x 450 mm sheet (the printed page's extra
  // pixel row, from rounding the paper up to whole points, is on top).
  for (std::size_t n = 1; n <= headed.size(); ++n) {
    SCOPED_TRACE(headed[n - 1] + " of layout " + std::to_string((n - 1) / job_.plates.size() + 1));
    const placement_test::Gray source = Draw(folder_.path() / "plates.ps", static_cast<int>(n));
    const placement_test::Gray printed = Draw(received, static_cast<int>(n));
    ASSERT_EQ(source.width, 500);
    ASSERT_GE(printed.width, 640);
    ASSERT_GE(printed.height, 900);
    const placement_test::TrimComparison c = placement_test::CompareTrim(source, printed);
    EXPECT_LE(c.differ, c.all / 200) << c.differ << " of " << c.all;
    EXPECT_GT(c.inked, c.all / 50) << "the plate has its bars";
  }
}

// The same job printed "as color preview": one page per layout, no plate
// heading, and under Ghostscript's tiffsep each plate of the printed page
// lies on its own separation, as Ghostscript draws that plate of the job.
TEST_F(PrintSeparatedJobTest, TheColourPreviewPrintsEveryPlateInItsInk) {
  std::string bytes;
  Print(true, nullptr, bytes);
  if (HasFatalFailure()) return;
  EXPECT_EQ(bytes.find("%%PlateColor"), std::string::npos);
  const fs::path received = folder_.path() / "preview.ps";
  std::ofstream(received, std::ios::binary) << bytes;
  placement_test::ExpectPlatesInTheirInks(received, folder_.path() / "plates.ps", job_, folder_.path() / "seps");
}

// The layout view shows a printed page of the job as the colour preview
// prints it: the five plates' bars side by side, each in its ink (the spot
// Gold, which no colour book knows, in the stand-in red), not the first
// plate alone in black.
TEST_F(PrintSeparatedJobTest, TheLayoutViewShowsEveryPlateInItsInk) {
  auto* view = dynamic_cast<CViewPlacer*>(Active()->Container().View(0));
  ASSERT_NE(view, nullptr);
  Active()->Container().setCurrentIndex(0);
  QApplication::processEvents();
  const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (const char* keep = std::getenv("TESSEL_KEEP_GRABS")) shot.save(QString::fromLocal8Bit(keep) + "/colour-preview.png");
  struct Ink {
    const char* name;
    std::function<bool(const QColor&)> is;
  };
  const Ink inks[] = {
      {"Cyan", [](const QColor& c) { return c.red() < 80 && c.green() > 110 && c.blue() > 170; }},
      {"Magenta", [](const QColor& c) { return c.red() > 170 && c.green() < 80 && c.blue() > 90; }},
      {"Yellow", [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() < 80; }},
      {"Black", [](const QColor& c) { return c.red() < 70 && c.green() < 70 && c.blue() < 70; }},
      {"Gold", [](const QColor& c) { return c.red() > 170 && c.green() < 80 && c.blue() < 80; }},
  };
  double previous = -1;
  for (const Ink& ink : inks) {
    SCOPED_TRACE(ink.name);
    // Where the ink is: a bar, left of the next plate's.
    long count = 0;
    double sumX = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (ink.is(shot.pixelColor(x, y))) ++count, sumX += x;
    ASSERT_GT(count, 20) << "no bar in " << ink.name;
    EXPECT_GT(sumX / count, previous) << "the bars in the job's order";
    previous = sumX / count;
  }
}

// The separated job's work file changes on disk while the job is open.
// Printed to a PDF file or as a colour preview to the private print
// service's queue, nothing is written or sent, and the message names the
// file and what to do; the job stays as it was.
class PrintChangedWorkFileTest : public PrintSeparatedJobTest {
protected:
  void SetUp() override {
    PrintSeparatedJobTest::SetUp();
    if (HasFatalFailure()) return;
    work_ = fs::canonical(folder_.path() / "plates.pdf");
    kept_ = folder_.path() / "kept.pdf";
    fs::copy_file(work_, kept_);
  }
  // The program started anew on the job, over the work file as q5 wrote it.
  void Reopen() {
    fs::copy_file(kept_, work_.string() + ".new");
    fs::rename(work_.string() + ".new", work_);
    Start(document_.string());
    ASSERT_NE(Active(), nullptr);
  }
  // `cp from plates.pdf`: the work file written over where it stands.
  void CopyInPlace(const fs::path& from) { fs::copy_file(from, work_, fs::copy_options::overwrite_existing); }
  // The header of page 1's Cyan plate's content object (the job's first
  // work page) overwritten where it stands.
  void DamageInPlace() {
    std::unique_ptr<PDFIO::Document> document(PDFIO::Document::Open(work_.c_str(), 0, ""));
    ASSERT_TRUE(document);
    PDFIO::Object page, contents, first;
    document->GetPage(page, 0);
    PDFIO::Object::Resolve(page);
    page.Lookup(contents, PDFIO::Atom(PDFIO::NameId::kContents));
    if (contents.Type() == PDFOBJ_ARRAY) contents = contents.GetAt(first, 0);
    ASSERT_EQ(contents.Type(), PDFOBJ_REF);
    const PDFIO::XrefSlot* slot = document->FindXrefSlot(contents.RefNumber(), contents.RefGeneration());
    ASSERT_TRUE(slot && slot->offset > 0);
    const std::int64_t at = slot->offset;
    document.reset();
    PDFIO::ClearStack();
    std::fstream(work_, std::ios::in | std::ios::out | std::ios::binary).seekp(at) << "xxxxxxxx";
  }
  // Ctrl+P as the operator prints: into the PDF file `target`, or (target
  // empty) as a colour preview to the queue "rawq", the layout as paper
  // size, all layouts. The message shown is read and closed into
  // `message` when given; without one, none may open.
  void PrintOut(const fs::path& target, std::string* message) {
    dialogs.Push([target](QDialog& d) {
      auto& print = dynamic_cast<CDlgPrint&>(d);
      auto* printers = print.Get<QComboBox>(CDlgPrint::kPrinterName);
      printers->setCurrentIndex(target.empty() ? printers->findText(QStringLiteral("rawq")) : 0);
      auto* layoutSize = print.Get<QCheckBox>(CDlgPrint::kLayoutSize);
      if (!layoutSize->isChecked()) layoutSize->click();
      print.Get<QRadioButton>(CDlgPrint::kAllLayouts)->click();
      Choose(print.Get<QComboBox>(CDlgPrint::kOddEven), 0);
      if (target.empty()) print.Get<QRadioButton>(CDlgPrint::kAsPreview)->click();
      print.OkButton()->click();
    });
    if (target.empty()) {
      // "Print Status" and the message it shows, in whichever order they
      // come: a refused job's message opens while the window opens.
      const auto step = [message](QDialog& d) {
        if (dynamic_cast<CDlgPrintStatus*>(&d)) {
          PumpUntil([&] { return !d.isVisible(); }, 240);
          return;
        }
        auto* box = d.findChild<QPlainTextEdit*>();
        ASSERT_NE(box, nullptr);
        if (message) *message = box->toPlainText().toStdString();
        d.done(1);
      };
      dialogs.Push(step);
      if (message) dialogs.Push(step);
    } else {
      AnswerFile(target);
      if (message) ReadMessage(message);
    }
    PressCtrlP();
    EXPECT_TRUE(dialogs.Done()) << dialogs.Runs();
  }
  fs::path work_, kept_;
};

TEST_F(PrintChangedWorkFileTest, NothingIsWrittenOrSentAndTheFileIsNamed) {
  using platform_test::PrivateCups;
  ASSERT_TRUE(PrivateCups::Installed()) << "cupsd or its socket backend is missing (package cups)";
  PRIVATE_CUPS_WITH_RAW_QUEUE(listener, cups);
  InstallPrintConverter(Q5_BINARY);
  // Another job's work file, for the copy over it.
  workfile_fixtures::WorkFile other = TwoA4Pages();
  const fs::path otherFile = folder_.path() / "other.pdf";
  workfile_fixtures::WriteWorkFile(otherFile.string(), other);
  PDFIO::ClearStack();
  const std::string name = "\"" + work_.string() + "\"";
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string says;
  };
  const Case cases[] = {
      {"damaged in place", [&] { DamageInPlace(); },
       name + " cannot be read anew: it is a damaged work file (syntax error or damaged file). Put back the file the "
              "job was made with, then print again."},
      {"replaced in place", [&] { CopyInPlace(otherFile); },
       name + " no longer holds the pages the job placed: put back the file the job was made with, or remove the "
              "work file from the job and add it again."},
      {"converted again",
       [&] {
         const auto convert = pdfio_test::RunCommand("cd " + pdfio_test::Quote(folder_.path().string()) + " && " +
                                                     pdfio_test::Quote(Q5_BINARY) +
                                                     " /colorseparation /r=2540 /findtrim /ppdf plates.ps 2>&1");
         ASSERT_EQ(convert.status, 0) << convert.out;
       },
       name + " has been read anew, as its pages still fit the job: print again to print it as it is now."},
  };
  const fs::path pdf = folder_.path() / "sheets.pdf";
  for (const Case& c : cases) {
    for (const bool toQueue : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (toQueue ? ", to the queue" : ", to a PDF file"));
      ASSERT_NO_FATAL_FAILURE(Reopen());
      c.change();
      std::string message;
      PrintOut(toQueue ? fs::path() : pdf, &message);
      EXPECT_NE(message.find("Nothing was written: the work files below changed on disk after the job read them."),
                std::string::npos)
          << message;
      EXPECT_NE(message.find(c.says), std::string::npos) << message;
      EXPECT_FALSE(fs::exists(pdf));
      EXPECT_FALSE(Active()->Document().IsModified());
    }
  }
  EXPECT_FALSE(listener.WaitFor(1, std::chrono::seconds(1))) << "nothing reached the queue";
}

// The good file copied back over the damaged one: the next output reads it
// anew and says so, the one after prints the sheets as the job printed them
// before the damage.
TEST_F(PrintChangedWorkFileTest, AGoodFileCopiedBackIsReadAnewThenPrints) {
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  const fs::path before = folder_.path() / "before.pdf", after = folder_.path() / "after.pdf";
  PrintOut(before, nullptr);
  ASSERT_TRUE(fs::exists(before)) << "the unchanged job prints";
  DamageInPlace();
  std::string damaged, readAnew;
  PrintOut(after, &damaged);
  EXPECT_NE(damaged.find("cannot be read anew"), std::string::npos) << damaged;
  CopyInPlace(kept_);
  PrintOut(after, &readAnew);
  EXPECT_NE(readAnew.find("has been read anew"), std::string::npos) << readAnew;
  ASSERT_FALSE(fs::exists(after));
  PrintOut(after, nullptr);
  ASSERT_TRUE(fs::exists(after));
  const int pages = job_.pages * static_cast<int>(job_.plates.size());
  for (int page = 1; page <= pages; ++page) {
    SCOPED_TRACE(page);
    const placement_test::Gray was = placement_test::RenderGray(before.string(), 20, page);
    const placement_test::Gray is = placement_test::RenderGray(after.string(), 20, page);
    ASSERT_GT(was.width, 0);
    EXPECT_EQ(is.pixels, was.pixels);
    EXPECT_LT(*std::min_element(was.pixels.begin(), was.pixels.end()), 128) << "the plate has its bars";
  }
}

}  // namespace
}  // namespace tessel
