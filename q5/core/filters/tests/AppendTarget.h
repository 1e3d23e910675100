// A file target that appends what it is given to a std::string through a
// buffer of N bytes: tests pick odd sizes, so that writes cross flushes at
// awkward places, benchmarks large ones. Free of the test framework, so
// benchmarks can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "q5/core/filters/Filter.h"

namespace q5::testing {

template <std::size_t N>
class APPEND_TARGET : public FILTER {
public:
  explicit APPEND_TARGET(std::string* sink) : out(sink) {
    set_buffer(store, sizeof store);
    get_ptr = buf_end;
  }
  void flush(int) override {
    out->append(reinterpret_cast<char*>(buf_start), static_cast<std::size_t>(put_ptr - buf_start));
    put_ptr = buf_start;
    get_ptr = buf_end;
  }
  void close() override {
    flush(0);
    FILTER::close();
  }
  void flushfile() override { flush(0); }

  std::string* out;
  std::uint8_t store[N];
};

}  // namespace q5::testing
