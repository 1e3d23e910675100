/*
 * Three FILTER subclasses, each of which sets its buffer once in its constructor. STRINGSOURCE
 * reads a string in place: put_ptr at buf_end makes every byte readable at once. STRINGTARGET
 * writes into a string: get_ptr at buf_end leaves the whole buffer free for writing. STDOUTFILE
 * collects 64 bytes in the static arena and hands them to out_write on each flush.
 */
#include "q5/core/files/StringStreams.h"

#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {
const char kStringSourceName[] = "STRINGSOURCE";
const char kStringTargetName[] = "STRINGTARGET";
const char kStdoutName[] = "STDOUTFILE";
}  // namespace

// ---- STRINGSOURCE ----

STRINGSOURCE::STRINGSOURCE(const OBJ& string) { string_source_open(this, string); }

void string_source_open(STRINGSOURCE* source, const OBJ& string) {
  // An empty string gets a null buffer of size 0, so the first read calls fill, which sets the
  // status to at end.
  source->set_buffer(string.size ? string_bytes(string) : nullptr, string.size);
  source->put_ptr = source->buf_end;
  source->status = STREAM_OPEN;
}

void string_source_remainder(const STRINGSOURCE* source, OBJ* string) {
  // Left unchanged unless the OBJ is non-empty and still starts at the buffer. Example: with 4 of
  // 10 bytes read, it becomes the 6 bytes from get_ptr.
  if (vm_ptr<std::uint8_t>(string->value) != source->buf_start || !string->size) return;
  string->value = vm_ref(source->get_ptr);
  string->size = static_cast<std::uint16_t>(source->put_ptr - source->get_ptr);
}

void STRINGSOURCE::fill() { close(); }  // a string has no more data
void STRINGSOURCE::flush(int) { raise_ioerror(); }
void STRINGSOURCE::close() { status = STREAM_AT_END; }

// Marks the stream and the string bytes its buffer covers; an empty buffer marks only the stream.
void STRINGSOURCE::gc_mark(GC_MARKER& marker) {
  marker.mark_range(this, sizeof(STRINGSOURCE));
  if (buf_end > buf_start) marker.mark_range(buf_start, static_cast<std::size_t>(buf_end - buf_start));
}

const char* STRINGSOURCE::name() const { return kStringSourceName; }

// ---- STRINGTARGET ----

STRINGTARGET::STRINGTARGET(const OBJ& string) {
  set_buffer(string.size ? string_bytes(string) : nullptr, string.size);
  get_ptr = buf_end;  // all of it writable
}

void STRINGTARGET::fill() { raise_ioerror(); }
// The bytes are in the string already; a full string shows when a write
// finds no room after the flush.
void STRINGTARGET::flush(int) {}
void STRINGTARGET::flushfile() {}

void STRINGTARGET::gc_mark(GC_MARKER& marker) {
  marker.mark_range(this, sizeof(STRINGTARGET));
  if (buf_end > buf_start) marker.mark_range(buf_start, static_cast<std::size_t>(buf_end - buf_start));
}

const char* STRINGTARGET::name() const { return kStringTargetName; }

// ---- STDOUTFILE ----

STDOUTFILE::STDOUTFILE() {
  set_buffer(static_arena_alloc(BUFFER_SIZE), BUFFER_SIZE);
  get_ptr = buf_end;
}

void STDOUTFILE::fill() { raise_ioerror(); }

void STDOUTFILE::flush(int) {
  // Only the bytes between buf_start and put_ptr are written. Resetting both pointers afterwards
  // leaves nothing to read and all 64 bytes free for writing.
  if (put_ptr > buf_start) out_write(buf_start, static_cast<std::size_t>(put_ptr - buf_start));
  put_ptr = buf_start;
  get_ptr = buf_end;
}

void STDOUTFILE::close() { flush(0); }

void STDOUTFILE::flushfile() {
  // flush_console comes after the flush, so the bytes just handed over also leave the console
  // channel.
  flush(0);
  flush_console();
}

const char* STDOUTFILE::name() const { return kStdoutName; }

STDOUTFILE* stdout_stream() {
  static STDOUTFILE* instance = nullptr;
  // The stream is made once and kept in this static; every later call returns the same instance.
  if (!instance) {
    vm_region_init();
    instance = new_stream<STDOUTFILE>(true);
  }
  return instance;
}

}  // namespace q5
