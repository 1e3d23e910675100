// Converter scripts (".pre"): PostScript files that begin with a header of
// parameter definitions ("%%INT", "%%LIST", ...). A converter run gets a
// copy of the body with every parameter's token replaced by its value; a
// converter preset keeps the values in a script block:
//
//   BeginScript
//   ScriptFileName "/path/to/marks.pre"
//   ScriptIntParam "SIZE" 5
//   EndScript
//
// Script bodies are text: every line of the copy ends in CR LF, blank lines
// are left out, and lines of any length are copied whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/output/ScriptParam.h"

namespace tessel::output {

// A script file that cannot be read when its copy is made.
class ScriptFileError : public std::runtime_error {
public:
  explicit ScriptFileError(std::string file);
  std::string path;
};

// An error at a line of a converter preset file (script blocks included).
class PresetSyntaxError : public std::runtime_error {
public:
  explicit PresetSyntaxError(int line);
  int line;
};

// The longest line a preset file or a script header may have.
constexpr std::size_t kMaxPresetLine = 999;

// Reads one line of a script: skips any CR and LF bytes, then takes the
// bytes up to the next CR, LF or the end of the file. At most `keep` bytes
// are kept; `longer` (when given) tells whether more were dropped. Returns
// the file offset of the line's first byte; at the end of the file `out` is
// empty and the result is the file's length.
long long ReadLine(std::FILE* file, std::string& out, std::size_t keep, bool* longer = nullptr);

// The largest script or preset file read: real ones are a few kilobytes.
constexpr long long kMaxScriptFileBytes = 16 << 20;

// Opens `path` for reading when it is a regular file of at most
// kMaxScriptFileBytes; null otherwise (a device or a FIFO named where a
// script or preset belongs would never end or never answer). `check`, when
// given, must accept the file's status.
std::FILE* OpenRegularFile(const std::string& path, bool (*check)(const struct stat&) = nullptr);

// A converter preset file being read: one line at a time, every line
// counted (empty ones too), a CR before the line end dropped.
class PresetFile {
public:
  explicit PresetFile(std::FILE* file) : file_(file) {}
  // The next line into `out`; false at the end of the file. A line longer
  // than kMaxPresetLine or holding a zero byte is an error at its line.
  bool NextLine(std::string& out);
  int Line() const { return line_; }

private:
  std::FILE* file_;
  int line_ = 0;
};

// The PostScript string literal of `text`, parentheses included: bytes 32 to
// 126 as they are (parentheses and backslash escaped), \b \t \n \f \r, and
// every other byte as a three-digit octal escape.
std::string QuotePostScriptString(std::string_view text);

class CScript {
public:
  using Sink = std::function<void(std::string_view)>;

  CScript() = default;
  CScript(const CScript& other);
  CScript& operator=(const CScript& other);
  CScript(CScript&&) = default;
  CScript& operator=(CScript&&) = default;

  // Reads the header of the script at `path`: 0 on success, else the number
  // of the failing header line, with the parameter list left empty. A file
  // that cannot be opened gives 0 and leaves `path` empty.
  int ReadHeader(const std::string& file);

  // Reads a script block after its "BeginScript" line: the script named in
  // it is read, and the block's values replace its defaults. True when the
  // block matches the script (every parameter in order, with its kind and
  // token); a block that does not is read to its end and yields false.
  // Lines that are no block lines throw PresetSyntaxError.
  bool ReadPresetBlock(PresetFile& file);

  // Appends the script block, "BeginScript" to "EndScript", to `out`.
  // Throws std::invalid_argument for a path or value a preset line cannot
  // carry (quotes, line breaks, the lone byte 0xBF, lines over
  // kMaxPresetLine): written, it would read back as something else.
  void WritePresetBlock(std::string& out) const;

  // Writes the body with every token replaced by its parameter's value.
  // Throws ScriptFileError when the script cannot be read.
  void Instantiate(const Sink& out) const;
  // Creates or replaces `target` with the instantiated body; the old file is
  // replaced only when the copy is complete. Throws ScriptFileError or
  // std::system_error.
  void InstantiateToFile(const std::string& target) const;

  std::string path;
  std::string info;
  long long bodyOffset = 0;
  std::vector<std::unique_ptr<CScriptParam>> params;
};

}  // namespace tessel::output
