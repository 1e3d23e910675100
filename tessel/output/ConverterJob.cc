#include "tessel/output/ConverterJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/TempFolder.h"
#include "q5/core/host/InterfaceBlock.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"

namespace fs = std::filesystem;
namespace block = q5::block;

namespace tessel::output {
namespace {

// The names of a job depend on the process id alone: one job at a time.
std::atomic<bool> jobRunning{false};

constexpr const char* kAnswerEventName = "Z2_KXRURC_IMAXLN_LCNWJ_GVQW";
constexpr std::size_t kAnswerEventOffset = 12;
constexpr std::size_t kAnswerEventBytes = 28;
// The block the host makes holds the fields and the thumbnail rows, and one
// spare 32-bit word beyond them.
constexpr std::size_t kBlockFieldBytes = block::kThumbPixels + 4;
constexpr int kMaxPreview = 8192;

// How long a cancelled q5 has to end by itself before it is made to.
CRegIntSetting ConverterCancelGrace("ConverterCancelGrace", 0, 60000, 3000);

bool StartsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A catalog text with its one "%s" replaced by `argument`.
std::string Format(int id, const std::string& argument) {
  const char* text = CatalogText("WQ5Caller", id);
  std::string out;
  bool used = false;
  for (const char* p = text ? text : "%s"; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else if (p[0] == '%' && p[1] == 's' && !used) {
      out += argument;
      used = true;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

fs::path CompleteWorkFile(const fs::path& input, const fs::path& update) {
  fs::path target = update;
  target.replace_extension(".pdf");
  platform::AtomicFileWriter out(target);
  std::vector<char> chunk(1 << 16);
  for (const fs::path& part : {input, update}) {
    std::FILE* in = std::fopen(part.c_str(), "rb");
    if (!in) throw std::system_error(errno, std::generic_category(), "reading " + part.string());
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0;) out.Write(chunk.data(), n);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) throw std::system_error(EIO, std::generic_category(), "reading " + part.string());
  }
  out.Commit();
  std::error_code ec;
  fs::remove(update, ec);
  return target;
}

std::string CConverterJob::HexId(std::uint32_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", pid);
  return text;
}

std::string CConverterJob::GetMappingName(std::uint32_t pid) { return "Z0_Hizuqn_EecsNktsgjhXjao_" + HexId(pid); }

std::size_t CConverterJob::BlockSize(int previewWidth, int previewHeight) {
  if (previewWidth < 0 || previewHeight < 0 || previewWidth > kMaxPreview || previewHeight > kMaxPreview)
    throw std::invalid_argument("preview size out of range");
  return kBlockFieldBytes + static_cast<std::size_t>(block::thumbnail_stride(previewWidth)) * previewHeight;
}

void CConverterJob::Fail(int text, const std::string& argument) { error_ = Format(text, argument); }

bool CConverterJob::Start(const ConverterStart& start) {
  if (started_) throw std::logic_error("a converter job is started once");
  started_ = true;
  input_ = start.input;
  postScriptMode_ = start.postScriptMode;
  inputIsPdf_ = IsPdfInput(start.input);
  if (start.postScriptMode) {
    preset_.SetDefaults();
    preset_.previewResolution = -1;
    preset_.createAllFiles = 0;
  } else {
    preset_.LoadForInput(start.input);
  }

  id_ = HexId(static_cast<std::uint32_t>(::getpid()));
  const std::string name = GetMappingName(static_cast<std::uint32_t>(::getpid()));
  if (jobRunning.exchange(true)) {
    Fail(ConverterStartError::kBlockName, name);
    return false;
  }
  holdsSlot_ = true;
  folder_ = platform::PrivateTempFolder();
  try {
    block_ = platform::SharedMemory::Create(name, BlockSize(start.previewWidth, start.previewHeight));
  } catch (const std::system_error&) {
    Fail(ConverterStartError::kBlockName, name);
    return false;
  }

  const fs::path parameters = ParameterFilePath(folder_, id_);
  block_.StoreInt32(block::kReserved, 0);
  block_.StoreInt32(block::kNotify, start.notifications ? 1 : 0);
  block_.StoreInt32(block::kMessage, q5::WM_CONVERTER_NOTIFY);
  block_.WriteString(kAnswerEventOffset, kAnswerEventBytes, kAnswerEventName);
  block_.StoreInt32(block::kTextToHost, start.text ? 1 : 0);
  block_.StoreInt32(block::kInputPage, -1);
  block_.StoreInt32(block::kPageDone, -1);
  block_.StoreInt32(block::kMaxThumbWidth, start.previewWidth);
  block_.StoreInt32(block::kMaxThumbHeight, start.previewHeight);
  // A path the fixed fields cannot hold whole would make q5 open another.
  if (!block_.WriteString(block::kArgument, block::kPathBytes, start.input)) {
    Fail(ConverterStartError::kCannotTravel, start.input);
    return false;
  }
  if (!block_.WriteString(block::kParameterFile, block::kPathBytes, parameters.string())) {
    Fail(ConverterStartError::kCannotTravel, parameters.string());
    return false;
  }

  ParameterFileSetup setup;
  setup.input = start.input;
  setup.postScriptMode = start.postScriptMode;
  setup.quiet = start.quiet;
  setup.outputMode = start.outputMode;
  setup.fonts = start.fonts;
  setup.folder = folder_;
  setup.id = id_;
  setup.defaultScripts = GetDefaultScriptsFolder();
  setup.systemScripts = start.systemScripts;
  if (setup.systemScripts.empty())
    setup.systemScripts = {GetSystemScriptsFolder(), platform::ProgramFolder() / "Scripts" / "System"};
  try {
    parameterFile_ = parameters;
    WriteParameterFile(preset_, setup, parameters);
  } catch (const ConverterStartError& e) {
    if (e.text == ConverterStartError::kParameterFile) parameterFile_.clear();  // not ours to delete
    Fail(e.text, e.argument);
    return false;
  } catch (const std::exception& e) {
    error_ = e.what();
    return false;
  }
  // q5 writes to the folder of the "/o=" word, or to its working folder.
  const std::string output = preset_.GetOutputFolder(start.outputMode ? 1 : 0, start.input);
  std::error_code ec;
  outputFolder_ = output.empty() ? fs::current_path(ec) : fs::path(output);
  fs::path converter = start.converter.empty() ? platform::ProgramFolder() / "q5" : start.converter;
  return Launch(fs::absolute(converter));
}

std::chrono::milliseconds CConverterJob::CancelGrace() const {
  return grace_.value_or(std::chrono::milliseconds(ConverterCancelGrace.Get()));
}

bool CConverterJob::IsConverterTemporary(const std::string& name) {
  // "$pdf000$.$$$" to "$pdf999$.$$$" or a fresh "$pdfXXXXXX$.$$$"; "$wq5ps$.$00" to "$wq5ps$.$99".
  if (StartsWith(name, "$pdf") && EndsWith(name, "$.$$$")) return name.size() == 12 || name.size() == 15;
  return StartsWith(name, "$wq5ps$.$") && name.size() == 11 && std::isdigit(static_cast<unsigned char>(name[9])) &&
         std::isdigit(static_cast<unsigned char>(name[10]));
}

std::vector<std::string> CConverterJob::ConverterTemporaries() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(outputFolder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (IsConverterTemporary(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

void CConverterJob::RemoveConverterTemporaries() {
  // Only names that came during this run: what was there before belongs to
  // another run (or an earlier one that someone may still want to look at).
  for (const std::string& name : ConverterTemporaries()) {
    if (std::binary_search(temporariesBefore_.begin(), temporariesBefore_.end(), name)) continue;
    std::error_code ec;
    fs::remove(outputFolder_ / name, ec);
  }
}

bool CConverterJob::Launch(const fs::path& converter) {
  platform::Channel childEnd;
  platform::ChildOptions options;
  options.program = converter;
  options.arguments = {"/Interface=" + block_.Name()};
  if (block_.LoadInt32(block::kNotify) != 0 || block_.LoadInt32(block::kTextToHost) != 0) {
    std::tie(channel_, childEnd) = platform::Channel::CreatePair();
    options.inherit.push_back({childEnd.Fd(), platform::kChildChannelFd});
  }
  // q5's console text reaches the status window over the channel; what it
  // writes on its standard streams besides (the banner, the progress
  // line) is for a terminal of its own, which it does not have here.
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    options.inherit.push_back({nowhere, STDOUT_FILENO});
    options.inherit.push_back({nowhere, STDERR_FILENO});
  }
  temporariesBefore_ = ConverterTemporaries();
  bool started = true;
  try {
    child_ = std::make_unique<platform::ChildProcess>(options);
  } catch (const std::exception&) {
    started = false;
  }
  if (nowhere >= 0) ::close(nowhere);
  if (!started) {
    channel_.Close();
    Fail(ConverterStartError::kProgram, converter.string());
    return false;
  }
  // Only q5 holds the other end now: its end is the channel's end.
  childEnd.Close();
  error_.clear();
  return true;
}

bool CConverterJob::ProgressChanged() {
  if (!block_.IsOpen()) return false;
  const int now = block_.LoadInt32(block::kPercent);
  if (now == percent_) return false;
  percent_ = now;
  return true;
}

std::string CConverterJob::OutputFile() const {
  return block_.IsOpen() ? block_.ReadString(block::kFileName, block::kPathBytes) : std::string();
}

void CConverterJob::Cancel() {
  if (!child_ || child_->End()) return;
  block_.StoreInt32(block::kCancel, 1);
  if (!cancelledAt_) cancelledAt_ = std::chrono::steady_clock::now();
}

void CConverterJob::Escalate() {
  if (!cancelledAt_ || !child_ || child_->End()) return;
  const auto waited = std::chrono::steady_clock::now() - *cancelledAt_;
  if (escalation_ == 0 && waited >= CancelGrace()) {
    // q5 takes the end of the channel as a cancel even where it does not
    // look at the cancel word.
    channel_.Close();
    escalation_ = 1;
  }
  if (escalation_ == 1 && waited >= 2 * CancelGrace()) {
    child_->KillGroup();
    escalation_ = 2;
  }
}

void CConverterJob::Dispatch(const platform::ChannelRecord& record, ConverterEvents& events) {
  if (record.kind == platform::ChannelRecord::Kind::Text) {
    events.Text(record.text);
    return;
  }
  if (record.message != static_cast<std::uint32_t>(q5::WM_CONVERTER_NOTIFY)) return;
  switch (record.code) {
    case q5::HOST_PROGRESS:
      if (ProgressChanged()) events.Progress(percent_);
      break;
    case q5::HOST_PAGE_DONE:
      events.PageDone({OutputFile(), block_.LoadInt32(block::kInputPage), block_.LoadInt32(block::kOutputPage),
                       block_.ReadString(block::kSeparation, block::kSeparationBytes)});
      break;
    case q5::HOST_ASK_OVERWRITE:
      block_.StoreInt32(block::kReply, events.AskOverwrite(OutputFile()) ? 'Y' : 'N');
      break;
    case q5::HOST_ASK_LAST_PAGE:
    case q5::HOST_MESSAGE_BOX: {
      const bool yes = record.code == q5::HOST_ASK_LAST_PAGE
                           ? events.AskLastPage()
                           : events.AskMessageBox(block_.ReadString(block::kMessageText, block::kMessageTextBytes));
      // Any reply is a yes; q5 takes a no from the cancel word and clears it.
      if (yes) block_.StoreInt32(block::kReply, 'Y');
      else block_.StoreInt32(block::kCancel, 1);
      break;
    }
    case q5::HOST_DONE: events.Done(block_.LoadInt32(block::kExitStatusPlusOne)); break;
    default: break;
  }
}

void CConverterJob::Finish(ConverterEvents& events) {
  if (endReported_ || !end_) return;
  endReported_ = true;
  // A PDF input's work-file run leaves an update to append to the input.
  const std::string update = OutputFile();
  if (end_->Succeeded() && inputIsPdf_ && !postScriptMode_ && fs::path(update).extension() == ".pdu") {
    try {
      workFile_ = CompleteWorkFile(input_, update);
    } catch (const std::system_error& e) {
      error_ = e.what();
      end_ = platform::ProcessEnd{platform::ProcessEnd::How::Unknown, 0};  // no work file: not a success
    }
  }
  events.Ended(*end_);
}

bool CConverterJob::Pump(ConverterEvents& events, int timeoutMs) {
  if (!child_) return false;
  if (end_ && !channel_.IsOpen()) {
    Finish(events);
    return false;
  }
  Escalate();
  if (channel_.IsOpen()) {
    const int wait = cancelledAt_ ? std::min(timeoutMs, 50) : timeoutMs;
    platform::ChannelReceive got = channel_.Receive(wait);
    if (got.status == platform::ChannelStatus::Ok) Dispatch(got.record, events);
    else if (got.status == platform::ChannelStatus::Closed) channel_.Close();
    // q5 has ended and nothing is left to read, yet the channel stays open:
    // something it started holds the other end. That is the end all the same.
    else if (got.status == platform::ChannelStatus::WouldBlock && child_->End()) channel_.Close();
  } else {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!child_->End() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!channel_.IsOpen() && child_->End()) {
    end_ = child_->Wait();
    if (end_->how == platform::ProcessEnd::How::Signalled) RemoveConverterTemporaries();
    Finish(events);
    return false;
  }
  return true;
}

platform::ProcessEnd CConverterJob::Run(ConverterEvents& events) {
  while (Pump(events, 100)) {
  }
  return end_.value_or(platform::ProcessEnd{});
}

void CConverterJob::DeleteTempFiles() {
  // A job refused because another runs must not touch that one's files.
  if (!holdsSlot_ || id_.empty() || folder_.empty()) return;
  const std::string suffix = "." + id_ + ".tmp";
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

CConverterJob::~CConverterJob() {
  if (child_ && !child_->End()) {
    // Cancelled, and the channel closed at once: with nobody reading it q5
    // could block on its text, and it takes the host's end as a cancel.
    block_.StoreInt32(block::kCancel, 1);
    channel_.Close();
    if (!child_->WaitFor(CancelGrace())) child_->KillGroup();
    if (child_->Wait().how == platform::ProcessEnd::How::Signalled) RemoveConverterTemporaries();
  }
  child_.reset();
  channel_.Close();
  std::error_code ec;
  if (holdsSlot_ && !parameterFile_.empty()) fs::remove(parameterFile_, ec);
  block_ = platform::SharedMemory();
  DeleteTempFiles();
  if (holdsSlot_) jobRunning = false;
}

}  // namespace tessel::output
