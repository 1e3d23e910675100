/*
 * Turns a drag's raw format bytes into a DropContent. LocalFileFromUrl decodes one file URL into a
 * local path. LocalFilesFromUriList splits a text/uri-list into lines, enforces the line and entry
 * limits, and applies LocalFileFromUrl to each entry. ReadDrop tries the desktop list, then the
 * File Browser payload (through DecodeBrowserFiles), then the Work Files payload (through
 * DecodeWorkPages), and returns the first that yields at least one item.
 */
#include "tessel/app/layoutview/DropPayload.h"

namespace tessel {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only `text` is folded to lower case, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> LocalFileFromUrl(std::string_view url) {
  // The scheme matches in any case, so "FILE:" passes too.
  if (!StartsWithNoCase(url, "file:")) return std::nullopt;
  url.remove_prefix(5);
  if (url.substr(0, 2) == "//") {
    // An authority: none, or this machine by name.
    url.remove_prefix(2);
    const std::size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = url.substr(0, slash);
    // The size test makes the match exact: "LOCALHOST" passes, "localhostx" is refused.
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return std::nullopt;
    url.remove_prefix(slash);
  }
  // Without an authority the path follows the colon directly: "file:/tmp/a" gives "/tmp/a", while
  // "file:tmp/a" is refused.
  if (url.empty() || url[0] != '/') return std::nullopt;
  // A query or fragment is no part of a file's name.
  url = url.substr(0, url.find_first_of("?#"));
  std::string path;
  path.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (c == '\0') return std::nullopt;
    if (c != '%') {
      path += c;
      continue;
    }
    // Both hex digits must lie inside the text, so a trailing "%2" leaves high at -1 and refuses
    // the URL. "%20" gives 2 * 16 + 0 = 32, a space; "%00" is refused, like a literal NUL.
    const int high = i + 2 < url.size() ? HexValue(url[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(url[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

std::optional<std::vector<std::string>> LocalFilesFromUriList(std::string_view list) {
  std::vector<std::string> paths;
  std::size_t entries = 0;
  while (!list.empty()) {
    // Only as far as the longest line taken: a longer one is refused
    // without looking at the rest.
    const std::size_t end = list.substr(0, kMaxUriLine + 2).find('\n');
    std::string_view line = list.substr(0, end);
    // The window holds kMaxUriLine bytes plus "\r\n"; when no line feed is in it and more than
    // kMaxUriLine + 1 bytes remain, the line is too long whatever follows.
    if (end == std::string_view::npos && list.size() > kMaxUriLine + 1) return std::nullopt;
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Checked after the carriage return is dropped, so a line of exactly kMaxUriLine bytes ending
    // in "\r\n" passes.
    if (line.size() > kMaxUriLine) return std::nullopt;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // Every non-comment line counts toward the limit, including lines that are not local file URLs
    // and are skipped below.
    if (++entries > kMaxDroppedFiles) return std::nullopt;
    if (std::optional<std::string> path = LocalFileFromUrl(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

DropContent ReadDrop(std::optional<std::string_view> uriList, std::optional<std::string_view> browserFiles,
                     std::optional<std::string_view> workPages) {
  DropContent content;
  if (uriList) {
    // A list with no local file falls through to the next format instead of ending the drop.
    if (auto paths = LocalFilesFromUriList(*uriList); paths && !paths->empty()) {
      content.kind = DropContent::kFiles;
      content.paths = std::move(*paths);
      return content;
    }
  }
  if (browserFiles) {
    // The File Browser payload gets the same file limit as the desktop list.
    if (auto files = DecodeBrowserFiles(*browserFiles); files && !files->empty() && files->size() <= kMaxDroppedFiles) {
      content.kind = DropContent::kFiles;
      for (const auto& file : *files) content.paths.push_back(file.string());
      return content;
    }
  }
  if (workPages) {
    if (auto pages = DecodeWorkPages(*workPages); pages && !pages->empty()) {
      content.kind = DropContent::kPages;
      content.pages = std::move(*pages);
    }
  }
  // When no format holds anything, kind stays kNone and both lists stay empty.
  return content;
}

}  // namespace tessel
