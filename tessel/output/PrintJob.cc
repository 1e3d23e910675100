#include "tessel/output/PrintJob.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "platform/TempFolder.h"
#include "tessel/output/ConverterJob.h"
#include "tessel/output/PrintRecords.h"

namespace tessel::output {

namespace fs = std::filesystem;

namespace {

// A name part that stays inside its folder and on one line.
std::string SafeNamePart(std::string_view text) {
  std::string out;
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/' || c == '\\') ? '_' : c;
  std::size_t dots;
  while ((dots = out.find("..")) != std::string::npos) out.replace(dots, 2, "_");
  return out;
}

// The converter's questions are answered so that it never waits: overwrite
// and the last page yes; a message box no, its text shown.
class PrintConverterEvents : public ConverterEvents {
public:
  PrintConverterEvents(PrintJobHost& host, CConverterJob& job) : host_(host), job_(job) {}
  void Progress(int) override {
    if (job_.ProgressChanged()) host_.Progress(job_.Percent(), 100);
  }
  void Text(std::string_view bytes) override { host_.ConsoleText(bytes); }
  bool AskOverwrite(const std::string&) override { return true; }
  bool AskLastPage() override { return true; }
  bool AskMessageBox(const std::string& text) override {
    host_.ConsoleText(text + "\n");
    return false;
  }

private:
  PrintJobHost& host_;
  CConverterJob& job_;
};

}  // namespace

PrintJob::PrintJob(PrintSource& source, PrintJobHost& host, PrintJobOptions options)
    : source_(source), host_(host), options_(std::move(options)) {
  if (options_.postScriptFile) {
    // What the dialog forces for a file output: the layout's size as paper
    // size, hence no fitting, and PostScript taken.
    options_.printer.clear();
    options_.caps = DeviceIndependentCaps();
    options_.layoutSize = true;
    options_.fit2Page = false;
    options_.raster = false;
    if (options_.where < 0 || options_.where > 2) options_.where = 0;
  }
}

PrintJob::~PrintJob() {
  if (started_ && !finished_) Finish(true);
}

std::string PrintJob::SheetFileName(std::string_view job, int number, std::string_view plate,
                                     std::string_view extension) {
  std::string name = SafeNamePart(job) + "." + std::to_string(number);
  if (!plate.empty()) name += "." + SafeNamePart(plate);
  return name + std::string(extension);
}

platform::PrinterCaps PrintJob::DeviceIndependentCaps() {
  // A4 in points; each page sets its own size, so this is only the frame
  // a reader sees before the first page's size is set.
  platform::PrinterCaps caps;
  caps.dpiX = caps.dpiY = 72;
  caps.printableW = caps.physicalW = 595;
  caps.printableH = caps.physicalH = 842;
  caps.offsetX = caps.offsetY = 0;
  caps.scalePercent = 100;
  caps.acceptsPostScript = true;
  return caps;
}

bool PrintJob::Start() {
  started_ = true;
  if (options_.postScriptFile && options_.outputFile.empty()) {
    host_.ShowMessage(1, "No file was given for the PostScript output.");
    finished_ = aborted_ = true;
    return false;
  }
  if (const std::string changed = source_.ChangedWorkFiles(options_.layouts); !changed.empty()) {
    host_.ShowMessage(1, changed);
    finished_ = aborted_ = true;
    return false;
  }
  // One file per layout or page: each file is started with its first page.
  if (options_.postScriptFile && options_.where != 0) return true;
  if (!printer_.BeginDocument(options_.printer, options_.caps, options_.jobName, options_.outputFile)) {
    host_.ShowMessage(1, printer_.Error());
    finished_ = aborted_ = true;
    return false;
  }
  openFile_ = options_.postScriptFile ? options_.outputFile : fs::path();
  return true;
}

bool PrintJob::OpenFileFor(int layout, const std::string& plate) {
  if (!options_.postScriptFile || options_.where == 0) return true;
  const fs::path& target = options_.outputFile;
  const fs::path file =
      target.parent_path() /
      SheetFileName(target.stem().string(), layout + 1, options_.where == 2 ? plate : std::string(), ".ps");
  if (printer_.Open() && file == openFile_) return true;
  if (printer_.Open()) {
    if (!printer_.EndDocument()) {
      host_.ShowMessage(1, printer_.Error());
      return false;
    }
    written_.push_back(openFile_);
  }
  openFile_.clear();
  // Two plates whose names differ only in what a file name cannot hold
  // would otherwise replace one file with the other.
  if (std::find(written_.begin(), written_.end(), file) != written_.end()) {
    host_.ShowMessage(1, "Two pages would be written to \"" + file.string() + "\".");
    return false;
  }
  if (!printer_.BeginDocument(options_.printer, options_.caps, options_.jobName, file)) {
    host_.ShowMessage(1, printer_.Error());
    return false;
  }
  openFile_ = file;
  return true;
}

void PrintJob::Cancel() {
  cancel_ = true;
  if (converter_) converter_->Cancel();
}

void PrintJob::Finish(bool abort) {
  converter_.reset();
  // A job of one file per layout or page that printed nothing has no file
  // open, and nothing to end.
  const bool open = printer_.Open() || !options_.postScriptFile || options_.where == 0;
  if (abort) {
    printer_.Abort();
  } else if (open && !printer_.EndDocument()) {
    host_.ShowMessage(1, printer_.Error());
    printer_.Abort();
    abort = true;
  } else if (!openFile_.empty()) {
    written_.push_back(openFile_);
  }
  openFile_.clear();
  if (abort) {
    // The files of an aborted job are not left behind as if complete.
    std::error_code ignored;
    for (const fs::path& file : written_) fs::remove(file, ignored);
    written_.clear();
  }
  finished_ = true;
  aborted_ = abort;
}

bool PrintJob::Run() {
  if (!started_ && !Start()) return false;
  while (Step()) {
  }
  return !aborted_;
}

bool PrintJob::Step() {
  if (finished_) return false;
  if (cancel_) {
    Finish(true);
    return false;
  }
  if (layoutPos_ >= options_.layouts.size()) {
    Finish(false);
    return false;
  }
  int layout = options_.layouts[layoutPos_];
  if (layout < 0) layout = source_.CurrentLayout();
  if (layout < 0 || layout >= source_.LayoutCount()) {
    ++layoutPos_;
    return true;
  }
  const std::string title = options_.jobName + "." + std::to_string(layout + 1);
  std::string plate;
  if (source_.HasPlateList(layout) && !options_.allTypeAsColor) {
    if (colourPos_ >= options_.colours.size()) {
      colourPos_ = 0;
      ++layoutPos_;
      return true;
    }
    plate = options_.colours[colourPos_++];
    auto used = source_.UsedPlates(layout);
    bool isUsed = std::any_of(used.begin(), used.end(),
                              [&](const std::string& u) { return strcasecmp(u.c_str(), plate.c_str()) == 0; });
    if (!isUsed) return true;
    host_.ShowTitle(title + " - " + plate);
  } else {
    ++layoutPos_;
    host_.ShowTitle(title);
  }
  if (options_.raster) {
    host_.ShowMessage(0, "Sorry, raster mode printing not implemented yet!");
    Finish(true);
    return false;
  }
  if (!OpenFileFor(layout, plate) || !PrintPage(layout, plate, title)) {
    Finish(true);
    return false;
  }
  return true;
}

bool PrintJob::PrintPage(int layout, const std::string& plate, const std::string& title) {
  const fs::path pdf = platform::PrivateTempFolder() / SheetFileName(options_.jobName, layout + 1, plate);
  int fd = ::open(pdf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    host_.ShowMessage(3, pdf.string());
    return false;
  }
  ::close(fd);
  struct RemoveFile {
    fs::path path;
    ~RemoveFile() {
      std::error_code ec;
      fs::remove(path, ec);
    }
  } removePdf{pdf};

  bool written = false;
  std::string failure;
  try {
    written = source_.WriteSheetPdf(layout, plate, pdf, [&](int done, int total) {
      host_.Progress(done, total);
      host_.Pump();
      return !cancel_;
    });
    if (!written) failure = source_.LastError();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (cancel_) return false;
  if (!written) {
    // A sheet that cannot be written (a damaged work page on it, say) ends
    // the job, and the operator is told which and why.
    const std::string sheet = plate.empty() ? title : title + " - " + plate;
    host_.ShowMessage(1,
                      "The sheet \"" + sheet + "\" cannot be written" + (failure.empty() ? "" : ": " + failure) + ".");
    return false;
  }

  host_.Progress(0, 100);
  converter_ = std::make_unique<CConverterJob>();
  ConverterStart start;
  start.input = pdf.string();
  start.quiet = true;
  start.outputMode = 0;
  start.previewWidth = start.previewHeight = 1;
  start.postScriptMode = true;
  start.converter = options_.converter;
  if (!converter_->Start(start)) {
    host_.ShowMessage(4, converter_->LastError());
    return false;
  }
  PrintConverterEvents events(host_, *converter_);
  // The interface breathes while the converter works, so that its Cancel
  // reaches the converter.
  while (converter_->Pump(events, 100)) {
    host_.Pump();
    if (cancel_) converter_->Cancel();
  }
  const fs::path pageFile = converter_->OutputFile();
  struct RemovePageFile {
    fs::path path;
    ~RemovePageFile() {
      std::error_code ec;
      if (!path.empty()) fs::remove(path, ec);
    }
  } removePageFile{pageFile};
  if (cancel_) return false;
  if (!converter_->Succeeded()) {
    // A crash or a kill is a failure as much as a non-zero status.
    host_.ShowMessage(5, pdf.string());
    return false;
  }

  PrintPageSetup setup;
  setup.plateName = plate;
  setup.layoutSize = options_.layoutSize;
  setup.fit2Page = options_.fit2Page;
  setup.widthMm = source_.WidthMm(layout);
  setup.heightMm = source_.HeightMm(layout);
  setup.caps = options_.caps;
  // The printer's own failure is told as the job's; a page file that
  // cannot be read is the conversion's.
  const auto printerFailed = [&] {
    host_.ShowMessage(1, printer_.Error());
    return false;
  };
  if (!printer_.BeginPage()) return printerFailed();
  for (const auto& record : PrologRecords(setup))
    if (!printer_.Write(record)) return printerFailed();
  if (!pageFile.empty()) {
    const Sent sent = SendPageFile(pageFile);
    if (sent == Sent::kPrinterFailed) return printerFailed();
    if (sent == Sent::kUnreadable) {
      host_.ShowMessage(5, pdf.string());
      return false;
    }
  }
  if (!printer_.Write(RestoreRecord()) || !printer_.EndPage()) return printerFailed();
  converter_.reset();
  ++pages_;
  return true;
}

// The page file goes record by record: a page file of any size is never
// held whole, and one that cannot be read to its end fails the page rather
// than print what arrived.
PrintJob::Sent PrintJob::SendPageFile(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Sent::kUnreadable;
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closeFile{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Sent::kUnreadable;
  const RecordSplit split = SplitIntoRecords(static_cast<std::uintmax_t>(st.st_size));
  std::string record(kMaxRecordBytes, '\0');
  for (std::uintmax_t i = 0; i < split.Count(); ++i) {
    const std::size_t length = split.Length(i);
    std::size_t have = 0;
    while (have < length) {
      ssize_t n = ::read(fd, record.data() + have, length - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Sent::kUnreadable;  // a read error, or the file ended early
      have += static_cast<std::size_t>(n);
    }
    if (!printer_.Write(std::string_view(record.data(), length))) return Sent::kPrinterFailed;
  }
  return Sent::kAll;
}

}  // namespace tessel::output
