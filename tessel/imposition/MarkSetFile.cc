/*
 * Saves a mark list as keyword text and loads one back for a sheet. Saving writes the whole text
 * first and then hands it to an atomic file write. Both load overloads go through one helper that
 * runs ReadMarkList on a fresh list inside LoadKeywordFile. The caller's list changes only after a
 * full read. The overloads differ only in what happens on failure: one returns the message, the
 * other reports it through the sink.
 */
#include "tessel/imposition/MarkSetFile.h"

#include "platform/AtomicFile.h"
#include "tessel/imposition/KeywordFileLoad.h"
#include "tessel/imposition/MarkList.h"
#include "tessel/model/PathUtils.h"

namespace tessel {

namespace {

// Reads into a list of its own; `marks` takes it only when all of it read.
std::optional<KeywordFileFailure> Load(const std::filesystem::path& path, TemplateSheet* sheet,
                                       SheetMarkList& marks) {
  SheetMarkList read;
  // The syntax message comes from the catalog, with this format as the fallback; LoadKeywordFile
  // fills in the path and the line.
  auto failure = LoadKeywordFile(
      path, "mark file", CatalogTextOr("MarkSettings", 1, "Syntax error in the mark file \"%s\" at line %d"),
      [&](CKeywordReader& reader) { ReadMarkList(reader, read, sheet); });
  // Moving only on success keeps a damaged file from leaving a partial list in the caller's
  // `marks`.
  if (!failure) marks = std::move(read);
  return failure;
}

}  // namespace

std::filesystem::path MarkSetFolder() { return GetMarksFolder(); }

void SaveMarkSetFile(const std::filesystem::path& path, const SheetMarkList& marks) {
  std::string text;
  WriteMarkList(text, marks);
  platform::WriteFileAtomically(path, text);
}

std::optional<std::string> LoadMarkSetFile(const std::filesystem::path& path, TemplateSheet* sheet,
                                           SheetMarkList& marks) {
  // Only the message of the failure reaches the caller.
  if (auto failure = Load(path, sheet, marks)) return failure->message;
  return std::nullopt;
}

bool LoadMarkSetFile(const std::filesystem::path& path, TemplateSheet* sheet, SheetMarkList& marks, UiSink& sink) {
  const auto failure = Load(path, sheet, marks);
  if (!failure) return true;
  // The failure details are handed to the shared report, which chooses how to tell the user.
  ReportKeywordFileFailure(path, *failure, sink);
  return false;
}

}  // namespace tessel
