// The converter runner driving a real q5.
#include "tessel/output/ConverterJob.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pdfio/tests/WriterSupport.h"
#include "platform/TempFolder.h"
#include "tessel/model/PathUtils.h"
#include "tessel/model/WorkFile.h"
#include "tessel/output/tests/PlacementTestSupport.h"

using namespace tessel::output;
namespace fs = std::filesystem;

namespace {

struct Recorder : ConverterEvents {
  std::string text;
  std::vector<int> percents;
  std::vector<Page> pages;
  int done = -1;
  int ended = 0;
  bool answer = true;
  std::string asked;
  std::function<void()> onText;

  void Progress(int percent) override { percents.push_back(percent); }
  void PageDone(const Page& page) override { pages.push_back(page); }
  void Text(std::string_view bytes) override {
    text.append(bytes);
    if (onText) onText();
  }
  bool AskMessageBox(const std::string& t) override {
    asked = t;
    return answer;
  }
  void Done(int exitStatusPlusOne) override { done = exitStatusPlusOne; }
  void Ended(const platform::ProcessEnd&) override { ++ended; }
};

fs::path SourceDir() {
  const char* dir = std::getenv("TESSEL_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path("../..");
}

class ConverterJobs : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/convjob-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      if (const char* old = std::getenv(v)) saved_.emplace_back(v, old);
      setenv(v, (dir_ / v).c_str(), 1);
    }
    fs::create_directories(dir_ / "in");
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(dir_);
  }
  std::string Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string Input(const std::string& program, const char* name = "in put.ps") {
    return Write(dir_ / "in" / name, program);
  }
  ConverterStart Options(const std::string& input) {
    ConverterStart s;
    s.input = input;
    s.converter = Q5_BINARY;
    return s;
  }
  // Converts the input with the source tree's system scripts (the preset's
  // file pattern needs them): whether the job succeeded.
  bool RunWithSystemScripts(const std::string& input, Recorder& events) {
    ConverterStart start = Options(input);
    start.systemScripts = {fs::absolute(SourceDir() / "resources/Scripts/System")};
    CConverterJob job;
    if (!job.Start(start)) {
      ADD_FAILURE() << job.LastError();
      return false;
    }
    job.Run(events);
    return job.Succeeded();
  }
  // Files of the job left in the private folder, and its block.
  static std::vector<std::string> LeftBehind() {
    std::vector<std::string> left;
    const std::string id = CConverterJob::HexId(static_cast<std::uint32_t>(getpid()));
    for (const auto& e : fs::directory_iterator(platform::PrivateTempFolder()))
      if (e.path().filename().string().find("." + id + ".tmp") != std::string::npos) left.push_back(e.path());
    const fs::path shm = fs::path("/dev/shm") / CConverterJob::GetMappingName(static_cast<std::uint32_t>(getpid()));
    if (fs::exists(shm)) left.push_back(shm);
    return left;
  }

  fs::path dir_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(ConverterJobNames, MappingNameAndBlockSizes) {
  EXPECT_EQ(CConverterJob::GetMappingName(0x1A2C), "Z0_Hizuqn_EecsNktsgjhXjao_1a2c");
  EXPECT_EQ(ParameterFilePath("/tmp/t", CConverterJob::HexId(0x1A2C)), fs::path("/tmp/t/@q5par.1a2c.tmp"));
  EXPECT_EQ(CConverterJob::BlockSize(1, 1), 2136u);
  EXPECT_EQ(CConverterJob::BlockSize(10, 5), 2292u);
  EXPECT_THROW(CConverterJob::BlockSize(-1, 1), std::invalid_argument);
}

// A script of Scripts/Default and a preset's script run before the input,
// and the run's reports arrive.
TEST_F(ConverterJobs, ScriptsRunBeforeTheInputAndReportsArrive) {
  Write(tessel::GetDefaultScriptsFolder() / "a.pre", "%%INT IGNORED 1\n(default ) print\n");
  const std::string script = Write(dir_ / "scripts/who.pre", "%%STRING WHO \"Who\" \"nobody\"\n(WHO ) print\n");
  Write(dir_ / "in/default.set", "Q5Preset\nBeginPreset\nBeginScript\nScriptFileName \"" + script +
                                     "\"\nScriptStringParam \"WHO\" \"pre(set)\"\nEndScript\nEndPreset\n");
  const std::string input = Input("(input) print\nshowpage\nshowpage\n");
  Recorder events;
  {
    CConverterJob job;
    ASSERT_TRUE(job.Start(Options(input))) << job.LastError();
    EXPECT_TRUE(job.LastError().empty());
    ASSERT_EQ(job.Preset().scripts.size(), 1u);
    // The parameter file names the default script first, the copy later.
    std::ifstream in(job.ParameterFile(), std::ios::binary);
    const std::string words(std::istreambuf_iterator<char>(in), {});
    EXPECT_LT(words.find("a.pre\r\n"), words.find("@who."));
    EXPECT_NE(words.find("/findtrim\r\n/ppdf\r\n"), std::string::npos) << words;

    const platform::ProcessEnd end = job.Run(events);
    EXPECT_TRUE(job.Succeeded()) << end.Describe() << events.text;
    EXPECT_EQ(events.ended, 1);
    EXPECT_FALSE(job.Pump(events, 0));
    EXPECT_EQ(events.ended, 1);
  }
  EXPECT_NE(events.text.find("default pre(set) input"), std::string::npos) << events.text;
  EXPECT_NE(events.text.find("Done."), std::string::npos) << events.text;
  ASSERT_EQ(events.pages.size(), 2u);
  EXPECT_EQ(events.pages[1].inputPage, 2);
  // Named after the "x.x" of the output folder word: "/ppdf" writes one
  // work file, and every page reports that document's name.
  EXPECT_EQ(events.pages[1].file, (dir_ / "in/x.pdf").string());
  EXPECT_EQ(events.percents.back(), 100);
  EXPECT_EQ(events.done, 1);
  EXPECT_TRUE(LeftBehind().empty());
}

// The print job's kind of run: no preset, PostScript mode, quiet.
TEST_F(ConverterJobs, PostScriptModeTakesNoPreset) {
  Write(dir_ / "in/default.set", "Q5Preset\nBeginPreset\nRotation 1\nEndPreset\n");
  ConverterStart start = Options(Input("(ps) print\n"));
  start.postScriptMode = true;
  start.quiet = true;
  CConverterJob job;
  ASSERT_TRUE(job.Start(start)) << job.LastError();
  EXPECT_EQ(job.Preset().rotation, 0);
  EXPECT_EQ(job.Preset().previewResolution, -1);
  EXPECT_EQ(job.Preset().createAllFiles, 0);
  std::ifstream in(job.ParameterFile(), std::ios::binary);
  const std::string words(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(words, "/colorseparation\r\n/r=2540\r\n/ps\r\n/start=1\r\n/o=" + (dir_ / "in/").string() + "x.x\r\n/qa\r\n");
  Recorder events;
  job.Run(events);
  EXPECT_TRUE(job.Succeeded());
}

TEST_F(ConverterJobs, SuccessAnErrorAndAKillAreToldApart) {
  struct Case {
    const char* program;
    bool kill;
    platform::ProcessEnd::How how;
    int code;
    int done;  // q5's own report, -1 for none
  };
  const Case cases[] = {
      {"(fine) print\n", false, platform::ProcessEnd::How::Exited, 0, 1},
      {"nosuchoperator\n", false, platform::ProcessEnd::How::Exited, 1, 2},
      {"(waiting) print flush {} loop\n", true, platform::ProcessEnd::How::Signalled, SIGKILL, -1},
  };
  for (const Case& c : cases) {
    CConverterJob job;
    ASSERT_TRUE(job.Start(Options(Input(c.program)))) << job.LastError();
    Recorder events;
    if (c.kill) events.onText = [&] { kill(-job.Pid(), SIGKILL); };
    const platform::ProcessEnd end = job.Run(events);
    EXPECT_EQ(end.how, c.how) << c.program << end.Describe();
    EXPECT_EQ(end.code, c.code) << c.program;
    EXPECT_EQ(job.Succeeded(), c.code == 0) << c.program;
    EXPECT_EQ(events.done, c.done) << c.program;
  }
}

TEST_F(ConverterJobs, CancelStopsALoopThroughTheCancelWord) {
  CConverterJob job;
  job.SetCancelGrace(std::chrono::seconds(60));  // never reached: q5 listens
  ASSERT_TRUE(job.Start(Options(Input("(looping) print flush {} loop\n")))) << job.LastError();
  Recorder events;
  events.onText = [&] { job.Cancel(); };
  const platform::ProcessEnd end = job.Run(events);
  EXPECT_EQ(end, (platform::ProcessEnd{platform::ProcessEnd::How::Exited, 1})) << end.Describe();
  EXPECT_EQ(events.done, 2);
  EXPECT_FALSE(job.Succeeded());
}

// q5 stuck opening a FIFO never looks at the cancel word: closing the
// channel, then ending the process group, stops it.
TEST_F(ConverterJobs, CancelEscalatesWhenQ5DoesNotListen) {
  const std::string fifo = (dir_ / "in/stuck.ps").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  CConverterJob job;
  job.SetCancelGrace(std::chrono::milliseconds(200));
  ASSERT_TRUE(job.Start(Options(fifo))) << job.LastError();
  Recorder events;
  // Some reports first, so that q5 has reached the input.
  for (int i = 0; i < 5 && job.Pump(events, 100);) ++i;
  EXPECT_FALSE(job.End()) << events.text;
  job.Cancel();
  const platform::ProcessEnd end = job.Run(events);
  EXPECT_FALSE(end.Succeeded()) << end.Describe();
  EXPECT_EQ(events.ended, 1);
}

// A job stopped while q5 writes pages: cancelled, destroyed (q5 given time
// to end, or killed at once), or q5 killed from outside. No temporary of its
// is left in the output folder, nothing of the job in the private folder; a
// temporary of another run that was there before is kept.
TEST_F(ConverterJobs, AJobStoppedWhileWritingPagesLeavesNoTemporaries) {
  enum class Stop { cancel, destroyGrace, destroyAtOnce, killedOutside };
  const fs::path folder = dir_ / "in";
  const std::string input =
      Input("/p { 0 1 200 { pop newpath 0 0 moveto 300 rand 100 mod add 200 lineto 0 200 lineto fill } for } def\n"
            "{ p showpage } loop\n");
  Write(folder / "$pdf000$.$$$", "another run's");
  for (Stop stop : {Stop::cancel, Stop::destroyGrace, Stop::destroyAtOnce, Stop::killedOutside}) {
    const int what = static_cast<int>(stop);
    Recorder events;
    {
      CConverterJob job;
      job.SetCancelGrace(stop == Stop::destroyAtOnce ? std::chrono::milliseconds(0) : std::chrono::seconds(60));
      ASSERT_TRUE(job.Start(Options(input))) << job.LastError();
      while (events.pages.size() < 2 && job.Pump(events, 100)) {
      }
      ASSERT_GE(events.pages.size(), 2u) << what << events.text;
      // q5 is writing its work file under a temporary name now.
      EXPECT_TRUE(fs::exists(folder / "$pdf001$.$$$")) << what;
      if (stop == Stop::cancel) {
        job.Cancel();
        EXPECT_EQ(job.Run(events), (platform::ProcessEnd{platform::ProcessEnd::How::Exited, 1})) << what;
      } else if (stop == Stop::killedOutside) {
        kill(-job.Pid(), SIGKILL);
        EXPECT_EQ(job.Run(events).how, platform::ProcessEnd::How::Signalled) << what;
      }
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
      if (CConverterJob::IsConverterTemporary(e.path().filename().string())) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"$pdf000$.$$$"}) << what;
    // Stopped before its end, the run leaves no work file either.
    EXPECT_FALSE(fs::exists(folder / "x.pdf")) << what;
    EXPECT_TRUE(LeftBehind().empty()) << what;
  }
}

TEST(ConverterJobNames, ConverterTemporariesAreKnownByName) {
  for (const char* name : {"$pdf000$.$$$", "$pdf999$.$$$", "$pdfa1B2c3$.$$$", "$wq5ps$.$00", "$wq5ps$.$42"})
    EXPECT_TRUE(CConverterJob::IsConverterTemporary(name)) << name;
  for (const char* name : {"x.pdf", "$pdf000$.pdf", "$pdf0$.$$$", "$wq5ps$.$1", "$wq5ps$.$ab", "$wq5ps$.$001"})
    EXPECT_FALSE(CConverterJob::IsConverterTemporary(name)) << name;
}

TEST_F(ConverterJobs, AMessageBoxIsAnswered) {
  for (bool yes : {false, true}) {
    CConverterJob job;
    ASSERT_TRUE(job.Start(Options(Input("statusdict begin (Go on?) messagebox end =\n(after) =\n"))));
    Recorder events;
    events.answer = yes;
    job.Run(events);
    EXPECT_EQ(events.asked, "Go on?");
    EXPECT_NE(events.text.find(std::string(yes ? "true" : "false") + "\r\nafter\r\n"), std::string::npos)
        << events.text;
    EXPECT_TRUE(job.Succeeded()) << events.text;
  }
}

TEST_F(ConverterJobs, AMissingConverterIsText1AndLeavesNothing) {
  {
    CConverterJob job;
    ConverterStart start = Options(Input("(x) print\n"));
    start.converter = dir_ / "No Such" / "Q5";
    EXPECT_FALSE(job.Start(start));
    EXPECT_EQ(job.LastError(), "Missing or invalid program module:\r\n\"" + start.converter.string() + "\"");
    // The parameter file was written; it goes with the job.
    EXPECT_TRUE(fs::exists(job.ParameterFile()));
    Recorder events;
    EXPECT_FALSE(job.Pump(events, 0));
  }
  EXPECT_TRUE(LeftBehind().empty());
}

TEST_F(ConverterJobs, ATakenBlockNameIsText6) {
  const std::string name = CConverterJob::GetMappingName(static_cast<std::uint32_t>(getpid()));
  {
    platform::SharedMemory taken = platform::SharedMemory::Create(name, 64);
    CConverterJob job;
    EXPECT_FALSE(job.Start(Options(Input("(x) print\n"))));
    EXPECT_EQ(job.LastError(), "Unable to create the converter's shared block: " + name);
  }
  // One job at a time in a process.
  CConverterJob first;
  ASSERT_TRUE(first.Start(Options(Input("(x) print\n"))));
  {
    CConverterJob second;
    EXPECT_FALSE(second.Start(Options(Input("(y) print\n"))));
    EXPECT_EQ(second.LastError(), "Unable to create the converter's shared block: " + name);
  }
  // The refused job left the running one's files alone.
  EXPECT_TRUE(fs::exists(first.ParameterFile()));
  Recorder events;
  first.Run(events);
  EXPECT_TRUE(first.Succeeded()) << events.text;
}

// Paths and values the converter would misread are refused before q5 runs.
TEST_F(ConverterJobs, WhatCannotTravelIsText7) {
  const std::string longInput = Input("(x) print\n", (std::string(250, 'n') + ".ps").c_str());
  CConverterJob job;
  EXPECT_FALSE(job.Start(Options(longInput)));
  EXPECT_EQ(job.LastError(), "This path or value cannot be passed to the converter:\r\n\"" + longInput + "\"");
  EXPECT_EQ(job.Pid(), -1);
}

// A job destroyed while q5 still runs ends it and removes everything.
TEST_F(ConverterJobs, DestroyingARunningJobEndsQ5) {
  pid_t pid = -1;
  {
    CConverterJob job;
    ASSERT_TRUE(job.Start(Options(Input("{} loop\n"))));
    pid = job.Pid();
    Recorder events;
    job.Pump(events, 200);
  }
  EXPECT_NE(kill(pid, 0), 0);
  EXPECT_TRUE(LeftBehind().empty());
}

}  // namespace

namespace {

// The shipped system scripts: output files named after the preset's
// pattern, and font files run before the input.
TEST_F(ConverterJobs, ShippedSystemScriptsNameFilesAndLoadFonts) {
  // Beside the input: q5 lets programs read only the input's, the
  // resource and font folders and its temporary folder.
  const std::string font = Write(dir_ / "in/A font.ps", "(font loaded ) print\n");
  Write(dir_ / "in/default.set", "Q5Preset\nBeginPreset\nOutputFile \"%b-%p%%\"\nEnableFonts 1\nBeginFontList\n"
                                 "Font NoSuchFontA,\"" + font + "\"\nEndFontList\nEndPreset\n");
  ConverterStart start = Options(Input("(input) print showpage\n", "job 7.ps"));
  start.systemScripts = {fs::absolute("../../resources/Scripts/System")};
  CConverterJob job;
  ASSERT_TRUE(job.Start(start)) << job.LastError();
  Recorder events;
  job.Run(events);
  EXPECT_TRUE(job.Succeeded()) << events.text;
  EXPECT_NE(events.text.find("font loaded input"), std::string::npos) << events.text;
  ASSERT_EQ(events.pages.size(), 1u);
  EXPECT_EQ(events.pages[0].file, (dir_ / "in/job 7-1%").string());
}

}  // namespace

namespace {

TEST_F(ConverterJobs, AWorkFileIsTheInputWithItsUpdate) {
  const std::string input = Write(dir_ / "in/a.pdf", "%PDF-1.5 input bytes\n");
  const std::string update = Write(dir_ / "out/a.pdu", "update bytes\n");
  Write(dir_ / "out/a.pdf", "an older work file");
  EXPECT_EQ(CompleteWorkFile(input, update), dir_ / "out/a.pdf");
  std::ifstream in(dir_ / "out/a.pdf", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "%PDF-1.5 input bytes\nupdate bytes\n");
  EXPECT_FALSE(fs::exists(update));

  // The input replaced by its own work file: whole, never half.
  const std::string same = Write(dir_ / "in/b.pdf", "input\n");
  Write(dir_ / "in/b.pdu", "update\n");
  EXPECT_EQ(CompleteWorkFile(same, dir_ / "in/b.pdu"), dir_ / "in/b.pdf");
  std::ifstream b(same, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), "input\nupdate\n");

  // A missing update: an error, the old file kept.
  EXPECT_THROW(CompleteWorkFile(input, dir_ / "out/missing.pdu"), std::system_error);
  EXPECT_FALSE(fs::exists(dir_ / "out/missing.pdf"));
  std::ifstream again(dir_ / "out/a.pdf", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "%PDF-1.5 input bytes\nupdate bytes\n");
}

}  // namespace

namespace {

// A converter that ends while something it started still holds the
// channel: the run ends with the converter, it does not wait for the other.
TEST_F(ConverterJobs, TheRunEndsWithTheConverterItself) {
  const std::string pidFile = (dir_ / "holder.pid").string();
  const fs::path fake = Write(dir_ / "bin/fake-q5", "#!/bin/sh\nsleep 600 &\necho $! > '" + pidFile + "'\nexit 0\n");
  fs::permissions(fake, fs::perms::owner_all);
  ConverterStart start = Options(Input("(x) print\n"));
  start.converter = fake;
  CConverterJob job;
  ASSERT_TRUE(job.Start(start)) << job.LastError();
  Recorder events;
  const platform::ProcessEnd end = job.Run(events);
  EXPECT_TRUE(end.Succeeded()) << end.Describe();
  EXPECT_EQ(events.ended, 1);
  std::ifstream in(pidFile);
  pid_t holder = 0;
  in >> holder;
  ASSERT_GT(holder, 0);
  kill(holder, SIGKILL);
}

}  // namespace

namespace {

// The overwrite question is answered through the reply word ('Y' or 'N'),
// the last-page question's no through the cancel word.
TEST_F(ConverterJobs, QuestionsAreAnsweredThroughTheBlock) {
  struct Answers : Recorder {
    bool overwrite = false, lastPage = false;
    std::string file;
    bool AskOverwrite(const std::string& f) override {
      file = f;
      return overwrite;
    }
    bool AskLastPage() override { return lastPage; }
  };
  for (int bits = 0; bits < 4; ++bits) {
    ConverterStart start = Options(Input("(x) print\n"));
    start.converter = FAKE_CONVERTER;
    CConverterJob job;
    ASSERT_TRUE(job.Start(start)) << job.LastError();
    Answers events;
    events.overwrite = bits & 2;
    events.lastPage = bits & 1;
    const platform::ProcessEnd end = job.Run(events);
    EXPECT_EQ(end.how, platform::ProcessEnd::How::Exited);
    EXPECT_EQ(end.code, (events.overwrite ? 10 : 0) + (events.lastPage ? 1 : 0)) << bits;
    EXPECT_EQ(events.done, 1);
    EXPECT_EQ(events.file, start.input);
  }
}

}  // namespace

namespace {

using pdfio_test::Quote;
using pdfio_test::RunCommand;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bundled sample page: artwork over a 210 x 297 mm trim 15 mm into a
// larger page, with crop marks at the trim corners.
constexpr double kMm = tessel::kMillimetresPerPoint;

// A customer's PDF: q5 writes only the update, the runner appends it to the
// input, and the loader opens the result as a work file with the trim the
// crop marks give.
TEST_F(ConverterJobs, APdfInputBecomesAWorkFile) {
  REQUIRE_TOOL("gs", "ghostscript");
  REQUIRE_TOOL("qpdf", "qpdf");
  const fs::path input = dir_ / "in/Customer Page.pdf";
  ASSERT_EQ(RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + Quote(input.string()) +
                       " " + Quote((SourceDir() / "q5/samples/page.ps").string()))
                .status,
            0);
  const std::string original = ReadFile(input);
  Recorder events;
  fs::path work;
  {
    CConverterJob job;
    ASSERT_TRUE(job.Start(Options(input.string()))) << job.LastError();
    EXPECT_TRUE(job.InputIsPdf());
    EXPECT_NE(ReadFile(job.ParameterFile()).find("/findtrim\r\n/spdf\r\n/ppdf\r\n"), std::string::npos);
    job.Run(events);
    ASSERT_TRUE(job.Succeeded()) << job.LastError() << events.text;
    work = job.WorkFile();
    ASSERT_EQ(events.pages.size(), 1u);
    // The update q5 named is gone; the work file has its name with ".pdf".
    const fs::path update = events.pages[0].file;
    EXPECT_EQ(update.extension(), ".pdu");
    EXPECT_FALSE(fs::exists(update));
    EXPECT_EQ(work, fs::path(update).replace_extension(".pdf"));
  }
  EXPECT_EQ(events.done, 1);
  EXPECT_TRUE(LeftBehind().empty());
  // The input untouched, and the work file begins with all of it.
  EXPECT_EQ(ReadFile(input), original);
  const std::string whole = ReadFile(work);
  ASSERT_GT(whole.size(), original.size());
  EXPECT_EQ(whole.compare(0, original.size(), original), 0);
  const auto check = RunCommand("qpdf --check " + Quote(work.string()));
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(RunCommand("qpdf --show-npages " + Quote(work.string())).out, "1\n");

  tessel::CWorkFile* file = nullptr;
  ASSERT_EQ(tessel::OpenWorkFile(work.string(), file), 0);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->workPages.size(), 1u);
  const auto& page = *file->workPages[0];
  EXPECT_NEAR(page.width, 680.31 * kMm, 0.01);
  EXPECT_NEAR(page.height, 926.93 * kMm, 0.01);
  EXPECT_EQ(page.hasTrimBox, 1);
  // The trim box in millimetres, y from the top of the page.
  EXPECT_NEAR(page.trimBox.x0, 15, 0.01);
  EXPECT_NEAR(page.trimBox.x1, 225, 0.01);
  EXPECT_NEAR(page.trimBox.y1, page.height - 15, 0.01);
  EXPECT_NEAR(page.trimBox.y0, page.height - 312, 0.01);
  EXPECT_EQ(tessel::ReleaseWorkFile(file), 0);
}

// A PDF input that q5 cannot read: a failed run, no work file, the input
// as it was and nothing of the job left.
TEST_F(ConverterJobs, ADamagedPdfInputGivesNoWorkFile) {
  const std::string input = Write(dir_ / "in/damaged.pdf", "%PDF-1.4\nthis is no PDF\n");
  Recorder events;
  {
    CConverterJob job;
    ASSERT_TRUE(job.Start(Options(input))) << job.LastError();
    job.Run(events);
    EXPECT_FALSE(job.Succeeded()) << events.text;
    EXPECT_TRUE(job.WorkFile().empty());
  }
  EXPECT_EQ(ReadFile(input), "%PDF-1.4\nthis is no PDF\n");
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir_ / "in")) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"damaged.pdf"});
  EXPECT_TRUE(LeftBehind().empty());
}

// A preset's output-file pattern is the operator's naming, as the output
// folder is: converting a job again replaces what the earlier conversion
// wrote (job.v2.ps, named "%b.%p.%e", gives the work file job.v2.pdf). A job
// cannot borrow that to replace another file of the folder, job.pdf: the
// shipped procedure takes no redefinition and no change, and a procedure
// of the job's own, a name changed after the procedure gave it, or a plate
// name that cuts the work file's name shorter, is held to the rule for
// names a job chooses.
TEST_F(ConverterJobs, AFilePatternReplacesTheEarlierConversionOnly) {
  Write(dir_ / "in/default.set", "Q5Preset\nBeginPreset\nOutputFile \"%b.%p.%e\"\nEndPreset\n");
  const fs::path output = dir_ / "in/job.v2.pdf";
  const std::string victim = (dir_ / "in/job.pdf").string();
  const std::string aim = "(" + victim + ")";
  const struct {
    const char* what;
    std::string program;  // before the job's page
    bool refused;
  } cases[] = {
      {"the first conversion", "", false},
      {"the job converted again", "", false},
      {"the pattern redefined", "statusdict /.ofnpattern (job.pdf) put\n", false},
      {"a put into the procedure",
       "statusdict /generateoutputfilename get dup length 1 sub -1 0 {\n"
       "  2 copy get dup type /stringtype eq exch /.ofnpattern eq or {\n"
       "    mark 2 index 2 index (job.pdf) { put } stopped cleartomark\n"
       "  } if pop\n"
       "} for pop\n",
       false},
      {"a procedure of the job's own", "statusdict /generateoutputfilename { " + aim + " } put\n", true},
      {"the name changed after the procedure", "statusdict /getpagecolorinfo { pop " + aim + " 1 () } put\n", true},
      {"a plate name cutting the work file's name", "%%PlateColor: 1\n", true},
  };
  int size = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(victim, "a file of the user's\n");
    const std::string before = ReadFile(output);
    const std::string input = Input(
        c.program + "0 0 " + std::to_string(size) + " " + std::to_string(size) + " rectfill showpage\n", "job.v2.ps");
    size += 10;
    Recorder events;
    EXPECT_EQ(RunWithSystemScripts(input, events), !c.refused) << events.text;
    EXPECT_EQ(ReadFile(victim), "a file of the user's\n");
    if (c.refused) {
      EXPECT_NE(events.text.find("Cannot create output file: " + victim + " exists and this run did not make it"),
                std::string::npos)
          << events.text;
      EXPECT_EQ(ReadFile(output), before);
    } else {
      EXPECT_EQ(events.text.find("Cannot create"), std::string::npos) << events.text;
      EXPECT_NE(ReadFile(output), before);
      if (!before.empty()) {
        EXPECT_NE(events.text.find(output.string() + " exists and is replaced"), std::string::npos) << events.text;
      }
    }
    EXPECT_TRUE(LeftBehind().empty());
  }
}

// A preset's output-file pattern that names the input ("%b.%p.ps" gives
// job.ps the work file job.ps) is refused before anything is written, and
// the refusal says that the pattern chose the name: the operator mends the
// pattern, as "/o=" would change nothing.
TEST_F(ConverterJobs, AFilePatternNamingTheInputIsRefusedAndSaysSo) {
  Write(dir_ / "in/default.set", "Q5Preset\nBeginPreset\nOutputFile \"%b.%p.ps\"\nEndPreset\n");
  const std::string program = "0 0 100 100 rectfill showpage\n";
  const std::string input = Input(program, "job.ps");
  Recorder events;
  EXPECT_FALSE(RunWithSystemScripts(input, events)) << events.text;
  EXPECT_EQ(ReadFile(input), program);
  EXPECT_NE(events.text.find("Cannot create output file: " + input +
                             " is the input file; the converter's output file pattern chose the name"),
            std::string::npos)
      << events.text;
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir_ / "in")) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"default.set", "job.ps"}));
  EXPECT_TRUE(LeftBehind().empty());
}

// The print job's run: Tessel's sheet PDF (the sample page converted by the
// runner, imposed by tessel-impose) through q5 in PostScript mode. The page
// file named in the block exists and puts ink where the sheet has it.
TEST_F(ConverterJobs, ASheetPdfBecomesThePageFileNamedInTheBlock) {
  REQUIRE_TOOL("gs", "ghostscript");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  fs::copy_file(SourceDir() / "q5/samples/page.ps", dir_ / "in/page.ps");
  fs::path work;
  {
    CConverterJob job;
    ASSERT_TRUE(job.Start(Options((dir_ / "in/page.ps").string()))) << job.LastError();
    Recorder events;
    job.Run(events);
    ASSERT_TRUE(job.Succeeded()) << events.text;
    work = job.OutputFile();
  }
  const fs::path sheet = dir_ / "print/sheet.pdf";
  fs::create_directories(sheet.parent_path());
  const auto impose = RunCommand(Quote(TESSEL_IMPOSE) + " --template " +
                                 Quote((SourceDir() / "tessel/samples/one-up.tpl").string()) + " -o " +
                                 Quote(sheet.string()) + " " + Quote(work.string()));
  ASSERT_EQ(impose.status, 0) << impose.out;

  ConverterStart start = Options(sheet.string());
  start.postScriptMode = true;
  start.quiet = true;
  Recorder events;
  fs::path pageFile;
  {
    CConverterJob job;
    ASSERT_TRUE(job.Start(start)) << job.LastError();
    job.Run(events);
    ASSERT_TRUE(job.Succeeded()) << events.text;
    EXPECT_TRUE(job.WorkFile().empty());
    pageFile = job.OutputFile();
  }
  ASSERT_EQ(events.pages.size(), 1u);
  EXPECT_EQ(events.pages[0].file, pageFile.string());
  EXPECT_EQ(pageFile.parent_path(), sheet.parent_path());
  EXPECT_EQ(pageFile.extension(), ".cps");
  EXPECT_EQ(ReadFile(pageFile).rfind("%!PS-Adobe-3.0", 0), 0u);
  EXPECT_TRUE(LeftBehind().empty());

  // 2 px/mm: the page file drawn by Ghostscript against the sheet drawn by
  // poppler. Inks convert to grey differently in the two, so the test is
  // where there is ink at all.
  const fs::path drawn = dir_ / "print/page.pgm";
  ASSERT_EQ(RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r50.8 -dGraphicsAlphaBits=1 -sOutputFile=" +
                       Quote(drawn.string()) + " " + Quote(pageFile.string()))
                .status,
            0);
  const placement_test::Gray fromPage = placement_test::ReadPgm(drawn.string());
  const placement_test::Gray fromSheet = placement_test::RenderGray(sheet.string(), 50.8);
  ASSERT_EQ(fromSheet.width, 640);  // 320 x 450 mm
  ASSERT_EQ(fromPage.width, fromSheet.width);
  ASSERT_EQ(fromPage.height, fromSheet.height);
  std::size_t same = 0, inked = 0;
  for (std::size_t i = 0; i < fromSheet.pixels.size(); ++i) {
    same += (fromPage.pixels[i] < 250) == (fromSheet.pixels[i] < 250);
    inked += fromSheet.pixels[i] < 250;
  }
  EXPECT_GE(same, fromSheet.pixels.size() * 999 / 1000) << same << " of " << fromSheet.pixels.size();
  EXPECT_GE(inked, fromSheet.pixels.size() / 4) << "the artwork is on the sheet";
}

}  // namespace

namespace {

// The block's two channel flags: notifications and console text each come
// only when asked for, and nothing of q5 reaches the program's own standard
// output or error, and a run without either still ends, and is still
// cancelled (q5 then hears of it only through the cancel word or the end of
// its group).
TEST_F(ConverterJobs, NotificationsAndTextComeOnlyWhenAskedFor) {
  struct Case {
    bool notifications, text;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    ConverterStart start = Options(Input("(printed) print showpage\n"));
    start.notifications = c.notifications;
    start.text = c.text;
    Recorder events;
    // q5 writes its banner and progress on its own standard streams: they
    // must not reach the program's.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
      CConverterJob job;
      const bool started = job.Start(start);
      EXPECT_TRUE(started) << job.LastError();
      if (started) {
        EXPECT_TRUE(job.Run(events).Succeeded());
      }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string what = std::string(c.notifications ? "notify" : "-") + (c.text ? " text" : " -");
    EXPECT_EQ(out, "") << what;
    EXPECT_EQ(err, "") << what;
    EXPECT_EQ(events.text.find("printed") != std::string::npos, c.text) << what << events.text;
    EXPECT_EQ(events.pages.size(), c.notifications ? 1u : 0u) << what;
    EXPECT_EQ(events.done, c.notifications ? 1 : -1) << what;
    EXPECT_EQ(events.ended, 1) << what;
    EXPECT_TRUE(LeftBehind().empty()) << what;
  }

  CConverterJob job;
  job.SetCancelGrace(std::chrono::milliseconds(200));
  ConverterStart start = Options(Input("{} loop\n"));
  start.notifications = start.text = false;
  ASSERT_TRUE(job.Start(start)) << job.LastError();
  Recorder events;
  EXPECT_TRUE(job.Pump(events, 200));
  job.Cancel();
  EXPECT_FALSE(job.Run(events).Succeeded());
  EXPECT_EQ(events.ended, 1);
}

}  // namespace

namespace {

// Console text comes in records of at most 255 bytes that may end inside a
// UTF-8 character; the caller gets the bytes whole and in order.
TEST_F(ConverterJobs, LongTextArrivesWhole) {
  std::string expected;
  for (int i = 0; i < 700; ++i) expected += "\xC3\xA9";  // 1,400 bytes, no line end
  expected += "|end";
  CConverterJob job;
  ASSERT_TRUE(job.Start(Options(Input("700 { (\\303\\251) print } repeat (|end) print flush\n")))) << job.LastError();
  Recorder events;
  int pieces = 0;
  events.onText = [&] { ++pieces; };
  job.Run(events);
  EXPECT_TRUE(job.Succeeded()) << events.text;
  EXPECT_NE(events.text.find(expected), std::string::npos) << events.text;
  EXPECT_GT(pieces, 5);  // it did come in pieces
}

}  // namespace
