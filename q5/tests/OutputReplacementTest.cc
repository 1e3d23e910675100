// The files q5 may put its outputs over. An input is never one, whether it
// was recognised as a PDF by its extension or by its content; a name that
// the job's own naming procedure chose may create a file or replace one the
// run made, never a file that was there before; the name "/o=" gives and
// the default name made from the input replace an earlier conversion's
// output.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/tests/CaseSample.h"
#include "common/tests/TestFolder.h"
#include "q5/pdf/tests/PdfFromObjects.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;

struct OUTPUT_WRITER {
  const char* name;
  std::vector<std::string> words;
};

const OUTPUT_WRITER kOutputWriters[] = {
    {"/opdf", {"/opdf"}},
    {"the main switches", {"/colorseparation", "/r=2540", "/findtrim", "/ppdf"}},
    {"/ps", {"/ps"}},
    {"the preview", {}},
};

// A grey square on a letter page.
std::string one_page_pdf() {
  const std::string content = "0.5 g 100 100 200 200 re f";
  return q5::testing::pdf_from_objects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

struct OutputReplacementTest : tessel::test_support::FolderTest {
  // The files of the folder with their bytes, q5's printed text left out.
  std::map<fs::path, std::string> contents() const {
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::directory_iterator(folder())) {
      const fs::path name = e.path().filename();
      if (e.is_regular_file() && name != "q5.out" && name != "q5.err") files[name] = q5_test::read_file(e.path());
    }
    return files;
  }
  // The names of the files made, changed or removed between two readings.
  static std::set<fs::path> changes(const std::map<fs::path, std::string>& before,
                                    const std::map<fs::path, std::string>& after) {
    std::set<fs::path> names;
    for (const auto& [name, bytes] : after)
      if (!before.count(name) || before.at(name) != bytes) names.insert(name);
    for (const auto& [name, bytes] : before)
      if (!after.count(name)) names.insert(name);
    return names;
  }
  void start_empty() {
    fs::remove_all(folder());
    fs::create_directories(folder());
  }
  std::string full(const std::string& name) const { return (folder() / name).string(); }
  // The program for a run: the built q5, or for /savevm a copy of it named
  // x in the folder, whose image x.VM is written there.
  std::string program(bool own) const {
    if (!own) return Q5_BINARY;
    const std::string copy = full("x");
    std::error_code linked;
    fs::create_hard_link(Q5_BINARY, copy, linked);
    if (linked) fs::copy_file(Q5_BINARY, copy);
    return copy;
  }
};

// An output that would be the input itself: the run fails naming the file
// and what the operator can do, and the folder is as it was, the input byte
// for byte and no temporary file left. A PDF is recognised by its extension
// or by its content alone; the name comes from the default naming or "/o="
// (another output is named with "/o="), from a naming procedure of a file
// run before it (the job's PostScript chose it: "/o=" would not change it),
// from the comment file's switch, which comes before the input and is
// refused whatever the overwrite answer, or from "/savevm", which writes
// the image beside the program (here a copy of q5 named x, whose image is
// x.VM).
TEST_F(OutputReplacementTest, AnInputIsNeverAnOutput) {
  const char* const kNamesTheInput = "statusdict /generateoutputfilename { (INPUT) } put\n";
  const char* const kOtherOutput = "name another output with /o=";
  const char* const kJobChose = "the job's PostScript chose the name";
  const char* const kOtherCommentFile = "name another comment file with /%=";
  const char* const kPage = "%!PS\n0 0 100 100 rectfill showpage\n";
  const struct {
    const char* how;
    const char* input;
    std::vector<std::string> words;
    bool setup;  // names.ps, naming every output like the input, runs first
    const char* advice;
    const char* job = nullptr;   // the input's text; null: a one-page PDF
    const char* word = nullptr;  // the input's word, when not its name
    bool own_program = false;    // run by x, a copy of q5 in the folder
  } cases[] = {
      {"the work file of x.pdf", "x.pdf", {"/opdf"}, false, kOtherOutput},
      {"the main switches' work file of x.pdf", "x.pdf", {"/colorseparation", "/r=2540", "/findtrim", "/ppdf"}, false,
       kOtherOutput},
      {"the work file with previews of x.pdf", "x.pdf", {"/ppdf"}, false, kOtherOutput},
      {"the update of a PDF named x.pdu", "x.pdu", {"/spdf"}, false, kOtherOutput},
      {"the work file named by /o=", "x.pdf", {"/opdf", "/o=x.pdf"}, false, kOtherOutput},
      {"the page file named by /o=", "x.1.sep", {"/ps", "/o=x"}, false, kOtherOutput},
      {"the preview named by /o=", "x.1.tif", {"/o=x"}, false, kOtherOutput},
      {"the work file of a PDF named x.ps", "x.ps", {"/opdf"}, true, kJobChose},
      {"the main switches' work file of a PDF named x.ps", "x.ps",
       {"/colorseparation", "/r=2540", "/findtrim", "/ppdf"}, true, kJobChose},
      {"the page file of a PDF without extension", "x", {"/ps"}, true, kJobChose},
      {"the preview of a PDF without extension", "x", {}, true, kJobChose},
      {"the comment file of /opdf", "x.ps", {"/qa", "/opdf", "/%=x.ps"}, false, kOtherCommentFile, kPage},
      {"the comment file of the main switches", "x.ps",
       {"/qa", "/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/%=x.ps"}, false, kOtherCommentFile, kPage},
      {"the comment file of /ps", "x.ps", {"/qa", "/ps", "/%=x.ps"}, false, kOtherCommentFile, kPage},
      {"the comment file of an input named without extension", "x.ps", {"/qa", "/opdf", "/%=x.ps"}, false,
       kOtherCommentFile, kPage, "x"},
      {"the image of /savevm", "x.VM", {"/savevm"}, false, "/savevm writes the program's image under that name",
       "%!PS\nquit\n", nullptr, true},
  };
  const std::string pdf = one_page_pdf();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    start_empty();
    q5_test::write_file(folder() / c.input, c.job ? c.job : pdf);
    const std::string q5_program = program(c.own_program);
    std::vector<std::string> args = c.words;
    if (c.setup) {
      std::string names = kNamesTheInput;
      names.replace(names.find("INPUT"), 5, full(c.input));
      q5_test::write_file(folder() / "names.ps", names);
      args.push_back("names.ps");
    }
    args.push_back(c.word ? c.word : c.input);
    const std::map<fs::path, std::string> before = contents();
    const q5_test::Q5Run r = q5_test::run_q5(folder(), args, 120, q5_program);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Cannot create output file: " + full(c.input) + " is the input file; " + std::string(c.advice)),
              std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(changes(before, contents()), std::set<fs::path>{});
  }
}

// The comment file of "/%=" and an output of the same run name one file,
// as /o= gives it, as q5 names the output after the input, as the job's
// naming procedure names it, by another spelling or through a link; or the
// comment file is the image "/savevm" writes beside the program. The run
// fails naming the file and both switches, and nothing takes the comment
// file's place: it holds the job's comments, and no output is written. The
// comment file is the operator's, so it is made as the run begins; the image
// is known before anything runs, so no comment file is made at all. Where
// the names differ, as "/ps" makes dd.1.sep of "/o=dd.ps", the run writes
// both.
TEST_F(OutputReplacementTest, TwoOutputsOfOneRunNeverShareAFile) {
  const std::string kQ5Named =
      "is the comment file of /%=; name another output with /o= or another comment file with /%=";
  const std::string kJobNamed =
      "is the comment file of /%=; the job's PostScript chose the name; name another comment file with /%=";
  const std::string kImage = "is the VM image that /savevm writes; name another comment file with /%=";
  const struct {
    const char* how;
    std::vector<std::string> words;  // before the input, c.ps
    const char* comments;            // the comment file
    const char* refused;             // the file the refusal names; null: the run writes both
    const std::string* reason;
    std::set<fs::path> made;  // what the run makes or changes
    const char* naming = nullptr;  // the job's naming procedure names this file
    const char* link = nullptr;    // a symbolic link to the comment file, made before the run
    bool image = false;            // run by x, a copy of q5 in the folder, under /savevm
  } cases[] = {
      {"/o= and /%= naming one file", {"/opdf", "/o=cc.pdf", "/%=cc.pdf"}, "cc.pdf", "cc.pdf", &kQ5Named,
       {"cc.pdf"}},
      {"/%= naming the default work file", {"/opdf", "/%=c.pdf"}, "c.pdf", "c.pdf", &kQ5Named, {"c.pdf"}},
      {"/%= naming the main switches' work file", {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/%=c.pdf"},
       "c.pdf", "c.pdf", &kQ5Named, {"c.pdf"}},
      {"/%= naming a page file of /ps", {"/ps", "/%=c.1.sep"}, "c.1.sep", "c.1.sep", &kQ5Named, {"c.1.sep"}},
      {"/%= naming a preview", {"/%=c.1.tif"}, "c.1.tif", "c.1.tif", &kQ5Named, {"c.1.tif"}},
      {"/o= and /%= spelling one file apart", {"/opdf", "/o=sub/../cc.pdf", "/%=./cc.pdf"}, "cc.pdf", "cc.pdf",
       &kQ5Named, {"cc.pdf"}},
      {"a page file linked to the comment file", {"/ps", "/o=x", "/%=notes.txt"}, "notes.txt", "x.1.sep",
       &kQ5Named, {"notes.txt", "x.1.sep"}, nullptr, "x.1.sep"},
      {"the job's naming procedure naming the comment file", {"/opdf", "/%=notes.txt"}, "notes.txt", "notes.txt",
       &kJobNamed, {"notes.txt"}, "notes.txt"},
      {"/%= naming the image of /savevm", {"/savevm", "/%=./x.VM"}, nullptr, "x.VM", &kImage, {}, nullptr, nullptr,
       true},
      {"/o=dd.ps and /%=dd.ps of /ps", {"/ps", "/o=dd.ps", "/%=dd.ps"}, "dd.ps", nullptr, nullptr,
       {"dd.ps", "dd.1.sep"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    start_empty();
    fs::create_directories(folder() / "sub");
    std::string job = "%%Title: x\n";
    if (c.naming) job += "statusdict /generateoutputfilename { (" + full(c.naming) + ") } put\n";
    job += c.image ? "quit\n" : "0 0 100 100 rectfill showpage\n";
    q5_test::write_file(folder() / "c.ps", job);
    if (c.link) fs::create_symlink(c.comments, folder() / c.link);
    const std::string q5_program = program(c.image);
    std::vector<std::string> args = {"/qa"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    args.push_back("c.ps");
    const std::map<fs::path, std::string> before = contents();
    const q5_test::Q5Run r = q5_test::run_q5(folder(), args, 120, q5_program);
    const std::map<fs::path, std::string> after = contents();
    EXPECT_EQ(changes(before, after), c.made);
    if (c.comments) {
      ASSERT_TRUE(after.count(c.comments));
      EXPECT_TRUE(after.at(c.comments).starts_with("%%Title: x\n")) << after.at(c.comments);
    }
    if (!c.refused) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.err.find("Cannot create"), std::string::npos) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Cannot create output file: " + full(c.refused) + " " + *c.reason), std::string::npos)
        << r.out << r.err;
  }
}

// A job's naming procedure names its one page (or both pages) FILE in the
// job's folder, which also holds an unrelated file and a file whose name is
// FILE's temporary name. A file that was there before the run is refused,
// whichever writer runs; a new file, or one the run made itself, is
// written. So is a procedure that a file run before the job set: on the
// command line any input may be a customer's. Without a procedure, the
// default name and the name "/o=" gives replace what an earlier conversion
// wrote under them, as a user converting a job again expects.
TEST_F(OutputReplacementTest, AJobsNamingProcedureReplacesOnlyWhatTheRunMade) {
  const struct {
    const char* what;
    const char* file;   // named by the job's procedure; null: no procedure
    const char* named;  // the file "/o=" names, or null
    int pages;
    bool earlier_run;     // the job ran before, drawing another page
    const char* refusal;  // null: written
    bool set_before = false;  // names.ps, run before the job, sets the procedure
  } cases[] = {
      {"an unrelated file", "other.txt", nullptr, 1, false, "exists and this run did not make it"},
      {"the input", "job.ps", nullptr, 1, false, "is the input file; the job's PostScript chose the name"},
      {"the output of an earlier run of the job", "out.bin", nullptr, 1, true, "exists and this run did not make it"},
      {"a new file", "new.out", nullptr, 1, false, nullptr},
      {"a new file whose temporary name is taken", "victim", nullptr, 1, false, nullptr},
      {"a file the run wrote for the page before", "same.out", nullptr, 2, false, nullptr},
      {"the default name, over an earlier conversion", nullptr, nullptr, 1, true, nullptr},
      {"the name /o= gives, over an earlier conversion", nullptr, "out.pdf", 1, true, nullptr},
      {"an unrelated file, by a file run before", "other.txt", nullptr, 1, false,
       "exists and this run did not make it", true},
  };
  tessel::testing::CaseSample sample("naming procedures through the writers");
  for (const OUTPUT_WRITER& writer : kOutputWriters) {
    for (const auto& c : cases) {
      if (!sample.take()) continue;
      SCOPED_TRACE(std::string(c.what) + " through " + writer.name);
      start_empty();
      const auto write_job = [&](const char* square) {
        std::string job = "%!PS\n";
        if (c.file) {
          const std::string naming = "statusdict /generateoutputfilename { (" + full(c.file) + ") } put\n";
          if (c.set_before)
            q5_test::write_file(folder() / "names.ps", naming);
          else
            job += naming;
        }
        for (int page = 0; page < c.pages; ++page) job += std::string(square) + " rectfill showpage\n";
        q5_test::write_file(folder() / "job.ps", job);
      };
      q5_test::write_file(folder() / "other.txt", "an unrelated file\n");
      q5_test::write_file(folder() / "victim.part", "an unrelated file\n");
      std::vector<std::string> args = writer.words;
      if (c.named) args.push_back("/o=" + full(c.named));
      if (c.set_before) args.push_back("names.ps");
      args.push_back("job.ps");
      std::set<fs::path> written;  // what the run is to write
      if (c.file) written.insert(c.file);
      if (c.earlier_run) {
        write_job("0 0 200 200");
        const std::map<fs::path, std::string> earlier = contents();
        ASSERT_EQ(q5_test::run_q5(folder(), args).status, 0);
        for (const auto& [name, bytes] : contents())
          if (!earlier.count(name)) written.insert(name);
        ASSERT_FALSE(written.empty());
      }
      write_job("0 0 100 100");
      const std::map<fs::path, std::string> before = contents();
      const q5_test::Q5Run r = q5_test::run_q5(folder(), args);
      const std::map<fs::path, std::string> after = contents();
      if (c.refusal) {
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("Cannot create output file: " + full(c.file) + " " + c.refusal), std::string::npos)
            << r.err;
        EXPECT_EQ(changes(before, after), std::set<fs::path>{});
        continue;
      }
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.err.find("Cannot create"), std::string::npos) << r.err;
      EXPECT_EQ(changes(before, after), written);
    }
  }
}

// A page separated by the job itself (its %%PlateColor comment) is named
// with its plate in the name only where the naming puts it there: the
// document of my.job.ps is my.job.pdf, and my.pdf, a file of the user's,
// stays as it was.
TEST_F(OutputReplacementTest, APlatesNameIsCutFromTheDocumentsNameOnlyWhereItIs) {
  const struct {
    const char* naming;  // the job's naming procedure, or null
    const char* plate;
  } cases[] = {
      {nullptr, "Cyan"},
      {"[ outputbasename (.) showpagecount 9 string cvs (.Cyan) outputextension ] .concatstrings", "Cyan"},
      {"[ outputbasename (.) showpagecount 9 string cvs (.PANTONE 123.5 C) outputextension ] .concatstrings",
       "PANTONE 123.5 C"},
  };
  for (const std::vector<std::string>& words : q5_test::kWorkFilePaths) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.naming ? c.naming : "the default naming") + " through " + words.front());
      start_empty();
      std::string job = "%!PS\n";
      if (c.naming) job += std::string("statusdict /generateoutputfilename { ") + c.naming + " } put\n";
      job += std::string("%%PlateColor: ") + c.plate + "\n0 0 100 100 rectfill showpage\n";
      q5_test::write_file(folder() / "my.job.ps", job);
      q5_test::write_file(folder() / "my.pdf", "a file of the user's\n");
      std::vector<std::string> args = words;
      args.push_back("my.job.ps");
      const std::map<fs::path, std::string> before = contents();
      const q5_test::Q5Run r = q5_test::run_q5(folder(), args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(changes(before, contents()), std::set<fs::path>{"my.job.pdf"});
    }
  }
}

}  // namespace
