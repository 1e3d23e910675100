// The link to a host program that runs q5 as its converter: the word
// "/Interface=<name>" opens the shared block <name> (InterfaceBlock.h), takes
// further command-line words from it, and from then on q5 reports progress,
// finished pages with a thumbnail, questions and the end of the run through
// the block and messages on the inherited channel. Without the interface
// every call here does nothing (questions go to the console, Console.h).
//
// The host's death counts as a cancel: a watch thread notices the end of the
// channel (or, without one, that q5's parent has gone) within a fraction of
// a second and makes the execution loop end the run with status 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Channel.h"
#include "platform/SharedMemory.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/HostPreview.h"

namespace q5 {

// What the page selection and the output naming publish about the page
// being finished; the device sets it before it reports the page.
struct PAGENAMING {
  std::string output_file;       // full name of the current output file
  std::int32_t input_page = 0;   // counted from 1 by the page selection
  std::int32_t output_page = 0;  // as the output naming numbers it
  std::string separation;        // empty for a composite page
};
extern PAGENAMING page_naming;

// Registers the "/Interface=" switch (priority 0).
void register_host();

// Opens the block and, when the block asks for it, the channel at
// platform::kChildChannelFd; then adds the parameter file's lines and the
// block's word as command-line words. On failure says why on standard error
// and returns false: the run goes on as a console run.
bool open_interface(std::string_view mapping_name);
// True from a successful open_interface until host_done.
bool host_interface_open();
// The input path the host's block gave, added after the parameter file's
// lines: the job the host converts (empty without the interface).
const std::string& host_input_path();

// Progress of the current file: percent = done * 100 / total. A cancel ends
// the run with status 1.
void host_progress(std::int64_t done, std::int64_t total);
// A finished page (row 0: the page's names and numbers, thumbnail size), or
// further rows of its raster: `row_data` is source row `row` of a
// width x height raster of `samples` bytes a pixel, or null. Called by the
// devices at showpage. A cancel (word 1) ends the run with status 1.
void host_page_done(const std::uint8_t* row_data, int width, int height, int row, int samples);
// Adds to the running sum of bytes written to finished page files.
void host_add_bytes_written(int n);
// Shows the text (at most 1023 bytes) and asks yes or no: 'Y' or 'N'.
// 'Y' without the interface.
char host_message_box(std::string_view text);
// The end of the run: "Done." to the host's text, the exit status into the
// block, HOST_DONE; later text goes to standard output.
void host_done(int status);

// One open interface: the mapped block and the channel.
class HOST final : public HostLink {
public:
  // `channel` may be closed when the block asks for neither notifications
  // nor text. `end_process_if_stuck`: when the host has gone and the run
  // has not ended shortly after, the watch thread ends the process itself.
  HOST(platform::SharedMemory block, platform::Channel channel, bool end_process_if_stuck);
  ~HOST() override;
  HOST(const HOST&) = delete;
  HOST& operator=(const HOST&) = delete;

  void write_text(std::string_view text) override;
  void flush_text() override;
  char ask_overwrite(std::string_view path) override;
  char ask_convert_last_page() override;
  void progress(std::int64_t done, std::int64_t total) override;
  void done(int status) override;

  void page_done(const std::uint8_t* row_data, int width, int height, int row, int samples);
  void add_bytes_written(int n);
  char message_box(std::string_view text);

  platform::SharedMemory& block() { return block_; }
  bool host_gone() const { return gone_.load(std::memory_order_relaxed); }
  bool finished() const { return finished_.load(std::memory_order_relaxed); }

private:
  void post(std::uint32_t code);
  // Sends the record whole, however long the host takes to make room;
  // false when the host has gone.
  bool send(const platform::ChannelRecord& record);
  void noticed_host_gone();
  bool peer_gone() const;
  // Waits up to 100 ms for the host to answer (returns at once when it dies).
  void wait_for_host();
  [[noreturn]] void cancel();
  void preview_begin(int width, int height);
  void preview_rows(const std::uint8_t* data, int row, int samples);
  void put_byte(char c);
  void watch(std::stop_token stop, bool end_process_if_stuck);
  std::int32_t field(std::size_t offset) const { return block_.LoadInt32(offset); }
  void set_field(std::size_t offset, std::int32_t value) { block_.StoreInt32(offset, value); }
  void set_text_field(std::size_t offset, std::size_t capacity, std::string_view text, const char* what);

  platform::SharedMemory block_;
  platform::Channel channel_;
  bool notify_;
  bool text_to_host_;
  std::uint32_t message_;
  pid_t parent_;
  std::atomic<bool> gone_{false};
  std::atomic<bool> finished_{false};

  // Console text on its way to the host, in lines ending CR LF.
  std::string text_;
  bool after_cr_ = false;
  bool line_ended_ = false;

  // The thumbnail of the current page.
  std::int32_t source_width_ = 0, source_height_ = 0;
  THUMBSIZE thumb_;
  std::int32_t last_row_ = -1;
  bool warned_small_block_ = false;

  std::jthread watcher_;
};

// Makes `host` the open interface (open_interface does this; tests build
// their own), or closes it with null.
void attach_host(std::unique_ptr<HOST> host);
HOST* current_host_interface();

}  // namespace q5
