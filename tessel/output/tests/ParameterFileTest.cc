/*
 * Tests how a converter preset and a job setup become a parameter file of CR LF lines, together
 * with the script copies, output folders and errors that writing it produces. The fixture makes a
 * fresh temporary folder per test, points XDG_DATA_HOME into it and fills setup_ with paths inside
 * it. Each test then changes preset_ or setup_, calls Run to write the file and compares the lines
 * read back. A parameter file or script copy already in place is refused, so any test that writes
 * twice first removes the earlier file or the whole job folder.
 */
#include "tessel/output/ParameterFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace tessel::output;
namespace fs = std::filesystem;

namespace {

// Reads in binary so that CR LF pairs and bytes such as 0xE9 reach the comparisons unchanged.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ParameterFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array rather than a
    // string literal.
    char pattern[] = "/tmp/parfile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The old value is kept for TearDown, and XDG_DATA_HOME is moved into the temporary folder so
    // that any lookup under it by the code under test stays inside the test.
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldData_ = old;
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    fs::create_directories(dir_ / "job");
    fs::create_directories(dir_ / "in");
    // The file name holds 007 on purpose: the automatic start number case expects /start=7 from
    // it.
    setup_.input = (dir_ / "in/proof_007.ps").string();
    setup_.folder = dir_ / "job";
    setup_.id = "1a2c";
    setup_.defaultScripts = dir_ / "Default";
    // Mine is listed before System, and TheUsersSystemScriptComesFirst relies on that order.
    setup_.systemScripts = {dir_ / "Mine", dir_ / "System"};
    preset_.previewResolution = -1;  // as the print job runs it
  }
  void TearDown() override {
    // An old value that was set but empty is not restored; the variable is unset instead.
    if (oldData_.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // Creates any missing parent folders and returns the full path, so a test can hand it straight
  // to ReadHeader or compare against it.
  std::string Write(const fs::path& relative, const std::string& bytes) {
    const fs::path path = dir_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // The file's lines (CR LF checked and removed).
  std::vector<std::string> FileLines(const fs::path& file) {
    std::vector<std::string> lines;
    const std::string text = ReadAll(file);
    // Splits only on CR LF; trailing bytes without one fail the expectation and are dropped, and
    // an empty file gives no lines.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "a line without CR LF";
      if (end == std::string::npos) break;
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  // The path comes from the job folder and id, e.g. job/@q5par.1a2c.tmp, which is the file the
  // tests remove before writing again.
  std::vector<std::string> Run() {
    const fs::path file = ParameterFilePath(setup_.folder, setup_.id);
    WriteParameterFile(preset_, setup_, file);
    return FileLines(file);
  }
  std::string Job(const char* name) const { return (dir_ / "job" / name).string(); }
  // Ends in a slash because "in/" keeps a trailing separator; the expected /o= lines rely on it.
  std::string In() const { return (dir_ / "in/").string(); }

  fs::path dir_;
  std::string oldData_;
  CConverterPreset preset_;
  ParameterFileSetup setup_;
};

using Lines = std::vector<std::string>;

TEST_F(ParameterFiles, NamesAndPdfInputs) {
  EXPECT_EQ(ParameterFilePath("/t", "1a2c"), fs::path("/t/@q5par.1a2c.tmp"));
  EXPECT_TRUE(IsPdfInput("/x/a.PDF"));
  EXPECT_TRUE(IsPdfInput("a.pdf"));
  // Only the file name's own extension counts, in any case: a folder named .pdf does not make its
  // file a PDF, and .pdfx is not .pdf.
  EXPECT_FALSE(IsPdfInput("/x.pdf/a.ps"));
  EXPECT_FALSE(IsPdfInput("a.pdfx"));

  struct Case {
    const char* input;
    bool found;
    int number;
  };
  // The number is the first digit run in the file name, never the folder ("/9/x.ps" finds none),
  // and leading zeros are skipped. It must fit an int: 2147483647 is taken, 2147483648 and the
  // twenty nines are not found, while twenty digits that are mostly zeros give 31.
  const Case cases[] = {
      {"/in/proof_007.ps", true, 7},     {"/in/cover.ps", false, 0},
      {"/in/12-24.ps", true, 12},        {"/in/job0042a.ps", true, 42},
      {"/in/a000.ps", true, 0},          {"/9/x.ps", false, 0},
      {"/in/n2147483647.ps", true, 2147483647},
      {"/in/n2147483648.ps", false, 0},  {"/in/n00000000000000000031.ps", true, 31},
      {"/in/n99999999999999999999.ps", false, 0},
  };
  for (const Case& c : cases) {
    int n = -1;
    EXPECT_EQ(AutoStartNumber(c.input, n), c.found) << c.input;
    if (c.found) {
      EXPECT_EQ(n, c.number) << c.input;
    }
  }
}

// The print job's file: PostScript mode, defaults, output mode 0, quiet.
TEST_F(ParameterFiles, ThePrintJobsFile) {
  // Only regular .pre files in the default folder are listed, in name order (a before z); the
  // folder b.pre and notes.txt are skipped.
  Write("Default/b.pre/inner.pre", "");  // a folder named like a script
  Write("Default/z.pre", "%%INT A 1\n");
  Write("Default/a.pre", "");
  Write("Default/notes.txt", "");
  setup_.postScriptMode = true;
  setup_.quiet = true;
  EXPECT_EQ(Run(), (Lines{(dir_ / "Default/a.pre").string(), (dir_ / "Default/z.pre").string(), "/colorseparation",
                          "/r=2540", "/ps", "/start=1", "/o=" + In() + "x.x", "/qa"}));
}

TEST_F(ParameterFiles, PresetLines) {
  struct Case {
    const char* what;
    std::function<void(CConverterPreset&, ParameterFileSetup&)> change;
    Lines expected;  // "IN" stands for the input's folder line
  };
  // Worked values: rotation 3 gives /rot=270, a percentage scale of 80 gives /scaley=0.800000, and
  // fit writes margins and size with three decimals. Colours appear as /ext only when
  // autoColorNames is 0. A start number that cannot be found or overflows drops the /start line
  // entirely. An input with no folder gives no /o line.
  const Case cases[] = {
      {"work file of a PostScript input", nullptr, {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/start=1", "IN"}},
      {"work file of a PDF input", [](auto&, auto& s) { s.input += ".PDF"; },
       {"/colorseparation", "/r=2540", "/findtrim", "/spdf", "/ppdf", "/start=1", "IN"}},
      {"fit", [](auto& p, auto&) {
         p.fit = 1;
         p.pageWidth = 210.125;
         p.pageHeight = 297;
         p.xMargin = 5;
         p.yMargin = -2.5;
       },
       {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/nosetpage", "/xm=5.000", "/ym=-2.500", "/x=210.125",
        "/y=297.000", "/start=1", "IN"}},
      {"no fit keeps the page size out", [](auto& p, auto&) { p.pageWidth = 100; },
       {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/start=1", "IN"}},
      {"rotation, emulsion, preview", [](auto& p, auto&) {
         p.rotation = 3;
         p.emulsionUp = 1;
         p.previewResolution = 72;
       },
       {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/rot=270", "/szita", "/start=1", "/pvr=72", "IN"}},
      {"automatic start number", [](auto& p, auto&) { p.autoStartPage = 1; },
       {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/start=7", "IN"}},
      {"automatic start number without a digit", [](auto& p, auto& s) {
         p.autoStartPage = 1;
         s.input = s.input.substr(0, s.input.rfind('/')) + "/cover.ps";
       },
       {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "IN"}},
      {"a start number beyond int", [](auto& p, auto& s) {
         p.autoStartPage = 1;
         s.input = s.input.substr(0, s.input.rfind('/')) + "/p99999999999.ps";
       },
       {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "IN"}},
      {"colours", [](auto& p, auto&) {
         p.autoColorNames = 0;
         p.colors = {"Gold", "Silver"};
         p.startPage = 4;
       },
       {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/start=4", "/ext=Gold,Silver", "IN"}},
      {"colours named automatically", [](auto& p, auto&) { p.colors = {"Gold"}; },
       {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/start=1", "IN"}},
      {"scales", [](auto& p, auto&) { p.yScale = 80; },
       {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/start=1", "/scaley=0.800000", "IN"}},
      {"both scales", [](auto& p, auto&) { p.xScale = 50; p.yScale = 125; },
       {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/start=1", "/scalex=0.500000", "/scaley=1.250000",
        "IN"}},
      {"an input without a folder", [](auto&, auto& s) { s.input = "x.ps"; },
       {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/start=1"}},
  };
  for (const Case& c : cases) {
    // Each case starts from a default preset with the print job's preview resolution and the
    // original input, since earlier cases change both.
    preset_ = CConverterPreset();
    preset_.previewResolution = -1;
    setup_.input = (dir_ / "in/proof_007.ps").string();
    fs::remove(ParameterFilePath(setup_.folder, setup_.id));
    if (c.change) c.change(preset_, setup_);
    Lines expected = c.expected;
    // The placeholder is swapped for the /o line built from the input's folder and the fixed name
    // x.x.
    for (auto& line : expected)
      if (line == "IN") line = "/o=" + In() + "x.x";
    EXPECT_EQ(Run(), expected) << c.what;
  }
}

TEST_F(ParameterFiles, OutputFolders) {
  // Mode 1 makes "_working" beside the input; a preset folder is made too.
  setup_.outputMode = 5;  // any non-zero mode is mode 1
  Lines lines = Run();
  EXPECT_EQ(lines.back(), "/o=" + In() + "_working/x.x");
  EXPECT_TRUE(fs::is_directory(dir_ / "in/_working"));

  fs::remove(ParameterFilePath(setup_.folder, setup_.id));
  // A preset output folder is created with its parents and written with a trailing slash before
  // x.x.
  preset_.outputFolder = (dir_ / "out/deep").string();
  lines = Run();
  EXPECT_EQ(lines.back(), "/o=" + (dir_ / "out/deep/").string() + "x.x");
  EXPECT_TRUE(fs::is_directory(dir_ / "out/deep"));

  // A folder that cannot be made: text 3 naming it.
  fs::remove(ParameterFilePath(setup_.folder, setup_.id));
  // dir_/file is a plain file, so file/sub cannot be created; the error names the folder with its
  // trailing slash.
  Write("file", "");
  preset_.outputFolder = (dir_ / "file/sub").string();
  try {
    Run();
    FAIL() << "no error";
  } catch (const ConverterStartError& e) {
    EXPECT_EQ(e.text, ConverterStartError::kOutputFolder);
    EXPECT_EQ(e.argument, (dir_ / "file/sub/").string());
  }
}

TEST_F(ParameterFiles, PresetScriptsAreCopiedUnderDistinctNames) {
  const std::string one = Write("s1/marks.pre", "%%INT N 1\nN one\n");
  const std::string two = Write("s2/marks.pre", "%%INT N 2\nN two\n");
  const std::string own = Write("s3/ofngen.pre", "%%INT N 3\nN three\n");
  for (const std::string& path : {one, two, own}) {
    CScript s;
    ASSERT_EQ(s.ReadHeader(path), 0);
    preset_.scripts.push_back(s);
  }
  // Sets the second script's first int parameter to 22; its copy then reads "22 two", while the
  // others keep their header values.
  static_cast<CScriptIntParam&>(*preset_.scripts[1].params[0]).value = 22;
  const Lines lines = Run();
  // The second marks.pre becomes @marks-2, and the preset's own ofngen.pre also becomes @ofngen-2,
  // leaving @ofngen.1a2c.tmp for the system script's copy seen in SystemScripts.
  const Lines expected = {"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/start=1", Job("@marks.1a2c.tmp"),
                          Job("@marks-2.1a2c.tmp"), Job("@ofngen-2.1a2c.tmp"), "/o=" + In() + "x.x"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(ReadAll(Job("@marks.1a2c.tmp")), "1 one\r\n");
  EXPECT_EQ(ReadAll(Job("@marks-2.1a2c.tmp")), "22 two\r\n");
  EXPECT_EQ(ReadAll(Job("@ofngen-2.1a2c.tmp")), "3 three\r\n");
  struct stat st {};
  ASSERT_EQ(stat(Job("@marks.1a2c.tmp").c_str(), &st), 0);
  // Script copies are created readable and writable by the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A script gone before its copy: a clear error.
  fs::remove_all(dir_ / "job");
  fs::create_directories(dir_ / "job");
  fs::remove(one);
  EXPECT_THROW(Run(), ScriptFileError);
}

TEST_F(ParameterFiles, SystemScripts) {
  // The output file pattern "%n (a).ps" is written into the ofngen copy with its parentheses as
  // octal escapes, giving "(%n \050a\051.ps) 0 x".
  Write("System/ofngen.pre", "%%INT FIRST 5\n%%STRING_PS MID \"m\" \"x\"\n%%STRING PATTERN \"p\"\n(PATTERN) FIRST MID\n");
  Write("System/psfonts.pre", "%%STRING_PS FONTS \"f\"\n%%INT N 1\nFONTS\n");
  preset_.outputFile = "%n (a).ps";
  preset_.enableFonts = 1;
  preset_.fonts = {{"Preset", "a(b)\\"}};
  // The user's font list is appended after the preset's; its byte 0xE9 is written as \351, and
  // parentheses and backslashes get backslash escapes.
  const FontRecordList mine = {{"Mine", "\xE9"}};
  setup_.fonts = &mine;
  setup_.quiet = true;
  const Lines lines = Run();
  // Unlike preset script copies, the system script copies come after the /o line, and /qa stays
  // last.
  EXPECT_EQ(lines, (Lines{"/colorseparation", "/r=2540", "/findtrim", "/ppdf", "/start=1", "/o=" + In() + "x.x",
                          Job("@ofngen.1a2c.tmp"), Job("@psfonts.1a2c.tmp"), "/qa"}));
  EXPECT_EQ(ReadAll(Job("@ofngen.1a2c.tmp")), "(%n \\050a\\051.ps) 0 x\r\n");
  EXPECT_EQ(ReadAll(Job("@psfonts.1a2c.tmp")), "/Preset (a\\(b\\)\\\\)\n/Mine (\\351)\n\r\n");

  // Fonts enabled with no font in either list: no font script at all.
  fs::remove_all(dir_ / "job");
  fs::create_directories(dir_ / "job");
  preset_.fonts.clear();
  const FontRecordList none;
  setup_.fonts = &none;
  // Eight lines: the earlier nine without the psfonts copy.
  EXPECT_EQ(Run().size(), 8u);
}

TEST_F(ParameterFiles, TheUsersSystemScriptComesFirst) {
  Write("System/ofngen.pre", "%%INT A 1\n%%STRING S \"s\"\nshipped S\n");
  Write("Mine/ofngen.pre", "%%INT A 1\n%%STRING S \"s\"\nmine S\n");
  preset_.outputFile = "p";
  Run();
  EXPECT_EQ(ReadAll(Job("@ofngen.1a2c.tmp")), "mine p\r\n");
}

TEST_F(ParameterFiles, SystemScriptsOfTheWrongShape) {
  struct Case {
    const char* ofngen;   // null: missing
    const char* psfonts;
    int text;             // 0: fine
  };
  // ofngen must declare an INT and then a STRING: the reverse order, an INT alone and a header
  // that does not parse all fail. psfonts must declare a STRING_PS, and a missing file fails for
  // either script.
  const Case cases[] = {
      {nullptr, "%%STRING_PS F \"f\"\nF\n", ConverterStartError::kFilenameScript},
      {"%%INT A 1\nA\n", "%%STRING_PS F \"f\"\nF\n", ConverterStartError::kFilenameScript},
      {"%%STRING S \"s\"\n%%INT A 1\nA\n", "%%STRING_PS F \"f\"\nF\n", ConverterStartError::kFilenameScript},
      {"%%INT A [\nA\n", "%%STRING_PS F \"f\"\nF\n", ConverterStartError::kFilenameScript},
      {"%%INT A 1\n%%STRING S \"s\"\nA S\n", nullptr, ConverterStartError::kFontScript},
      {"%%INT A 1\n%%STRING S \"s\"\nA S\n", "%%STRING F \"f\"\nF\n", ConverterStartError::kFontScript},
      {"%%INT A 1\n%%STRING S \"s\"\nA S\n", "F\n", ConverterStartError::kFontScript},
      {"%%INT A 1\n%%STRING S \"s\"\nA S\n", "%%STRING_PS F \"f\"\nF\n", 0},
  };
  preset_.outputFile = "x";
  preset_.enableFonts = 1;
  preset_.fonts = {{"F", "t"}};
  for (const Case& c : cases) {
    fs::remove_all(dir_ / "System");
    fs::remove_all(dir_ / "job");
    fs::create_directories(dir_ / "job");
    if (c.ofngen) Write("System/ofngen.pre", c.ofngen);
    if (c.psfonts) Write("System/psfonts.pre", c.psfonts);
    int text = 0;
    std::string argument;
    try {
      Run();
    } catch (const ConverterStartError& e) {
      text = e.text;
      argument = e.argument;
    }
    EXPECT_EQ(text, c.text) << (c.ofngen ? c.ofngen : "-") << (c.psfonts ? c.psfonts : "-");
    if (text) {
      // The script found, or where the user's own would be.
      const char* name = text == 4 ? "ofngen.pre" : "psfonts.pre";
      // The argument is the script found, or, when none was found, the path in Mine, the first
      // system folder.
      EXPECT_EQ(argument, (dir_ / (fs::exists(dir_ / "System" / name) ? "System" : "Mine") / name).string());
    }
  }
}

// Values with line breaks, Ctrl+Z or a zero byte would become further
// words of the converter: refused with text 7.
TEST_F(ParameterFiles, WordsThatCannotTravel) {
  struct Case {
    const char* what;
    std::function<void(CConverterPreset&, ParameterFileSetup&)> change;
    std::string argument;
  };
  // A line feed in the output folder would split the /o line in two.
  const std::string folder = (dir_ / "in\n/qn").string();
  // Each argument is the whole word that would have been written, e.g. "/ext=" followed by the
  // colour, including a 16380-byte colour that makes one line too long.
  const Case cases[] = {
      {"a colour with a line feed", [](auto& p, auto&) { p.autoColorNames = 0; p.colors = {"Gold\n/qa"}; },
       "/ext=Gold\n/qa"},
      {"a colour with Ctrl+Z", [](auto& p, auto&) { p.autoColorNames = 0; p.colors = {"Gold\x1A"}; },
       "/ext=Gold\x1A"},
      {"a colour with CR", [](auto& p, auto&) { p.autoColorNames = 0; p.colors = {"a\rb"}; }, "/ext=a\rb"},
      {"an output folder with a line feed", [&](auto& p, auto&) { p.outputFolder = folder; },
       "/o=" + folder + "/x.x"},
      {"a line too long for q5", [](auto& p, auto&) { p.autoColorNames = 0; p.colors = {std::string(16380, 'c')}; },
       "/ext=" + std::string(16380, 'c')},
  };
  for (const Case& c : cases) {
    // Only the preset is reset; setup_ keeps the fixture's input, so the /o word is built from the
    // same folder in each case.
    preset_ = CConverterPreset();
    fs::remove_all(dir_ / "job");
    fs::create_directories(dir_ / "job");
    c.change(preset_, setup_);
    try {
      Run();
      ADD_FAILURE() << c.what;
    } catch (const ConverterStartError& e) {
      EXPECT_EQ(e.text, ConverterStartError::kCannotTravel) << c.what;
      EXPECT_EQ(e.argument, c.argument) << c.what;
    }
  }
}

TEST_F(ParameterFiles, FilesAreNeverReused) {
  // A parameter file already there (planted, or left) is not written into.
  const fs::path file = ParameterFilePath(setup_.folder, setup_.id);
  // A planted file is reported as kParameterFile naming its path, and its contents are left as
  // they were.
  Write("job/@q5par.1a2c.tmp", "/planted\r\n");
  try {
    WriteParameterFile(preset_, setup_, file);
    FAIL() << "no error";
  } catch (const ConverterStartError& e) {
    EXPECT_EQ(e.text, ConverterStartError::kParameterFile);
    EXPECT_EQ(e.argument, file.string());
  }
  EXPECT_EQ(ReadAll(file), "/planted\r\n");

  // Nor through a link to somewhere else, nor a script copy.
  fs::remove(file);
  const std::string elsewhere = Write("elsewhere", "keep");
  // A symbolic link at the parameter file's path is refused too, and the file it points to is not
  // written.
  fs::create_symlink(elsewhere, file);
  EXPECT_THROW(WriteParameterFile(preset_, setup_, file), ConverterStartError);
  EXPECT_EQ(ReadAll(elsewhere), "keep");

  fs::remove(file);
  CScript s;
  ASSERT_EQ(s.ReadHeader(Write("s/x.pre", "%%INT N 1\nN\n")), 0);
  preset_.scripts.push_back(s);
  // A link at a script copy's path surfaces as std::system_error rather than as a
  // ConverterStartError.
  fs::create_symlink(elsewhere, Job("@x.1a2c.tmp"));
  EXPECT_THROW(WriteParameterFile(preset_, setup_, file), std::system_error);
  EXPECT_EQ(ReadAll(elsewhere), "keep");
}

}  // namespace
