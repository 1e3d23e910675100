// Streams: every byte the interpreter reads or writes passes through one
// class hierarchy rooted in FILTER (files, strings, the standard output and
// the decoding and encoding filters).
//
// A stream keeps one buffer and two pointers that serve both directions:
// reading consumes bytes from get_ptr up to put_ptr, writing stores bytes at
// put_ptr up to get_ptr, so put_ptr < get_ptr marks a stream set up for
// writing. Streams are made in VM (or in the static arena for the few that
// live for the whole run), so a file object names its stream by a VM
// reference. When a stream closes, the object is rebuilt in place as a
// CLOSEDFILTER: later reads see end of data and later writes fail, while
// the file objects that still refer to it stay valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "q5/core/vm/Obj.h"

namespace q5 {

// What the garbage collector offers streams when it marks them.
class GC_MARKER {
public:
  virtual ~GC_MARKER() = default;
  // Marks the bytes as used; true when they were not marked before. Bytes
  // outside the collected VM mark nothing and give false.
  virtual bool mark_range(const void* p, std::size_t n) = 0;
  // Marks an object and everything it refers to.
  virtual void mark_object(const OBJ& o) = 0;
};

// status values.
constexpr std::uint8_t STREAM_OPEN = 0;
constexpr std::uint8_t STREAM_AT_END = 1;   // end of data reached, or closed
constexpr std::uint8_t STREAM_NO_AHEAD = 2;  // open; getc never reads ahead

class FILTER {
public:
  FILTER();  // no buffer
  FILTER(void* buffer, std::size_t size);

  // ---- The ten operations ----
  // Refills the buffer for reading (base: ioerror).
  virtual void fill();
  // Writes out the buffered bytes (base: ioerror).
  virtual void flush(int mode);
  // Frees an owned buffer and turns the object, in place, into a
  // CLOSEDFILTER. Nothing of the old object may be touched afterwards.
  virtual void close();
  virtual std::int64_t bytesavailable();
  virtual void resetfile();
  virtual void flushfile();
  // The result of moving the file (-1 when it could not move; the base
  // class does nothing and returns 0).
  virtual std::int64_t setfileposition(std::int64_t position);
  virtual std::int64_t fileposition();
  virtual void gc_mark(GC_MARKER& marker);
  // The class name. Each class returns one shared string, so code that must
  // know a stream's class compares the pointer.
  virtual const char* name() const;
  // The stream this one reads from or writes to (null for none).
  virtual FILTER* next_in_chain() const { return nullptr; }

  // ---- Buffer primitives ----

  // The next byte, or -1 at end of data. Inline while two or more bytes are
  // buffered; the last one goes through getc_slow, which reads ahead so
  // that end of data is known as soon as the last byte is taken.
  int getc() {
    if (put_ptr - get_ptr >= 2) return *get_ptr++;
    return getc_slow();
  }
  int getc_slow();
  // Puts a byte back (-1 and writing streams: nothing). At most three bytes
  // fit when get_ptr is at the start of the buffer; a fourth is an ioerror.
  void ungetc(int c);
  // Up to n bytes; fewer only at end of data.
  std::size_t read(void* buffer, std::size_t n);

  void putc(int c) {
    if (put_ptr < get_ptr)
      *put_ptr++ = static_cast<std::uint8_t>(c);
    else
      putc_slow(c);
  }
  void putc_slow(int c);
  void write(const void* data, std::size_t n);
  void puts(const char* text);

  // Frees an owned buffer; size 0 makes the buffer empty (at the object
  // itself); else uses `memory` or, when null, allocates from the C heap
  // and owns it. Leaves get_ptr = put_ptr = buf_start and no pushback.
  void set_buffer(void* memory, std::size_t size);

  bool at_end() const { return (status & STREAM_AT_END) != 0; }
  bool writing() const { return put_ptr < get_ptr; }
  // Bytes put back and not yet read again.
  int pending_pushback() const;

  std::uint8_t* buf_start;
  std::uint8_t* get_ptr;
  std::uint8_t* put_ptr;
  std::uint8_t* buf_end;
  std::uint8_t* saved_end;  // put_ptr to restore once the pushback is read
  std::uint32_t pushback;   // last pushed in the low byte, marker bit above the first
  std::uint8_t status;
  std::uint8_t owns_buffer;
  // Filters stacked below this one, itself included (0 for a plain file
  // or string stream): reading and writing recurse once per filter.
  std::uint16_t chain_depth;

protected:
  // The base close: the object becomes a CLOSEDFILTER. Must be the last
  // thing a member function does.
  void close_in_place();
  // Empties the buffer and forgets pushed-back bytes.
  void drop_buffer();
  std::uint8_t* self_bytes() { return reinterpret_cast<std::uint8_t*>(this); }
};

// The state every stream reaches when its data ends or it is closed.
class CLOSEDFILTER : public FILTER {
public:
  CLOSEDFILTER() { status = STREAM_AT_END; }
  void fill() override;
  void flush(int mode) override;
  void close() override;
  const char* name() const override;
};

// The base of the decoding filters: reads from a source stream.
class DECODINGFILTER : public FILTER {
public:
  DECODINGFILTER(FILTER* src, bool close_src) : source(src), close_source(close_src) {}
  void close() override;
  void flushfile() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;
  FILTER* next_in_chain() const override { return source; }

  FILTER* source;
  std::uint8_t close_source;
};

// The base of the encoding filters: writes to a target stream.
class ENCODINGFILTER : public FILTER {
public:
  ENCODINGFILTER(FILTER* tgt, bool close_tgt) : target(tgt), close_target(close_tgt) {}
  // Called by each encoder's own close after its final output.
  void close() override;
  void flushfile() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;
  FILTER* next_in_chain() const override { return target; }

  FILTER* target;
  std::uint8_t close_target;
};

// The most filters one chain may stack: a read or write passes through
// every one of them on the C stack, and so does a collection's marking.
constexpr int MAX_FILTER_CHAIN = 256;
// The chain depth of a new filter over `below`: limitcheck past the most.
std::uint16_t depth_over(const FILTER* below);

// Builds a stream of class T in VM (the current allocation arena), or in the
// static arena when `permanent`.
template <class T, class... Args>
T* new_stream(bool permanent, Args&&... args);

// The stream of a file object (null for a file without one).
inline FILTER* file_stream(const OBJ& file) { return vm_ptr<FILTER>(file.value); }
// The stream of a file operand; ioerror when it has none.
FILTER* check_stream(const OBJ& file);

// stream_printf: formats into a 1024-byte buffer and writes it.
void stream_printf(FILTER* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The position as a PostScript integer: rangecheck when it does not fit.
std::int32_t position_to_int(std::int64_t position);

// ---- implementation of the template ----
void* allocate_stream_bytes(std::size_t n, bool permanent);
template <class T, class... Args>
T* new_stream(bool permanent, Args&&... args) {
  return new (allocate_stream_bytes(sizeof(T), permanent)) T(static_cast<Args&&>(args)...);
}

}  // namespace q5
