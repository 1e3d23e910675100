// The font operators run by the q5 program with its start-up world (the
// Font and FontType categories of q5init.ps), their printed results
// compared with Ghostscript's on the same program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/TempFolder.h"
#include "q5/devices/testing/GhostscriptCompare.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;

fs::path program(const char* name) {
  return fs::path(std::getenv("TESSEL_SOURCE_DIR") ? std::getenv("TESSEL_SOURCE_DIR") : ".") / "q5/fonts/tests/programs" /
         name;
}

std::string ghostscript_output(const fs::path& gs, const fs::path& file) {
  std::string command = gs.string() + " -q -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r72 -sOutputFile=/dev/null '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

class FontWorldTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FontWorldTest, PrintsWhatGhostscriptPrints) {
  const fs::path gs = q5::testing::ghostscript_program();
  ASSERT_FALSE(gs.empty()) << "gs not found: install the Debian package ghostscript";
  const fs::path file = program(GetParam());
  ASSERT_TRUE(fs::exists(file)) << file;
  const fs::path folder = platform::PrivateTempFolder() / (std::string("FontWorldTest-") + GetParam());
  fs::create_directories(folder);
  // q5 writes each page's preview beside its input: run a copy, so the
  // checkout stays as it is.
  const fs::path copy = folder / file.filename();
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  q5_test::Q5Run run = q5_test::run_q5(folder, {copy.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string expected = ghostscript_output(gs, file);
  ASSERT_NE(expected.find("true"), std::string::npos) << expected;
  // The preview writer names its resolution at the first page; that line
  // is q5's own, not the program's.
  std::string out = run.out;
  const std::string note = "%% Preview resolution: 72 dpi\n";
  if (const std::size_t at = out.find(note); at != std::string::npos) out.erase(at, note.size());
  EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, FontWorldTest, ::testing::Values("font_operators.ps", "show_operators.ps", "composite_descent.ps"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
