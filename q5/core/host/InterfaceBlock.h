// The block that the host program (the imposition program's converter
// runner) shares with q5 while q5 converts a file for it, and the codes of
// the notifications q5 sends it. Both sides use this header; it depends on
// nothing else of q5.
//
// The block is a POSIX shared memory object that the host creates and q5
// maps whole. Every integer field is 32 bits, little-endian, read and written
// atomically; each has one writer (host or q5) except the cancel word. The
// layout is fixed (the host may be built separately), so every offset is
// checked below.
//
// Notifications and console text travel over a Unix socket pair whose one
// end q5 inherits (platform/Channel.h): `notify` and `text_to_host` are flags
// saying which of the two the host wants.
#pragma once

#include <cstddef>
#include <cstdint>

namespace q5 {

struct INTERFACE_BLOCK {
  std::int32_t reserved;             // host writes 0; q5 never reads it
  std::int32_t notify;               // host: non-zero = send notifications over the channel
  std::int32_t message;              // host: the message number of every notification
  std::int32_t page_info;            // q5: 0 at every page (the host may keep data at 12-271 before the first)
  std::int32_t output_page;          // q5: output page number of the finished page
  char separation[252];              // q5: separation name of the finished page, empty for composite
  std::int32_t text_to_host;         // host: non-zero = console text goes over the channel
  char argument[260];                // host: one more command-line word (the input path); empty = none
  char parameter_file[260];          // host: each line one more command-line word; empty = none
  char file_name[260];               // q5: output file of a finished page, or the file a question is about
  char message_text[1024];           // q5: text of a message-box question
  std::int32_t input_page;           // q5: input page number of the finished page, from 1 (host sets -1)
  std::int32_t page_done;            // q5: 1 at every finished page (host sets -1)
  std::int32_t max_thumb_width;      // host: largest thumbnail, pixels
  std::int32_t max_thumb_height;     // host
  std::int32_t thumb_width;          // q5: thumbnail of the current page
  std::int32_t thumb_height;         // q5
  std::int32_t thumb_rows;           // q5: thumbnail rows done
  std::int32_t percent;              // q5: progress through the current file
  std::int32_t bytes_written;        // q5: running sum of bytes of finished PostScript page files
  std::int32_t cancel;               // host: non-zero = stop; q5 clears it when it took it as a "no"
  std::int32_t exit_status_plus_one; // q5: exit status + 1 at the end, 0 while running
  std::int32_t reply;                // host: answer to the current question; q5 clears it before asking
  // Thumbnail pixels follow: row r at kThumbPixels + r * stride, three bytes
  // a pixel in the order blue, green, red.
};

namespace block {
inline constexpr std::size_t kReserved = offsetof(INTERFACE_BLOCK, reserved);
inline constexpr std::size_t kNotify = offsetof(INTERFACE_BLOCK, notify);
inline constexpr std::size_t kMessage = offsetof(INTERFACE_BLOCK, message);
inline constexpr std::size_t kPageInfo = offsetof(INTERFACE_BLOCK, page_info);
inline constexpr std::size_t kOutputPage = offsetof(INTERFACE_BLOCK, output_page);
inline constexpr std::size_t kSeparation = offsetof(INTERFACE_BLOCK, separation);
inline constexpr std::size_t kTextToHost = offsetof(INTERFACE_BLOCK, text_to_host);
inline constexpr std::size_t kArgument = offsetof(INTERFACE_BLOCK, argument);
inline constexpr std::size_t kParameterFile = offsetof(INTERFACE_BLOCK, parameter_file);
inline constexpr std::size_t kFileName = offsetof(INTERFACE_BLOCK, file_name);
inline constexpr std::size_t kMessageText = offsetof(INTERFACE_BLOCK, message_text);
inline constexpr std::size_t kInputPage = offsetof(INTERFACE_BLOCK, input_page);
inline constexpr std::size_t kPageDone = offsetof(INTERFACE_BLOCK, page_done);
inline constexpr std::size_t kMaxThumbWidth = offsetof(INTERFACE_BLOCK, max_thumb_width);
inline constexpr std::size_t kMaxThumbHeight = offsetof(INTERFACE_BLOCK, max_thumb_height);
inline constexpr std::size_t kThumbWidth = offsetof(INTERFACE_BLOCK, thumb_width);
inline constexpr std::size_t kThumbHeight = offsetof(INTERFACE_BLOCK, thumb_height);
inline constexpr std::size_t kThumbRows = offsetof(INTERFACE_BLOCK, thumb_rows);
inline constexpr std::size_t kPercent = offsetof(INTERFACE_BLOCK, percent);
inline constexpr std::size_t kBytesWritten = offsetof(INTERFACE_BLOCK, bytes_written);
inline constexpr std::size_t kCancel = offsetof(INTERFACE_BLOCK, cancel);
inline constexpr std::size_t kExitStatusPlusOne = offsetof(INTERFACE_BLOCK, exit_status_plus_one);
inline constexpr std::size_t kReply = offsetof(INTERFACE_BLOCK, reply);
inline constexpr std::size_t kThumbPixels = sizeof(INTERFACE_BLOCK);

inline constexpr std::size_t kSeparationBytes = sizeof(INTERFACE_BLOCK::separation);
inline constexpr std::size_t kPathBytes = sizeof(INTERFACE_BLOCK::argument);
inline constexpr std::size_t kMessageTextBytes = sizeof(INTERFACE_BLOCK::message_text);

// The largest block q5 maps: the fields and a thumbnail of up to 8192 x 8192.
inline constexpr std::size_t kMaxBlockBytes = kThumbPixels + std::size_t{3} * 8192 * 8192;

// Bytes of one thumbnail row: three a pixel, rounded up to a multiple of 4.
constexpr std::int64_t thumbnail_stride(std::int64_t width) { return (3 * width + 3) & ~std::int64_t{3}; }
// The size a host gives the block for thumbnails of at most width x height.
constexpr std::int64_t block_bytes(std::int64_t max_width, std::int64_t max_height) {
  return static_cast<std::int64_t>(kThumbPixels) + thumbnail_stride(max_width) * max_height;
}
}  // namespace block

static_assert(block::kNotify == 4 && block::kMessage == 8 && block::kPageInfo == 12 && block::kOutputPage == 16);
static_assert(block::kSeparation == 20 && block::kTextToHost == 272 && block::kArgument == 276);
static_assert(block::kParameterFile == 536 && block::kFileName == 796 && block::kMessageText == 1056);
static_assert(block::kInputPage == 2080 && block::kPageDone == 2084 && block::kMaxThumbWidth == 2088);
static_assert(block::kMaxThumbHeight == 2092 && block::kThumbWidth == 2096 && block::kThumbHeight == 2100);
static_assert(block::kThumbRows == 2104 && block::kPercent == 2108 && block::kBytesWritten == 2112);
static_assert(block::kCancel == 2116 && block::kExitStatusPlusOne == 2120 && block::kReply == 2124);
static_assert(block::kThumbPixels == 2128);

// The message number the converter runner puts at kMessage.
inline constexpr std::int32_t WM_CONVERTER_NOTIFY = 1091;

// Notification codes (the code of each message record).
enum HOST_NOTIFY : std::uint32_t {
  HOST_DONE = 1,           // end of the run; exit status + 1 at kExitStatusPlusOne
  HOST_PROGRESS = 2,       // percent updated at kPercent
  HOST_PAGE_DONE = 3,      // a page (or more thumbnail rows of it) is ready
  HOST_ASK_OVERWRITE = 4,  // may the file at kFileName be overwritten?
  HOST_ASK_LAST_PAGE = 5,  // the unfinished last page has marks: convert it?
  HOST_MESSAGE_BOX = 6,    // show the text at kMessageText, answer yes or no
  HOST_PROCESS_ENDED = 7,  // sent by the host's own waiting thread, never by q5
};

}  // namespace q5
