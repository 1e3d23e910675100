// An INI-style file of "[Section]" headers and "Key=value" lines, read and
// rewritten by these rules: section and key names
// match without regard to case, values are trimmed and lose one pair of
// enclosing quotes, and lines the reader does not understand (comments,
// junk) are kept as they are when the file is written back.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace q5 {

class IniFile {
public:
  IniFile() = default;
  // Text that is not valid UTF-8 is read as Windows-1252.
  static IniFile parse(std::string_view text);
  // A missing or unreadable file reads as an empty one.
  static IniFile load(const std::filesystem::path& file);

  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  // Replaces the key's line or adds one at the end of the section (creating
  // the section at the end of the file). Throws std::invalid_argument for a
  // name or value that would change the file's structure (line breaks,
  // '=' in a key, ']' in a section name, empty names).
  void set(std::string_view section, std::string_view key, std::string_view value);

  std::string text() const;
  // Atomic replacement of the file; false when it cannot be written.
  bool save(const std::filesystem::path& file) const;

private:
  struct Range {
    std::size_t header;  // index of the "[...]" line
    std::size_t end;     // one past the section's last line
  };
  std::optional<Range> find_section(std::string_view section) const;
  std::optional<std::size_t> find_key(const Range& range, std::string_view key) const;

  std::vector<std::string> lines_;
};

}  // namespace q5
