// What the panes put into a drag for the layout view: the File Browser's
// files and the Work Files pane's pages, each under its own MIME type. A
// payload carries a token drawn once per process, so a drop from another
// running program (or any other sender) is told apart and refused; it
// never carries pointers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

inline constexpr const char* kMimeBrowserFiles = "application/x-tessel-files-from-browser";
inline constexpr const char* kMimeDragWorkFiles = "application/x-tessel-drag-workfiles";

// This process's token: 32 hexadecimal digits, the same for every call.
const std::string& ProcessDragToken();

struct DraggedWorkPage {
  std::uint32_t workFileId = 0;
  int pageIndex = 0;
  friend bool operator==(const DraggedWorkPage&, const DraggedWorkPage&) = default;
};

std::string EncodeBrowserFiles(const std::vector<std::filesystem::path>& files);
std::string EncodeWorkPages(const std::vector<DraggedWorkPage>& pages);

// The content of a payload of this process; nothing for another token or
// a damaged payload (nothing half-read is returned).
std::optional<std::vector<std::filesystem::path>> DecodeBrowserFiles(std::string_view payload);
std::optional<std::vector<DraggedWorkPage>> DecodeWorkPages(std::string_view payload);

}  // namespace tessel
