// Printing raw PostScript to a print queue of the local print service
// (libcups), or to a file, in the shape a PostScript printer driver gives a
// job: the job header, a page set-up in device pixels from the top-left of
// the printable area with y going down, the caller's bytes as they stand,
// "showpage" at the end of each page and "%%EOF" at the end.
//
// A queue gets the job as it is written, in chunks (memory stays flat for
// any size); Abort cancels the job so that nothing is delivered. A file is
// written beside its target and renamed over it only when the job ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A print queue as the print service lists it.
struct PrinterInfo {
  std::string name;
  std::string state;      // "idle", "processing", "stopped" or empty
  std::string model;      // printer-make-and-model
  std::string info;       // printer-info (the comment)
  std::string location;   // printer-location
  std::string deviceUri;  // device-uri
  bool isDefault = false;
  // A queue whose device is a file prints to a file.
  bool FilePort() const;
};

// The destinations of the print service named by CUPS_SERVER (or the
// default one); empty when the service cannot be reached.
std::vector<PrinterInfo> ListPrinters();

// What a raw queue cannot tell about its device: kept per printer in the
// settings store ("Properties" edits them).
struct PrinterCaps {
  int dpiX = 600, dpiY = 600;               // LOGPIXELSX/Y
  int printableW = 4961, printableH = 7016; // HORZRES/VERTRES in device pixels
  int offsetX = 0, offsetY = 0;             // PHYSICALOFFSETX/Y
  int physicalW = 4961, physicalH = 7016;   // PHYSICALWIDTH/HEIGHT
  int scalePercent = 100;                   // the device mode's scale
  bool acceptsPostScript = true;            // takes PostScript pass-through
  bool operator==(const PrinterCaps&) const = default;
};

// `text` without control characters, so that it stays one comment line.
std::string CommentSafe(std::string_view text);

class SettingsStore;
// Reads the caps of `printer` (missing or out-of-range values keep their
// defaults) and writes them back.
PrinterCaps LoadPrinterCaps(SettingsStore& store, std::string_view printer);
bool SavePrinterCaps(SettingsStore& store, std::string_view printer, const PrinterCaps& caps);

class RawPrintJob {
public:
  RawPrintJob();
  ~RawPrintJob();  // aborts a job still open
  RawPrintJob(const RawPrintJob&) = delete;
  RawPrintJob& operator=(const RawPrintJob&) = delete;

  // Starts the job on `printer` with `caps`, or, with a non-empty
  // `outputFile`, into that file. False (with Error) when the queue is
  // unknown, the service is down or the file cannot be made.
  bool BeginDocument(const std::string& printer, const PrinterCaps& caps, std::string_view title,
                     const std::filesystem::path& outputFile = {});
  bool BeginPage();
  bool Write(std::string_view bytes);
  bool EndPage();
  // Ends and submits the job; false when the service refused it.
  bool EndDocument();
  // Cancels the job: a queue receives nothing, a file is not replaced.
  void Abort();

  bool Open() const;
  int Pages() const { return pages_; }
  int JobId() const;
  const std::string& Error() const { return error_; }

  // The page set-up the job writes after "%%Page:" (exposed for tests).
  static std::string PageSetup(const PrinterCaps& caps);

  static constexpr std::size_t kChunk = 64 * 1024;

  // Where the bytes go: a queue or a file.
  struct Sink;

private:
  bool Emit(std::string_view bytes);
  bool Flush();
  bool Fail(std::string message);

  std::unique_ptr<Sink> sink_;
  PrinterCaps caps_;
  std::string buffer_;
  std::string error_;
  int pages_ = 0;
  bool inPage_ = false;
};

}  // namespace platform
