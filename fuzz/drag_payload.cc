// The panes' drag payloads on arbitrary input after this process's header:
// a payload either decodes whole or not at all, and what decodes encodes
// to a payload that decodes to the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tessel/app/DragFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the kind the header names.
  const bool pages = data[0] & 1;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string payload = "tessel " + tessel::ProcessDragToken() + (pages ? " pages " : " files ") + body;
  if (pages) {
    const auto decoded = tessel::DecodeWorkPages(payload);
    if (decoded && tessel::DecodeWorkPages(tessel::EncodeWorkPages(*decoded)) != decoded) std::abort();
    if (tessel::DecodeBrowserFiles(payload)) std::abort();
  } else {
    const auto decoded = tessel::DecodeBrowserFiles(payload);
    if (decoded && tessel::DecodeBrowserFiles(tessel::EncodeBrowserFiles(*decoded)) != decoded) std::abort();
    if (tessel::DecodeWorkPages(payload)) std::abort();
  }
  return 0;
}
