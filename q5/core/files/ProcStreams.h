// Procedures as data sources and targets: a source calls its procedure
// whenever it needs bytes, and the procedure returns them as a string; a
// target calls its procedure with the bytes written so far and gets back
// the string to write into next.
#pragma once

#include "q5/core/filters/Filter.h"

namespace q5 {

// Reads what its procedure returns; an empty string ends the data. The
// procedure is called only when data is needed (no read-ahead).
class PROCSOURCE : public FILTER {
public:
  explicit PROCSOURCE(const OBJ& procedure);
  void fill() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

  OBJ proc;
};

// Writes into the string its procedure returned; when that is full (and at
// flushfile and close) the procedure is called with the bytes written and a
// boolean that is false only for the call made by close.
class PROCTARGET : public FILTER {
public:
  explicit PROCTARGET(const OBJ& procedure);
  void flush(int mode) override;
  void close() override;
  void flushfile() override;
  void gc_mark(GC_MARKER& marker) override;
  const char* name() const override;

  OBJ proc;
  OBJ buffer;  // the string being written into
};

}  // namespace q5
