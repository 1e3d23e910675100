// The print job without its dialog: for each chosen layout, or each used
// plate of a layout that holds a list of plates, a one-page sheet PDF in the
// private temporary folder, q5 turning it into a PostScript page file, and
// that file sent inside one printer page behind the prologue records. The
// dialog drives it step by step and shows what the host interface reports.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RawPrinter.h"

namespace tessel::output {

class CConverterJob;

// The layouts of the document being printed.
class PrintSource {
public:
  virtual ~PrintSource() = default;
  virtual int CurrentLayout() const = 0;
  virtual int LayoutCount() const = 0;
  virtual bool HasPlateList(int layout) const = 0;
  // The plate names the layout uses.
  virtual std::vector<std::string> UsedPlates(int layout) const = 0;
  virtual double WidthMm(int layout) const = 0;
  virtual double HeightMm(int layout) const = 0;
  // Writes the layout as a one-page sheet PDF on `plate` (empty: composite)
  // into `path`; `progress(done, total)` returning false abandons the save.
  // False (or an exception) when it could not.
  virtual bool WriteSheetPdf(int layout, const std::string& plate, const std::filesystem::path& path,
                             const std::function<bool(int, int)>& progress) = 0;
  // Why the last write failed, for the operator; empty when it cannot say.
  virtual std::string LastError() const { return {}; }
  // Asked once before the first sheet: empty when every work file that
  // `layouts` place is still the file that was read; otherwise why no sheet
  // may be written, naming each changed file and what to do.
  virtual std::string ChangedWorkFiles(const std::vector<int>& /*layouts*/) { return {}; }
};

// What the job shows.
class PrintJobHost {
public:
  virtual ~PrintJobHost() = default;
  // A catalog text of "PrintToPrinter" (0 for the raster-mode message).
  virtual void ShowMessage(int /*text*/, const std::string& /*argument*/) {}
  virtual void ShowTitle(const std::string& /*title*/) {}
  virtual void Progress(int /*done*/, int /*total*/) {}
  virtual void ConsoleText(std::string_view /*bytes*/) {}
  // Called while the sheet PDF is saved and while the converter runs, to
  // let the interface breathe; only the job's own Cancel may act on the job
  // from here.
  virtual void Pump() {}
};

struct PrintJobOptions {
  std::string jobName;
  std::vector<int> layouts;          // zero-based; negative is the current layout
  std::vector<std::string> colours;  // the print colours
  bool allTypeAsColor = false;
  bool fit2Page = false;
  bool layoutSize = false;
  bool raster = false;               // the printer takes no PostScript
  std::string printer;
  platform::PrinterCaps caps;
  std::filesystem::path outputFile;  // print to this file instead
  std::filesystem::path converter;   // empty: q5 in the program folder
  // "Device Independent PostScript File": no printer and no device; each
  // page on paper of its layout's size in default PostScript coordinates
  // (the layout size forced on, fit to page off), into `outputFile`, or
  // as `where` says: 0 one file, 1 one file per layout, 2 one per page,
  // named like `outputFile` with ".<layout number>" and ".<plate>" before
  // ".ps", as the "PDF File" output names its files.
  bool postScriptFile = false;
  int where = 0;
};

class PrintJob {
public:
  PrintJob(PrintSource& source, PrintJobHost& host, PrintJobOptions options);
  ~PrintJob();

  // Starts the printer document; text 1 and false when it cannot, or when
  // a work file of the layouts changed on disk since it was read (nothing
  // reaches the printer or a file then).
  bool Start();
  // Prints the next page (or skips an unused plate); false once the job
  // has ended.
  bool Step();
  // Start and every step.
  bool Run();
  // From the interface (also inside Pump): stops the running step.
  void Cancel();

  bool Finished() const { return finished_; }
  bool Aborted() const { return aborted_; }
  int PagesPrinted() const { return pages_; }
  // The PostScript files a finished job wrote, in order (an aborted job
  // takes back every file it made).
  const std::vector<std::filesystem::path>& FilesWritten() const { return written_; }

  // "<job>.<n>.pdf" or "<job>.<n>.<plate>.pdf" (or another extension),
  // made safe as a file name.
  static std::string SheetFileName(std::string_view job, int number, std::string_view plate,
                                   std::string_view extension = ".pdf");
  // The device of a PostScript file: one device pixel a point.
  static platform::PrinterCaps DeviceIndependentCaps();

private:
  bool PrintPage(int layout, const std::string& plate, const std::string& title);
  enum class Sent { kAll, kUnreadable, kPrinterFailed };
  Sent SendPageFile(const std::filesystem::path& file);
  // Opens the PostScript file that the page goes to, ending the one before.
  bool OpenFileFor(int layout, const std::string& plate);
  void Finish(bool abort);

  PrintSource& source_;
  PrintJobHost& host_;
  PrintJobOptions options_;
  platform::RawPrintJob printer_;
  std::unique_ptr<CConverterJob> converter_;
  std::filesystem::path openFile_;  // the PostScript file being written
  std::vector<std::filesystem::path> written_;
  std::size_t layoutPos_ = 0;
  std::size_t colourPos_ = 0;
  bool cancel_ = false;
  bool started_ = false;
  bool finished_ = false;
  bool aborted_ = false;
  int pages_ = 0;
};

}  // namespace tessel::output
