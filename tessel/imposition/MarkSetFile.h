// Mark set files (".mrk"): a lone mark list, kept by default in the
// per-user "Marks" folder, that the mark settings save from a sheet and
// load or add onto another.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tessel/imposition/SheetMark.h"

namespace tessel {

// The file dialogs' filter.
inline constexpr const char* kMarkSetFilter = "Mark Files|*.mrk||";

// The folder mark sets are saved to and loaded from by default.
std::filesystem::path MarkSetFolder();

// Writes the marks as a mark set file. The file is replaced only once it
// is complete: a failed save (std::system_error) leaves the old file as it
// was.
void SaveMarkSetFile(const std::filesystem::path& path, const SheetMarkList& marks);

// Reads a mark set file into a list of its own, its marks made for
// `sheet`; on success `marks` takes them and nothing is returned. On
// failure `marks` is left as it was and the message for the user comes
// back: "Syntax error in the mark file "<path>" at line <n>" for a damaged
// file, or what kept the file from being read.
std::optional<std::string> LoadMarkSetFile(const std::filesystem::path& path, TemplateSheet* sheet,
                                           SheetMarkList& marks);

}  // namespace tessel
