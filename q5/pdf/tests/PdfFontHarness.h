// What PDF pages with fonts need of the start-up world beside the PDF
// procedures that PdfPageHarness.h cuts out: the font modules,
// StandardEncoding, the flex procedure of Type 1 programs, and definefont
// and undefinefont as the font directory's own operators (the resource
// categories of the start-up file are not loaded). The in-process font
// tests and the page fuzz target use it.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "q5/core/language/Operators.h"
#include "q5/fonts/FontOps.h"

namespace q5::pdftest {

inline const OPENTRY kFontDirectoryOps[] = {{"definefont", op_dodefinefont}, {"undefinefont", op_doundefinefont}};

// Once a process, before the interpreter is built.
inline void register_font_modules() {
  static bool ready = [] {
    register_fonts();
    register_operators(OPDICT::system, kFontDirectoryOps);
    return true;
  }();
  (void)ready;
}

// The text between the first `from` and the `to` after it, both included.
inline std::string cut_text(const std::string& all, const std::string& from, const std::string& to) {
  const std::size_t a = all.find(from);
  const std::size_t b = a == std::string::npos ? a : all.find(to, a);
  return b == std::string::npos ? std::string() : all.substr(a, b + to.size() - a);
}

// The start-up file's pieces to run after the PDF procedures.
inline std::string font_world(const char* startup_file) {
  std::ifstream in(startup_file, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return "systemdict begin " + cut_text(all, "/StandardEncoding [", "] readonly def") +
         " end 1183615869 internaldict begin " + cut_text(all, "/FlxProc {", "} bind def") + " end ";
}

}  // namespace q5::pdftest
