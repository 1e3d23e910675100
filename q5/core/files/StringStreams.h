// Streams over strings and the standard output: a string read as data (the
// token scanner's source for executable strings too), a string written as
// the target of a filter, and the interpreter's standard output.
#pragma once

#include "q5/core/filters/Filter.h"

namespace q5 {

// Reads a string's bytes (the buffer is the string itself, not owned). When
// they are used up the source stays a STRINGSOURCE with status at end, so it
// can be pointed at another string.
class STRINGSOURCE : public FILTER {
public:
  STRINGSOURCE() = default;
  explicit STRINGSOURCE(const OBJ& string);
  void fill() override;
  void flush(int mode) override;
  void close() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;
};

// Writes into a string from its start; writing past its end is an ioerror.
class STRINGTARGET : public FILTER {
public:
  explicit STRINGTARGET(const OBJ& string);
  void fill() override;
  void flush(int mode) override;
  void flushfile() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;
};

// The process's standard output, through the host-aware console channel,
// with a static 64-byte buffer.
class STDOUTFILE : public FILTER {
public:
  STDOUTFILE();
  void fill() override;
  void flush(int mode) override;
  void close() override;
  void flushfile() override;
  const char* name() const override;

  static constexpr std::size_t BUFFER_SIZE = 64;
};

// The one standard-output stream, made in the static arena on first use.
STDOUTFILE* stdout_stream();

// Points an existing source at a string, all of it readable.
void string_source_open(STRINGSOURCE* source, const OBJ& string);
// After a token was read from the string the OBJ describes: when the OBJ
// still starts where the source's buffer starts, it becomes the unread rest.
void string_source_remainder(const STRINGSOURCE* source, OBJ* string);

}  // namespace q5
