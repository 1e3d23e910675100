// One run of the converter (q5) as a child process: the preset for the
// input, the shared block, the parameter file with the script copies in the
// process's private temporary folder, and q5 started with "/Interface=".
// While q5 runs, Pump relays what it reports over the channel (progress,
// finished pages, console text, questions, the end) to the caller's
// ConverterEvents; Cancel stops it, escalating when q5 does not listen.
// Destroying the job ends a q5 still running and removes every file of it.
//
// Names carry the process id, so one process runs one job at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Channel.h"
#include "platform/ChildProcess.h"
#include "platform/SharedMemory.h"
#include "tessel/output/ConverterPreset.h"
#include "tessel/output/ParameterFile.h"

namespace tessel::output {

// What q5 reports, on the thread that calls CConverterJob::Pump.
class ConverterEvents {
public:
  struct Page {
    std::string file;        // the output file of the page
    std::int32_t inputPage;  // from 1
    std::int32_t outputPage;
    std::string separation;  // empty for a composite page
  };

  virtual ~ConverterEvents() = default;
  virtual void Progress(int /*percent*/) {}
  virtual void PageDone(const Page& /*page*/) {}
  // Console text as it comes: a piece may end inside a UTF-8 character.
  virtual void Text(std::string_view /*bytes*/) {}
  // Questions: true is yes.
  virtual bool AskOverwrite(const std::string& /*file*/) { return true; }
  virtual bool AskLastPage() { return true; }
  virtual bool AskMessageBox(const std::string& /*text*/) { return true; }
  // q5's own report of the end: its exit status plus one.
  virtual void Done(int /*exitStatusPlusOne*/) {}
  // The process has ended (always the last event).
  virtual void Ended(const platform::ProcessEnd& /*end*/) {}
};

struct ConverterStart {
  std::string input;
  bool quiet = false;
  int outputMode = 0;
  const FontRecordList* fonts = nullptr;
  int previewWidth = 1;
  int previewHeight = 1;
  bool postScriptMode = false;
  bool notifications = true;  // messages over the channel
  bool text = true;           // console text over the channel
  // The converter; empty for "q5" in the program folder.
  std::filesystem::path converter;
  // Where the system scripts are looked for; empty for the user's
  // Scripts/System, then the program folder's.
  std::vector<std::filesystem::path> systemScripts;
};

// A PDF input's work file: q5 writes only an update (".pdu") to append to
// the input. Saves input + update as the update's name with ".pdf" (the
// old file there is replaced only when the new one is complete) and
// deletes the update. Returns the work file's path; throws
// std::system_error (nothing replaced, the update kept) on failure.
std::filesystem::path CompleteWorkFile(const std::filesystem::path& input, const std::filesystem::path& update);

class CConverterJob {
public:
  CConverterJob() = default;
  ~CConverterJob();
  CConverterJob(const CConverterJob&) = delete;
  CConverterJob& operator=(const CConverterJob&) = delete;

  // Prepares the run and starts q5; false with LastError set when it could
  // not. Call once per job.
  bool Start(const ConverterStart& start);
  const std::string& LastError() const { return error_; }

  // "Z0_Hizuqn_EecsNktsgjhXjao_<pid in lower-case hex>".
  static std::string GetMappingName(std::uint32_t pid);
  static std::string HexId(std::uint32_t pid);
  // The block's size for previews of at most width x height pixels.
  static std::size_t BlockSize(int previewWidth, int previewHeight);

  // True when the block's percent differs from the last value seen.
  bool ProgressChanged();
  int Percent() const { return percent_; }

  // Waits up to `timeoutMs` for news and hands it to `events`. False once
  // the process has ended and everything it sent has been handed on.
  bool Pump(ConverterEvents& events, int timeoutMs = 100);
  // Pumps until the end.
  platform::ProcessEnd Run(ConverterEvents& events);

  // Asks q5 to stop (the cancel word). When it has not ended after the
  // grace period, the channel is closed (q5 takes the host's end as a
  // cancel); after a second one the process group is killed. Destroying a
  // running job cancels it the same way but waits one grace period only.
  // The grace period is the ConverterCancelGrace setting (milliseconds)
  // unless set here.
  void Cancel();
  void SetCancelGrace(std::chrono::milliseconds grace) { grace_ = grace; }
  std::chrono::milliseconds CancelGrace() const;

  // Whether the file name is one q5 gives its output while writing it
  // ("$pdf000$.$$$", "$wq5ps$.$00").
  static bool IsConverterTemporary(const std::string& name);

  // After a successful work-file run of a PDF input, the completed work
  // file (see CompleteWorkFile); empty otherwise.
  const std::filesystem::path& WorkFile() const { return workFile_; }

  // The end, when it has come; success is exit status 0 without a signal
  // (and, for a PDF input's work file, the work file completed: when that
  // fails the end is "unknown" and LastError says why).
  std::optional<platform::ProcessEnd> End() const { return end_; }
  bool Succeeded() const { return end_ && end_->Succeeded(); }

  // The converter's process id (also its process group), -1 before a start.
  pid_t Pid() const { return child_ ? child_->Pid() : -1; }
  CConverterPreset& Preset() { return preset_; }
  bool InputIsPdf() const { return inputIsPdf_; }
  // The block, for the fields q5 fills (the output file at 796, ...).
  const platform::SharedMemory& Block() const { return block_; }
  std::string OutputFile() const;
  const std::filesystem::path& ParameterFile() const { return parameterFile_; }

  // Deletes every file "*.<id>.tmp" of the private temporary folder.
  void DeleteTempFiles();

private:
  void Fail(int text, const std::string& argument);
  bool Launch(const std::filesystem::path& converter);
  void Dispatch(const platform::ChannelRecord& record, ConverterEvents& events);
  void Escalate();
  void Finish(ConverterEvents& events);
  std::vector<std::string> ConverterTemporaries() const;
  void RemoveConverterTemporaries();

  std::string error_;
  CConverterPreset preset_;
  bool inputIsPdf_ = false;
  bool started_ = false;
  bool holdsSlot_ = false;
  int percent_ = 0;
  std::string id_;
  std::filesystem::path folder_;
  std::filesystem::path parameterFile_;
  platform::SharedMemory block_;
  platform::Channel channel_;
  std::unique_ptr<platform::ChildProcess> child_;
  std::optional<platform::ProcessEnd> end_;
  bool endReported_ = false;
  bool postScriptMode_ = false;
  std::string input_;
  std::filesystem::path workFile_;
  std::optional<std::chrono::milliseconds> grace_;
  // Where q5 writes, and its temporary names there before the start: a q5
  // that was killed leaves its own, which are removed.
  std::filesystem::path outputFolder_;
  std::vector<std::string> temporariesBefore_;
  std::optional<std::chrono::steady_clock::time_point> cancelledAt_;
  int escalation_ = 0;
};

}  // namespace tessel::output
