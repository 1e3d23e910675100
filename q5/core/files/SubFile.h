// The stream over an operating-system file: file objects, the input files
// and the PDF reader's input.
//
// Positions are relative to a base offset and reading stops at a length
// limit, so a section of a file (the PostScript part of a DOS EPS file) reads
// as a whole file. Positions are 64-bit inside; only the PostScript
// operators narrow them (rangecheck above 2^31 - 1). A seekable file is read
// and written at explicit offsets, so several streams on one handle never
// disturb each other's position; pipes and terminals are read in order.
#pragma once

#include <cstdint>
#include <limits>

#include "q5/core/filters/Filter.h"

namespace q5 {

constexpr std::size_t SUBFILE_BUFFER_SIZE = 16384;
constexpr std::int64_t NO_LENGTH_LIMIT = std::numeric_limits<std::int64_t>::max();

class SUBFILE : public FILTER {
public:
  SUBFILE() = default;
  // On a handle it does not own, with its own 16 KB buffer, at the handle's
  // current offset; closing it turns it into a CLOSEDFILTER.
  explicit SUBFILE(int fd);

  void fill() override;
  void flush(int mode) override;
  void close() override;
  void flushfile() override;
  std::int64_t setfileposition(std::int64_t position) override;
  std::int64_t fileposition() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

  // Reuses the stream on a file opened for binary reading (or reading and
  // writing); it owns the handle and becomes a CLOSEDFILTER when closed.
  // False when the file cannot be opened.
  bool open_read(const char* path, bool read_write);
  // The same on a file created or truncated, readable and writable, with
  // owner read and write permission.
  bool open_write(const char* path);
  // The same on a file created when missing and kept when present, with
  // the stream at its end.
  bool open_append(const char* path);
  // Takes a handle that the stream does not own (the main input file).
  void attach(int fd);

  int handle = -1;
  std::int64_t base_offset = 0;
  std::int64_t length_limit = NO_LENGTH_LIMIT;
  std::int64_t position = 0;  // of the buffer's edge, relative to base_offset
  std::uint8_t write_mode = 0;
  std::uint8_t owns_handle = 0;
  std::uint8_t closes_to_closed = 0;  // turn into a CLOSEDFILTER on close
  std::uint8_t seekable = 0;

private:
  void reset_state(int fd);
  // Takes an opened handle as its own (false for -1).
  bool adopt(int fd);
  void leave_write_mode();
};

// The DOS EPS binary header (C5 D0 D3 C6, then the PostScript section's
// offset and length, little-endian): when the file starts with one, the
// stream becomes that section (base offset and length limit, position 0);
// otherwise it is moved back to position 0. A section that runs past the end
// of the file is cut to the file.
void skip_dos_eps_header(SUBFILE* stream);

// The persistent stream of the main input file, in the static arena, with a
// static 16 KB buffer; reused for every input file.
SUBFILE* main_input_stream();
// The handle of the current input file (what "%stdin" means); -1 when none.
int main_input_handle();

// Opens an input file by name, trying the name and, when its file part has
// no extension, ".c00", ".prn", ".ps" and ".pre": the first that opens
// becomes the current input file and the main input stream reads it. When
// none opens: "The input file <name> is not found" and a fatal stop.
SUBFILE* find_input_file(const char* name);

}  // namespace q5
