// The preview writer as q5 runs it: a run without a device switch files one
// TIFF per selected page beside the input, "/pvlzw" codes it, and a file
// that cannot be written ends the run with status 1 and leaves nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/TempFolder.h"
#include "q5/tests/RunQ5.h"

namespace {

namespace fs = std::filesystem;

struct PreviewProgramTest : testing::Test {
  fs::path folder = platform::PrivateTempFolder() / testing::UnitTest::GetInstance()->current_test_info()->name();
  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  q5_test::Q5Run run(const std::string& program, std::vector<std::string> words) {
    q5_test::write_file(folder / "job.ps", program);
    words.push_back("job.ps");
    return q5_test::run_q5(folder, words);
  }
};

std::string tiffinfo(const fs::path& file) {
  std::string out;
  if (std::FILE* p = popen(("tiffinfo " + file.string() + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST_F(PreviewProgramTest, StatusdictNamesTheOutputType) {
  auto r = run("statusdict /outputtype get ==\n", {});
  EXPECT_EQ(r.out, "/PVW\n") << r.err;
}

const char* const kTwoPages =
    "0 0 moveto 100 0 lineto 100 100 lineto fill showpage 0.5 setgray 0 0 moveto 50 0 lineto 0 50 lineto fill "
    "showpage\n";

TEST_F(PreviewProgramTest, EverySelectedPageGetsAFile) {
  struct Case {
    std::vector<std::string> words;
    std::vector<const char*> files;
    const char* compression;
    const char* resolution;
    const char* message;
  } cases[] = {
      {{}, {"job.1.tif", "job.2.tif"}, "None", "72, 72", "%% Preview resolution: 72 dpi\n"},
      {{"/pvlzw", "/pvr=50", "/pages=2"}, {"job.2.tif"}, "LZW", "50, 50", "%% Preview resolution: 50 dpi\n"},
  };
  for (const Case& c : cases) {
    fs::remove(folder / "job.1.tif");
    fs::remove(folder / "job.2.tif");
    auto r = run(kTwoPages, c.words);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.message);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.path().extension() == ".tif";
    EXPECT_EQ(files, c.files.size());
    for (const char* name : c.files) {
      const std::string info = tiffinfo(folder / name);
      EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.compression), std::string::npos) << info;
      EXPECT_NE(info.find(std::string("Resolution: ") + c.resolution), std::string::npos) << info;
    }
  }
}

TEST_F(PreviewProgramTest, AnUnwritableFolderEndsTheRun) {
  auto r = run(kTwoPages, {"/o=" + (folder / "missing" / "out").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot create the file"), std::string::npos) << r.err;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const fs::path ext = entry.path().extension();
    EXPECT_TRUE(ext != ".tif" && ext != ".part" && entry.path().filename() != "missing") << entry.path();
  }
}

}  // namespace
