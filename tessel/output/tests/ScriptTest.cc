#include "tessel/output/Script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdfio/tests/WriterSupport.h"

using namespace tessel::output;
using pdfio_test::Quote;
using pdfio_test::RunCommand;
namespace fs = std::filesystem;

namespace {

class ScriptFiles : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/scripts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Reads `text` as a script and returns its instantiated body.
  std::string Instantiated(const CScript& script) {
    std::string out;
    script.Instantiate([&out](std::string_view bytes) { out.append(bytes); });
    return out;
  }
  std::string Load(CScript& script, const std::string& text, int expect = 0) {
    const std::string path = Write("s.pre", text);
    EXPECT_EQ(script.ReadHeader(path), expect) << text;
    return path;
  }

  fs::path dir_;
};

std::string ValueText(const CScriptParam& p) {
  std::string out;
  return p.GetValueText(out) ? out : "<none>";
}

// One definition line, then a body naming its token: what each kind
// substitutes, and which definitions are refused.
TEST_F(ScriptFiles, DefinitionsGiveTheirValueTexts) {
  struct Case {
    const char* line;
    const char* value;  // null: the header fails at line 1
  };
  const Case cases[] = {
      {"%%int SIZE \"Size\" [1,10] 20", "1"},  // lower case; 20 is outside the range
      {"%%INT SIZE [1,10] 20 4", "4"},         // a later number replaces the earlier
      {"%%INT SIZE \"s\" -7.9", "-7"},         // truncated
      {"%%INTSLIDER SIZE [0,100] 50", "50"},
      {"%%FLOAT SIZE 0.5", "0.50"},
      {"%%FLOAT SIZE \"f\" [1.5, 2.5] 3", "1.50"},
      {"%%FLOATSLIDER SIZE [ 0 , 1 ] 0.125", "0.13"},
      {"%%BOOL SIZE \"b\" TRUE", "true"},
      {"%%BOOL SIZE \"b\" false", "false"},
      {"%%BOOL SIZE 1", "1"},
      {"%%BOOL SIZE TRUE 0", "0"},  // the digit form after the word form
      {"%%LIST SIZE \"Mode\" \"fast\" \"best\" 1", "best"},
      {"%%LIST SIZE \"Mode\" \"a(b)\"", "a\\050b\\051"},
      {"%%STRING SIZE \"Label\" \"a(b)\"", "a\\050b\\051"},
      {"%%STRING_PS SIZE \"Label\" \"a(b)\"", "a(b)"},
      {"%%STRING SIZE \"Label\"", ""},
      {"%%FOLDER SIZE \"Dir\" \"/x\\y\"", "/x\\\\y"},
      {"%%FILE SIZE \"File\" \"f.ps\"", "f.ps"},
      {"%%RADIO SIZE \"r\"", "1"},
      {"%%INT SIZE W40 (USE_IT) 3", "3"},
      {"%%INT SIZE \"n\" (  USE , ) 3", "3"},
      // Refused definitions.
      {"%%LIST SIZE \"Mode\" \"fast\" \"best\" 2", nullptr},
      {"%%LIST SIZE \"Mode\" -1", nullptr},
      {"%%LIST SIZE \"Mode\"", nullptr},
      {"%%INT SIZE TRUE", nullptr},
      {"%%INT SIZE \"n\" extra", nullptr},
      {"%%INT 5", nullptr},
      {"%%INT \"n\"", nullptr},
      {"%%INT SIZE, 3", nullptr},  // a word ends at a blank
      {"%%INT SIZE [5,1]", nullptr},
      {"%%INT SIZE [1 10]", nullptr},
      {"%%INT SIZE [1,10", nullptr},
      {"%%INT SIZE \"open", nullptr},
      {"%%INT SIZE (1x)", nullptr},
      {"%%INT SIZE 1e12", nullptr},  // no 32-bit integer holds it
      {"%%INT SIZE W99999999999", nullptr},
      {"%%FLOAT SIZE 1e999", nullptr},
      {"%%FLOAT SIZE [1,2]x", nullptr},
      {"%%FILE SIZE \"f\" 5", nullptr},
      {"%%STRING SIZE [1,2]", nullptr},
      {"%%BOOL SIZE [0,1]", nullptr},
      {"%%INT SIZE #", nullptr},
      {"%%INT ", nullptr},
  };
  for (const Case& c : cases) {
    CScript script;
    Load(script, std::string(c.line) + "\nSIZE\n", c.value ? 0 : 1);
    if (!c.value) {
      EXPECT_TRUE(script.params.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(script.params.size(), 1u) << c.line;
    EXPECT_EQ(ValueText(*script.params[0]), c.value) << c.line;
    EXPECT_EQ(Instantiated(script), std::string(c.value) + "\r\n") << c.line;
  }
}

TEST_F(ScriptFiles, DefinitionFieldsForTheParameterPage) {
  CScript script;
  Load(script,
       "%%INFO   Marks at the sheet edge \t\n"
       "%%INTSLIDER SIZE \"Size\" [1,10] 5 W40 (USESIZE)\n"
       "%%NEWLINE\n"
       "%%SKIPPIXEL 12.7\n"
       "%%STRING_PS TEXT \"Text\" \"(x)\" 80\n"
       "%%FLOAT F \"f\"\n"
       "%%LIST L \"Where\" \"top\" \"bottom\"\n"
       "%%BODY\n");
  EXPECT_EQ(script.info, "Marks at the sheet edge");
  ASSERT_EQ(script.params.size(), 6u);
  const auto& size = static_cast<const CScriptIntParam&>(*script.params[0]);
  EXPECT_EQ(size.token, "SIZE");
  EXPECT_EQ(size.label, "Size");
  EXPECT_EQ(size.controlWidth, 40);
  EXPECT_EQ(size.enablingId, "USESIZE");
  EXPECT_TRUE(size.slider);
  EXPECT_EQ(size.minimum, 1);
  EXPECT_EQ(size.maximum, 10);
  EXPECT_EQ(script.params[1]->kind, CScriptParam::kNewLine);
  EXPECT_EQ(static_cast<const CScriptLayoutItem&>(*script.params[1]).count, 1);
  EXPECT_EQ(script.params[2]->kind, CScriptParam::kSkipPixel);
  EXPECT_EQ(static_cast<const CScriptLayoutItem&>(*script.params[2]).count, 12);
  EXPECT_EQ(ValueText(*script.params[2]), "<none>");
  const auto& text = static_cast<const ScriptTextParam&>(*script.params[3]);
  EXPECT_EQ(text.maxLength, 80);
  EXPECT_EQ(text.value, "(x)");
  const auto& f = static_cast<const CScriptFloatParam&>(*script.params[4]);
  EXPECT_FALSE(f.slider);
  EXPECT_EQ(f.value, 0.0);  // 0 lies inside the widest range
  const auto& list = static_cast<const CScriptListParam&>(*script.params[5]);
  EXPECT_EQ(list.options, (std::vector<std::string>{"top", "bottom"}));
  EXPECT_EQ(list.selected, 0);

  // The body starts at the first line that is no header line.
  EXPECT_EQ(Instantiated(script), "%%BODY\r\n");

  // Controls are switched together and not copied with the parameter.
  struct Control : ScriptControl {
    explicit Control(int& s) : state(s) {}
    void Enable(bool on) override { state = on ? 1 : 0; }
    int& state;
  };
  int a = -1, b = -1;
  script.params[0]->controls.items[0] = std::make_unique<Control>(a);
  script.params[0]->controls.items[2] = std::make_unique<Control>(b);
  script.params[0]->EnableControls(false);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  const CScript copy(script);
  EXPECT_EQ(copy.params[0]->controls.items[0], nullptr);
  EXPECT_TRUE(copy.params[0]->IsEqual(*script.params[0]));
  EXPECT_EQ(copy.info, script.info);
  EXPECT_EQ(copy.bodyOffset, script.bodyOffset);
}

TEST_F(ScriptFiles, HeaderLinesAndErrors) {
  // Blank lines are skipped and not counted.
  CScript script;
  Load(script, "%%INT A 1\n\n\r\n%%INT B 2\r\n\n%%INT C x\nbody\n", 3);
  EXPECT_TRUE(script.params.empty());
  EXPECT_FALSE(script.path.empty());

  // A header line too long, or holding a zero byte, fails at its line.
  Load(script, "%%INT A 1\n%%STRING S \"" + std::string(1000, 'x') + "\"\nbody\n", 2);
  const char withZero[] = "%%INT A 1\n%%STRING S \"a\0b\"\nbody\n";
  Load(script, std::string(withZero, sizeof withZero - 1), 2);
  // A long body line right after the header is just the body.
  Load(script, "%%INT A 7\n" + std::string(5000, 'A') + "\n", 0);
  EXPECT_EQ(Instantiated(script), std::string(5000, '7') + "\r\n");

  // No header at all, and a header without a body.
  Load(script, "1 2 add\n");
  EXPECT_TRUE(script.params.empty());
  EXPECT_EQ(script.bodyOffset, 0);
  Load(script, "%%INT A 1\n%%INT B 2");
  EXPECT_EQ(script.params.size(), 2u);
  EXPECT_EQ(Instantiated(script), "");

  // A file that cannot be opened, names of things that are no files
  // (which would never end or never answer) and a file past the size
  // limit (sparse, so it costs no disk): 0 with an empty path.
  const std::string fifo = (dir_ / "fifo.pre").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = (dir_ / "huge.pre").string();
  std::ofstream(huge) << "%%INT A 1\n";
  std::filesystem::resize_file(huge, kMaxScriptFileBytes + 1);
  for (const std::string& name :
       {(dir_ / "missing.pre").string(), dir_.string(), fifo, std::string("/dev/zero"), huge}) {
    Load(script, "%%INT A 1\nA\n");
    EXPECT_EQ(script.ReadHeader(name), 0) << name;
    EXPECT_TRUE(script.path.empty()) << name;
    EXPECT_TRUE(script.params.empty()) << name;
  }
}

TEST_F(ScriptFiles, RadioGroups) {
  struct Case {
    const char* header;
    int result;
    const char* values;  // value texts of A B C joined
  };
  const Case cases[] = {
      {"%%RADIO A \"a\"\n%%RADIO B \"b\"\n%%RADIO C \"c\"\n", 0, "1 0 0"},
      {"%%RADIO A \"a\"\n%%RADIO B \"b\"\n%%RADIO C \"c\" TRUE\n", 0, "false false true"},
      {"%%RADIO A \"a\" 0\n%%RADIO B \"b\" 1\n%%RADIO C \"c\"\n", 0, "0 1 0"},
      {"%%RADIO A \"a\" 1\n%%RADIO B \"b\" 1\n%%RADIO C \"c\"\n", 2, ""},
      {"%%RADIO A \"a\"\n%%RADIO B \"b\" TRUE\n%%RADIO C \"c\" 1\n", 3, ""},
      // A caption starts a new group: both groups select their first member.
      {"%%RADIO A \"a\"\n%%RADIO B \"b\" \"Second\"\n%%RADIO C \"c\"\n", 0, "1 1 0"},
      {"%%RADIO A \"a\" 1\n%%RADIO B \"b\" \"Second\" TRUE\n%%RADIO C \"c\"\n", 0, "1 true false"},
      // A group's later members take neither a width nor an identifier.
      {"%%RADIO A \"a\"\n%%RADIO B \"b\" W20\n%%RADIO C \"c\"\n", 2, ""},
      {"%%RADIO A \"a\"\n%%RADIO B \"b\"\n%%RADIO C \"c\" (ON)\n", 3, ""},
      {"%%RADIO A \"a\" W20 (ON)\n%%RADIO B \"b\"\n%%RADIO C \"c\"\n", 0, "1 0 0"},
      // Anything between two radio lines ends the group.
      {"%%RADIO A \"a\"\n%%NEWLINE\n%%RADIO B \"b\" W20\n%%RADIO C \"c\"\n", 0, "1 1 0"},
  };
  for (const Case& c : cases) {
    CScript script;
    Load(script, std::string(c.header) + "A B C\n", c.result);
    if (c.result) {
      EXPECT_TRUE(script.params.empty()) << c.header;
      continue;
    }
    EXPECT_EQ(Instantiated(script), std::string(c.values) + "\r\n") << c.header;
  }
}

TEST_F(ScriptFiles, TokensAreReplacedEarliestFirst) {
  struct Case {
    const char* header;
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"%%STRING AB \"l\" \"<ab>\"\n%%STRING A \"l\" \"<a>\"\n", "xAB\n", "x<ab>\r\n"},
      {"%%STRING A \"l\" \"<a>\"\n%%STRING AB \"l\" \"<ab>\"\n", "xAB\n", "x<a>B\r\n"},
      // Substituted text is not searched again; overlapping tokens resume
      // after the replaced one.
      {"%%STRING_PS A \"l\" \"AAB\"\n%%STRING_PS B \"l\" \"b\"\n", "ABBA\n", "AABbbAAB\r\n"},
      {"%%INT N 3\n", "NNN N\n", "333 3\r\n"},
      // Blank lines are left out, every line ends in CR LF, whatever breaks
      // the file used.
      {"%%INT N 3\n", "\n\nN\r\n\r\nx N\ry\n\n\nz", "3\r\nx 3\r\ny\r\nz\r\n"},
  };
  for (const Case& c : cases) {
    CScript script;
    Load(script, std::string(c.header) + c.body);
    EXPECT_EQ(Instantiated(script), c.expected) << c.header << c.body;
  }
}

TEST_F(ScriptFiles, LongLinesAreCopiedWhole) {
  // A hex data line far longer than any line buffer, with tokens at both
  // ends and one past the 9,999th byte.
  std::string hex;
  for (int i = 0; i < 150000; ++i) hex += "0123456789ABCDEF"[i % 16];
  const std::string line = "HEXLEN " + hex + " HEXLEN" + std::string(10000, 'z') + "HEXLEN";
  CScript script;
  Load(script, "%%INT HEXLEN 42\n<\n" + line + "\n>\n");
  std::string expected = "42 " + hex + " 42" + std::string(10000, 'z') + "42";
  const std::string out = Instantiated(script);
  EXPECT_EQ(out, "<\r\n" + expected + "\r\n>\r\n");

  const std::string target = (dir_ / "copy.ps").string();
  script.InstantiateToFile(target);
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), out);
}

TEST_F(ScriptFiles, AScriptGoneBeforeInstantiationIsAClearError) {
  CScript script;
  const std::string path = Load(script, "%%INT N 1\nN\n");
  const std::string target = (dir_ / "copy.ps").string();
  std::ofstream(target) << "old";
  fs::remove(path);
  try {
    script.InstantiateToFile(target);
    FAIL() << "no error";
  } catch (const ScriptFileError& e) {
    EXPECT_EQ(e.path, path);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
  // The earlier file is untouched and nothing is left beside it.
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // A script never read has no path to open.
  EXPECT_THROW(CScript().Instantiate([](std::string_view) {}), ScriptFileError);
}

TEST(QuotePostScriptString, Table) {
  EXPECT_EQ(QuotePostScriptString("a\tb(c)"), "(a\\tb\\(c\\))");
  EXPECT_EQ(QuotePostScriptString("\xE9"), "(\\351)");
  EXPECT_EQ(QuotePostScriptString(""), "()");
  EXPECT_EQ(QuotePostScriptString("\b\n\f\r\\\x01\x0b\x1f\x7f ~"), "(\\b\\n\\f\\r\\\\\\001\\013\\037\\177 ~)");
}

// Ghostscript reads the quoted text of every byte 1 to 255 back exactly.
TEST(QuotePostScriptString, GhostscriptPrintsEveryByteBack) {
  REQUIRE_TOOL("gs", "ghostscript");
  std::string source;
  for (int c = 1; c < 256; ++c) source += static_cast<char>(c);
  char name[] = "/tmp/quote-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(name, std::ios::binary) << QuotePostScriptString(source) << " print\n";
  const auto printed = RunCommand(std::string("gs -q -dSAFER -dNODISPLAY -dBATCH -dNOPAUSE ") + name);
  std::remove(name);
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, source);
}

// An instantiated script of every kind runs in Ghostscript and prints the
// values it was given.
TEST_F(ScriptFiles, GhostscriptRunsAnInstantiatedScript) {
  REQUIRE_TOOL("gs", "ghostscript");
  CScript script;
  Load(script,
       "%%INFO prints its values\n"
       "%%INT COUNT \"Count\" [1,10] 3\n"
       "%%FLOAT WIDTH \"Width\" 0.5\n"
       "%%STRING NAME \"Name\" \"a(b)\\\"\n"
       "%%STRING_PS PROC \"Procedure\" \"{ 2 mul }\"\n"
       "%%BOOL FLAG \"Flag\" TRUE\n"
       "%%BOOL DIGIT \"Digit\" 1\n"
       "%%LIST WHERE \"Where\" \"top\" \"(left)\" 1\n"
       "%%RADIO R1 \"One\"\n"
       "%%RADIO R2 \"Two\" TRUE\n"
       "%%FOLDER DIR \"Dir\" \"/tmp/x y\"\n"
       "%%NEWLINE\n"
       "\n"
       "% every value printed on its own line\n"
       "COUNT =\n"
       "WIDTH =\n"
       "(NAME) print (\\n) print\n"
       "7 PROC exec =\n"
       "FLAG =\n"
       "DIGIT 1 eq =\n"
       "(WHERE) print (\\n) print\n"
       "R1 = R2 =\n"
       "\n\n"
       "(DIR) print (\\n) print\n");
  const std::string target = (dir_ / "run.ps").string();
  script.InstantiateToFile(target);
  const auto result = RunCommand("gs -q -dSAFER -dNODISPLAY -dBATCH -dNOPAUSE " + Quote(target));
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, "3\n0.5\na(b)\\\n14\ntrue\ntrue\n(left)\nfalse\ntrue\n/tmp/x y\n");
}

// ---- script blocks of presets ----

class ScriptBlocks : public ScriptFiles {
protected:
  void SetUp() override {
    ScriptFiles::SetUp();
    scriptPath_ = Write("is.pre", "%%INT I \"i\" 1\n%%NEWLINE\n%%STRING S \"s\" \"def\"\n%%LIST L \"l\" \"a\" \"b\"\nI S L\n");
  }
  // Reads `block` (the lines after "BeginScript"); the line number of a
  // syntax error, else 0, with the validity in `valid`.
  int ReadBlock(const std::string& block, CScript& script, bool& valid) {
    std::FILE* f = fmemopen(const_cast<char*>(block.data()), block.size(), "rb");
    PresetFile file(f);
    int result = 0;
    try {
      valid = script.ReadPresetBlock(file);
    } catch (const PresetSyntaxError& e) {
      result = e.line;
    }
    std::fclose(f);
    return result;
  }
  std::string Name() const { return "ScriptFileName \"" + scriptPath_ + "\"\n"; }

  std::string scriptPath_;
};

TEST_F(ScriptBlocks, MatchingOrderKindAndToken) {
  struct Case {
    std::string lines;
    bool valid;
    const char* body;  // the instantiated body when valid
  };
  const Case cases[] = {
      {"ScriptIntParam \"I\" 5\nScriptStringParam \"S\" \"x y\"\nScriptListParam \"L\" 1\nEndScript\n", true,
       "5 x y b\r\n"},
      // The empty text, and list indexes beyond the options.
      {"ScriptIntParam \"I\" -3\nScriptStringParam \"S\" \"\xBF\"\nScriptListParam \"L\" 9\nEndScript\n", true,
       "-3  b\r\n"},
      {"ScriptIntParam \"I\" 5\nScriptStringParam \"S\" \"x\"\nScriptListParam \"L\" -4\nEndScript\n", true,
       "5 x a\r\n"},
      // S before I, a wrong kind, a wrong token, too few and too many lines.
      {"ScriptStringParam \"S\" \"x\"\nScriptIntParam \"I\" 5\nScriptListParam \"L\" 1\nEndScript\n", false, ""},
      {"ScriptFloatParam \"I\" 5\nScriptStringParam \"S\" \"x\"\nScriptListParam \"L\" 1\nEndScript\n", false, ""},
      {"ScriptIntParam \"i\" 5\nScriptStringParam \"S\" \"x\"\nScriptListParam \"L\" 1\nEndScript\n", false, ""},
      {"ScriptIntParam \"I\" 5\nEndScript\n", false, ""},
      {"ScriptIntParam \"I\" 5\nScriptStringParam \"S\" \"x\"\nScriptListParam \"L\" 1\nScriptIntParam \"I\" 5\n"
       "EndScript\n",
       false, ""},
      // Values that do not convert: the block is dropped, not half applied.
      {"ScriptIntParam \"I\" five\nScriptStringParam \"S\" \"x\"\nScriptListParam \"L\" 1\nEndScript\n", false, ""},
      {"ScriptIntParam \"I\" 5\nScriptStringParam \"S\" \"\"\nScriptListParam \"L\" 1\nEndScript\n", false, ""},
      {"ScriptIntParam \"I\" 99999999999\nScriptStringParam \"S\" \"x\"\nScriptListParam \"L\" 1\nEndScript\n", false,
       ""},
  };
  for (const Case& c : cases) {
    CScript script;
    bool valid = !c.valid;
    EXPECT_EQ(ReadBlock(Name() + c.lines, script, valid), 0) << c.lines;
    EXPECT_EQ(valid, c.valid) << c.lines;
    if (c.valid) {
      EXPECT_EQ(script.path, scriptPath_);
      ASSERT_EQ(script.params.size(), 4u);  // the NEWLINE item kept in its place
      EXPECT_EQ(script.params[1]->kind, CScriptParam::kNewLine);
      EXPECT_EQ(Instantiated(script), c.body) << c.lines;
    }
  }

  // A script that is gone or whose header fails: the block is read to its
  // end and dropped.
  for (const char* name : {"missing.pre", "bad.pre"}) {
    Write("bad.pre", "%%INT I [\n");
    CScript script;
    bool valid = true;
    EXPECT_EQ(ReadBlock("ScriptFileName \"" + (dir_ / name).string() + "\"\nScriptIntParam \"I\" 5\nEndScript\n",
                        script, valid),
              0);
    EXPECT_FALSE(valid);
  }
}

TEST_F(ScriptBlocks, LinesThatEndThePresetsReading) {
  struct Case {
    std::string lines;
    int line;
  };
  const Case cases[] = {
      {"ScriptIntParam \"I\" 5\n", 1},  // no ScriptFileName first
      {"ScriptFileName \"x\n", 1},
      {"ScriptFileName x\n", 1},
      {Name() + "ScriptIntParam \"I\" 5\n", 3},  // the end of the file
      {Name() + "ScriptIntParam \"I\" 5\nBeginScript\n", 3},
      {Name() + "ScriptIntParam \"I\" 5\n" + Name(), 3},
      {Name() + "ScriptIntParam \"I\" 5\nColor \"x\"\nEndScript\n", 3},
      {Name() + "\nEndScript\n", 2},
  };
  for (const Case& c : cases) {
    CScript script;
    bool valid = false;
    EXPECT_EQ(ReadBlock(c.lines, script, valid), c.line) << c.lines;
  }
}

TEST_F(ScriptBlocks, WrittenBlocksReadBack) {
  CScript script;
  Load(script,
       "%%INT I 1\n%%FLOAT F 2.5\n%%STRING S \"s\"\n%%STRING_PS P \"p\" \"{}\"\n%%BOOL B 0\n%%LIST L \"l\" \"a\" \"b\"\n"
       "%%RADIO R1 \"r\"\n%%RADIO R2 \"r\"\n%%SKIPPIXEL 3\n%%FOLDER D \"d\"\n%%FILE X \"x\" \"f.ps\"\nbody\n");
  auto& p = script.params;
  static_cast<CScriptIntParam&>(*p[0]).value = -12;
  static_cast<CScriptFloatParam&>(*p[1]).value = 0.125;
  static_cast<ScriptTextParam&>(*p[2]).value = "";  // written as the 0xBF byte
  static_cast<CScriptBoolParam&>(*p[4]).value = true;
  static_cast<CScriptListParam&>(*p[5]).selected = 1;
  static_cast<CScriptRadioParam&>(*p[6]).selected = false;
  static_cast<CScriptRadioParam&>(*p[7]).selected = true;
  static_cast<ScriptTextParam&>(*p[9]).value = "/out put/";
  std::string block;
  script.WritePresetBlock(block);
  EXPECT_EQ(block,
            "BeginScript\nScriptFileName \"" + script.path +
                "\"\nScriptIntParam \"I\" -12\nScriptFloatParam \"F\" 0.125000\nScriptStringParam \"S\" \"\xBF\"\n"
                "ScriptStringPSParam \"P\" \"{}\"\nScriptBoolParam \"B\" 1\nScriptListParam \"L\" 1\n"
                "ScriptRadioParam \"R1\" 0\nScriptRadioParam \"R2\" 1\nScriptFolderParam \"D\" \"/out put/\"\n"
                "ScriptFileParam \"X\" \"f.ps\"\nEndScript\n");

  CScript read;
  bool valid = false;
  ASSERT_EQ(ReadBlock(block.substr(std::string("BeginScript\n").size()), read, valid), 0);
  EXPECT_TRUE(valid);
  ASSERT_EQ(read.params.size(), p.size());
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_TRUE(read.params[i]->IsEqual(*p[i])) << p[i]->token;

  // A value a preset line cannot carry is refused, not written broken.
  for (const std::string& bad : {std::string("a\"b"), std::string("a\nb"), std::string("a\rb"), std::string("\xBF"),
                                 std::string(990, 'v')}) {
    static_cast<ScriptTextParam&>(*p[2]).value = bad;
    std::string out;
    EXPECT_THROW(script.WritePresetBlock(out), std::invalid_argument);
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
