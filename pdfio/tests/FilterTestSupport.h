// Shared helpers of the filter tests: inputs delivered in small pieces, the
// external encoders used as oracles, and byte-vector conveniences.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdfio/Decoder.h"
#include "pdfio/Error.h"
#include "platform/TempFolder.h"

namespace filter_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Delivers its bytes `piece` at a time, so decoders meet every refill edge.
class ChunkedInput : public PDFIO::ByteInput {
 public:
  ChunkedInput(const Bytes& data, size_t piece) : data_(data), piece_(piece) { cursor_ = end_ = data_.data(); }

 protected:
  bool Refill() override {
    const uint8_t* stop = data_.data() + data_.size();
    if (end_ == stop) return false;
    cursor_ = end_;
    end_ = cursor_ + std::min(piece_, size_t(stop - cursor_));
    return true;
  }

 private:
  const Bytes& data_;
  size_t piece_;
};

// Decodes with the output taken `room` bytes at a time and the input given
// `piece` bytes at a time.
template <class D, class... Args>
Bytes DecodeWith(const Bytes& encoded, size_t room, size_t piece, Args... args) {
  D decoder(args...);
  ChunkedInput in(encoded, piece);
  Bytes out, chunk(room);
  for (;;) {
    const size_t n = decoder.Decode(in, chunk.data(), room);
    if (n == 0) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  }
  return out;
}

// The PDFIO error that decoding all of `encoded` raises, or 0.
template <class D, class... Args>
int DecodeError(const Bytes& encoded, Args... args) {
  try {
    DecodeWith<D>(encoded, 256, 4096, args...);
  } catch (PDFIO_ERROR_CODE code) {
    return code;
  }
  return 0;
}

inline Bytes ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& p, const Bytes& data) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// True when `tool` is on the PATH; otherwise the test fails naming the
// Debian package that provides it.
inline bool HaveTool(const char* tool, const char* package) {
  const std::string check = std::string("command -v ") + tool + " >/dev/null 2>&1";
  if (std::system(check.c_str()) == 0) return true;
  ADD_FAILURE() << tool << " is missing: install the Debian package " << package;
  return false;
}

inline bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

// Bytes with structure and noise, so encoders use all their code paths.
inline Bytes Sample(size_t n, uint32_t seed = 1) {
  Bytes b(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    b[i] = (i / 64) % 3 == 0 ? uint8_t("stream data "[i % 12]) : uint8_t(x >> 24) & 0x0f;
  }
  return b;
}

}  // namespace filter_test
