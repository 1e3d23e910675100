// What the CFF font tests share: CFF data from the URW .otf files or made
// by cff_fonts.py (fontTools), handed to the interpreter as an array of
// strings, and the StandardEncoding fontTools knows installed in
// systemdict.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "q5/devices/tests/CommandOutput.h"
#include "q5/fonts/tests/OpenTypeTables.h"
#include "q5/fonts/tests/OutlineCompare.h"

namespace q5::testing {

// The Python with fontTools (Debian's, not a user's own).
inline std::string fonttools_python() { return "/usr/bin/python3"; }
inline bool have_fonttools() {
  return std::system((fonttools_python() + " -c 'import fontTools' >/dev/null 2>&1").c_str()) == 0;
}
inline std::string cff_script() { return std::string(Q5_FONT_TESTS_DIR) + "/cff_fonts.py"; }

// The data as an array of strings of at most `piece` bytes, defined in
// userdict under the name.
inline void define_cff_data(const char* name, const std::string& data, std::size_t piece = 40000) {
  const std::size_t pieces = (data.size() + piece - 1) / piece;
  OBJ array = make_array(static_cast<int>(pieces), current_alloc_vm_byte());
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::string part = data.substr(i * piece, piece);
    array_elements(array)[i] = make_string_from_bytes(part.data(), part.size());
  }
  dict_put(roots.userdict, name_obj(std::string_view(name)), array, NEED_WRITE);
}

// fontTools' StandardEncoding, made systemdict's.
inline void install_standard_encoding() {
  static const std::string listing = standard_output(fonttools_python() + " " + cff_script() + " standard-encoding");
  OBJ array = make_array(256, current_alloc_vm_byte());
  std::istringstream in(listing);
  std::string word, name;
  for (int code; in >> word >> code >> name;)
    if (code >= 0 && code < 256) array_elements(array)[code] = name_obj(std::string_view(name));
  for (int i = 0; i < 256; ++i)
    if (array_elements(array)[i].objtype() != LITNAME) array_elements(array)[i] = name_obj(std::string_view(".notdef"));
  dict_put(roots.systemdict, name_obj(std::string_view("StandardEncoding")), array, NEED_WRITE);
}

// A fresh interpreter with the data defined as CFFData; then the program.
// The operand stack afterwards, as ps() gives it.
inline std::string ps_with_cff(const std::string& data, const std::string& program) {
  fresh_interpreter();
  install_standard_encoding();
  define_cff_data("CFFData", data);
  if (const int status = eval(program)) return std::string("unwound ") + error_name(status);
  return stack_text();
}

// Ghostscript's prelude that makes the CFF data a font (a FontSet
// resource read by StartData) and calls it TheFont.
inline std::string ghostscript_cff_prelude(const std::string& data, const std::string& font_name) {
  return "/FontSetInit /ProcSet findresource begin 2 dict begin /" + font_name + " " + std::to_string(data.size()) +
         " StartData " + data + "\nend\n/TheFont FontDirectory /" + font_name + " get def\n";
}

}  // namespace q5::testing
