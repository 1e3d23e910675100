// The message functions every part of the program calls: the caption, the
// text (or a format, or a header and lines) and the button list come from
// catalog entries, so they can be translated. Each shows the message box
// modally and returns the 1-based number of the pressed button.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/model/TextCatalog.h"
#include "tessel/model/WorkFileMessage.h"

namespace tessel {

int ShowMessage(const CTextCatalogEntry& caption, const CTextCatalogEntry& text, const CTextCatalogEntry& buttons,
                int defaultButton, int cancelButton, int kind);

// The header, then "\r\n" and each line in turn.
int ShowMessageList(const CTextCatalogEntry& caption, const CTextCatalogEntry& header,
                    const std::vector<std::string>& lines, const CTextCatalogEntry& buttons, int defaultButton,
                    int cancelButton, int kind);

// The format filled in printf fashion. A catalog text whose conversions
// differ from the built-in text's is not used as a format: the built-in
// text is. The text may be of any length.
int ShowMessageF(const CTextCatalogEntry& caption, const CTextCatalogEntry& format, const CTextCatalogEntry& buttons,
                 int defaultButton, int cancelButton, int kind, ...);

int ShowMessageText(const CTextCatalogEntry& caption, const std::string& text, const CTextCatalogEntry& buttons,
                    int defaultButton, int cancelButton, int kind);

// The format ShowMessageF fills: the entry's text, or its built-in text
// when the conversions differ.
const char* MessageFormat(const CTextCatalogEntry& format);
// printf into a string of whatever length it takes.
std::string FormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What a drop of files says about those that are no work files (`others`,
// named one per line, FileDrop.h): alone they are refused with a warning;
// beside `workFiles` work files the operator is asked whether to add
// those, the question calling them "not TESSEL preprocessed files" only
// when none of them is a work file or a PDF that cannot be read. True
// when the work files are to be added.
bool ConfirmFileDrop(std::size_t workFiles, const std::vector<NotAddedFile>& others);

// An entry of a catalog section; an empty entry for an id (or a section)
// the catalog does not hold.
const CTextCatalogEntry& CatalogEntry(std::string_view section, int id);

// An entry of the "MessageBox" section (button lists 1-5, captions
// 500-503); an empty entry for an id the section does not hold.
const CTextCatalogEntry& MessageBoxEntry(int id);

}  // namespace tessel
