/*
 * Keeps the file as a vector of lines with their line endings stripped, so every lookup rescans
 * those lines and writing back joins them with '\n'. find_section locates a header without regard
 * to case and extends its range up to the next header line. find_key then searches only that range
 * for the first line whose text before '=' matches. get and set are built on these two, and set
 * edits or inserts a single line, so unrecognised lines come back unchanged from text() and
 * save().
 */
#include "q5/core/host/IniFile.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "common/TextDecode.h"
#include "platform/AtomicFile.h"

namespace q5 {

namespace {

constexpr std::string_view kBlanks = " \t\r\f\v";

std::string_view trim(std::string_view s) {
  auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// Compares byte by byte through std::tolower in the current C locale, so only single-byte letters
// fold; multibyte UTF-8 letters must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> header_name(std::string_view line) {
  std::string_view t = trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  // Only the first ']' counts, so "[Paths] ; note" still names Paths, while "[]" names the empty
  // section; a lone "[" was already rejected by the size check.
  auto close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trim(t.substr(1, close - 1));
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

IniFile IniFile::parse(std::string_view bytes) {
  std::string text = common::DecodeText(bytes);
  IniFile ini;
  std::size_t at = 0;
  // Splits on '\n' only, and a final newline adds no empty line because at then equals the size:
  // "a\nb\n" gives two lines, "a\n\n" gives "a" and "".
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    ini.lines_.push_back(std::move(line));
    at = end + 1;
  }
  return ini;
}

IniFile IniFile::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  return parse(content.str());
}

// The first matching header wins; a later section of the same name is never read or changed, and
// its lines are not part of the returned range.
std::optional<IniFile::Range> IniFile::find_section(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    auto name = header_name(lines_[i]);
    if (!name || !same_name(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines_.size() && !header_name(lines_[end])) ++end;
    return Range{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> IniFile::find_key(const Range& range, std::string_view key) const {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    std::string_view line = lines_[i];
    // The key is the text before the first '=', so "a=b=c" has key "a" and, in get, value "b=c".
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (same_name(trim(line.substr(0, eq)), key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
  auto range = find_section(section);
  if (!range) return std::nullopt;
  auto index = find_key(*range, key);
  if (!index) return std::nullopt;
  std::string_view line = lines_[*index];
  std::string_view value = trim(line.substr(line.find('=') + 1));
  // Quotes are removed only when both ends hold the same quote character: 'x' gives x, while "x'
  // is kept whole, as are any inner quotes.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
  std::string_view s = trim(section), k = trim(key);
  // The name tests use the trimmed names, but the line-break and ']' tests see the raw arguments.
  // A key starting with '[' is refused because its line would be read back as a header. The value
  // is stored untrimmed, and get trims it on reading.
  if (s.empty() || k.empty() || has_line_break(section) || has_line_break(key) || has_line_break(value) ||
      section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
      k.front() == '[')
    throw std::invalid_argument("setting name or value cannot be stored in the settings file");
  std::string line = std::string(k) + "=" + std::string(value);
  auto range = find_section(s);
  if (!range) {
    // Adds a blank separator line before the new section unless the file is empty or already ends
    // in a blank line.
    if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(s) + "]");
    lines_.push_back(std::move(line));
    return;
  }
  if (auto index = find_key(*range, k)) {
    lines_[*index] = std::move(line);
    return;
  }
  // After the section's last non-blank line, so a blank separator stays put.
  std::size_t at = range->end;
  while (at > range->header + 1 && trim(lines_[at - 1]).empty()) --at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

std::string IniFile::text() const {
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += '\n';
  }
  return out;
}

bool IniFile::save(const std::filesystem::path& file) const {
  try {
    platform::WriteFileAtomically(file, text());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace q5
