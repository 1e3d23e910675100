// What a drag over the layout view carries, on arbitrary input. The panes'
// payloads after this process's header: a payload either decodes whole or
// not at all, and what decodes encodes to a payload that decodes to the
// same entries. URI lists: every path taken is absolute and holds no NUL,
// and a list never gives more than the files a drop takes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tessel/app/layoutview/DragFormats.h"
#include "tessel/app/layoutview/DropPayload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the kind the header names, or a URI list.
  const int kind = data[0] % 3;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (kind == 2) {
    const auto paths = tessel::LocalFilesFromUriList(body);
    if (paths) {
      if (paths->size() > tessel::kMaxDroppedFiles) std::abort();
      for (const std::string& path : *paths)
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) std::abort();
    }
    const tessel::DropContent content = tessel::ReadDrop(body, body, body);
    if (content.kind == tessel::DropContent::kFiles && content.paths.empty()) std::abort();
    return 0;
  }
  const bool pages = kind == 1;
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
