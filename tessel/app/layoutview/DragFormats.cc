/*
 * Builds and parses the drag payloads. Each encoder writes a header (the magic word, this
 * process's token, the kind and the entry count), then one length-prefixed entry per item. Each
 * decoder hands the payload to Entries, which matches the header for its kind and splits the
 * entries as views into the payload without copying. DecodeBrowserFiles and DecodeWorkPages then
 * check each entry's content and return nothing at the first bad one. The token is drawn on the
 * first call to ProcessDragToken and reused, so a payload decodes only in the process that encoded
 * it.
 */
#include "tessel/app/layoutview/DragFormats.h"

#include <charconv>
#include <random>

namespace tessel {
namespace {

// A payload: "tessel <token> <kind> <count>\n", then one "<length>:<bytes>\n"
// per entry (a path may hold any byte but NUL, a line feed too).
constexpr std::string_view kMagic = "tessel ";
// Caps the count a header may claim, so a huge number is refused before any entry is read.
constexpr std::size_t kMaxEntries = 1 << 20;

// The header without its count; Entries matches a payload's start against this prefix and reads
// the count after it.
std::string Header(std::string_view kind) {
  std::string out(kMagic);
  out += ProcessDragToken();
  out += ' ';
  out += kind;
  out += ' ';
  return out;
}

std::string Header(std::string_view kind, std::size_t count) {
  return Header(kind) + std::to_string(count) + "\n";
}

// True only when the whole of `text` is one number of T: an empty text, a trailing byte such as
// "12x", or a value out of T's range fails.
template <typename T>
bool ReadNumber(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Length-prefixed so the bytes are taken whole rather than scanned for a separator: "a/b" becomes
// "3:a/b\n".
void AddEntry(std::string& out, std::string_view entry) {
  out += std::to_string(entry.size());
  out += ':';
  out += entry;
  out += '\n';
}

// The entries after a header of this process and `kind`.
std::optional<std::vector<std::string_view>> Entries(std::string_view payload, std::string_view kind) {
  const std::string header = Header(kind);
  if (payload.substr(0, header.size()) != header) return std::nullopt;
  payload.remove_prefix(header.size());
  const std::size_t lineEnd = payload.find('\n');
  std::size_t count = 0;
  // The count line must end in a line feed and hold only the number.
  if (lineEnd == std::string_view::npos || !ReadNumber(payload.substr(0, lineEnd), count) || count > kMaxEntries)
    return std::nullopt;
  payload.remove_prefix(lineEnd + 1);
  std::vector<std::string_view> entries;
  while (!payload.empty()) {
    // More entries than the header claims makes the payload damaged, as does fewer (checked after
    // the loop).
    if (entries.size() >= count) return std::nullopt;
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(payload.data(), payload.data() + payload.size(), length);
    const std::size_t digits = static_cast<std::size_t>(end - payload.data());
    // With digits >= size there is no room left for the colon; no digits at all is refused too.
    if (error != std::errc() || digits == 0 || digits >= payload.size() || payload[digits] != ':') return std::nullopt;
    payload.remove_prefix(digits + 1);
    // Comparing the length against the remaining size first keeps the index in range; the byte
    // right after the entry must be its line feed.
    if (length >= payload.size() || payload[length] != '\n') return std::nullopt;
    entries.push_back(payload.substr(0, length));
    payload.remove_prefix(length + 1);
  }
  if (entries.size() != count) return std::nullopt;
  return entries;
}

}  // namespace

const std::string& ProcessDragToken() {
  // Four 32-bit draws of eight hex digits each, lowest nibble first, give 32 digits. The static
  // initialiser runs once, so every call returns the same string.
  static const std::string token = [] {
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 4; ++i) {
      std::uint32_t bits = random();
      for (int j = 0; j < 8; ++j, bits >>= 4) t += kHex[bits & 15];
    }
    return t;
  }();
  return token;
}

std::string EncodeBrowserFiles(const std::vector<std::filesystem::path>& files) {
  std::string out = Header("files", files.size());
  for (const auto& file : files) AddEntry(out, file.string());
  return out;
}

std::string EncodeWorkPages(const std::vector<DraggedWorkPage>& pages) {
  std::string out = Header("pages", pages.size());
  for (const DraggedWorkPage& page : pages)
    AddEntry(out, std::to_string(page.workFileId) + " " + std::to_string(page.pageIndex));
  return out;
}

std::optional<std::vector<std::filesystem::path>> DecodeBrowserFiles(std::string_view payload) {
  const auto entries = Entries(payload, "files");
  if (!entries) return std::nullopt;
  std::vector<std::filesystem::path> files;
  for (std::string_view entry : *entries) {
    // An empty entry or an embedded NUL fails the whole payload, not only that entry.
    if (entry.empty() || entry.find('\0') != std::string_view::npos) return std::nullopt;
    files.emplace_back(std::string(entry));
  }
  return files;
}

std::optional<std::vector<DraggedWorkPage>> DecodeWorkPages(std::string_view payload) {
  const auto entries = Entries(payload, "pages");
  if (!entries) return std::nullopt;
  std::vector<DraggedWorkPage> pages;
  for (std::string_view entry : *entries) {
    const std::size_t space = entry.find(' ');
    DraggedWorkPage page;
    // The text after the first space must be the whole index, so "3 7 8" fails; a negative index
    // is refused even though an int holds it.
    if (space == std::string_view::npos || !ReadNumber(entry.substr(0, space), page.workFileId) ||
        !ReadNumber(entry.substr(space + 1), page.pageIndex) || page.pageIndex < 0)
      return std::nullopt;
    pages.push_back(page);
  }
  return pages;
}

}  // namespace tessel
