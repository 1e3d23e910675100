#include "q5/devices/page/OutputNaming.h"

#include <gtest/gtest.h>

#include <string>

#include "q5/core/files/AccessPolicy.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Host.h"
#include "q5/core/vm/Dict.h"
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
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(name.file, "/out/x.ps");
    EXPECT_EQ(name.page, 7);
    EXPECT_EQ(name.separation, "Cyan");
    EXPECT_EQ(page_naming.output_file, "/out/x.ps");
    EXPECT_EQ(page_naming.input_page, c.counter);
    EXPECT_EQ(page_naming.output_page, 7);
    EXPECT_EQ(page_naming.separation, "Cyan");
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

TEST_F(OutputNamingTest, LongNamesComeBackWhole) {
  const std::string long_name = "/out/" + std::string(400, 'n');
  const std::string long_separation(300, 's');
  ASSERT_EQ(testing::eval(naming("(" + long_name + ")", "1 (" + long_separation + ")")), 0);
  OUTPUT_NAME name;
  ASSERT_EQ(run_framed([&] { name = make_output_name(".ps", std::nullopt); }), 0);
  EXPECT_EQ(name.file, long_name);
  EXPECT_EQ(name.separation, long_separation);
}

TEST_F(OutputNamingTest, AWriterMayWriteOnlyWhereThePolicyLets) {
  ACCESS_POLICY policy;
  policy.write_folders = {"/tmp/q5-naming-out"};
  set_access_policy(policy);
  ASSERT_EQ(testing::eval(naming("(/etc/passwd)", "1 ()")), 0);
  EXPECT_EQ(run_framed([] { make_writable_output_name(".ps", std::nullopt); }), E_invalidfileaccess);
  ASSERT_EQ(testing::eval(naming("(/tmp/q5-naming-out/job.1.ps)", "1 ()")), 0);
  EXPECT_EQ(run_framed([] { make_writable_output_name(".ps", std::nullopt); }), 0);
  reset_access_policy();
}

TEST(FileNamePartTest, SplitsAtTheLastSlashOnly) {
  EXPECT_EQ(file_name_part("/in/job.ps"), "job.ps");
  EXPECT_EQ(file_name_part("job.ps"), "job.ps");
  EXPECT_EQ(file_name_part("C:\\in\\job.ps"), "C:\\in\\job.ps");
  EXPECT_EQ(file_name_part("/in/dir/"), "");
}

}  // namespace
}  // namespace q5
