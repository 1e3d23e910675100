// The whole PDF corpus through q5's work-file line ("/colorseparation
// /findtrim /opdf /ppdf"): each file either becomes a work file that passes
// `qpdf --check`, that Tessel's loader opens with as many pages as qpdf
// counts, and whose first, middle and last pages render in pdftoppm like
// the input's; or it stops with a named error, status 1 and no work file.
// The files that stop or render otherwise are a table with their reasons,
// checked both ways: a file that newly stops or differs fails, and so does
// one that now converts and matches (the table is then out of date).
// Skipped when the corpus is absent. The sanitized build runs q5 with a
// longer time limit, leaves the renders out and checks a sample of the files.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/pdf/tests/PdfRunSupport.h"
#include "tessel/model/WorkFile.h"

namespace q5::pdfrun {
namespace {

enum class OUTCOME { CONVERTS, DIFFERS, STOPS };

const char* outcome_name(OUTCOME o) {
  switch (o) {
    case OUTCOME::CONVERTS: return "converts and renders alike";
    case OUTCOME::DIFFERS: return "converts and renders otherwise";
    case OUTCOME::STOPS: return "stops with a named error";
  }
  return "";
}

struct EXPECTED {
  OUTCOME outcome;
  const char* reason;
  const char* said = "";       // for a file that stops: what q5 must say
  double share_at_most = 0.0;  // for a file that differs: the largest share of its pages' pixels off (as measured, with room)
};

// Text in embedded fonts: the work file holds the glyphs as filled outlines,
// which pdftoppm draws a pixel bolder than the hinted font of the input;
// dense text passes the text tolerance's 2 %, every difference on an edge.
constexpr const char* kOutlineText = "dense text in embedded fonts, drawn as outlines a pixel bolder (differences on edges)";

// Every file that does not convert and render alike, with the reason.
const std::map<std::string, EXPECTED>& expected_outcomes() {
  static const std::map<std::string, EXPECTED> table = {
      {"bitmap-halftone-template1.pdf", {OUTCOME::DIFFERS, "JBIG2 image, not decoded", "", 0.1}},
      {"bitmap-symbol-empty.pdf", {OUTCOME::DIFFERS, "JBIG2 image, not decoded", "", 0.1}},
      {"bitmap-symbol-texthuffrefinecustompos.pdf", {OUTCOME::DIFFERS, "JBIG2 image, not decoded", "", 0.1}},
      {"bitmap-trailing-7fff-stripped.pdf", {OUTCOME::DIFFERS, "JBIG2 image, not decoded", "", 0.1}},
      {"bug1245391_reduced.pdf", {OUTCOME::DIFFERS, "Type 3 glyphs drawn as outlines a pixel bolder", "", 0.04}},
      {"bug1868759.pdf", {OUTCOME::DIFFERS, "transparency (a soft mask), warned and not drawn", "", 0.08}},
      {"bug886717.pdf", {OUTCOME::DIFFERS, kOutlineText, "", 0.07}},
      {"highlight_popup.pdf", {OUTCOME::DIFFERS, kOutlineText, "", 0.035}},
      {"issue13201.pdf", {OUTCOME::DIFFERS, kOutlineText, "", 0.09}},
      {"issue14297.pdf", {OUTCOME::DIFFERS, "transparency (blend modes, constant alpha)", "", 0.07}},
      {"issue1512r.pdf", {OUTCOME::DIFFERS, kOutlineText, "", 0.08}},
      {"issue16263.pdf", {OUTCOME::DIFFERS, kOutlineText, "", 0.03}},
      {"issue5704.pdf", {OUTCOME::DIFFERS, kOutlineText, "", 0.035}},
      {"issue6132.pdf", {OUTCOME::DIFFERS, kOutlineText, "", 0.09}},
      {"issue6151.pdf", {OUTCOME::DIFFERS, kOutlineText, "", 0.04}},
      {"issue7074_reduced.pdf",
       {OUTCOME::DIFFERS,
        "one line of 9-point text on a 104 x 27 pt page in its own TrueType subset, written as outlines within 0.01 pt of "
        "the font's: at 72 dpi pdftoppm and Ghostscript both fill them a pixel bolder than they draw the font's glyphs "
        "(441 dark pixels against 228 in pdftoppm, 469 against 190 in Ghostscript), differences on edges only",
        "", 0.09}},
      {"issue7769.pdf", {OUTCOME::DIFFERS, kOutlineText, "", 0.1}},
      {"issue7901.pdf", {OUTCOME::DIFFERS, kOutlineText, "", 0.1}},
      {"issue8565.pdf", {OUTCOME::DIFFERS, "transparency (a soft mask), warned and not drawn", "", 0.045}},
      {"issue9915_reduced.pdf",
       {OUTCOME::DIFFERS, "pdftoppm spaces this OpenType font's letters twice as wide; Ghostscript places them as we do", "", 0.12}},
      {"print_protection.pdf",
       {OUTCOME::STOPS, "AES-256 (revision 6) with a user password: a noted limit",
        "Unknown version of Standard security, stopping\nCannot decode PDF\n"}},
      {"qpdf-damaged-inline-image.pdf",
       {OUTCOME::DIFFERS, "a damaged inline image ends with ioerror; pdftoppm draws it as far as it goes", "", 0.03}},
      {"qpdf-encrypted-40-bit-R3.pdf",
       {OUTCOME::STOPS, "encrypted with a user password we are not given (qpdf and pdftoppm refuse the empty one too)",
        "Provide correct password for encrypted PDF\nCannot decode PDF\n"}},
      {"qpdf-global_damaged.pdf",
       {OUTCOME::STOPS, "damaged beyond repair: junk in the trailer leaves no /Root",
        "unexpected command '!2' when looking for 'startxref'"}},
      {"visibility_expressions.pdf", {OUTCOME::DIFFERS, "optional content: hidden content is drawn", "", 0.06}},
  };
  return table;
}

// The first line of `text` that holds `part`, or "".
std::string line_with(const std::string& text, const std::string& part) {
  const std::size_t at = text.find(part);
  if (at == std::string::npos) return "";
  const std::size_t from = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  return text.substr(from, text.find('\n', at) - from);
}

// The pages qpdf counts in `file`; -1 when it cannot.
int qpdf_pages(const fs::path& file) {
  int status = 0;
  const std::string out = q5::testing::command_output("qpdf --show-npages '" + file.string() + "' 2>/dev/null", &status);
  return status == 0 || status == 3 ? std::atoi(out.c_str()) : -1;
}

// The pages pdfinfo counts in the input (qpdf refuses some files that
// poppler reads: one encrypted for its embedded files only); -1 when none.
int input_pages(const fs::path& file) {
  int status = 0;
  const std::string out = q5::testing::command_output("pdfinfo '" + file.string() + "' 2>/dev/null", &status);
  const std::size_t at = out.find("\nPages:");
  return status == 0 && at != std::string::npos ? std::atoi(out.c_str() + at + 7) : -1;
}

struct RESULT {
  OUTCOME outcome = OUTCOME::STOPS;
  std::string detail;   // the error, or how the pages differ
  std::string console;  // all q5 said
  double worst = 0.0;   // the largest share of a page's pixels off
};

// Runs one file and checks what holds whatever its outcome: q5 ends in
// time; a file that stops does so with status 1, a named error and no work
// file; a work file passes qpdf and loads in Tessel with qpdf's page count.
RESULT run_one(const fs::path& input) {
  RESULT result;
  const WORK_FILE w = convert_to_work_file(input, {"/pdf", "/colorseparation", "/findtrim", "/opdf", "/ppdf"});
  const std::string said = w.run.out + w.run.err;
  result.console = said;
  EXPECT_FALSE(w.run.timed_out) << time_limit_text();
  if (w.run.timed_out) return result;
  if (w.run.status != 0) {
    EXPECT_EQ(w.run.status, 1) << said;
    EXPECT_FALSE(fs::exists(w.file)) << "a work file is left after the error";
    for (const char* named : {"Cannot read the PDF file: ", "execute pages error: "})
      if (result.detail.empty()) result.detail = line_with(w.run.err, named);
    EXPECT_FALSE(result.detail.empty()) << "no named error: " << said;
    return result;
  }
  EXPECT_TRUE(fs::exists(w.file)) << said;
  if (!fs::exists(w.file)) return result;
  const std::string qpdf = qpdf_check(w.file);
  EXPECT_EQ(qpdf, "");
  const int pages = qpdf_pages(w.file);
  EXPECT_GT(pages, 0);
  EXPECT_EQ(pages, input_pages(input)) << "the work file has other pages than the input";
  {
    tessel::CWorkFile work;
    EXPECT_EQ(work.Open(0, w.file.string()), 0);
    EXPECT_EQ(work.workPageCount, pages);
  }
  result.outcome = OUTCOME::CONVERTS;
#ifndef Q5_PDF_SANITIZED
  if (pages <= 0 || !qpdf.empty()) return result;
  std::vector<int> numbers;
  for (int n : std::set<int>{1, (pages + 1) / 2, pages}) numbers.push_back(n);
  std::vector<RASTER_IMAGE> theirs;
  std::string error;
  for (int n : numbers) {
    std::vector<RASTER_IMAGE> page = pdftoppm_file(input, &error, {.first = n, .last = n});
    EXPECT_EQ(page.size(), 1u) << "pdftoppm on the input's page " << n << ": " << error;
    if (page.size() != 1) return result;
    theirs.push_back(std::move(page[0]));
  }
  result.detail = work_file_differences(w, theirs, {.pages = numbers, .worst = &result.worst});
  if (!result.detail.empty()) result.outcome = OUTCOME::DIFFERS;
#endif
  return result;
}

TEST(PdfCorpus, EveryFileConvertsAndRendersAlikeOrIsListedWithItsReason) {
  const fs::path corpus = corpus_folder();
  if (corpus.empty()) GTEST_SKIP() << "no corpus: set TESSEL_CORPUS or place it at ../shared/corpus";
  for (const char* tool : {"pdftoppm", "pdfinfo", "qpdf"})
    if (q5::testing::find_program(tool).empty())
      GTEST_FAIL() << tool << " is missing: install the Debian package " << (tool[0] == 'q' ? "qpdf" : "poppler-utils");
  const std::vector<fs::path> inputs = corpus_pdf_files(corpus);
  ASSERT_FALSE(inputs.empty());
  std::set<std::string> seen;
  std::string listing;
  tessel::testing::CaseSample sample("corpus files");
  for (const fs::path& input : inputs) {
    const std::string name = input.filename().string();
    seen.insert(name);
    if (!sample.take()) continue;
    SCOPED_TRACE(name);
    const RESULT got = run_one(input);
    const auto known = expected_outcomes().find(name);
    const EXPECTED expected = known == expected_outcomes().end() ? EXPECTED{OUTCOME::CONVERTS, ""} : known->second;
#ifdef Q5_PDF_SANITIZED
    // Without renders a file that differs only converts.
    const OUTCOME want = expected.outcome == OUTCOME::DIFFERS ? OUTCOME::CONVERTS : expected.outcome;
#else
    const OUTCOME want = expected.outcome;
#endif
    EXPECT_EQ(outcome_name(got.outcome), std::string(outcome_name(want))) << got.detail;
    if (got.outcome == OUTCOME::STOPS && *expected.said) {
      EXPECT_NE(got.console.find(expected.said), std::string::npos) << got.console;
    }
    // A file that differs may not differ more than it did.
    if (got.outcome == OUTCOME::DIFFERS && expected.outcome == OUTCOME::DIFFERS) {
      EXPECT_LE(got.worst, expected.share_at_most) << got.detail;
    }
    if (got.outcome != OUTCOME::CONVERTS)
      listing += name + ": " + outcome_name(got.outcome) + " (" + (*expected.reason ? expected.reason : "not listed") +
                 ")\n    " + got.detail.substr(0, got.detail.find('\n')) + "\n";
  }
  for (const auto& [name, expected] : expected_outcomes())
    EXPECT_TRUE(seen.count(name)) << name << " is listed but not in the corpus";
  std::cout << "Files that stop or render otherwise:\n" << listing;
}

}  // namespace
}  // namespace q5::pdfrun
