#include "q5/core/host/Host.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>

#include "q5/core/host/Driver.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/InterfaceBlock.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/host/Switches.h"

namespace q5 {

PAGENAMING page_naming;

namespace {

using namespace std::chrono_literals;

std::unique_ptr<HOST> current;
std::string host_input;

// The host's text buffer holds this many bytes before it is sent on.
constexpr std::size_t kTextBuffer = 255;
// How often a question looks at the reply, and the watch thread at the host.
constexpr auto kPollInterval = 100ms;
// After the host has gone, how many watch periods the run gets to end by
// itself before the watch thread ends the process.
constexpr int kStuckPeriods = 7;

bool interface_switch(std::string_view word, std::string_view value) {
  if (!switch_matches(word, "/Interface=")) return false;
  open_interface(value);
  return true;
}

// The text up to its first zero byte (C text), at most `limit` bytes and not
// ending inside a UTF-8 sequence.
std::string_view c_text(std::string_view text, std::size_t limit) {
  text = text.substr(0, text.find('\0'));
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// A text field the host filled; refused when it has no terminator (a path
// cut by the host must not be taken for another path).
bool read_host_field(const platform::SharedMemory& block, std::size_t offset, const char* what, std::string& text) {
  text = block.ReadString(offset, block::kPathBytes);
  if (text.size() < block::kPathBytes) return true;
  err_printf("The %s in the host's block has no end\n", what);
  return false;
}

}  // namespace

void register_host() { register_switch_handler(interface_switch, 0, nullptr); }

HOST::HOST(platform::SharedMemory block, platform::Channel channel, bool end_process_if_stuck)
    : block_(std::move(block)),
      channel_(std::move(channel)),
      notify_(block_.LoadInt32(block::kNotify) != 0 && channel_.IsOpen()),
      text_to_host_(block_.LoadInt32(block::kTextToHost) != 0 && channel_.IsOpen()),
      message_(static_cast<std::uint32_t>(block_.LoadInt32(block::kMessage))),
      parent_(::getppid()) {
  watcher_ = std::jthread([this, end_process_if_stuck](std::stop_token stop) { watch(stop, end_process_if_stuck); });
}

HOST::~HOST() {
  watcher_.request_stop();
  if (watcher_.joinable()) watcher_.join();
}

bool HOST::peer_gone() const { return channel_.IsOpen() ? channel_.PeerClosed() : ::getppid() != parent_; }

void HOST::noticed_host_gone() {
  gone_.store(true, std::memory_order_relaxed);
  set_interrupt(kInterruptCancel);
}

void HOST::watch(std::stop_token stop, bool end_process_if_stuck) {
  int periods_gone = 0;
  // The wait ends at once when the run ends, so that the process does not
  // linger a watch period at its exit.
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  while (!stop.stop_requested()) {
    wake.wait_for(lock, stop, kPollInterval, [] { return false; });
    if (stop.stop_requested() || finished()) return;
    if (!host_gone() && !peer_gone()) continue;
    // The flag again each time: a VM reset clears the interrupt word.
    noticed_host_gone();
    if (end_process_if_stuck && ++periods_gone >= kStuckPeriods) {
      static const char message[] = "The host has gone; the conversion is ended\n";
      // The block may outlive the host (another process may hold it), and
      // it should tell the same status as the process.
      set_field(block::kExitStatusPlusOne, kExitError + 1);
      [[maybe_unused]] auto n = ::write(STDERR_FILENO, message, sizeof message - 1);
      ::_exit(kExitError);
    }
  }
}

bool HOST::send(const platform::ChannelRecord& record) {
  if (host_gone()) return false;
  for (;;) {
    switch (channel_.Send(record, 100)) {
      case platform::ChannelStatus::Ok:
        return true;
      case platform::ChannelStatus::Closed:
        noticed_host_gone();
        return false;
      default:  // the host is busy; it reads again or its end closes
        break;
    }
  }
}

void HOST::post(std::uint32_t code) {
  if (notify_) send(platform::ChannelRecord::Message(message_, code));
}

void HOST::wait_for_host() {
  if (channel_.IsOpen()) {
    // The host says nothing on the channel; a receive only ends the wait
    // early when its end closes.
    if (channel_.Receive(100).status == platform::ChannelStatus::Closed) noticed_host_gone();
    return;
  }
  std::this_thread::sleep_for(kPollInterval);
  if (peer_gone()) noticed_host_gone();
}

void HOST::cancel() { exit_with_status(kExitError); }

void HOST::set_text_field(std::size_t offset, std::size_t capacity, std::string_view text, const char* what) {
  text = text.substr(0, text.find('\0'));
  if (!block_.WriteString(offset, capacity, text))
    fatal_exit("The " + std::string(what) + " " + std::string(text) + " is longer than the host accepts (" +
               std::to_string(capacity - 1) + " bytes)\n");
}

void HOST::put_byte(char c) {
  text_ += c;
  if (text_.size() >= kTextBuffer) flush_text();
}

void HOST::write_text(std::string_view text) {
  bool line_ended = false;
  for (char c : text) {
    if (c == '\n' && after_cr_) {  // the LF of a CR LF already written
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    if (c == '\n' || c == '\r') {
      put_byte('\r');
      put_byte('\n');
      line_ended = true;
    } else {
      put_byte(c);
    }
  }
  if (line_ended) flush_text();
}

void HOST::flush_text() {
  if (text_.empty()) return;
  if (!text_to_host_ || !send(platform::ChannelRecord::Text(text_))) {
    std::fwrite(text_.data(), 1, text_.size(), stdout);
    std::fflush(stdout);
  }
  text_.clear();
}

char HOST::ask_overwrite(std::string_view path) {
  // "Always" (or /qa, /qn) answers every later question without asking.
  if (overwrite_answer) return overwrite_answer;
  set_text_field(block::kFileName, block::kPathBytes, path, "file name");
  set_field(block::kReply, 0);
  if (!notify_) return 'Y';
  post(HOST_ASK_OVERWRITE);
  for (;;) {
    if (std::int32_t reply = field(block::kReply)) {
      switch (std::toupper(reply & 0xFF)) {
        case 'A':
        case 'M':
          overwrite_answer = 'Y';
          return 'Y';
        case 'N':
          return 'N';
        default:
          return 'Y';
      }
    }
    if (field(block::kCancel) == 1 || host_gone()) cancel();
    wait_for_host();
  }
}

char HOST::ask_convert_last_page() {
  if (overwrite_answer) return overwrite_answer;
  set_field(block::kReply, 0);
  if (!notify_) return 'Y';
  post(HOST_ASK_LAST_PAGE);
  for (;;) {
    // Any reply is a yes; the host says no through the cancel word.
    if (field(block::kReply) != 0) return 'Y';
    if (host_gone()) cancel();
    if (block_.CompareExchangeInt32(block::kCancel, 1, 0)) return 'N';
    wait_for_host();
  }
}

char HOST::message_box(std::string_view text) {
  set_field(block::kReply, 0);
  block_.WriteString(block::kMessageText, block::kMessageTextBytes, c_text(text, block::kMessageTextBytes - 1));
  if (!notify_) return 'Y';
  post(HOST_MESSAGE_BOX);
  for (;;) {
    if (field(block::kReply) != 0) return 'Y';
    if (host_gone()) cancel();
    if (std::int32_t word = field(block::kCancel); word != 0 && block_.CompareExchangeInt32(block::kCancel, word, 0))
      return 'N';
    wait_for_host();
  }
}

void HOST::progress(std::int64_t done, std::int64_t total) {
  if (total != 0) {
    double percent = static_cast<double>(done) * 100.0 / static_cast<double>(total);
    percent = std::clamp(percent, 0.0, double(std::numeric_limits<std::int32_t>::max()));
    set_field(block::kPercent, static_cast<std::int32_t>(percent));
  }
  if (field(block::kCancel) != 0 || host_gone()) cancel();
  post(HOST_PROGRESS);
}

void HOST::page_done(const std::uint8_t* row_data, int width, int height, int row, int samples) {
  bool news = row == 0;
  if (row == 0) {
    set_text_field(block::kFileName, block::kPathBytes, page_naming.output_file, "output file name");
    set_field(block::kInputPage, page_naming.input_page);
    set_field(block::kPageDone, 1);
    set_field(block::kPageInfo, 0);
    set_field(block::kOutputPage, page_naming.output_page);
    set_text_field(block::kSeparation, block::kSeparationBytes, page_naming.separation, "separation name");
    preview_begin(width, height);
  }
  if (row_data) {
    std::int32_t before = last_row_;
    preview_rows(row_data, row, samples);
    news = news || last_row_ != before;
  }
  // Rows that added nothing to the thumbnail are not worth a message.
  if (news) post(HOST_PAGE_DONE);
  if (field(block::kCancel) == 1 || host_gone()) cancel();
}

void HOST::preview_begin(int width, int height) {
  source_width_ = width;
  source_height_ = height;
  last_row_ = -1;
  thumb_ = thumbnail_size(width, height, field(block::kMaxThumbWidth), field(block::kMaxThumbHeight));
  // A block too small for the thumbnail would fault on the first row past
  // its end: no thumbnail then, and the host is told once why.
  std::int64_t needed = block::kThumbPixels + std::int64_t{thumb_.stride} * thumb_.height;
  if (needed > static_cast<std::int64_t>(block_.Size())) {
    if (!warned_small_block_)
      err_puts("Warning: the host's block has no room for a " + std::to_string(thumb_.width) + " x " +
               std::to_string(thumb_.height) + " preview; no preview is sent\n");
    warned_small_block_ = true;
    thumb_ = {};
  }
  set_field(block::kThumbWidth, thumb_.width);
  set_field(block::kThumbHeight, thumb_.height);
  set_field(block::kThumbRows, 0);
}

void HOST::preview_rows(const std::uint8_t* data, int row, int samples) {
  if (thumb_.width == 0) return;
  std::int32_t target = thumbnail_target_row(row, source_height_, thumb_.height);
  if (target <= last_row_) return;
  auto* pixels = reinterpret_cast<std::uint8_t*>(block_.Bytes().data()) + block::kThumbPixels;
  while (last_row_ < target) {
    ++last_row_;
    make_thumbnail_row(data, source_width_, samples, thumb_.width,
                       pixels + std::size_t(last_row_) * std::size_t(thumb_.stride));
  }
  set_field(block::kThumbRows, last_row_ + 1);
}

void HOST::add_bytes_written(int n) {
  set_field(block::kBytesWritten, static_cast<std::int32_t>(static_cast<std::uint32_t>(field(block::kBytesWritten)) +
                                                            static_cast<std::uint32_t>(n)));
}

void HOST::done(int status) {
  if (finished()) return;
  write_text("\nDone.\n");
  set_field(block::kExitStatusPlusOne, status + 1);
  post(HOST_DONE);
  text_to_host_ = false;
  finished_.store(true, std::memory_order_relaxed);
  if (host_link() == this) set_host_link(nullptr);
}

void attach_host(std::unique_ptr<HOST> host) {
  if (current && host_link() == current.get()) set_host_link(nullptr);
  current = std::move(host);
  if (current) set_host_link(current.get());
}

HOST* current_host_interface() { return host_interface_open() ? current.get() : nullptr; }

bool host_interface_open() { return current && !current->finished(); }

const std::string& host_input_path() { return host_input; }

bool open_interface(std::string_view mapping_name) {
  std::string name(mapping_name);
  if (host_interface_open()) {
    err_printf("Warning: the host interface is open already; %s is ignored\n", name.c_str());
    return false;
  }
  platform::SharedMemory block;
  platform::Channel channel;
  try {
    block = platform::SharedMemory::Open(name, block::kThumbPixels, block::kMaxBlockBytes);
    if (block.LoadInt32(block::kNotify) != 0 || block.LoadInt32(block::kTextToHost) != 0)
      channel = platform::Channel::Adopt(platform::kChildChannelFd);
  } catch (const std::exception& e) {
    err_printf("Cannot open the host interface %s: %s\n", name.c_str(), e.what());
    return false;
  }
  std::string argument, parameter_file;
  if (!read_host_field(block, block::kArgument, "input path", argument) ||
      !read_host_field(block, block::kParameterFile, "parameter file path", parameter_file))
    return false;
  attach_host(std::make_unique<HOST>(std::move(block), std::move(channel), true));
  // The host's words arrive at the place of the /Interface= word.
  if (!parameter_file.empty() && !add_file_lines(parameter_file))
    err_puts("Cannot read the parameter file " + parameter_file + "\n");
  host_input = argument;
  if (!argument.empty()) add_argument(argument);
  return true;
}

void host_progress(std::int64_t done, std::int64_t total) {
  if (HOST* host = current_host_interface()) host->progress(done, total);
}

void host_page_done(const std::uint8_t* row_data, int width, int height, int row, int samples) {
  if (HOST* host = current_host_interface()) host->page_done(row_data, width, height, row, samples);
}

void host_add_bytes_written(int n) {
  if (HOST* host = current_host_interface()) host->add_bytes_written(n);
}

char host_message_box(std::string_view text) {
  HOST* host = current_host_interface();
  return host ? host->message_box(text) : 'Y';
}

void host_done(int status) {
  if (HOST* host = current_host_interface()) host->done(status);
}

}  // namespace q5
