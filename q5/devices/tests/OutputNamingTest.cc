/*
 * Tests how output names are made. make_output_name fills statusdict with the page's facts and
 * calls the job's generateoutputfilename and getpagecolorinfo. It checks their results and records
 * file, page and separation in page_naming. Long separation names are fitted to a PDF name, and
 * writable names are checked against the access policy. file_name_part takes what follows the last
 * slash.
 */
#include "q5/devices/page/OutputNaming.h"

#include <gtest/gtest.h>

#include <string>

#include "q5/core/files/AccessPolicy.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Host.h"
#include "q5/core/vm/Dict.h"
#include "q5/devices/page/PdfNames.h"
#include "q5/devices/tests/PageDeviceHarness.h"

namespace q5 {
namespace {

// Defines the naming procedures in statusdict.
std::string naming(const std::string& generate, const std::string& colorinfo) {
  return "true setglobal statusdict begin /generateoutputfilename { " + generate +
         " } bind def /getpagecolorinfo { " + colorinfo + " } bind def end false setglobal ";
}

std::string status_text(const char* key) {
  OBJ* v = dict_get(roots.statusdict, name_obj(key));
  // "missing" makes a key the naming did not set show up in the compared text rather than
  // dereferencing null.
  return v ? testing::ps_text(*v) : "missing";
}

class OutputNamingTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::use_page_device_harness();
    testing::fresh_interpreter();
    driver_flags = DriverFlags{};
    note_input_file(nullptr);
    page_naming = {};
  }
  // Cleared again so the base and input names set here do not reach other tests.
  void TearDown() override { driver_flags = DriverFlags{}; }
};

TEST_F(OutputNamingTest, ThePageFactsAreInStatusdictForTheProcedures) {
  ASSERT_EQ(testing::eval(naming("(/out/x.ps)", "7 (Cyan)")), 0);
  const struct {
    const char* base;
    const char* input;  // as the device learnt it, or null
    const char* last_input;
    int start, counter;
    const char* extension;
    const char* separation;
    const char* expect;  // base input offset count separation extension
  } cases[] = {
      {"/in/job", "/in/job.ps", "/in/job.ps", 0, 1, ".cps", nullptr, "(/in/job) (job.ps) 0 1 () (.cps)"},
      {"/out/o", "rel/dir/a b.eps", "/in/z.ps", 4, 1, ".pdf", "Black", "(/out/o) (a b.eps) 4 1 (Black) (.pdf)"},
      {"/out/o", nullptr, "/in/last.ps", 0, 12, ".sep", "", "(/out/o) (last.ps) 0 12 () (.sep)"},
      {"/out/o", "noslash", "", -1, 3, "", "PANTONE 123 C", "(/out/o) (noslash) -1 3 (PANTONE 123 C) ()"},
  };
  // The input the device learnt wins over the driver's last input file. With none noted, the last
  // input is used ("/in/last.ps" gives "last.ps"). A null or an empty separation both read as (),
  // and the offset may be negative.
  for (const auto& c : cases) {
    driver_flags.output_base_name = c.base;
    driver_flags.input_file_name = c.last_input;
    note_input_file(c.input);
    page_selection.start_offset = c.start;
    page_selection.page_counter = c.counter;
    OUTPUT_NAME name;
    ASSERT_EQ(run_framed([&] {
                name = make_output_name(c.extension,
                                        c.separation ? std::optional<std::string_view>(c.separation) : std::nullopt);
              }),
              0);
    std::string got;
    for (const char* key : {"outputbasename", "inputfilename", "pagenumberoffset", "showpagecount",
                            "outputseparationname", "outputextension"})
      got += (got.empty() ? "" : " ") + status_text(key);
    // Whatever the facts, the name is what the procedures returned: /out/x.ps, output page 7 and
    // Cyan, while input_page keeps the counter.
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(name.file, "/out/x.ps");
    EXPECT_EQ(name.page, 7);
    EXPECT_EQ(name.separation, "Cyan");
    EXPECT_EQ(page_naming.output_file, "/out/x.ps");
    EXPECT_EQ(page_naming.input_page, c.counter);
    EXPECT_EQ(page_naming.output_page, 7);
    EXPECT_EQ(page_naming.separation, "Cyan");
    // The procedures' results are all taken off the operand stack.
    EXPECT_EQ(op_count(), 0);
  }
}

TEST_F(OutputNamingTest, WrongResultsAreRefused) {
  const struct {
    std::string generate, colorinfo;
    int status;
  } cases[] = {
      {"5", "1 ()", E_typecheck},
      {"(a)", "1.5 ()", E_typecheck},
      {"(a)", "1 /Cyan", E_typecheck},
      {"(a) noaccess", "1 ()", E_invalidaccess},
      {"(a)", "1 () executeonly", E_invalidaccess},
      {"", "1 ()", E_stackunderflow},
      {"(a) nosuchname", "1 ()", E_undefined},
  };
  // The bad results are a file name that is not a string, a page that is not an integer, a
  // separation name object, results without read access, an empty procedure that pushes nothing,
  // and an undefined name, which may arrive as U_stopping.
  for (const auto& c : cases) {
    testing::fresh_interpreter();
    ASSERT_EQ(testing::eval(testing::stopping_error_handlers(false) + naming(c.generate, c.colorinfo)), 0);
    const int depth = dictstack_count();
    int status = run_framed([] { make_output_name(".ps", std::nullopt); });
    EXPECT_EQ(status == c.status || (c.status == E_undefined && status == U_stopping), true)
        << c.generate << " / " << c.colorinfo << ": " << error_name(status);
    EXPECT_EQ(dictstack_count(), depth) << "statusdict is ended also after an error";
  }
}

// A long file name comes back whole; the page's separation name is written
// as a PDF name and reported to the host as that same text, so it comes
// back fitted to a PDF name, and the page says so once.
TEST_F(OutputNamingTest, LongNamesComeBackWholeAndAPlateFitsAPdfName) {
  const std::string long_name = "/out/" + std::string(400, 'n');
  const std::string long_separation(300, 's');
  ASSERT_EQ(testing::eval(naming("(" + long_name + ")", "1 (" + long_separation + ")")), 0);
  OUTPUT_NAME name;
  ::testing::internal::CaptureStdout();
  // Two names made on the same page give one warning, as the single expected line shows.
  for (int twice = 0; twice < 2; ++twice) ASSERT_EQ(run_framed([&] { name = make_output_name(".ps", std::nullopt); }), 0);
  // Flushed so the console's buffered warning reaches the captured stdout.
  flush_console();
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(name.file, long_name);
  EXPECT_EQ(name.separation, fitted_pdf_name(long_separation));
  EXPECT_EQ(page_naming.separation, name.separation);
  EXPECT_EQ(said, "%%{{{{ Warning: page 1: a name of 300 bytes is longer than the 127 bytes a PDF name may hold; it "
                  "is written as \"" + name.separation + "\" }}}}\n");
}

// Names up to 127 bytes stay as they are. A longer one keeps its start,
// cut before a character that would not fit whole, and ends in "~" and 16
// digits of its digest: 127 bytes, the same for the same name, different
// for names that differ only past the part kept.
TEST(PdfNamesTest, LongNamesAreShortenedAndStayApart) {
  // 127 bytes is the longest name kept as is; 128 is the first that must be fitted.
  const std::string fits(127, 'a'), over(128, 'a'), plate(300, 'p');
  EXPECT_EQ(fitted_pdf_name(fits), fits);
  EXPECT_EQ(fitted_pdf_name(""), "");
  const struct {
    std::string name;
    std::size_t kept;  // bytes of the name in front of "~"
  } cases[] = {
      {over, 110},
      {plate, 110},
      {std::string(70000, 'x'), 110},
      // "é" is two bytes: the 110th byte would begin one, so 109 are kept.
      {"a" + [] { std::string e; for (int i = 0; i < 100; ++i) e += "\xC3\xA9"; return e; }(), 109},
  };
  for (const auto& c : cases) {
    const std::string fitted = fitted_pdf_name(c.name);
    // A fitted name is the kept bytes, "~" and 16 digits. That gives 110 + 17 = 127 bytes. In the
    // "é" case it gives 109 + 17 = 126, since after the leading "a" index 109 starts a two-byte
    // character.
    EXPECT_EQ(fitted.size(), c.kept + 17) << c.name.size();
    EXPECT_EQ(fitted.substr(0, c.kept), c.name.substr(0, c.kept));
    EXPECT_EQ(fitted[c.kept], '~');
    EXPECT_EQ(fitted.find_first_not_of("0123456789abcdef", c.kept + 1), std::string::npos) << fitted;
    EXPECT_EQ(fitted_pdf_name(c.name), fitted);
  }
  std::string other = plate;
  // Byte 250 lies past the 110 kept, so only the digest tells these two apart.
  other[250] = 'q';
  EXPECT_NE(fitted_pdf_name(other), fitted_pdf_name(plate));
  EXPECT_NE(fitted_pdf_name(plate + "p"), fitted_pdf_name(plate));
}

TEST_F(OutputNamingTest, AWriterMayWriteOnlyWhereThePolicyLets) {
  ACCESS_POLICY policy;
  policy.write_folders = {"/tmp/q5-naming-out"};
  set_access_policy(policy);
  ASSERT_EQ(testing::eval(naming("(/etc/passwd)", "1 ()")), 0);
  // /etc/passwd lies outside the one writable folder and is refused with invalidfileaccess; a name
  // inside it passes.
  EXPECT_EQ(run_framed([] { make_writable_output_name(".ps", std::nullopt); }), E_invalidfileaccess);
  ASSERT_EQ(testing::eval(naming("(/tmp/q5-naming-out/job.1.ps)", "1 ()")), 0);
  EXPECT_EQ(run_framed([] { make_writable_output_name(".ps", std::nullopt); }), 0);
  reset_access_policy();
}

TEST(FileNamePartTest, SplitsAtTheLastSlashOnly) {
  EXPECT_EQ(file_name_part("/in/job.ps"), "job.ps");
  EXPECT_EQ(file_name_part("job.ps"), "job.ps");
  // A backslash is not taken as a separator.
  EXPECT_EQ(file_name_part("C:\\in\\job.ps"), "C:\\in\\job.ps");
  // A trailing slash leaves an empty name part.
  EXPECT_EQ(file_name_part("/in/dir/"), "");
}

}  // namespace
}  // namespace q5
