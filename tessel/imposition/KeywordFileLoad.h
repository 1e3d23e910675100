// Loading a keyword text file for the user, shared by the mark set and
// template files: the file is read through a format reader, and a failure
// becomes the message the user sees (a syntax error naming the file and
// its line, or what kept the file from being read) and its report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessel {

class CKeywordReader;
class UiSink;

struct KeywordFileFailure {
  bool syntax = false;  // a damaged file, else one that could not be read
  std::string message;
};

// The largest template or mark file read: far more than any real one.
inline constexpr std::uint64_t kMaxKeywordFileBytes = 16 << 20;

// The catalog's text, or the built-in one when the catalog has none.
const char* CatalogTextOr(const char* section, int id, const char* builtIn);

// Opens `path` (a regular file of at most kMaxKeywordFileBytes) and hands `read` a reader on it. `kind` names the file in
// the messages ("mark file"); `syntaxFormat` is a printf format of a %s
// (the path) and a %d (the line), which a translation may reword.
std::optional<KeywordFileFailure> LoadKeywordFile(const std::filesystem::path& path, const char* kind,
                                                  const std::string& syntaxFormat,
                                                  const std::function<void(CKeywordReader&)>& read);

// A damaged file in an "Error" message box with an OK button; one that
// could not be read with a beep and a file error report.
void ReportKeywordFileFailure(const std::filesystem::path& path, const KeywordFileFailure& failure, UiSink& sink);

}  // namespace tessel
