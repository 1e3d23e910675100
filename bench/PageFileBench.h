// What the PostScript page-file benchmarks share: a corpus program wrapped
// for comparison, and the two commands they time on it, q5 "/ps=big" and
// Ghostscript's ps2write on a Letter page, each writing into the
// benchmark's work folder. The including benchmark defines Q5_BINARY.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "q5/devices/testing/GhostscriptCompare.h"

namespace bench {

// The corpus PostScript file `name` as the comparison program runs it,
// copied into `folder`.
inline std::filesystem::path page_file_corpus_program(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path file = folder / (name + ".ps");
  std::ifstream in(q5::testing::corpus_ps_folder() / name, std::ios::binary);
  std::stringstream t;
  t << in.rdbuf();
  std::ofstream(file, std::ios::binary) << q5::testing::comparison_program(t.str());
  return file;
}

inline std::string q5_page_file_command(const std::filesystem::path& folder, const std::filesystem::path& file) {
  return "cd '" + folder.string() + "' && " + Q5_BINARY + " /ps=big /x=.612 /y=.792 /nosetpage '" + file.string() +
         "' </dev/null >/dev/null 2>&1";
}

inline std::string gs_ps2write_command(const std::filesystem::path& folder, const std::filesystem::path& file) {
  return "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ps2write -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 "
         "-dFIXEDMEDIA -sOutputFile='" +
         (folder / "gs-out.ps").string() + "' '" + file.string() + "' >/dev/null 2>&1";
}

}  // namespace bench
