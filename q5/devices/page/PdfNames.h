// Names that a job chooses and q5 writes as PDF names: the plate of a page
// (its %%PlateColor comment, or whatever getpagecolorinfo answers), the
// colorants of Separation and DeviceN spaces, the name of a spot function.
//
// A PDF name holds at most PDF_NAME_BYTES bytes (an escape "#xx" counts as
// the one byte it stands for), and readers refuse a file with a longer one:
// Tessel would not open the work file. A longer name is written shortened,
// the same way wherever it is written, so that the plate list, the colour
// spaces and the page's separation name still agree, and the page it was
// met on says so once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace q5 {

inline constexpr std::size_t PDF_NAME_BYTES = 127;

// The name itself when it fits; otherwise its first bytes (not cutting a
// UTF-8 character), "~" and the first 16 hexadecimal digits (lower case) of
// the MD5 digest of the whole name: PDF_NAME_BYTES bytes at most. The same
// name always gives the same text, and two names give two texts also when
// they share every byte the shortened texts keep.
std::string fitted_pdf_name(std::string_view name);

// fitted_pdf_name; a name it shortens is told of once a page, with the
// page's number and the text it is written as.
std::string fitted_pdf_name_on_page(std::string_view name);

}  // namespace q5
