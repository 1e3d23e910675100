// The preview writer as q5 runs it: a run without a device switch files one
// TIFF per selected page beside the input, "/pvlzw" codes it, a file that
// cannot be written ends the run with status 1 and leaves nothing, and a
// host is told of each page with its thumbnail.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/tests/TestFolder.h"
#include "q5/tests/RunQ5.h"
#include "q5/tests/TestHost.h"

namespace {

namespace fs = std::filesystem;

struct PreviewProgramTest : tessel::test_support::FolderTest {
  q5_test::Q5Run run(const std::string& program, std::vector<std::string> words) {
    q5_test::write_file(folder() / "job.ps", program);
    words.push_back("job.ps");
    return q5_test::run_q5(folder(), words);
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
      // The words the writers leave to each other are taken, not unknown.
      {{"/pvlzw", "/pvr=50", "/pages=2", "/noempty", "/nojpeg"}, {"job.2.tif"}, "LZW", "50, 50",
       "%% Preview resolution: 50 dpi\n"},
  };
  for (const Case& c : cases) {
    fs::remove(folder() / "job.1.tif");
    fs::remove(folder() / "job.2.tif");
    auto r = run(kTwoPages, c.words);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.err.find("unknown switch"), std::string::npos) << r.err;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder())) files += entry.path().extension() == ".tif";
    EXPECT_EQ(files, c.files.size());
    for (const char* name : c.files) {
      const std::string info = tiffinfo(folder() / name);
      EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.compression), std::string::npos) << info;
      EXPECT_NE(info.find(std::string("Resolution: ") + c.resolution), std::string::npos) << info;
    }
  }
}

// The naming may give two outputs one name (a naming procedure of the job's
// own, or "/o=name.1" and "/o=name.2" losing their ".1" and ".2"): the
// file is replaced, but never without a word; the output the user named
// with /o= is replaced without one.
TEST_F(PreviewProgramTest, AnOutputReplacedWithoutBeingNamedIsWarnedAbout) {
  const std::string same = (folder() / "same.tif").string();
  auto r = run("statusdict begin /generateoutputfilename { (same.tif) } def end\n" + std::string(kTwoPages), {});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("%%{{{{ Warning: " + same + " was already written in this run: the earlier output is replaced }}}}\n"),
            std::string::npos)
      << r.out;
  const std::string named = (folder() / "out").string();
  const std::string first = (folder() / "out.1.tif").string();
  r = run(kTwoPages, {"/o=" + named + ".1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
  r = run(kTwoPages, {"/o=" + named + ".2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("%%{{{{ Warning: " + first + " exists and is replaced }}}}\n"), std::string::npos) << r.out;
  // Named as it is written: replaced without a word.
  r = run("statusdict begin /generateoutputfilename { (" + first + ") } def end\n0 0 10 10 rectfill showpage\n",
          {"/o=" + first});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Warning"), std::string::npos) << r.out;
}

// What is said once a page is said on every page of the preview writer as
// of the writers: two plates of one long name, one a page, each tell that
// the name is shortened, naming their page.
TEST_F(PreviewProgramTest, APageSaysItsOnceAPageMessagesAgain) {
  const std::string plate = "Gold-" + std::string(195, 'x');
  std::string job;
  for (const char* page : {"1 1", "2 2"})
    job += std::string("%%Page: ") + page + "\n%%PlateColor: " + plate + "\n0 0 10 10 rectfill showpage\n";
  const auto r = run(job, {});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> said;
  for (std::size_t at = r.out.find("Warning: page "); at != std::string::npos; at = r.out.find("Warning: page ", at + 1))
    said.push_back(r.out.substr(at + 9, r.out.find(':', at + 9) - at - 9));
  EXPECT_EQ(said, (std::vector<std::string>{"page 1", "page 2"})) << r.out;
}

TEST_F(PreviewProgramTest, AnUnwritableFolderEndsTheRun) {
  auto r = run(kTwoPages, {"/o=" + (folder() / "missing" / "out").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot create the file"), std::string::npos) << r.err;
  for (const auto& entry : fs::recursive_directory_iterator(folder())) {
    const fs::path ext = entry.path().extension();
    EXPECT_TRUE(ext != ".tif" && ext != ".part" && entry.path().filename() != "missing") << entry.path();
  }
}

// A 400 x 200 point page, its left half painted, run by a host that asks
// for thumbnails of at most 20 x 10: every row arrives, and the thumbnail
// shows the page as the preview file does (CMYK pages through the RGB
// conversion, "/pvcmyk" or not).
TEST_F(PreviewProgramTest, TheHostGetsEachPageWithItsThumbnail) {
  using namespace q5::block;
  ::setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
  struct Case {
    std::vector<std::string> words;
    const char* paint;
    int left[3];       // thumbnail pixel, blue green red
    const char* file;  // the page's file the host is told of
  } cases[] = {
      {{}, "0 setgray", {0, 0, 0}, "job.1.tif"},
      {{"/colorseparation"}, "1 0 0 0 setcmykcolor", {218, 158, 7}, "job.1.tif"},
      {{"/colorseparation", "/pvcmyk"}, "1 0 0 0 setcmykcolor", {218, 158, 7}, "job.1.tif"},
      // Black ink alone is filed gray.
      {{"/colorseparation"}, "0 0 0 1 setcmykcolor", {0, 0, 0}, "job.1.tif"},
      // Under the PostScript writer the preview comes with its page file.
      {{"/ppv"}, "0 setgray", {0, 0, 0}, "job.1.sep"},
      // The work file's preview reaches the host as it is embedded.
      {{"/ppdf"}, "0 setgray", {0, 0, 0}, "job.pdf"},
      {{"/colorseparation", "/ppdf"}, "1 0 0 0 setcmykcolor", {218, 158, 7}, "job.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paint);
    const fs::path input = folder() / "job.ps";
    q5_test::write_file(input, std::string(c.paint) + " 0 0 200 200 rectfill showpage\n");
    std::string lines = "/pv\r\n/x=.400\r\n/y=.200\r\n/nosetpage\r\n";
    for (const std::string& w : c.words) lines += w + "\r\n";
    q5_test::write_file(folder() / "q5par.tmp", lines);
    q5_test::TestHost host;
    ASSERT_TRUE(host.Block().WriteString(kParameterFile, kPathBytes, (folder() / "q5par.tmp").string()));
    ASSERT_TRUE(host.Block().WriteString(kArgument, kPathBytes, input.string()));
    host.Start();
    q5_test::HostRun run = host.Finish();
    ASSERT_EQ(run.status_plus_one, 1) << run.err;
    const auto codes = run.Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), q5::HOST_PAGE_DONE), codes.end());
    platform::SharedMemory& block = host.Block();
    EXPECT_EQ(block.ReadString(kFileName, kPathBytes), (folder() / c.file).string());
    EXPECT_TRUE(fs::exists(folder() / c.file));
    for (const char* f : {"job.1.tif", "job.1.sep", "job.pdf"}) fs::remove(folder() / f);
    ASSERT_EQ(block.LoadInt32(kThumbWidth), 20);
    ASSERT_EQ(block.LoadInt32(kThumbHeight), 10);
    EXPECT_EQ(block.LoadInt32(kThumbRows), 10);
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(block.Bytes().data()) + kThumbPixels;
    for (int row : {0, 5, 9}) {
      const std::uint8_t* left = pixels + row * 60 + 3 * 3;
      const std::uint8_t* right = pixels + row * 60 + 16 * 3;
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(left[i], c.left[i]) << "row " << row << " byte " << i;
        EXPECT_GE(right[i], 250) << "row " << row << " byte " << i;
      }
    }
  }
}

}  // namespace
