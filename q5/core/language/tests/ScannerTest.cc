/*
 * Tests the language scanner by feeding it short texts and comparing the first token it leaves on
 * the operand stack with a canonical text form. The main token table is checked in-process, and
 * its language-fixed rows are also checked against Ghostscript. Other tests cover PDF data tokens,
 * objects left behind after errors, size limits, binary-token bytes, packing, structuring comments
 * sent to %%DSCDict, comment echo and comment-file switches, and finding input files. The scanner
 * settings are globals, so the fixture resets them both before and after each test to keep one
 * test's hooks or modes from reaching the next.
 */
#include "q5/core/language/Scanner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "q5/core/files/SubFile.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Switches.h"
#include "q5/core/tests/ScanTestSupport.h"

namespace q5::testing {
namespace {

// Each test starts from the object setup of ObjectsTest with the scanner in its plain text mode:
// object format 0, no packing, no hooks and no comment echo.
class ScannerTest : public ObjectsTest {
protected:
  // Binding true in systemdict is what lets the immediate-name rows such as "//true" resolve to a
  // boolean.
  void SetUp() override {
    ObjectsTest::SetUp();
    object_format = 0;
    packing_mode = false;
    scanner_hooks = SCANNER_HOOKS{};
    scanner.echo_comments = false;
    dict_put(systemdict, name("true"), bool_obj(true), NEED_WRITE);
  }
  // Clearing the hooks here matters because some tests install binary_token or execute callbacks
  // that capture test-local behaviour.
  void TearDown() override {
    scanner_hooks = SCANNER_HOOKS{};
    object_format = 0;
    packing_mode = false;
  }
};

// expected uses the canonical form: "int N", "real N", "name X" for literal names, "ename X" for
// executable names, "string" followed by decimal byte values, "array{a;b}", "error NAME", or
// "none" when no token was read.
struct TokenCase {
  std::string input;
  std::string expected;
  // Whether the language fixes the result, so that Ghostscript must agree.
  // Ghostscript's integers are 64-bit, so 32-bit overflow rows are ours alone.
  bool language_fixed;
};

// The table is built once and shared by both tests that read it. For example, 8#777 is 7·64+7·8+7
// = 511. 16#FFFFFFFF wraps to -1 in 32 bits. (\777) keeps the low byte of 511, giving 255. (\1011)
// reads at most three octal digits, giving 65 then 49. In <41 4> the lone 4 is padded with 0,
// giving 64. In ASCII85 text, z stands for four zero bytes.
const std::vector<TokenCase>& token_cases() {
  static const std::vector<TokenCase> cases = {
      // Integers, reals and radix numbers.
      {"8#777", "int 511", true},
      {"36#Z", "int 35", true},
      {"2#1010", "int 10", true},
      {"37#1", "ename 37#1", true},
      {"1#1", "ename 1#1", true},
      {"16#", "int 0", true},
      {"-16#F", "ename -16#F", true},
      {"16#fg", "ename 16#fg", true},
      {"2#102", "ename 2#102", true},
      {"1.5#3", "ename 1.5#3", true},
      {"16#FFFFFFFF", "int -1", false},
      {"1e", "ename 1e", true},
      {"1.2.3", "ename 1.2.3", true},
      {"1E3", "real 1000", true},
      {"1.e5", "real 100000", true},
      {"1e+5", "real 100000", true},
      {"1e-5x", "ename 1e-5x", true},
      {"-1.5E-2", "real -0.015", true},
      {"0000000001", "int 1", true},
      {"2147483647", "int 2147483647", true},
      {"-2147483648", "int -2147483648", true},
      {"2147483648", "real 2147483648", false},
      {"1e999", "error limitcheck", true},
      {"1e-999", "real 0", true},
      {".5", "real 0.5", true},
      {"-.5", "real -0.5", true},
      {"5.", "real 5", true},
      {"+5", "int 5", true},
      {"-0", "int 0", true},
      {".", "ename .", true},
      {"-", "ename -", true},
      {"+.e5", "ename +.e5", true},
      {"123abc", "ename 123abc", true},
      // Names, delimiters and comments.
      {"abc%comment", "ename abc", true},
      {"  % only a comment\n", "none", true},
      {"", "none", true},
      {"/abc/def", "name abc", true},
      {"/(x)", "name ", true},
      {"abc{", "ename abc", true},
      {"[", "ename [", true},
      {"]", "ename ]", true},
      {"<<", "ename <<", true},
      {">>", "ename >>", true},
      {"> ", "error syntaxerror", true},
      {")", "error syntaxerror", true},
      {"}", "error syntaxerror", true},
      {"//true", "bool true", true},
      {"//nosuchname", "error undefined", true},
      {"\x04 7", "int 7", false},
      // Strings in parentheses.
      {"(a(b)c)", "string 97 40 98 41 99", true},
      {"(a\\\nb)", "string 97 98", true},
      {"(a\\\r\nb)", "string 97 98", true},
      {"(\\101)", "string 65", true},
      {"(\\1011)", "string 65 49", true},
      {"(\\7x)", "string 7 120", true},
      {"(\\777)", "string 255", true},
      {"(\\8)", "string 56", true},
      {"(\\n\\t\\b\\f\\r\\\\\\()", "string 10 9 8 12 13 92 40", true},
      {"(a\r\nb\rc)", "string 97 10 98 10 99", true},
      {"(abc", "error syntaxerror", true},
      // Hexadecimal strings.
      {"<41 4>", "string 65 64", true},
      {"<4a4B\n>", "string 74 75", true},
      {"<>", "string", true},
      {"<4G>", "error syntaxerror", true},
      {"<41", "error syntaxerror", true},
      // ASCII85 strings.
      {"<~87cURD_*#TDfTZ)+T~>", "string 72 101 108 108 111 44 32 119 111 114 108 100 33", true},
      {"<~@:B~>", "string 97 98", true},
      {"<~zGQ~>", "string 0 0 0 0 120", true},
      {"<~@:\nB ~>", "string 97 98", true},
      {"<~~>", "string", true},
      {"<~!~>", "error syntaxerror", true},
      {"<~!!z~>", "error syntaxerror", true},
      {"<~@:B~x", "error syntaxerror", true},
      {"<~@:{~>", "error syntaxerror", true},
      // Procedures.
      {"{1 {2} 3}", "array{int 1;array{int 2};int 3}", true},
      {"{}", "array{}", true},
      {"{/a (s) [}", "array{name a;string 115;ename [}", true},
      {"{1 {2} 3", "error syntaxerror", true},
  };
  return cases;
}

// first_token is called a second time only to build the failure message.
TEST_F(ScannerTest, TokenTable) {
  for (const TokenCase& c : token_cases()) {
    EXPECT_TRUE(same_canon(first_token(c.input), c.expected)) << "input: " << c.input << "\n  got: "
                                                               << first_token(c.input) << "\n  want: " << c.expected;
  }
}

// Rows that depend on this implementation's 32-bit integers are skipped. The remaining inputs go
// to Ghostscript as one batch, and the answers come back in the same order.
TEST_F(ScannerTest, TokenTableAgreesWithGhostscript) {
  ASSERT_TRUE(have_ghostscript()) << "Ghostscript is needed as the oracle: install the Debian package ghostscript";
  std::vector<std::string> inputs;
  std::vector<std::string> expected;
  for (const TokenCase& c : token_cases()) {
    if (!c.language_fixed) continue;
    inputs.push_back(c.input);
    expected.push_back(c.expected);
  }
  std::vector<std::string> got = ghostscript_first_tokens(inputs);
  // This check guards the indexing of got below, so a short reply fails the test instead of
  // reading past the vector.
  ASSERT_GE(got.size(), inputs.size()) << "Ghostscript output was cut short";
  for (std::size_t i = 0; i < inputs.size(); ++i)
    EXPECT_TRUE(same_canon(got[i], expected[i])) << "input: " << inputs[i] << "\n  ghostscript: " << got[i];
}

// With the second argument true, the scanner reads PDF data. A name escape takes hex digits: #42
// gives B, and a lone #4 gives 0x40 (@). Without a hex digit, as in #G, the text is kept as
// written. Numbers stop at the first byte that cannot continue them, so 12abc gives 12 and 1e5
// gives 1. A bare sign or dot gives zero, an integer too large becomes a real, and braces are
// syntax errors.
TEST_F(ScannerTest, PdfTokenTable) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/A#42", "name AB"},
      {"/A#4", "name A@"},
      {"/A#4Z", "name A@Z"},
      {"/A#G", "name A#G"},
      {"/", "name "},
      {"-", "int 0"},
      {"+", "int 0"},
      {".", "real 0"},
      {"-.", "real 0"},
      {"12abc", "int 12"},
      {"1e5", "int 1"},
      {"1.5e3", "real 1500"},
      {"1.5x", "real 1.5"},
      {"-3.25", "real -3.25"},
      {"12345678901", "real 12345678901"},
      {"0000000000007", "int 7"},
      {"1.2.3", "ename 1.2.3"},
      {"-x", "ename -x"},
      {"true", "ename true"},
      {"\x85name", "ename \x85name"},
      {"(a)", "string 97"},
      {"<4142>", "string 65 66"},
      {"<~", "error syntaxerror"},
      {")", "error syntaxerror"},
      {"{", "error syntaxerror"},
      {"}", "error syntaxerror"},
      {"> ", "error syntaxerror"},
      {"", "none"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_TRUE(same_canon(first_token(input, true), expected))
        << "input: " << input << " got: " << first_token(input, true);
}

// Each scan_data_token call reads one token. [ pushes a mark, and four more calls (1, /N, (s), ])
// fold it into a literal array. Six calls then build the dictionary from << to >>.
TEST_F(ScannerTest, PdfArraysAndDictionariesAreBuiltFromMarks) {
  scanner.input = source_of("[1 /N (s)] << /Type /Page /Count 3 >> ]");
  ASSERT_TRUE(scan_data_token());
  EXPECT_EQ(opnd(1)->objtype(), MARK);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(scan_data_token());
  EXPECT_EQ(canon(*opnd(1)), "array{int 1;name N;string 115}");
  EXPECT_FALSE(opnd(1)->is_exec());
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(scan_data_token());
  ASSERT_EQ(opnd(1)->objtype(), DICT);
  EXPECT_EQ(canon(*dict_get(*opnd(1), name("Count"))), "int 3");
  EXPECT_EQ(canon(*dict_get(*opnd(1), name("Type"))), "name Page");
  // With the array and dictionary cleared, the trailing ] finds no mark.
  op_clear();
  EXPECT_EQ(status_of([] { scan_data_token(); }), E_unmatchedmark);
  op_clear();
  scanner.input = source_of("<< /K >>");
  // The loop runs until the scan raises. "/K" alone is an odd count of entries, so >> gives
  // rangecheck.
  EXPECT_EQ(status_of([] {
              while (scan_data_token()) {
              }
            }),
            E_rangecheck);
}

// After the error, the partly built outermost procedure, still executable, is kept as the
// offending object. Taking it once clears it, so the second take returns false.
TEST_F(ScannerTest, UnclosedProcedureOffersTheOuterProcedure) {
  EXPECT_EQ(first_token("{1 {2} 3"), "error syntaxerror");
  OBJ offending;
  ASSERT_TRUE(take_offending_object(&offending));
  EXPECT_EQ(canon(offending), "array{int 1;array{int 2};int 3}");
  EXPECT_TRUE(offending.is_exec());
  EXPECT_FALSE(take_offending_object(&offending));
}

// A hex string keeps only the complete bytes read before the bad digit: <41 4x gives just 65. An
// unresolved immediate name is offered as an executable name.
TEST_F(ScannerTest, PartialStringsAndImmediateNamesAreOffending) {
  EXPECT_EQ(first_token("(abc"), "error syntaxerror");
  OBJ offending;
  ASSERT_TRUE(take_offending_object(&offending));
  EXPECT_EQ(canon(offending), "string 97 98 99");
  EXPECT_EQ(first_token("<41 4x"), "error syntaxerror");
  ASSERT_TRUE(take_offending_object(&offending));
  EXPECT_EQ(canon(offending), "string 65");
  EXPECT_EQ(first_token("//missing"), "error undefined");
  ASSERT_TRUE(take_offending_object(&offending));
  EXPECT_EQ(canon(offending), "ename missing");
  // A successful token leaves nothing behind.
  EXPECT_EQ(first_token("//true"), "bool true");
  EXPECT_FALSE(take_offending_object(&offending));
}

// The unbalanced text must end in syntaxerror rather than exhaust the native stack. In the
// balanced text, every level but the innermost holds one element, so the walk counts depth-1
// levels and stops at the empty innermost procedure.
TEST_F(ScannerTest, DeepBracesNeverRecurse) {
  const int depth = 20000;
  std::string open(depth, '{');
  EXPECT_EQ(first_token(open), "error syntaxerror");
  std::string balanced = open + std::string(depth, '}');
  STRINGSOURCE* src = source_of(balanced);
  ASSERT_TRUE(scan_token_from_file(src));
  EXPECT_EQ(op_count(), 1);
  OBJ o = *opnd(1);
  int levels = 0;
  while (o.objtype() == ARRAY && o.size == 1) {
    o = array_elements(o)[0];
    ++levels;
  }
  EXPECT_EQ(levels, depth - 1);
  EXPECT_EQ(canon(o), "array{}");
}

// A mark fetched by //m inside braces is stored as the middle of three elements and does not close
// or start anything.
TEST_F(ScannerTest, ImmediateMarkInsideAProcedureIsAnElement) {
  dict_put(userdict, name("m"), make_obj(MARK, 0), NEED_WRITE);
  STRINGSOURCE* src = source_of("{1 //m 2}");
  ASSERT_TRUE(scan_token_from_file(src));
  ASSERT_EQ(op_count(), 1);
  ASSERT_EQ(opnd(1)->size, 3);
  EXPECT_EQ(array_elements(*opnd(1))[1].objtype(), MARK);
}

// Names may hold up to 127 bytes, and this also holds for literal names and for a run of digits.
// Strings may hold up to 65535 bytes, and their canonical form is "string" plus four characters ("
// 120") per byte. A hex string of 131072 digits decodes to 65536 bytes and fails.
TEST_F(ScannerTest, LimitsOnNamesAndStrings) {
  EXPECT_EQ(first_token(std::string(127, 'n')), "ename " + std::string(127, 'n'));
  EXPECT_EQ(first_token(std::string(128, 'n')), "error limitcheck");
  EXPECT_EQ(first_token("/" + std::string(128, 'n')), "error limitcheck");
  EXPECT_EQ(first_token(std::string(128, '1')), "error limitcheck");
  std::string fits = "(" + std::string(65535, 'x') + ")";
  EXPECT_EQ(first_token(fits).size(), std::string("string").size() + 65535 * 4);
  EXPECT_EQ(first_token("(" + std::string(65536, 'x') + ")"), "error limitcheck");
  EXPECT_EQ(first_token("<" + std::string(2 * 65536, 'a') + ">"), "error limitcheck");
}

// Delimiters end the token before them and are then scanned as tokens in their own right. "\r\n"
// counts as one separator, and true comes back as an executable name because it is not immediate.
TEST_F(ScannerTest, TokensFollowEachOtherWithTheirDelimiters) {
  STRINGSOURCE* src = source_of("abc(x)/n\r\n12 [true]");
  std::vector<std::string> got;
  while (scan_token_from_file(src)) {
    got.push_back(canon(*opnd(1)));
    // Popping each token keeps opnd(1) pointing at the newest token.
    op_pop(1);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"ename abc", "string 120", "name n", "int 12", "ename [", "ename true",
                                           "ename ]"}));
}

// After abc is read, the remainder is "def", so the space that ended the token has been consumed.
TEST_F(ScannerTest, StringSourceRemainderIsTheUnreadRest) {
  OBJ s = string_obj("abc def");
  auto* src = new_stream<STRINGSOURCE>(false, s);
  ASSERT_TRUE(scan_token_from_file(src));
  string_source_remainder(src, &s);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(string_bytes(s)), s.size), "def");
}

// With object format 0, byte 0x84 is an ordinary name byte. With format 2 it ends a name and, with
// no hook, is a syntax error even after "/". Byte 0xA0 stays part of a name. The hook gets the
// filter and the first byte; this one consumes one more byte and pushes 0x84, which is 132.
TEST_F(ScannerTest, BinaryTokenBytesDependOnTheObjectFormat) {
  EXPECT_EQ(first_token("a\x84z"), "ename a\x84z");
  object_format = 2;
  EXPECT_EQ(first_token("a\x84z"), "ename a");
  EXPECT_EQ(first_token("\x84"), "error syntaxerror");
  EXPECT_EQ(first_token("/\x84"), "error syntaxerror");
  EXPECT_EQ(first_token("\xA0"), "ename \xA0");
  scanner_hooks.binary_token = [](FILTER* in, int first) {
    in->getc();
    push_int(first);
    return true;
  };
  EXPECT_EQ(first_token("\x84\x01"), "int 132");
}

// With packing on, a scanned procedure comes out as a read-only executable packed array.
TEST_F(ScannerTest, PackingMakesReadOnlyPackedProcedures) {
  packing_mode = true;
  STRINGSOURCE* src = source_of("{1 2}");
  ASSERT_TRUE(scan_token_from_file(src));
  EXPECT_EQ(opnd(1)->objtype(), PACKEDARRAY);
  EXPECT_EQ(opnd(1)->access(), ACCESS_READONLY);
  EXPECT_TRUE(opnd(1)->is_exec());
}

// A scanned string is literal, has unlimited access and is placed in the current allocation VM.
TEST_F(ScannerTest, ScannedStringsCarryTheAllocationVm) {
  STRINGSOURCE* src = source_of("(abc)");
  ASSERT_TRUE(scan_token_from_file(src));
  EXPECT_EQ(opnd(1)->vm, current_alloc_vm_byte());
  EXPECT_FALSE(opnd(1)->is_exec());
  EXPECT_EQ(opnd(1)->access(), ACCESS_UNLIMITED);
}

// ---- Comments ----

std::vector<std::string> executed;

// Stands in for running a procedure found in %%DSCDict. It records the procedure with the operand
// on top, which is the comment's value, and pops that operand as a run would.
void record_execution(const OBJ& proc) {
  std::string top = op_count() ? canon(*opnd(1)) : "empty";
  executed.push_back(canon(proc) + " with " + top);
  op_pop(1);
}

// Leading blanks and tabs after the colon are dropped, so "My File" arrives as the bytes 77 121 32
// 70 105 108 101. A key with no colon gets an empty string, and %%Other is not in the dictionary.
// The comments before the procedure are handled during the same scan that returns {}.
TEST_F(ScannerTest, StructuringCommentsAreOfferedToDscDict) {
  executed.clear();
  scanner_hooks.execute = record_execution;
  OBJ dsc = new_dict(4);
  OBJ proc = make_array(1, current_alloc_vm_byte());
  array_elements(proc)[0] = int_obj(7);
  proc.set_exec(true);
  dict_put(dsc, name("%%Title"), proc, NEED_WRITE);
  dict_put(dsc, name("%ab"), proc, NEED_WRITE);  // too short to be offered
  dict_put(userdict, name("%%DSCDict"), dsc, NEED_WRITE);

  STRINGSOURCE* src = source_of("%%Title:  \tMy File\n%%Title\n%%Other: x\n%ab\n{ %%Title: inner\n} 5");
  ASSERT_TRUE(scan_token_from_file(src));
  EXPECT_EQ(canon(*opnd(1)), "array{}");
  ASSERT_EQ(executed.size(), 2u);
  EXPECT_EQ(executed[0], "array{int 7} with string 77 121 32 70 105 108 101");
  EXPECT_EQ(executed[1], "array{int 7} with string");
  ASSERT_TRUE(scan_token_from_file(src));
  EXPECT_EQ(executed.size(), 2u);  // the comment inside the procedure was not offered
  EXPECT_EQ(scanner.input, src);
}

// A "\r\n" is echoed as "\n", and a comment that ends the input still gets a newline.
TEST_F(ScannerTest, CommentsAreEchoedWhenAsked) {
  RecordingHost host;
  set_host_link(&host);
  scanner.echo_comments = true;
  first_token("% hello\r\n%%EOF");
  set_host_link(nullptr);
  scanner.echo_comments = false;
  EXPECT_EQ(host.text, "% hello\n%%EOF\n");
}

// The switches /% turns comment echo on, /qa and /qn set the overwrite answer to Y and N, and /%=
// names a comment file.
TEST_F(ScannerTest, CommentSwitchesAndReset) {
  clear_switch_handlers();
  clear_reset_hooks();
  register_scanner();
  EXPECT_TRUE(offer_switch("/%"));
  EXPECT_TRUE(scanner.echo_comments);
  EXPECT_TRUE(offer_switch("/qa"));
  EXPECT_EQ(overwrite_answer, 'Y');
  EXPECT_TRUE(offer_switch("/qn"));
  EXPECT_EQ(overwrite_answer, 'N');

  // The process id in the directory name keeps concurrent runs from sharing files.
  auto dir = std::filesystem::temp_directory_path() / ("q5-scan-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "comments.txt").string();
  {
    // A file that already exists makes opening the comment file depend on the overwrite answer.
    std::ofstream(path) << "old";
  }
  // The switch takes the name; the file opens as the run begins, and an
  // existing one with the answer "no" ends the run there.
  EXPECT_TRUE(offer_switch("/%=" + path));
  EXPECT_EQ(run_protected([&] {
              open_comment_file();
              return 0;
            }),
            kExitError);
  overwrite_answer = 'Y';
  open_comment_file();
  // With echo off, the comment still reaches the file, so file output does not depend on the echo
  // flag.
  scanner.echo_comments = false;
  first_token("%%Pages: 3\n");
  close_comment_file();
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "%%Pages: 3");
  std::filesystem::remove_all(dir);

  // A nonzero counter shows that the reset hooks registered by register_scanner clear it along
  // with the answer and the echo flag.
  set_name_index_counter(-40);
  run_reset_hooks();
  EXPECT_EQ(overwrite_answer, 0);
  EXPECT_EQ(name_index_counter(), 0);
  EXPECT_FALSE(scanner.echo_comments);
  // Clearing the switch handlers and reset hooks again keeps these registrations from reaching
  // later tests.
  clear_switch_handlers();
  clear_reset_hooks();
}

// ---- Input files ----

TEST_F(ScannerTest, InputFilesAreFoundByExtensionAndScanned) {
  // A name given without an extension is found as job.ps and becomes the main input stream. The
  // leading "%!PS" comment yields no token, and a missing file ends the run with kExitError.
  auto dir = std::filesystem::temp_directory_path() / ("q5-input-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "job.ps") << "%!PS\n/x 12 def\n";
  }
  SUBFILE* in = find_input_file((dir / "job").c_str());
  ASSERT_EQ(in, main_input_stream());
  EXPECT_GE(main_input_handle(), 0);
  std::vector<std::string> got;
  while (scan_token_from_file(in)) {
    got.push_back(canon(*opnd(1)));
    op_pop(1);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"name x", "int 12", "ename def"}));
  EXPECT_EQ(run_protected([&] {
              find_input_file((dir / "absent").c_str());
              return 0;
            }),
            kExitError);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace q5::testing
