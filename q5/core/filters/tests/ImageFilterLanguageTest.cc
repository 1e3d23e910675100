// The image filters (fax, JPEG, JPEG 2000) as PostScript programs reach
// them: by name through the filter operator, reading inline data from the
// program's own file, with Ghostscript and the libraries' command-line tools
// as independent encoders and decoders.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/TestFolder.h"
#include "q5/core/filters/tests/FilterTestSupport.h"
#include "q5/core/tests/ImageToolSupport.h"

namespace q5::testing {
namespace {

class ImageFilterLanguageTest : public FilterTest {
protected:
  std::string path(const std::string& name) const { return (folder.path() / name).string(); }

  static std::string ints(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) s += (s.empty() ? "" : " ") + std::to_string(c);
    return "[" + s + "]";
  }
  static std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "<";
    for (unsigned char c : bytes) s += {digits[c >> 4], digits[c & 15]};
    return s + ">";
  }

  tessel::test_support::TestFolder folder;
};

TEST_F(ImageFilterLanguageTest, ParameterAndDataErrors) {
  const std::string qfactor = dict_text({{"QFactor", "-1"}});
  struct Case {
    std::string program;
    int status;
  } cases[] = {
      {"(x) /CCITTFaxDecode filter", E_typecheck},  // the fax filters need their dictionary
      {"10 string /CCITTFaxEncode filter", E_typecheck},
      {"10 string /DCTEncode filter", E_typecheck},
      {"(x) " + dict_text({{"Columns", "0"}}) + " /CCITTFaxDecode filter", E_rangecheck},
      {"(x) " + dict_text({{"K", "(a)"}}) + " /CCITTFaxDecode filter", E_typecheck},
      {"(x) " + qfactor + " /DCTDecode filter", E_rangecheck},  // checked though not used
      {"(not a JPEG file) /DCTDecode filter 10 string readstring", E_ioerror},
      {"() /JPXDecode filter", E_ioerror},
      {"(not a JPEG 2000 file) 0 dict /JPXDecode filter", E_ioerror},
      {"10 string 0 dict /DCTEncode filter (a) writestring", E_undefinedresult},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    EXPECT_EQ(status_of_program(c.program), c.status) << c.program;
  }
}

TEST_F(ImageFilterLanguageTest, FaxDataCrossesWithGhostscriptBothWays) {
  if (!have_ghostscript()) GTEST_FAIL() << "gs is missing (Debian package ghostscript)";
  // Six rows of 20 pixels (3 bytes each, the last 4 bits padding).
  std::string rows;
  for (int y = 0; y < 6; ++y)
    for (int b = 0; b < 3; ++b) rows += static_cast<char>(b == 2 ? ((0x50 * y) & 0xF0) | 0x0F : (y * 53 + b * 29) & 0xFF);  // padding white
  // Mixed coding (K > 0) with end-of-line codes: without them the two
  // programs place the row tag differently.
  struct Case {
    const char* k;
    const char* end_of_line;
  } cases[] = {{"0", "false"}, {"-1", "false"}, {"2", "true"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("K ") + c.k);
    const std::string params = dict_text({{"K", c.k}, {"Columns", "20"}, {"EndOfLine", c.end_of_line}});
    const std::string decode_to_ints = params + " /CCITTFaxDecode filter 100 string readstring pop [ exch {} forall ]";

    // Ours encodes, Ghostscript decodes.
    std::string ours = encode(rows, params + " /CCITTFaxEncode filter", 2);
    EXPECT_EQ(ghostscript_stack(hex(ours) + " " + decode_to_ints), ints(rows));

    // Ghostscript encodes, ours decodes.
    std::string gs = ghostscript_stack("/s 200 string def s " + params + " /CCITTFaxEncode filter dup " + hex(rows) +
                                       " writestring closefile [ s {} forall ]");
    ASSERT_EQ(gs.front(), '[') << gs;
    std::string gs_bytes;
    std::istringstream in(gs.substr(1, gs.size() - 2));
    for (int v; in >> v;) gs_bytes += static_cast<char>(v);
    TearDown();
    SetUp();
    EXPECT_EQ(stack_after(hex(gs_bytes) + " " + decode_to_ints), ints(rows));
  }
}

TEST_F(ImageFilterLanguageTest, InlineJpegIsReadFromTheProgramAndTheProgramGoesOn) {
  write_file(path("in.ppm"), make_pnm(13, 5, 3));
  ASSERT_TRUE(run("cjpeg -quality 80 -outfile " + path("in.jpg") + " " + path("in.ppm"), "cjpeg", "libjpeg-turbo-progs"));
  ASSERT_TRUE(run("djpeg -pnm -outfile " + path("out.ppm") + " " + path("in.jpg"), "djpeg", "libjpeg-turbo-progs"));
  // The data follows the token that starts reading it, as image data does.
  write_file(path("inline.ps"), "/f currentfile /DCTDecode filter def f 300 string readstring\n" +
                                    read_file(path("in.jpg")) +
                                    "\npop [ exch {} forall ] f closefile (after the image)\n");
  EXPECT_EQ(stack_after("(" + path("inline.ps") + ") run"),
            ints(pnm_samples(read_file(path("out.ppm")))) + " (after the image)");
}

TEST_F(ImageFilterLanguageTest, JpxDecodeByNameGivesOpjDecompressSamples) {
  for (const char* ext : {"pgm", "ppm"}) {
    SCOPED_TRACE(ext);
    const std::string in = path(std::string("in.") + ext), out = path(std::string("out.") + ext);
    write_file(in, make_pnm(11, 7, ext[1] == 'g' ? 1 : 3));
    ASSERT_TRUE(run("opj_compress -i " + in + " -o " + path("in.jp2") + " -n 2 -r 10", "opj_compress", "libopenjp2-tools"));
    ASSERT_TRUE(run("opj_decompress -i " + path("in.jp2") + " -o " + out, "opj_decompress", "libopenjp2-tools"));
    define_bytes("src", read_file(path("in.jp2")));
    EXPECT_EQ(stack_after("clear src 0 dict /JPXDecode filter 1000 string readstring pop [ exch {} forall ]"),
              ints(pnm_samples(read_file(out))));
  }
}

}  // namespace
}  // namespace q5::testing
