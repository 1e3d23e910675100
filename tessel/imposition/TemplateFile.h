// Template files (".tpl"): an imposition template as a template block of
// keyword lines, the same block the layout document embeds in its
// imposition section. ImpositionTemplate::Write and ::Read are the one
// writer and the one reader of the block; this header holds the file
// helpers of the template view's "Export Template" and "Import Template".
//
//   BeginTemplateHeader 1
//   TrimPageSize 1 210.00 297.00 0
//   PartialSigHandling 1 0 0
//   BindingMethod 1 0 0 2
//   NextSignatureIndex 1 2
//   EndTemplateHeader 1
//   BeginSignatureList
//   BeginSignature
//   SignatureName "Signature1"
//   BeginSheetList
//   BeginSheetHeader
//   ... one sheet block per sheet: header, mark list, PageData lines
//   EndSheetList
//   EndSignature
//   EndSignatureList
//   BeginSignatureTree          (only with a custom tree)
//   TreeNode 1 0 0
//   EndSignatureTree
//   EndTemplate
//
// Lines end with CR LF; the reader takes any line breaks between tokens
// and keywords in any letter case. Numbers are written with two decimals
// and read rounded to them, so a template that was read is exactly what
// it writes. A signature name is written in double quotes unless it holds
// a double quote or a line break; then in parentheses with the keyword
// files' escapes, which the reader accepts as well.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "tessel/imposition/ImpositionTemplate.h"

namespace tessel {

class UiSink;

// The file dialogs' filter.
inline constexpr const char* kTemplateFilter = "Template files (*.tpl)|*.tpl||";

// The longest signature name a template line can carry, in written bytes
// (escapes counted): longer names are refused when read, and the writer
// throws ImpositionValueError for them rather than write a line that
// would not read back.
inline constexpr std::size_t kMaxSignatureNameBytes = 9900;

// Writes the template as a template file. The file is replaced only once
// it is complete: a failed export (std::system_error, or
// ImpositionValueError for a name no line can carry) leaves the old file as
// it was.
void ExportTemplateFile(const std::filesystem::path& path, const ImpositionTemplate& tpl);

// Reads a template file into a new template for `job`; on success `out`
// takes it and nothing is returned. On failure `out` is left as it was and
// the message for the user comes back: "Syntax error in the template file
// "<path>" at line <n>" for a damaged file, or what kept the file from
// being read. The job is not rebuilt: the caller installs the template.
std::optional<std::string> ImportTemplateFile(const std::filesystem::path& path, ImpositionJobLink* job,
                                              ImpositionTemplateRef& out);

// The same, telling the user of a failure through `sink`: a file that
// cannot be opened or read with a beep and a file error report, a damaged
// one in an "Error" message box with the syntax message. True when the
// template was read.
bool ImportTemplateFile(const std::filesystem::path& path, ImpositionJobLink* job, ImpositionTemplateRef& out,
                        UiSink& sink);

}  // namespace tessel
