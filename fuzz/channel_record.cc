// The message channel's record decoder on arbitrary packets: it must never
// crash or read past the packet, and whatever it accepts must encode back to
// exactly the packet it came from.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/Channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto packet = std::as_bytes(std::span(data, size));
  std::string error;
  auto record = platform::DecodeRecord(packet, &error);
  if (!record) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::string back = platform::EncodeRecord(*record);
  if (back.size() != size || (size && back.compare(0, size, reinterpret_cast<const char*>(data), size) != 0))
    std::abort();
  return 0;
}
