// What q5 prints while it converts reaches a terminal or a log as UTF-8,
// the Hungarian words included, on the work-file paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TextDecode.h"
#include "common/tests/TestFolder.h"
#include "q5/tests/RunQ5.h"

namespace {

struct CONSOLE_TEXT {
  const char* name;
  const char* program;
  const char* line;  // what it prints, in UTF-8
};

const CONSOLE_TEXT kTexts[] = {
    {"a glyph the font lacks",
     "%!PS\n/Helvetica findfont 12 scalefont setfont 10 10 moveto /nosuchglyph glyphshow showpage\n",
     "%%{{{{ Warning: karakter hiányzik a fontból: nosuchglyph! }}}}\n"},
};

using ConsoleTextTest = tessel::test_support::FolderTest;

TEST_F(ConsoleTextTest, WarningsAreUtf8) {
  for (const CONSOLE_TEXT& t : kTexts) {
    for (const std::vector<std::string>& path : q5_test::kWorkFilePaths) {
      SCOPED_TRACE(std::string(t.name) + " through " + path.front());
      q5_test::write_file(folder() / "job.ps", t.program);
      std::vector<std::string> args = path;
      args.push_back("job.ps");
      const q5_test::Q5Run r = q5_test::run_q5(folder(), args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find(t.line), std::string::npos) << r.out;
      EXPECT_TRUE(common::IsValidUtf8(r.out + r.err)) << r.out << r.err;
    }
  }
}

}  // namespace
