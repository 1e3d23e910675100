// What a drag over the layout view carries, read from the bytes of its
// formats: files from the desktop (a text/uri-list), files from the File
// Browser pane or pages from the Work Files pane (the panes' payloads of
// this process, DragFormats.h). Bytes in, paths or (work file, page) pairs
// out; no Qt, so the fuzz target reaches it without a window.
//
// Only local files are taken: "file:" URLs with no host or "localhost",
// percent-escapes decoded, the path whole (any length the system takes).
// Entries that are not such URLs are left out. A list too long to read
// while the pointer hovers (more than kMaxDroppedFiles entries, or a line
// longer than kMaxUriLine bytes) is refused whole, without reading on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/app/layoutview/DragFormats.h"

namespace tessel {

inline constexpr const char* kMimeUriList = "text/uri-list";
inline constexpr std::size_t kMaxDroppedFiles = 1000;
inline constexpr std::size_t kMaxUriLine = 16384;

// The local path a URL names; nothing for another scheme, a remote host,
// a relative path, a broken escape or an escaped NUL.
std::optional<std::string> LocalFileFromUrl(std::string_view url);

// The local paths of a text/uri-list, in order (comment lines and blank
// lines skipped); nothing when the list is refused.
std::optional<std::vector<std::string>> LocalFilesFromUriList(std::string_view list);

struct DropContent {
  enum Kind : int { kNone = 0, kFiles = 1, kPages = 2 };
  int kind = kNone;
  std::vector<std::string> paths;       // kFiles
  std::vector<DraggedWorkPage> pages;   // kPages
};

// The first of the formats that holds something, in this order: the
// desktop's files, the File Browser's, the Work Files pages. A format the
// drag does not carry is passed as nothing.
DropContent ReadDrop(std::optional<std::string_view> uriList, std::optional<std::string_view> browserFiles,
                     std::optional<std::string_view> workPages);

}  // namespace tessel
