// Mark set files (".mrk"): a lone mark list, kept by default in the
// per-user "Marks" folder, that the mark settings save from a sheet and
// load or add onto another.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tessel/imposition/SheetMark.h"

namespace tessel {

class UiSink;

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

// The same, telling the user of a failure through `sink`: a file that
// cannot be opened or read with a beep and a file error report, a damaged
// one in an "Error" message box with the syntax message. True when the
// marks were read.
bool LoadMarkSetFile(const std::filesystem::path& path, TemplateSheet* sheet, SheetMarkList& marks, UiSink& sink);

}  // namespace tessel
