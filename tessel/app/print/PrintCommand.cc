/*
 * Runs the print command. It builds the print lists under a wait cursor, shows the print dialog,
 * then either writes PDF files itself or fills a print job's options and hands them to the print
 * status dialog, which runs the job. Output type 0 writes PDFs, type 1 a PostScript file, and any
 * other goes to a printer queue, optionally into a file. Each file target is asked with a save
 * dialog, and Cancel there ends the command quietly. A failed PDF output or an aborted job makes
 * every open document draw again.
 */
#include "tessel/app/print/PrintCommand.h"

#include <QFileDialog>
#include <QWidget>
#include <optional>

#include "common/Numbers.h"
#include "platform/SettingsStore.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/UserFeedback.h"
#include "tessel/app/frame/ShowMessage.h"
#include "tessel/app/print/PrintDialog.h"
#include "tessel/app/print/PrintLists.h"
#include "tessel/app/print/PrintStatus.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegSettings.h"
#include "tessel/output/LayoutPrintSource.h"
#include "tessel/output/PrintRecords.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// The function-local static is made on first use and lives for the program's life.
// InstallPrintConverter sets it, and every non-PDF job copies it into its options; it stays an
// empty path until installed.
fs::path& Converter() {
  static fs::path converter;
  return converter;
}

// The file an output goes to, asked with a save dialog; none on Cancel.
std::optional<fs::path> AskOutputFile(QWidget* parent, const std::string& caption, const CDocumentTESSEL& document,
                                      const char* suffix, const QString& filter) {
  QFileDialog dialog(parent, QString::fromStdString(caption));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QString::fromLatin1(suffix));
  dialog.setNameFilters({filter, QStringLiteral("All Files (*)")});
  // The proposed name is the document's folder joined with its plain title, with the extension
  // swapped for the suffix. For example, title "plan.tsl" in folder "jobs" proposes
  // "jobs/plan.pdf".
  fs::path proposed = fs::path(document.GetPathName()).parent_path() / document.GetPlainTitle();
  proposed.replace_extension(suffix);
  dialog.selectFile(QString::fromStdString(proposed.string()));
  if (platform::CurrentDialogRunner().DoModal(dialog) != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  // An accepted dialog that returns no name, or an empty one, counts as Cancel.
  if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
  return fs::path(files.front().toStdString());
}

void ShowError(const std::string& text) { ShowMessageText(MessageBoxEntry(501), text, MessageBoxEntry(3), 1, 1, 4); }

// A layout printed as it stands on paper smaller than itself comes out as
// its lower left corner without a word: the operator is told before the
// job starts and may go back. True to print.
bool PrintDespitePaper(const output::LayoutPrintSource& source, const output::PrintJobOptions& options) {
  // Only the first layout that does not fit asks, and that one answer decides for the whole job;
  // the layouts after it are not checked. If every layout fits, or there are none, printing goes
  // on.
  for (const int layout : options.layouts) {
    output::PrintPageSetup page;
    page.layoutSize = options.layoutSize;
    page.fit2Page = options.fit2Page;
    page.widthMm = source.WidthMm(layout);
    page.heightMm = source.HeightMm(layout);
    page.caps = options.caps;
    if (output::SheetFitsPaper(page)) continue;
    const output::PaperSize paper = output::PaperSizeMm(options.caps);
    const auto mm = [](double v) { return common::FormatFixed(v, 0); };
    const std::string text = "The sheet (" + mm(page.widthMm) + " x " + mm(page.heightMm) +
                             " mm) is larger than the paper of \"" + options.printer + "\" (" + mm(paper.widthMm) +
                             " x " + mm(paper.heightMm) +
                             " mm) and is not scaled: only its lower left part will be printed.\n\nTurn on \"Use page "
                             "layout size as paper size\" or \"Fit to page\" to print it whole. Print anyway?";
    // A returned 1 is read as the choice to print; any other returned value stops the job.
    return ShowMessageText(MessageBoxEntry(503), text, MessageBoxEntry(1), 2, 2, 3) == 1;
  }
  return true;
}

// An output stopped by a work file that changed on disk may have read it
// anew: every document that shows its pages draws them again.
void RedrawOpenDocuments() {
  for (CDocumentTESSEL* open : CDocumentTESSEL::GetOpenDocuments()) {
    open->RequestRedraw();
    open->FlushViewUpdates();
  }
}

}  // namespace

void InstallPrintConverter(std::filesystem::path converter) { Converter() = std::move(converter); }

bool RunPrintCommand(CDocumentTESSEL& document, QWidget* parent) {
  CPageLayoutSet& set = document.GetLayoutSet();
  PrintLists lists;
  std::optional<CDlgPrint> dialog;
  {
    platform::WaitCursor wait;
    lists = MakePrintLists(set);
    dialog.emplace(lists.layouts, lists.current, lists.colours, lists.hasPlateLists,
                   output::PrinterList(platform::ListPrinters()), parent);
  }
  // Only Cancel in the print dialog returns false. From here on the command returns true, even
  // when a later file dialog is cancelled or the output fails.
  if (dialog->DoModal() != QDialog::Accepted) return false;
  const output::PrintDialogResult& result = dialog->Result();
  output::LayoutPrintSource source(set);

  // PDF output is written here directly, without the status dialog; a failure shows the source's
  // last error.
  if (result.outputType == 0) {
    const auto target = AskOutputFile(parent, PrintEntry("FilmView", 1).Text(), document, "pdf",
                                      QStringLiteral("PDF Files (*.pdf)"));
    if (!target) return true;
    output::LayoutPrintSource::PdfFileOptions options;
    options.layouts = lists.layouts;
    options.colours = lists.colours;
    options.allTypeAsColor = result.allTypeAsColor;
    options.where = result.where;
    options.target = *target;
    std::vector<fs::path> written;
    bool ok;
    {
      platform::WaitCursor wait;
      ok = source.WritePdfFiles(options, written);
    }
    if (!ok) {
      ShowError(source.LastError());
      RedrawOpenDocuments();
    }
    return true;
  }

  output::PrintJobOptions options;
  // The job is named by the document's title without its file type.
  fs::path title(document.GetPlainTitle());
  // Only a ".tsl" extension is removed. "plan.tsl" names the job "plan", "plan.pdf" keeps its full
  // name, and an empty title gives "Untitled".
  if (title.extension() == ".tsl") title.replace_extension();
  options.jobName = title.empty() ? std::string("Untitled") : title.string();
  options.layouts = lists.layouts;
  options.colours = lists.colours;
  options.allTypeAsColor = result.allTypeAsColor;
  options.fit2Page = result.fit2Page;
  options.layoutSize = result.layoutSize;
  options.raster = result.raster;
  options.converter = Converter();
  // The status dialog gets this selected name along with the port. The port is the output file for
  // a PostScript file, or else the printer's device URI, which the chosen file replaces when
  // printing to a file.
  std::string where = dialog->SelectedName();
  std::string port;
  if (result.outputType == 1) {
    const auto target = AskOutputFile(parent, PrintEntry("PrintToPrinter", 6).Text(), document, "ps",
                                      QStringLiteral("PostScript Files (*.ps)"));
    if (!target) return true;
    options.postScriptFile = true;
    options.where = result.where;
    options.outputFile = *target;
    port = target->string();
  } else {
    const platform::PrinterInfo* printer = dialog->SelectedPrinter();
    if (!printer) return true;
    options.printer = printer->name;
    // Capabilities are loaded only when a settings store is in use. Otherwise options.caps keeps
    // its default, and the paper check below uses that default.
    if (platform::SettingsStore* store = SettingsStoreInUse()) options.caps = platform::LoadPrinterCaps(*store, printer->name);
    port = printer->deviceUri;
    // The check must run after printer and caps are set, because it compares each layout with the
    // paper they give and names the printer in its message.
    if (!PrintDespitePaper(source, options)) return true;
    // A queue whose device is a file writes that file itself.
    if (result.printToFile && !printer->FilePort()) {
      const auto target = AskOutputFile(parent, PrintEntry("PrintToPrinter", 6).Text(), document, "ps",
                                        QStringLiteral("PostScript Files (*.ps)"));
      if (!target) return true;
      options.outputFile = *target;
      port = target->string();
    }
  }
  // The options are moved into the status dialog, which runs the job modally. Afterwards only an
  // abort makes the open documents draw again.
  CDlgPrintStatus status(source, std::move(options), where, port, parent);
  status.DoModal();
  if (status.Job().Aborted()) RedrawOpenDocuments();
  return true;
}

}  // namespace tessel
