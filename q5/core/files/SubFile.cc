#include "q5/core/files/SubFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "q5/core/files/InputFiles.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {
const char kSubFileName[] = "SUBFILE";

// One read of up to n bytes at the stream's position; <= 0 at end or error.
ssize_t read_at(int fd, bool seekable, void* buffer, std::size_t n, std::int64_t offset) {
  for (;;) {
    ssize_t got = seekable ? ::pread(fd, buffer, n, static_cast<off_t>(offset)) : ::read(fd, buffer, n);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

// Writes all n bytes; the count actually written.
std::size_t write_at(int fd, bool seekable, const std::uint8_t* data, std::size_t n, std::int64_t offset) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t put = seekable ? ::pwrite(fd, data + done, n - done, static_cast<off_t>(offset) + done)
                           : ::write(fd, data + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done;
}
}  // namespace

SUBFILE::SUBFILE(int fd) {
  set_buffer(nullptr, SUBFILE_BUFFER_SIZE);
  reset_state(fd);
  closes_to_closed = 1;
  if (fd >= 0) {
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    position = at > 0 ? at : 0;
  }
}

void SUBFILE::reset_state(int fd) {
  handle = fd;
  base_offset = 0;
  length_limit = NO_LENGTH_LIMIT;
  position = 0;
  write_mode = 0;
  status = STREAM_OPEN;
  seekable = fd >= 0 && ::lseek(fd, 0, SEEK_CUR) >= 0;
  drop_buffer();
}

void SUBFILE::leave_write_mode() {
  write_mode = 0;
  drop_buffer();
}

void SUBFILE::fill() {
  if (write_mode) flush(0);
  leave_write_mode();
  std::int64_t want = buf_end - buf_start;
  if (length_limit != NO_LENGTH_LIMIT) want = std::min(want, length_limit - position);
  if (want > 0 && handle >= 0) {
    ssize_t got = read_at(handle, seekable, buf_start, static_cast<std::size_t>(want), base_offset + position);
    if (got > 0) {
      position += got;
      put_ptr = buf_start + got;
      return;
    }
  }
  close();  // reaching the end closes the file
}

void SUBFILE::flush(int) {
  if (write_mode) {
    auto n = static_cast<std::size_t>(put_ptr - buf_start);
    if (n) {
      std::size_t done = handle >= 0 ? write_at(handle, seekable, buf_start, n, base_offset + position) : 0;
      position += static_cast<std::int64_t>(done);
      put_ptr = buf_start;
      if (done < n) raise_ioerror();
    }
  } else {
    // Switching from reading: writing goes on where the reader stands.
    position = fileposition();
  }
  write_mode = 1;
  saved_end = nullptr;
  pushback = 0;
  put_ptr = buf_start;
  get_ptr = buf_end;
}

void SUBFILE::close() {
  bool failed = false;
  if (write_mode) {
    try {
      flush(0);
    } catch (const PS_UNWIND&) {
      failed = true;  // the handle is still closed; the error comes after
    }
  }
  write_mode = 0;
  drop_buffer();
  status = STREAM_AT_END;
  if (owns_handle && handle >= 0) {
    ::close(handle);
    handle = -1;  // never read a number the system hands out again
  }
  owns_handle = 0;
  if (closes_to_closed) {
    closes_to_closed = 0;
    close_in_place();
  }
  if (failed) raise_ioerror();
}

std::int64_t SUBFILE::setfileposition(std::int64_t p) {
  if (write_mode) flush(0);
  leave_write_mode();
  position = p;
  status = STREAM_OPEN;  // a stream at its end becomes readable again
  if (handle < 0 || p < 0) return -1;
  off_t at = ::lseek(handle, static_cast<off_t>(base_offset + p), SEEK_SET);
  return at < 0 ? -1 : at - base_offset;
}

std::int64_t SUBFILE::fileposition() {
  if (write_mode) return position + (put_ptr - buf_start);
  if (pushback) return position - (saved_end - get_ptr) - pending_pushback();
  return position - (put_ptr - get_ptr);
}

void SUBFILE::flushfile() {
  if (write_mode) flush(0);
  struct stat st;
  if (seekable && ::fstat(handle, &st) == 0) {
    setfileposition(static_cast<std::int64_t>(st.st_size) - base_offset);
    return;
  }
  // A pipe cannot seek: read it to its end. The last fill may rebuild the
  // object as a CLOSEDFILTER, so go on through the base class only.
  FILTER* self = this;
  while (!self->at_end()) {
    self->get_ptr = self->put_ptr;
    self->fill();
  }
}

void SUBFILE::gc_mark(GC_MARKER& marker) {
  marker.mark_range(this, sizeof(SUBFILE));
  if (buf_end > buf_start) marker.mark_range(buf_start, static_cast<std::size_t>(buf_end - buf_start));
}

const char* SUBFILE::name() const { return kSubFileName; }

bool SUBFILE::adopt(int fd) {
  if (fd < 0) return false;
  if (owns_handle && handle >= 0) ::close(handle);
  if (buf_end == buf_start) set_buffer(nullptr, SUBFILE_BUFFER_SIZE);
  reset_state(fd);
  owns_handle = 1;
  closes_to_closed = 1;
  return true;
}

bool SUBFILE::open_read(const char* path, bool read_write) {
  return adopt(::open(path, (read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC));
}

bool SUBFILE::open_write(const char* path) {
  return adopt(::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR));
}

bool SUBFILE::open_append(const char* path) {
  if (!adopt(::open(path, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR))) return false;
  struct stat st;
  if (::fstat(handle, &st) == 0) setfileposition(static_cast<std::int64_t>(st.st_size));
  return true;
}

void SUBFILE::attach(int fd) {
  if (owns_handle && handle >= 0) ::close(handle);
  reset_state(fd);
  owns_handle = 0;
  closes_to_closed = 0;
}

void skip_dos_eps_header(SUBFILE* s) {
  // A pipe has no sections to seek to, and nothing has been read from it.
  if (!s->seekable) return;
  std::optional<FileSection> section = dos_eps_section(s->handle);
  s->base_offset = 0;
  s->length_limit = NO_LENGTH_LIMIT;
  if (section) {
    s->base_offset = static_cast<std::int64_t>(section->offset);
    s->length_limit = static_cast<std::int64_t>(section->length);
  }
  s->setfileposition(0);
}

namespace {
SUBFILE* main_input = nullptr;
InputFile current_input;
}  // namespace

SUBFILE* main_input_stream() {
  if (!main_input) {
    vm_region_init();
    void* buffer = static_arena_alloc(SUBFILE_BUFFER_SIZE);
    main_input = new_stream<SUBFILE>(true);
    main_input->set_buffer(buffer, SUBFILE_BUFFER_SIZE);
    main_input->status = STREAM_AT_END;  // no input file yet
  }
  return main_input;
}

int main_input_handle() { return current_input.fd(); }

SUBFILE* find_input_file(const char* name) {
  InputFile file = open_input_file(name);
  SUBFILE* s = main_input_stream();
  s->attach(file.fd());
  current_input = std::move(file);  // the previous input file closes here
  return s;
}

}  // namespace q5
