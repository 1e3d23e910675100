#include "q5/devices/page/PdfNames.h"

#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/UpgradeFormat.h"
#include "q5/devices/page/PageSelection.h"

namespace q5 {

namespace {

constexpr std::size_t kDigestDigits = 16;
// What stays of a long name in front of "~" and the digits.
constexpr std::size_t kKeptBytes = PDF_NAME_BYTES - 1 - kDigestDigits;

bool continues_a_character(unsigned char c) { return (c & 0xC0) == 0x80; }

// The text a message shows for a name: its bytes, control characters as "?"
// so that the message stays one line.
std::string shown_name(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

}  // namespace

std::string fitted_pdf_name(std::string_view name) {
  if (name.size() <= PDF_NAME_BYTES) return std::string(name);
  std::size_t kept = kKeptBytes;
  // A UTF-8 character has at most three bytes after its first.
  for (int back = 0; back < 3 && kept > 0 && continues_a_character(static_cast<unsigned char>(name[kept])); ++back)
    --kept;
  std::string out(name.substr(0, kept));
  out += '~';
  out += md5_hex(name).substr(0, kDigestDigits);
  return out;
}

std::string fitted_pdf_name_on_page(std::string_view name) {
  std::string fitted = fitted_pdf_name(name);
  if (name.size() > PDF_NAME_BYTES)
    console_warning_once(CONSOLE_SCOPE::page, "long name " + fitted,
                         "page %d: a name of %zu bytes is longer than the %zu bytes a PDF name may hold; it is "
                         "written as \"%s\"",
                         page_selection.page_counter, name.size(), PDF_NAME_BYTES, shown_name(fitted).c_str());
  return fitted;
}

}  // namespace q5
