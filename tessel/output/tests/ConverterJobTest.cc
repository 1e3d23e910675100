// The converter runner driving a real q5.
#include "tessel/output/ConverterJob.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/TempFolder.h"
#include "tessel/model/PathUtils.h"

using namespace tessel::output;
namespace fs = std::filesystem;

namespace {

struct Recorder : CConverterEvents {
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
