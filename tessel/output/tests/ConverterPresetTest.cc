/*
 * Tests the preset reader and its helpers by writing preset files into a fresh temporary folder
 * and checking the fields of a CConverterPreset after Read, LoadForInput or GetOutputFolder. The
 * fixture points XDG_DATA_HOME into that folder, so the default preset path and the user's own
 * Presets folder land there, and puts the old value back afterward. The tests expect Read to
 * return 0 on success, the number of the first bad line on a syntax error, and -1 for a path that
 * is no regular file. A failed read must leave every field as it was, and a successful one must
 * start from the defaults. FindDefaultPreset is expected to search the input's folder, then each
 * parent, then the user's Presets folder.
 */
#include "tessel/output/ConverterPreset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace tessel::output;
namespace fs = std::filesystem;

namespace {

class ConverterPresets : public ::testing::Test {
protected:
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable char array rather than
  // a string literal.
  void SetUp() override {
    char pattern[] = "/tmp/presets-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // An empty oldData_ stands for "was not set", which TearDown turns back into unsetenv.
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldData_ = old;
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  }
  void TearDown() override {
    if (oldData_.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // The mode is applied with chmod after writing, so the file gets exactly that mode whatever the
  // umask is; the tests use this to plant group- or world-writable presets.
  std::string Write(const fs::path& relative, const std::string& bytes, mode_t mode = 0644) {
    const fs::path path = dir_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), mode);
    return path.string();
  }
  // A preset file with `lines` between BeginPreset and EndPreset.
  std::string Preset(const std::string& lines) { return "Q5Preset\nBeginPreset\n" + lines + "EndPreset\n"; }

  fs::path dir_;
  std::string oldData_;
};

// Only constructing the preset is enough to create the Presets folder under XDG_DATA_HOME, as the
// second check shows.
TEST_F(ConverterPresets, Defaults) {
  const CConverterPreset p;
  EXPECT_EQ(p.presetPath, (dir_ / "data/Nordquill/Tessel/Presets/default.set").string());
  EXPECT_TRUE(fs::is_directory(dir_ / "data/Nordquill/Tessel/Presets"));
  EXPECT_EQ(p.fit, 0);
  EXPECT_EQ(p.pageWidth, 210);
  EXPECT_EQ(p.pageHeight, 297);
  EXPECT_EQ(p.startPage, 1);
  EXPECT_EQ(p.autoColorNames, 1);
  EXPECT_EQ(p.previewResolution, 72);
  EXPECT_EQ(p.xScale, 100);
  EXPECT_EQ(p.yScale, 100);
  EXPECT_EQ(p.createAllFiles, 1);
  EXPECT_EQ(p.inputFileActionError, 0);
  EXPECT_TRUE(p.colors.empty() && p.scripts.empty() && p.fonts.empty());
}

TEST_F(ConverterPresets, KeywordLines) {
  struct Case {
    std::string lines;  // between BeginPreset and EndPreset
    int result;         // 0, or the failing line (BeginPreset is line 2)
    std::function<void(const CConverterPreset&)> check;
  };
  const Case cases[] = {
      {"PageSize 0\n", 0, [](auto& p) { EXPECT_EQ(p.fit, 0); EXPECT_EQ(p.pageWidth, 210); }},
      {"PageSize 1 210\n", 3, nullptr},
      {"PageSize 1 100.5 200 5 -6\n", 0,
       [](auto& p) {
         EXPECT_EQ(p.fit, 1);
         EXPECT_EQ(p.pageWidth, 100.5);
         EXPECT_EQ(p.pageHeight, 200);
         EXPECT_EQ(p.xMargin, 5);
         EXPECT_EQ(p.yMargin, -6);
       }},
      {"PageNumStart auto\n", 0, [](auto& p) { EXPECT_EQ(p.autoStartPage, 1); EXPECT_EQ(p.startPage, 1); }},
      {"PageNumStart 9\nPageNumStart autonumber\n", 0,
       [](auto& p) { EXPECT_EQ(p.autoStartPage, 1); EXPECT_EQ(p.startPage, 1); }},
      {"PageNumStart 7\n", 0, [](auto& p) { EXPECT_EQ(p.autoStartPage, 0); EXPECT_EQ(p.startPage, 7); }},
      {"Scaling 80 90 1\nRelativeScaling 75\n", 0,
       [](auto& p) { EXPECT_EQ(p.xScale, 75); EXPECT_EQ(p.yScale, 75); EXPECT_EQ(p.scaling, 0); }},
      {"Scaling 80 90.5 1\n", 0,
       [](auto& p) { EXPECT_EQ(p.xScale, 80); EXPECT_EQ(p.yScale, 90.5); EXPECT_EQ(p.scaling, 1); }},
      {"Scaling 80 90\n", 3, nullptr},
      {"Rotation 3\nEmulsionUp 1\nAutoColorNames 0\nPreviewResolution 150\nCreateAllFiles 0\nEnableFonts 1\n"
       "InputFileAction 2\nInputFileActionError 3\n",
       0,
       [](auto& p) {
         EXPECT_EQ(p.rotation, 3);
         EXPECT_EQ(p.emulsionUp, 1);
         EXPECT_EQ(p.autoColorNames, 0);
         EXPECT_EQ(p.previewResolution, 150);
         EXPECT_EQ(p.createAllFiles, 0);
         EXPECT_EQ(p.enableFonts, 1);
         EXPECT_EQ(p.inputFileAction, 2);
         EXPECT_EQ(p.inputFileActionError, 3);
       }},
      {"Rotation x\n", 3, nullptr},
      {"Rotation 99999999999\n", 3, nullptr},
      {"Rotation\n", 3, nullptr},  // the keyword is "Rotation " with its blank
      // Keywords that carry nothing, and Color outside a list.
      {"Fit2Ext 1\nFit2Content x\nBeginFitInfo\nEndFitInfo\nUsePSColorNames 1\nPreviewSmoothing 4\n"
       "OtherParameters /x\nQ5Preset\nBeginPreset\nColor \"Gold\"\nEndColorList\nFont a,\"b\"\nEndFontList\n",
       0, [](auto& p) { EXPECT_TRUE(p.colors.empty()); EXPECT_TRUE(p.fonts.empty()); }},
      {"BeginColorList\nColor \"Gold\"\nColor \"Sil\"ver\"\nEndColorList\n", 0,
       [](auto& p) { EXPECT_EQ(p.colors, (std::vector<std::string>{"Gold", "Sil\"ver"})); }},
      {"BeginColorList\nColor \"Gold\"\nRotation 1\nEndColorList\n", 5, nullptr},
      {"BeginColorList\nColor Gold\nEndColorList\n", 4, nullptr},
      {"BeginColorList\nColor \"Gold\"\n", 5, nullptr},  // EndPreset inside the list
      {"BeginFontList\nFont Foo,\"/Foo (a \"b\") def\" trailing\nFont X,\"\"\nEndFontList\n", 0,
       [](auto& p) {
         // The quoted text runs to the last quote on the line, so the inner quotes stay in the
         // text and the word after it is ignored.
         ASSERT_EQ(p.fonts.size(), 2u);
         EXPECT_EQ(p.fonts[0], (FontRecord{"Foo", "/Foo (a \"b\") def"}));
         EXPECT_EQ(p.fonts[1], (FontRecord{"X", ""}));
       }},
      {"BeginFontList\nFont Foo \"/Foo\"\nEndFontList\n", 4, nullptr},
      {"BeginFontList\nFont ,\"/Foo\"\nEndFontList\n", 4, nullptr},
      {"BeginFontList\nFont Foo,\"/Foo\nEndFontList\n", 4, nullptr},
      {"BeginFontList\nFont " + std::string(127, 'n') + ",\"" + std::string(259, 't') + "\"\nEndFontList\n", 0,
       [](auto& p) { EXPECT_EQ(p.fonts.at(0).text.size(), 259u); }},
      {"BeginFontList\nFont " + std::string(128, 'n') + ",\"t\"\nEndFontList\n", 4, nullptr},
      {"BeginFontList\nFont n,\"" + std::string(260, 't') + "\"\nEndFontList\n", 4, nullptr},
      // OutputFolder and OutputFile have no blank of their own.
      {"OutputFolder\"/out\"\nOutputFile \"%n.ps\"\nCustomFile \"c.x\"\n", 0,
       [](auto& p) {
         // OutputFolder is read with no blank after the keyword, while a keyword such as
         // OutputFileX that only begins like one is rejected.
         EXPECT_EQ(p.outputFolder, "/out");
         EXPECT_EQ(p.outputFile, "%n.ps");
         EXPECT_EQ(p.customFile, "c.x");
       }},
      {"OutputFileX\n", 3, nullptr},
      {"OutputFolder \"" + std::string(259, 'f') + "\"\n", 0, nullptr},
      {"OutputFolder \"" + std::string(260, 'f') + "\"\n", 3, nullptr},  // never a cut path
      {"CustomFile \"c\n", 3, nullptr},
      // Lines that begin with no keyword, an empty one too.
      {"Rotation 1\n\nRotation 2\n", 4, nullptr},
      {"rotation 1\n", 3, nullptr},
      {"Rotation 1\r\nPageNumStart 4\r\n", 0, [](auto& p) { EXPECT_EQ(p.startPage, 4); }},
      {"OtherParameters " + std::string(983, 'x') + "\n", 0, nullptr},  // 999 characters
      {"OtherParameters " + std::string(984, 'x') + "\n", 3, nullptr},
      {std::string("Rotation 1\0\n", 12), 3, nullptr},
  };
  // Each case gets a fresh preset, so the fields checked come only from the defaults plus that
  // case's lines.
  for (const Case& c : cases) {
    const std::string path = Write("p.set", Preset(c.lines));
    CConverterPreset p;
    EXPECT_EQ(p.Read(path), c.result) << c.lines;
    // presetPath is checked only on success, because a failed read keeps the default path.
    if (c.result == 0) {
      EXPECT_EQ(p.presetPath, path);
    }
    if (c.check) c.check(p);
  }
}

TEST_F(ConverterPresets, FileStructure) {
  struct Case {
    std::string text;
    int result;
  };
  const Case cases[] = {
      {"Q5Preset\nBeginPreset\nEndPreset\n", 0},
      {"Q5Preset something\nFit2Ext 1\nRotation 2\nBeginPreset\nEndPreset\nnot read\n", 0},
      {"BeginPreset\nEndPreset\n", 1},
      {"", 1},
      {"Q5Preset\nhello\nBeginPreset\nEndPreset\n", 2},
      {"Q5Preset\nRotation 1\n", 3},  // no BeginPreset
      {"Q5Preset\nBeginPreset\nRotation 1\n", 4},
      {"Q5Preset\r\nBeginPreset\r\nEndPreset", 0},
  };
  for (const Case& c : cases) {
    CConverterPreset p;
    EXPECT_EQ(p.Read(Write("p.set", c.text)), c.result) << c.text;
  }
}

TEST_F(ConverterPresets, FailureLeavesThePresetUnchanged) {
  CConverterPreset p;
  ASSERT_EQ(p.Read(Write("good.set", Preset("Rotation 2\nBeginColorList\nColor \"Gold\"\nEndColorList\n"))), 0);
  const std::string goodPath = p.presetPath;
  EXPECT_EQ(p.Read(Write("bad.set", Preset("Rotation 1\nPageSize 1 2\n"))), 4);
  // A path that does not exist is reported as -1, like the FIFO, the device and the folder below.
  EXPECT_EQ(p.Read((dir_ / "missing.set").string()), -1);
  // No regular file: nothing is read from a device or a FIFO.
  const std::string fifo = (dir_ / "fifo.set").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(p.Read(fifo), -1);
  EXPECT_EQ(p.Read("/dev/zero"), -1);
  EXPECT_EQ(p.Read(dir_.string()), -1);
  // A line without end is refused at its 1,000th byte.
  EXPECT_EQ(p.Read(Write("long.set", "Q5Preset\nOtherParameters " + std::string(5000000, 'x'))), 2);
  // None of the failing reads above touched the fields filled in by good.set.
  EXPECT_EQ(p.presetPath, goodPath);
  EXPECT_EQ(p.rotation, 2);
  EXPECT_EQ(p.colors.size(), 1u);

  // A later successful read starts from the defaults, not from the fields
  // of the preset read before.
  ASSERT_EQ(p.Read(Write("other.set", Preset("EmulsionUp 1\n"))), 0);
  EXPECT_EQ(p.rotation, 0);
  EXPECT_TRUE(p.colors.empty());
}

TEST_F(ConverterPresets, ScriptBlocksAreKeptAndCopied) {
  const std::string script = Write("s.pre", "%%INT I 1\n%%STRING S \"s\"\nI S\n");
  const std::string block = "BeginScript\nScriptFileName \"" + script + "\"\n";
  const std::string text = Preset(block + "ScriptIntParam \"I\" 5\nScriptStringParam \"S\" \"x\"\nEndScript\n" +  //
                                  block + "ScriptStringParam \"S\" \"x\"\nScriptIntParam \"I\" 5\nEndScript\n" +  //
                                  block + "ScriptIntParam \"I\" 6\nScriptStringParam \"S\" \"\xBF\"\nEndScript\n" +
                                  "Rotation 1\n");
  CConverterPreset p;
  ASSERT_EQ(p.Read(Write("p.set", text)), 0);
  ASSERT_EQ(p.scripts.size(), 2u);  // the block with S before I is dropped
  EXPECT_EQ(p.rotation, 1);
  auto body = [](const CScript& s) {
    std::string out;
    s.Instantiate([&out](std::string_view b) { out.append(b); });
    return out;
  };
  // Instantiate writes the script body with each declared name replaced by its value, ending in CR
  // LF.
  EXPECT_EQ(body(p.scripts[0]), "5 x\r\n");
  // The third block's string value contributes nothing to the body, leaving only the separating
  // blank.
  EXPECT_EQ(body(p.scripts[1]), "6 \r\n");

  // A syntax error inside a block is the preset's error at that line.
  EXPECT_EQ(p.Read(Write("bad.set", Preset(block + "ScriptIntParam \"I\" 5\nRotation 1\nEndScript\n"))), 6);

  // Copies clone the scripts: changing the copy leaves the original.
  CConverterPreset copy;
  // Copy assignment clones each script's parameters rather than sharing them, which the value
  // change below shows.
  copy = p;
  // params[0] is the integer parameter I, because the parameters follow the script's declaration
  // order.
  static_cast<CScriptIntParam&>(*copy.scripts[0].params[0]).value = 99;
  EXPECT_EQ(body(p.scripts[0]), "5 x\r\n");
  EXPECT_EQ(body(copy.scripts[0]), "99 x\r\n");
  EXPECT_EQ(copy.rotation, 1);
  EXPECT_EQ(copy.presetPath, p.presetPath);
}

TEST_F(ConverterPresets, DefaultPresetWalksUpFromTheInput) {
  const std::string input = (dir_ / "jobs/a/b/c.ps").string();
  Write("jobs/a/b/c.ps", "%!\n");
  std::string found;
  // With no default.set anywhere on the walk and none in the user's folder, nothing is found.
  EXPECT_FALSE(FindDefaultPreset(input, found));

  // The user's own Presets folder comes last.
  const std::string own = Write("data/Nordquill/Tessel/Presets/default.set", Preset("Rotation 4\n"));
  ASSERT_TRUE(FindDefaultPreset(input, found));
  EXPECT_EQ(found, own);

  const std::string upper = Write("jobs/default.set", Preset("Rotation 1\n"));
  const std::string a = Write("jobs/a/default.set", Preset("Rotation 2\n"));
  ASSERT_TRUE(FindDefaultPreset(input, found));
  // The nearer folder jobs/a wins over jobs, so upper is never chosen while a exists.
  EXPECT_EQ(found, a);
  // A relative input with ".." in it walks the folders it names.
  const fs::path old = fs::current_path();
  // From jobs/a/b, the path ../b/c.ps names the same file, so the walk must start in jobs/a/b and
  // find a as before.
  fs::current_path(dir_ / "jobs/a/b");
  EXPECT_TRUE(FindDefaultPreset("../b/c.ps", found));
  // The working folder is restored right away, so later steps and tests do not run inside the
  // temporary tree.
  fs::current_path(old);
  EXPECT_EQ(found, a);

  CConverterPreset p;
  p.LoadForInput(input);
  EXPECT_EQ(p.rotation, 2);
  EXPECT_EQ(p.presetPath, a);

  // The input's own folder comes first.
  const std::string b = Write("jobs/a/b/default.set", Preset("Rotation 3\n"));
  ASSERT_TRUE(FindDefaultPreset(input, found));
  EXPECT_EQ(found, b);

  // A damaged preset found for the input leaves the defaults.
  Write("jobs/a/b/default.set", Preset("Rotation x\n"));
  // A syntax error in the nearest preset is not skipped in favour of a: LoadForInput keeps the
  // defaults and the default path.
  p.LoadForInput(input);
  EXPECT_EQ(p.rotation, 0);
  EXPECT_EQ(p.presetPath, CConverterPreset().presetPath);
  (void)upper;
}

// Each case spoils jobs/a/b/default.set in one way. The search must then pass over it to
// jobs/a/default.set, both in FindDefaultPreset and in LoadForInput.
TEST_F(ConverterPresets, PresetsOthersCanWriteArePassedOver) {
  const std::string input = (dir_ / "jobs/a/b/c.ps").string();
  const std::string a = Write("jobs/a/default.set", Preset("Rotation 2\n"));
  std::string found;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
  };
  const Case cases[] = {
      {"group-writable", [](const std::string& f) { chmod(f.c_str(), 0664); }},
      {"world-writable", [](const std::string& f) { chmod(f.c_str(), 0646); }},
      {"a folder", [](const std::string& f) { fs::create_directory(f); }},
      {"another user's", [](const std::string& f) { EXPECT_EQ(chown(f.c_str(), 65534, 65534), 0); }},
  };
  for (const Case& c : cases) {
    const std::string b = (dir_ / "jobs/a/b/default.set").string();
    fs::remove_all(b);
    // For the folder case no file is written, because the plant step creates a directory at that
    // path instead.
    if (std::string(c.what) != "a folder") Write("jobs/a/b/default.set", Preset("Rotation 3\n"));
    // Changing the owner to another uid only works as root, so without root that case is skipped.
    if (std::string(c.what) == "another user's" && geteuid() != 0) continue;  // chown needs root
    c.plant(b);
    ASSERT_TRUE(FindDefaultPreset(input, found)) << c.what;
    EXPECT_EQ(found, a) << c.what;
    CConverterPreset p;
    p.LoadForInput(input);
    EXPECT_EQ(p.rotation, 2) << c.what;
  }
  // A symbolic link to one's own safe preset is followed.
  fs::remove_all(dir_ / "jobs/a/b/default.set");
  const std::string target = Write("mine.set", Preset("Rotation 1\n"));
  // The link itself is in the input's folder, and its target is an owner-only file, so the preset
  // is used: rotation becomes 1, not a's 2.
  fs::create_symlink(target, dir_ / "jobs/a/b/default.set");
  ASSERT_TRUE(FindDefaultPreset(input, found));
  CConverterPreset p;
  p.LoadForInput(input);
  EXPECT_EQ(p.rotation, 1);
}

// The expected values show the following rules. Modes 1 and 4 choose _working under the input's
// folder, and modes 3 and 6 choose _error. Mode 5 chooses _success, as does mode 2 when the preset
// names no folder. Modes 0, 2 and others such as 9 use the preset's folder, or the input's own
// folder when none is set. The separator follows the input, so "C:\in\x.ps" with mode 5 gives
// "C:\in\_success\". A trailing separator is added only once, and an input with no folder yields
// "" or a bare "_error/".
TEST_F(ConverterPresets, OutputFolders) {
  struct Case {
    const char* folder;  // the preset's output folder
    const char* input;
    int mode;
    const char* expected;
  };
  const Case cases[] = {
      {"D:\\out", "C:\\in\\x.ps", 5, "C:\\in\\_success\\"},
      {"D:\\out", "C:\\in\\x.ps", 2, "D:\\out\\"},
      {"", "/in/x.ps", 0, "/in/"},
      {"", "/in/x.ps", 1, "/in/_working/"},
      {"", "/in/x.ps", 2, "/in/_success/"},
      {"", "/in/x.ps", 3, "/in/_error/"},
      {"/out", "/in/x.ps", 4, "/in/_working/"},
      {"/out", "/in/x.ps", 6, "/in/_error/"},
      {"/out/", "/in/x.ps", 0, "/out/"},
      {"/out", "/in/x.ps", 9, "/out/"},
      {"", "/in/x.ps", 9, "/in/"},
      {"", "x.ps", 0, ""},
      {"", "x.ps", 3, "_error/"},
  };
  for (const Case& c : cases) {
    CConverterPreset p;
    p.outputFolder = c.folder;
    EXPECT_EQ(p.GetOutputFolder(c.mode, c.input), c.expected) << c.folder << " " << c.input << " " << c.mode;
  }
}

// The text before the first quote is skipped, and the value runs to the last quote. The third
// argument is the longest value accepted: "abc" passes with 3, while "abcd" fails.
TEST(PresetKeywords, QuotedTexts) {
  std::string out;
  EXPECT_TRUE(ReadQuotedText("x \"a \"b\" c\" y", out, 99));
  EXPECT_EQ(out, "a \"b\" c");
  EXPECT_FALSE(ReadQuotedText("\"a", out, 99));
  EXPECT_FALSE(ReadQuotedText("a", out, 99));
  EXPECT_TRUE(ReadQuotedText("\"\"", out, 99));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(ReadQuotedText("\"abc\"", out, 3));
  EXPECT_FALSE(ReadQuotedText("\"abcd\"", out, 3));
}

}  // namespace
