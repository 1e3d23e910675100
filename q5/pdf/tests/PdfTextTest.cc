// PDF text through q5 itself: the encodings of simple fonts, the text
// operators and the fonts the reader makes, checked against pdftoppm's
// render of the same file (previews and the work file "/opdf" writes),
// against known advances, and against the reader's reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "q5/pdf/tests/PdfRunSupport.h"

namespace {

using namespace q5::pdfrun;

// Runs a PostScript program in q5 and gives what it printed.
std::string run_postscript(const std::string& program) {
  FOLDER f;
  write_text(f.path / "prog.ps", program);
  RUN r = run_q5(f.path, {}, "prog.ps");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return r.out;
}

// ---- Encodings ----

struct ENCODING_CASE {
  const char* name;
  const char* font;  // the font dictionary
  const char* base;  // the encoding under it
  const char* codes;  // codes whose names are printed
  const char* names;  // what is printed
};

TEST(PdfText, EncodingsAreTheNamedOnesWithTheirDifferences) {
  const ENCODING_CASE cases[] = {
      {"no /Encoding keeps the base", "<< >>", "[/a /b]", "0 1 2", "/a /b /.notdef"},
      {"no base and no /Encoding", "<< >>", "null", "65", "/.notdef"},
      {"WinAnsiEncoding", "<< /Encoding /WinAnsiEncoding >>", "StandardEncoding", "39 96 128 129 160 173 178 255",
       "/quotesingle /grave /Euro /bullet /space /hyphen /twosuperior /ydieresis"},
      {"MacRomanEncoding", "<< /Encoding /MacRomanEncoding >>", "null", "128 202 219 222 245",
       "/Adieresis /space /currency /fi /dotlessi"},
      {"StandardEncoding over a font's own", "<< /Encoding /StandardEncoding >>", "[/x /y]", "0 39 96 225",
       "/.notdef /quoteright /quoteleft /AE"},
      {"an unknown name keeps the base", "<< /Encoding /MacExpertEncoding >>", "[/q]", "0 1", "/q /.notdef"},
      {"Differences over the base", "<< /Encoding << /Differences [65 /foo /bar 200 /x] >> >>", "StandardEncoding",
       "64 65 66 67 200 201", "/at /foo /bar /C /x /.notdef"},
      {"BaseEncoding then Differences",
       "<< /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [128 /one] >> >>", "[/z]",
       "0 65 128 129", "/.notdef /A /one /bullet"},
      // Codes outside 0..255 and entries that are neither codes nor names
      // are passed over; a name after a bad code still counts on from it.
      {"bad Differences entries", "<< /Encoding << /Differences [300 /x -1 /y 255 /last /over (s) 2.5 /ok] >> >>",
       "[/a /b]", "0 1 255", "/a /b /last"},
      {"Differences that is not an array", "<< /Encoding << /Differences 5 >> >>", "[/a]", "0", "/a"},
      {"a base array of other things", "<< >>", "[1 (s) /c]", "0 1 2", "/.notdef /.notdef /c"},
  };
  for (const ENCODING_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = std::string(c.font) + " " + c.base +
                                " PDFSupport /.pdfencoding get exec dup length == [" + c.codes +
                                "] { 1 index exch get =print ( ) print } forall (\\n) print pop\n";
    // =print writes names without their slash.
    std::string expected = c.names;
    std::erase(expected, '/');
    const std::string out = run_postscript(program);
    EXPECT_NE(out.find("256\n" + expected + " \n"), std::string::npos) << out;
  }
}

// The encoding is a new array each time: changing it leaves the named
// encoding and the base alone.
TEST(PdfText, EncodingsAreFreshArrays) {
  const std::string out = run_postscript(
      "/b [/a /b] def << /Encoding /WinAnsiEncoding >> b PDFSupport /.pdfencoding get exec dup 65 /changed put pop "
      "<< /Encoding /WinAnsiEncoding >> b PDFSupport /.pdfencoding get exec 65 get == "
      "<< >> b PDFSupport /.pdfencoding get exec dup 0 /changed put pop b 0 get ==\n");
  EXPECT_NE(out.find("/A\n/a\n"), std::string::npos) << out;
}

}  // namespace
