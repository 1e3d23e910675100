/*
 * Lists the print service's queues, keeps per-printer page metrics in the settings store, and
 * streams a PostScript job into a sink that is either a print-service job or an atomically written
 * file. RawPrintJob wraps the caller's bytes in document and page framing, gathers them in a
 * buffer of kChunk bytes and hands each full buffer to the sink. Calls go BeginDocument, then
 * BeginPage, Write and EndPage per page, then EndDocument; any failed write aborts the sink and
 * leaves its message in Error.
 */
#include "platform/RawPrinter.h"

#include <cups/cups.h>

#include <strings.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "common/Numbers.h"
#include "platform/AtomicFile.h"
#include "platform/SettingsStore.h"

namespace platform {

namespace {

// The library would ask for a password on the terminal; a job never waits
// for an answer that does not come.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// The service is taken from the environment at every use (the library would
// keep the first one it saw), and the password question is answered no.
void Quiet() {
  cupsSetServer(nullptr);
  cupsSetPasswordCB2(NoPassword, nullptr);
}

std::string StateName(const char* value) {
  if (!value) return {};
  std::string_view v(value);
  // Numeric printer-state values become words; other text passes through unchanged, and a missing
  // option gives an empty string.
  if (v == "3") return "idle";
  if (v == "4") return "processing";
  if (v == "5") return "stopped";
  return std::string(v);
}

std::string Option(const cups_dest_t& d, const char* name) {
  const char* v = cupsGetOption(name, d.num_options, d.options);
  return v ? v : "";
}

}  // namespace

std::string CommentSafe(std::string_view text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  return out;
}

bool PrinterInfo::FilePort() const {
  return deviceUri.size() >= 5 && strncasecmp(deviceUri.c_str(), "file:", 5) == 0;
}

std::vector<PrinterInfo> ListPrinters() {
  Quiet();
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<PrinterInfo> out;
  for (int i = 0; i < n; ++i) {
    const cups_dest_t& d = dests[i];
    if (d.instance) continue;  // instances share their queue's settings
    PrinterInfo p;
    p.name = d.name;
    p.state = StateName(cupsGetOption("printer-state", d.num_options, d.options));
    p.model = Option(d, "printer-make-and-model");
    p.info = Option(d, "printer-info");
    p.location = Option(d, "printer-location");
    p.deviceUri = Option(d, "device-uri");
    p.isDefault = d.is_default != 0;
    out.push_back(std::move(p));
  }
  // Freed only after every field has been copied into a std::string, since the names and options
  // point into this list.
  cupsFreeDests(n, dests);
  return out;
}

namespace {

constexpr std::string_view kCapsKey = "Software\\Nordquill\\Tessel\\Printers\\";

struct CapsField {
  const char* name;
  int PrinterCaps::*member;
  int min, max;
};
constexpr CapsField kCapsFields[] = {
    {"DpiX", &PrinterCaps::dpiX, 1, 10000},
    {"DpiY", &PrinterCaps::dpiY, 1, 10000},
    {"PrintableWidth", &PrinterCaps::printableW, 1, 10000000},
    {"PrintableHeight", &PrinterCaps::printableH, 1, 10000000},
    {"OffsetX", &PrinterCaps::offsetX, 0, 10000000},
    {"OffsetY", &PrinterCaps::offsetY, 0, 10000000},
    {"PhysicalWidth", &PrinterCaps::physicalW, 1, 10000000},
    {"PhysicalHeight", &PrinterCaps::physicalH, 1, 10000000},
    {"Scale", &PrinterCaps::scalePercent, 1, 1000},
};

std::string CapsKey(std::string_view printer) {
  std::string key(kCapsKey);
  // Characters that would end a section header or a line, and the backslash separator, become '_':
  // printer "a]b" gets a key ending in "a_b".
  for (char c : printer) key += (c == ']' || c == '\n' || c == '\r' || c == '\\') ? '_' : c;
  return key;
}

}  // namespace

PrinterCaps LoadPrinterCaps(SettingsStore& store, std::string_view printer) {
  PrinterCaps caps;
  std::string key = CapsKey(printer);
  for (const auto& f : kCapsFields) {
    auto v = store.ReadDword(key, f.name);
    // Values outside [min, max] are ignored and the default stays, so a stored DpiX of 0 never
    // reaches the divisions in PageSetup.
    if (v && *v >= static_cast<std::uint32_t>(f.min) && *v <= static_cast<std::uint32_t>(f.max))
      caps.*f.member = static_cast<int>(*v);
  }
  if (auto v = store.ReadDword(key, "AcceptsPostScript")) caps.acceptsPostScript = *v != 0;
  return caps;
}

bool SavePrinterCaps(SettingsStore& store, std::string_view printer, const PrinterCaps& caps) {
  // All fields are written in one Change, under one lock and one file write.
  return store.Change(CapsKey(printer), [&](SettingsStore::Values& values) {
    for (const auto& f : kCapsFields) values[f.name] = static_cast<std::uint32_t>(caps.*f.member);
    values["AcceptsPostScript"] = static_cast<std::uint32_t>(caps.acceptsPostScript ? 1 : 0);
    return true;
  });
}

struct RawPrintJob::Sink {
  virtual ~Sink() = default;
  virtual bool Write(std::string_view bytes, std::string& error) = 0;
  virtual bool Finish(std::string& error) = 0;
  virtual void Abort() = 0;
  virtual int JobId() const { return 0; }
};

namespace {

class FileSink : public RawPrintJob::Sink {
public:
  explicit FileSink(const std::filesystem::path& file) : writer_(std::in_place, file) {}
  bool Write(std::string_view bytes, std::string& error) override {
    try {
      writer_->Write(bytes);
      return true;
    } catch (const std::system_error& e) {
      error = e.what();
      return false;
    }
  }
  bool Finish(std::string& error) override {
    try {
      writer_->Commit();
      writer_.reset();
      return true;
    } catch (const std::system_error& e) {
      error = e.what();
      writer_.reset();
      return false;
    }
  }
  void Abort() override { writer_.reset(); }

private:
  std::optional<AtomicFileWriter> writer_;
};

class QueueSink : public RawPrintJob::Sink {
public:
  ~QueueSink() override { Abort(); }

  bool Start(const std::string& printer, const std::string& title, std::string& error) {
    Quiet();
    printer_ = printer;
    // A connection of its own (blocking, 30-second timeout) to the server Quiet chose, since the
    // document upload holds it until Finish.
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http_) {
      error = "The print service cannot be reached.";
      return false;
    }
    job_ = cupsCreateJob(http_, printer.c_str(), title.c_str(), 0, nullptr);
    // Reset to 0 so that a later Cancel, from Abort or the destructor, sends nothing for a job
    // that was never created.
    if (job_ <= 0) {
      error = cupsLastErrorString();
      job_ = 0;
      Close();
      return false;
    }
    if (cupsStartDocument(http_, printer.c_str(), job_, title.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
      error = cupsLastErrorString();
      Abort();
      return false;
    }
    return true;
  }
  bool Write(std::string_view bytes, std::string& error) override {
    if (cupsWriteRequestData(http_, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
      error = cupsLastErrorString();
      return false;
    }
    return true;
  }
  bool Finish(std::string& error) override {
    ipp_status_t status = cupsFinishDocument(http_, printer_.c_str());
    Close();
    // Statuses above the OK range mean the document was refused; the job is then cancelled so no
    // partial job stays queued.
    if (status > IPP_STATUS_OK_CONFLICTING) {
      error = cupsLastErrorString();
      Cancel();
      return false;
    }
    done_ = true;
    return true;
  }
  void Abort() override {
    // Dropping the connection in the middle of the document ends its
    // upload; the cancel then removes the job and whatever arrived.
    Close();
    Cancel();
  }
  int JobId() const override { return job_; }

private:
  void Close() {
    if (http_) httpClose(http_);
    http_ = nullptr;
  }
  void Cancel() {
    // Goes over the default connection because http_ is already closed; done_ is set in any case
    // so the cancel happens at most once.
    if (job_ && !done_) cupsCancelJob2(CUPS_HTTP_DEFAULT, printer_.c_str(), job_, 1);
    done_ = true;
  }

  std::string printer_;
  http_t* http_ = nullptr;
  int job_ = 0;
  bool done_ = false;
};

std::string Num(double v) { return common::FormatTrimmed(v, 6); }

}  // namespace

RawPrintJob::RawPrintJob() = default;

RawPrintJob::~RawPrintJob() { Abort(); }

bool RawPrintJob::Open() const { return sink_ != nullptr; }

int RawPrintJob::JobId() const { return sink_ ? sink_->JobId() : 0; }

// Keeps the message and drops the sink; always false, so callers can return its result.
bool RawPrintJob::Fail(std::string message) {
  error_ = std::move(message);
  Abort();
  return false;
}

std::string RawPrintJob::PageSetup(const PrinterCaps& caps) {
  const double hp = caps.physicalH * 72.0 / caps.dpiY;
  // Origin at the top-left of the printable area, then one unit per device pixel with y flipped:
  // defaults put the origin at (0, 7016 * 72 / 600 = 841.92) points and scale by 72/600 and
  // -72/600.
  return Num(caps.offsetX * 72.0 / caps.dpiX) + " " + Num(hp - caps.offsetY * 72.0 / caps.dpiY) +
         " translate 72 " + std::to_string(caps.dpiX) + " div 72 " + std::to_string(caps.dpiY) +
         " div neg scale\n";
}

bool RawPrintJob::BeginDocument(const std::string& printer, const PrinterCaps& caps, std::string_view title,
                                const std::filesystem::path& outputFile) {
  // Any job still open is cancelled first, so a second BeginDocument starts clean.
  Abort();
  error_.clear();
  pages_ = 0;
  inPage_ = false;
  caps_ = caps;
  std::string safeTitle = CommentSafe(title);
  if (caps.dpiX <= 0 || caps.dpiY <= 0) {
    error_ = "The printer's resolution is not set.";
    return false;
  }
  if (!outputFile.empty()) {
    try {
      sink_ = std::make_unique<FileSink>(outputFile);
    } catch (const std::system_error& e) {
      error_ = e.what();
      return false;
    }
  } else {
    auto queue = std::make_unique<QueueSink>();
    // The sink is kept only once the queue job exists; on failure the QueueSink destructor cancels
    // whatever Start created.
    if (!queue->Start(printer, safeTitle.empty() ? std::string("Untitled") : safeTitle, error_)) return false;
    sink_ = std::move(queue);
  }
  // %%Pages is deferred to the trailer because the count is known only at EndDocument.
  return Emit("%!PS-Adobe-3.0\n%%Title: " + safeTitle + "\n%%Pages: (atend)\n%%EndComments\n");
}

bool RawPrintJob::BeginPage() {
  if (!sink_) return false;
  if (inPage_ && !EndPage()) return false;
  ++pages_;
  inPage_ = true;
  std::string n = std::to_string(pages_);
  return Emit("%%Page: " + n + " " + n + "\n" + PageSetup(caps_));
}

bool RawPrintJob::Write(std::string_view bytes) {
  // Bytes outside a page are refused, so everything the caller writes follows a page set-up.
  if (!sink_ || !inPage_) return false;
  return Emit(bytes);
}

bool RawPrintJob::EndPage() {
  if (!sink_ || !inPage_) return false;
  inPage_ = false;
  // A page file may leave a line unfinished.
  return Emit("\nshowpage\n");
}

bool RawPrintJob::EndDocument() {
  if (!sink_) return false;
  if (inPage_ && !EndPage()) return false;
  // The buffered tail must reach the sink before Finish completes the upload or commits the file.
  if (!Emit("%%Trailer\n%%Pages: " + std::to_string(pages_) + "\n%%EOF\n") || !Flush()) return false;
  std::string error;
  bool ok = sink_->Finish(error);
  // The sink is gone either way; a refused queue job was already cancelled inside Finish.
  sink_.reset();
  if (!ok) error_ = error;
  return ok;
}

void RawPrintJob::Abort() {
  buffer_.clear();
  inPage_ = false;
  if (sink_) sink_->Abort();
  sink_.reset();
}

bool RawPrintJob::Emit(std::string_view bytes) {
  if (!sink_) return false;
  while (!bytes.empty()) {
    // Fills the buffer up to kChunk and flushes each full chunk, so memory stays flat: a 150 KB
    // write sends two 64 KB chunks and leaves 22 KB buffered.
    std::size_t take = std::min(bytes.size(), kChunk - buffer_.size());
    buffer_.append(bytes.data(), take);
    bytes.remove_prefix(take);
    if (buffer_.size() == kChunk && !Flush()) return false;
  }
  return true;
}

bool RawPrintJob::Flush() {
  if (buffer_.empty()) return true;
  std::string error;
  // A failed write aborts the whole job through Fail, so the caller sees false and Error.
  if (!sink_->Write(buffer_, error)) return Fail(error);
  buffer_.clear();
  return true;
}

}  // namespace platform
