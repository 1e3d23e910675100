/*
 * Tests the binary token scanner and the binary object sequence reader and writer by running byte
 * strings through the interpreter and comparing the stack text. bytes_of makes raw bytes from
 * small ints and run_bytes executes them as a hex string under a chosen setobjectformat.
 * failure_of traps the error so that its offending object and a true stay on the stack, and
 * printed captures what printobject writes to stdout. header, record and sequence build sequences
 * field by field, so that single malformed fields can be tested. Some tests call the scanner and
 * writer directly after fresh_system_interpreter, with run_framed catching the error status.
 */
#include "q5/core/language/BinaryTokens.h"

#include <cstdio>
#include <fstream>

#include "q5/core/files/FileObjects.h"
#include "q5/core/files/SubFile.h"
#include "q5/core/tests/SystemOpsTestSupport.h"
#include "q5/core/vm/SystemNames.h"

namespace q5::testing {
namespace {

// Each int becomes one byte, and every value used here lies in 0..255.
std::string bytes_of(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// Runs the bytes as an executable string under the object format.
std::string run_bytes(const std::string& bytes, int format = 1, const std::string& before = "") {
  // before runs first, for example "/foo 42 def ", so that names inside the sequence can resolve;
  // the format is set before the bytes are scanned.
  return run(before + std::to_string(format) + " setobjectformat <" + hex_of(bytes) + "> cvx exec");
}

// The error a run of the bytes raises, with its offending object (the
// handlers leave it in place here).
std::string failure_of(const std::string& bytes, int format = 1) {
  // With each handler only calling stop, the offending object stays on the stack and stopped adds
  // true, so the text reads "<object> true".
  std::string handlers = "errordict begin /syntaxerror { stop } def /undefined { stop } def /limitcheck { stop } def end ";
  return run(handlers + std::to_string(format) + " setobjectformat { <" + hex_of(bytes) + "> cvx exec } stopped");
}

// What printobject writes for the object under the format.
std::string printed(const std::string& object, int format, int tag = 0) {
  // printobject must leave the operand stack empty, which the inner EXPECT_EQ checks; the captured
  // stdout holds the written bytes.
  return capture_stdout(
      [&] { EXPECT_EQ(run(std::to_string(format) + " setobjectformat " + object + " " + std::to_string(tag) + " printobject"), ""); });
}

TEST(BinaryTokensTest, SingleTokens) {
  struct Case {
    std::string bytes;
    const char* result;
  } cases[] = {
      {bytes_of({132, 0, 0, 1, 2}), "258"},
      {bytes_of({133, 2, 1, 0, 0}), "258"},
      {bytes_of({134, 0xFF, 0xFE}), "-2"},
      {bytes_of({135, 0xFE, 0xFF}), "-2"},
      {bytes_of({136, 0xFF}), "-1"},
      {bytes_of({137, 0, 0, 0, 1, 0x80}), "384"},
      {bytes_of({137, 8, 0, 0, 1, 0x80}), "1.5"},
      {bytes_of({137, 0x88, 0x80, 1, 0, 0}), "1.5"},
      {bytes_of({137, 33, 0, 3}), "1.5"},
      {bytes_of({137, 31, 0x40, 0, 0, 0}), "0.5"},
      {bytes_of({138, 0x3F, 0xC0, 0, 0}), "1.5"},
      {bytes_of({139, 0, 0, 0xC0, 0x3F}), "1.5"},
      {bytes_of({140, 0, 0, 0xC0, 0x3F}), "1.5"},
      {bytes_of({141, 1}), "true"},
      {bytes_of({141, 2}), "false"},
      {bytes_of({142, 3, 'a', 'b', 'c'}), "(abc)"},
      {bytes_of({143, 0, 2, 'h', 'i'}), "(hi)"},
      {bytes_of({144, 2, 0, 'h', 'i'}), "(hi)"},
      {bytes_of({145, 0}), "/abs"},
      {bytes_of({'{', 146, 0, '}'}), "{abs}"},
      {bytes_of({'/', 145, 1}), "/add"},
      {bytes_of({149, 32, 0, 4, 0, 1, 0, 2, 0, 3, 0xFF, 0xFF}), "[1 2 3 -1]"},
      {bytes_of({149, 0xA0, 4, 0, 1, 0, 2, 0, 3, 0, 0xFF, 0xFF}), "[1 2 3 -1]"},
      {bytes_of({149, 48, 0, 4, 0x3F, 0xC0, 0, 0, 0, 0, 0, 0, 0xBF, 0x80, 0, 0, 0x40, 0, 0, 0}), "[1.5 0.0 -1.0 2.0]"},
  };
  // The hex of the failing bytes is attached to the message so the bad case can be identified.
  for (const Case& c : cases) EXPECT_EQ(run_bytes(c.bytes), c.result) << hex_of(c.bytes);
}

TEST(BinaryTokensTest, MalformedTokens) {
  // Some of these tokens are cut short; for example, {132, 0, 0} gives only two of the bytes its
  // value needs.
  const std::string bad[] = {
      bytes_of({145, 0xF0}),  bytes_of({137, 48, 0, 0}), bytes_of({147}), bytes_of({148}), bytes_of({150}),
      bytes_of({159}),        bytes_of({132, 0, 0}),      bytes_of({142, 5, 'a'}),
      bytes_of({149, 32, 0, 6, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}),  // a count that is no multiple of 4
      bytes_of({149, 50, 0, 4}),
  };
  for (const std::string& b : bad) EXPECT_EQ(error_of("1 setobjectformat <" + hex_of(b) + "> cvx exec"), "syntaxerror") << hex_of(b);
  // failure_of shows the reason text that error_of hides, naming the token type and what went
  // wrong.
  EXPECT_EQ(failure_of(bytes_of({132, 0, 0})), "(binary token, type=132, premature end) true");
  EXPECT_EQ(failure_of(bytes_of({149, 50, 0, 4})), "(bin num array, rep=50, length=4, bad representation) true");
}

TEST(BinaryTokensTest, ObjectFormatDecidesWhetherHighBytesAreTokens) {
  // Under format 0, 0x84 is not a token start, so it stays as a plain byte inside the name.
  EXPECT_EQ(run_bytes(bytes_of({'/', 'A', 0x84, 'B'}), 0), "/A\x84" "B");
  // The same four bytes under format 2 fail to scan.
  EXPECT_EQ(error_of("2 setobjectformat <2F418442> cvx exec"), "syntaxerror");
  // The format starts at 0 and reads back what was set.
  EXPECT_EQ(run("currentobjectformat 3 setobjectformat currentobjectformat"), "0 3");
  EXPECT_EQ(error_of("5 setobjectformat"), "rangecheck");
  EXPECT_EQ(error_of("0 setobjectformat 1 0 printobject"), "undefined");
}

TEST(BinaryTokensTest, SequencesRoundTripInEveryFormat) {
  // An entry from system_names, so the writer can emit it by index instead of by text.
  std::string own_name = system_names[300];
  const std::string objects[] = {
      "5",
      "[1 -2 2.5 /abc (xy) true false null [3 [4 (deep) []]] {add 1} /abs /" + own_name + " ()]",
      "mark",
      "{1 {2} /x cvx}",
  };
  for (int format = 1; format <= 4; ++format) {
    for (const std::string& o : objects) {
      std::string bytes = printed(o, format);
      ASSERT_FALSE(bytes.empty());
      // The first byte names the format: 128 for format 1 up to 131 for format 4.
      EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 127 + format) << hex_of(bytes) << " " << o;
      // Reading the bytes back must give the same stack text as running the source program.
      EXPECT_EQ(run_bytes(bytes, format), run(o)) << o << " format " << format;
    }
  }
}

TEST(BinaryTokensTest, SystemNamesAreWrittenByNumber) {
  std::string own_name = system_names[300];
  // Expected size field 12 = 4 header bytes + one 8-byte record; index 300 appears as 1, 44 (1*256
  // + 44).
  std::string bytes = printed("/" + own_name, 1);
  // Header, then one name record: type 3, length -1, the index.
  EXPECT_EQ(bytes, bytes_of({128, 1, 0, 12, 3, 0, 0xFF, 0xFF, 0, 0, 1, 44}));
  EXPECT_EQ(run_bytes(bytes), "/" + own_name);
}

TEST(BinaryTokensTest, TaggedSequencesDoNotReadBack) {
  // Tag 9 lands in the record's second byte, and the header's length 12, 0 shows format 2's
  // low-byte-first order.
  std::string bytes = printed("7", 2, 9);
  EXPECT_EQ(bytes, bytes_of({129, 1, 12, 0, 1, 9, 0, 0, 7, 0, 0, 0}));
  // The reader refuses a record whose tag is not zero, as with the non-zero unused field in
  // MalformedSequences.
  EXPECT_EQ(error_of("2 setobjectformat <" + hex_of(bytes) + "> cvx exec"), "syntaxerror");
}

TEST(BinaryTokensTest, LongSequencesUseTheLongHeader) {
  std::string bytes = printed("[ 0 1 8999 { } for ]", 2);
  // 8 bytes of long header, 8 for the outer array record, then 9000 integer records of 8 bytes
  // each.
  ASSERT_EQ(bytes.size(), 8u + 8 + 9000 * 8);
  // The 0 in byte 1 marks the long header; the count 1, 0 and the size 0x50, 0x19, 1, 0 are low
  // byte first, and the size is 72016 = 8 + 8 + 72000.
  EXPECT_EQ(bytes.substr(0, 8), bytes_of({129, 0, 1, 0, 0x50, 0x19, 1, 0}));
  char path[] = "/tmp/q5-seq-XXXXXX";
  // The sequence is read back from a file, so the long header goes through the stream reader and
  // not the string scanner.
  int fd = mkstemp(path);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  fresh_system_interpreter();
  // Set directly, because no PostScript setobjectformat runs in this test.
  object_format = 2;
  auto* s = new_stream<SUBFILE>(false);
  ASSERT_TRUE(s->open_read(path, false));
  ASSERT_EQ(run_framed([&] { EXPECT_TRUE(scan_token_from_file(s)); }), 0);
  OBJ seq = *opnd(1);
  ASSERT_EQ(seq.objtype(), ARRAY);
  // The scanned result is a one-element array whose only element holds the 9000 numbers.
  ASSERT_EQ(seq.size, 1);
  OBJ inner = array_elements(seq)[0];
  ASSERT_EQ(inner.size, 9000);
  EXPECT_EQ(array_elements(inner)[8999].ivalue(), 8999);
  static_cast<FILTER*>(s)->close();  // reading to the end may have closed it
  std::remove(path);
}

// Header for a sequence of n top-level records and `body` bytes after it.
std::string header(int n, std::size_t body) { return bytes_of({128, n, 0, static_cast<int>(body + 4)}); }

// Fields go high byte first, matching format 1: type, tag, 16-bit length, 32-bit value; record(3,
// 0, 3, 8) gives 3, 0, 0, 3, 0, 0, 0, 8.
std::string record(int type, int tag, int length, std::uint32_t value) {
  return bytes_of({type, tag, (length >> 8) & 0xFF, length & 0xFF, static_cast<int>(value >> 24),
                   static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                   static_cast<int>(value & 0xFF)});
}

// top counts the top-level records, and the strings follow all the records.
std::string sequence(const std::string& records, const std::string& strings = "", int top = 1) {
  return header(top, records.size() + strings.size()) + records + strings;
}

TEST(BinaryTokensTest, SequenceRecords) {
  // A fixed-point record with scale 8: 384 / 2^8 = 1.5.
  EXPECT_EQ(run_bytes(sequence(record(2, 0, 8, 384))), "1.5");
  EXPECT_EQ(run_bytes(sequence(record(5, 0, 0, 0))), "()");
  EXPECT_EQ(run_bytes(sequence(record(9, 0, 0, 0))), "[]");
  // The string offset counts from the first record, so 8 lands just past the one 8-byte record;
  // with two records it is 16.
  EXPECT_EQ(run_bytes(sequence(record(3, 0, 3, 8), "foo")), "/foo");
  EXPECT_EQ(run_bytes(sequence(record(6, 0, 3, 8), "foo"), 1, "/foo 42 def "), "42");
  // Two top-level records run in order; the second is an executable name.
  EXPECT_EQ(run_bytes(sequence(record(1, 0, 0, 4) + record(0x83, 0, 3, 16), "foo", 2), 1, "/foo { 7 } def "), "4 7");
  // An array whose records follow the top level, with a string after them.
  EXPECT_EQ(run_bytes(sequence(record(9, 0, 2, 8) + record(5, 0, 2, 24) + record(4, 0, 0, 1), "hi")), "[(hi) true]");
}

// The size in each message is 4 header bytes + the records + the strings, for example 14 = 4 + 8 +
// 2.
TEST(BinaryTokensTest, MalformedSequences) {
  struct Case {
    std::string bytes;
    const char* failure;
  } cases[] = {
      {sequence(record(1, 3, 0, 5)), "(bin obj seq, type=128, elements=1, size=12, non-zero unused field) true"},
      {sequence(record(0, 0, 0, 1)), "(bin obj seq, type=128, elements=1, size=12, non-zero unused field) true"},
      {sequence(record(4, 0, 0, 2)), "(bin obj seq, type=128, elements=1, size=12, bad boolean value) true"},
      {sequence(record(2, 0, 32, 0)), "(bin obj seq, type=128, elements=1, size=12, bad fixed scale) true"},
      {sequence(record(7, 0, 0, 0)), "(bin obj seq, type=128, elements=1, size=12, bad type) true"},
      {sequence(record(5, 0, 4, 8), "ab"), "(bin obj seq, type=128, elements=1, size=14, string out of bounds) true"},
      {sequence(record(5, 0, 2, 0), "ab"), "(bin obj seq, type=128, elements=1, size=14, string out of bounds) true"},
      {sequence(record(3, 0, 0xFFFE, 0)), "(bin obj seq, type=128, elements=1, size=12, bad name length) true"},
      {sequence(record(3, 0, 0, 5)), "/user5 true"},
      {sequence(record(3, 0, 0xFFFF, 230)), "/system230 true"},
      {sequence(record(3, 0, 0xFFFF, 481)), "/system481 true"},
      {sequence(record(9, 0, 1, 4)), "(bin obj seq, type=128, elements=1, size=12, bad array offset) true"},
      {sequence(record(9, 0, 1, 8)), "(bin obj seq, type=128, elements=1, size=12, array out of bounds) true"},
      {sequence(record(5, 0, 2, 16) + record(9, 0, 2, 8), "ab", 2),
       "(bin obj seq, type=128, elements=2, size=22, array out of bounds) true"},
      {header(1, 4) + record(1, 0, 0, 1).substr(0, 4), "(bin obj seq, type=128, elements=1, size=8, sequence too short) true"},
      {header(2, 8) + record(1, 0, 0, 1), "(bin obj seq, type=128, elements=2, size=12, array too long) true"},
      {header(1, 8) + record(1, 0, 0, 1).substr(0, 5), "(bin obj seq, type=128, elements=1, size=12, premature end) true"},
      {bytes_of({128, 0, 0, 1, 0, 0x48, 0, 9}), "(bin obj seq, type=128, elements=1, size=4718601, bin obj seq length too long) true"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of(c.bytes), c.failure) << hex_of(c.bytes);
  // A 130-byte name gives size 142 = 4 + 8 + 130 and is refused with no reason text; 127 bytes is
  // the longest a reader takes.
  EXPECT_EQ(failure_of(sequence(record(3, 0, 130, 8), std::string(130, 'n'))), "(bin obj seq, type=128, elements=1, size=142) true");
}

TEST(BinaryTokensTest, WritingRefusesObjectsWithoutBinaryForm) {
  // Packed arrays and dictionaries have no binary form, tags must lie in 0..255, unreadable
  // contents and reals too large for the format are refused, and so are empty names and names of
  // 128 bytes or more.
  EXPECT_EQ(error_of("1 setobjectformat [1 2] topacked 0 printobject"), "typecheck");
  EXPECT_EQ(error_of("1 setobjectformat userdict 0 printobject"), "typecheck");
  EXPECT_EQ(error_of("1 setobjectformat 5 256 printobject"), "rangecheck");
  EXPECT_EQ(error_of("1 setobjectformat 5 -1 printobject"), "rangecheck");
  EXPECT_EQ(error_of("1 setobjectformat [(x) noaccess] 0 printobject"), "invalidaccess");
  EXPECT_EQ(error_of("1 setobjectformat 1e300 0 printobject"), "limitcheck");
  // Names that a reader could not take back.
  EXPECT_EQ(error_of("1 setobjectformat () cvn 0 printobject"), "limitcheck");
  EXPECT_EQ(error_of("1 setobjectformat 128 string cvn 0 printobject"), "limitcheck");
}

TEST(BinaryTokensTest, TheLongestNameAReaderTakesIsWritten) {
  fresh_system_interpreter();
  std::string text(127, 'n');
  // The 127-byte name is built directly, bypassing any operator that might limit its length.
  OBJ name = name_obj(name_lookup_or_add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), false);
  std::string bytes;
  ASSERT_EQ(run_framed([&] { bytes = build_binary_sequence(name, 0, 1); }), 0);
  // The name's text is the last thing in the sequence.
  EXPECT_EQ(bytes.substr(bytes.size() - 127), text);
}

TEST(BinaryTokensTest, CyclicArraysAreALimitcheck) {
  fresh_system_interpreter();
  // Element 1 is the array itself, so walking it never ends; the writer must report limitcheck
  // through run_framed.
  OBJ a = make_array(2, current_alloc_vm_byte());
  array_elements(a)[0] = int_obj(1);
  array_elements(a)[1] = a;
  int status = run_framed([&] { build_binary_sequence(a, 0, 1); });
  EXPECT_EQ(status, E_limitcheck);
}

TEST(BinaryTokensTest, WriteObjectWritesIntoAFile) {
  fresh_system_interpreter();
  OBJ target = make_string(64);
  // The file operand writes into the 64-byte target string.
  push_file_object(new_stream<STRINGTARGET>(false, target));
  ASSERT_EQ(eval("2 setobjectformat [1 (ab)] 0 writeobject"), 0);
  std::string written(reinterpret_cast<char*>(string_bytes(target)), 30);
  // 30 bytes = 4 header + 8 array record + two 8-byte element records + "ab".
  EXPECT_EQ(written, printed("[1 (ab)]", 2).substr(0, 30));
  // writeobject needs a file below the object; 1 is not one.
  EXPECT_EQ(error_of("2 setobjectformat 1 5 0 writeobject"), "typecheck");
}

TEST(BinaryTokensTest, NumberStrings) {
  fresh_system_interpreter();
  // Each call clears the stack, pushes the bytes as a string and returns either the error name or
  // the stack text.
  auto push_numbers = [](const std::string& bytes) {
    op_clear();
    ps_push(make_string_from_bytes(bytes.data(), bytes.size()));
    int status = run_framed([] { push_number_string(); });
    return status ? std::string(error_name(status)) : stack_text();
  };
  // A mark goes down first, then each number in order.
  EXPECT_EQ(push_numbers(bytes_of({149, 32, 0, 4, 0, 1, 0, 2, 0, 3, 0xFF, 0xFF})), "-mark- 1 2 3 -1");
  EXPECT_EQ(push_numbers(bytes_of({149, 0x81, 4, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})),
            "-mark- 1.5 0.5 0.0 -0.5");
  // A count that is no multiple of the element size, a bad representation, too few bytes and a
  // token type other than 149 all give typecheck.
  EXPECT_EQ(push_numbers(bytes_of({149, 32, 0, 6, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6})), "typecheck");
  EXPECT_EQ(push_numbers(bytes_of({149, 50, 0, 0})), "typecheck");
  EXPECT_EQ(push_numbers(bytes_of({149, 32, 0, 4, 0, 1})), "typecheck");
  EXPECT_EQ(push_numbers(bytes_of({148, 32, 0, 0})), "typecheck");
}

// Ghostscript as the writer: its sequences read back to the objects it wrote.
TEST(BinaryTokensTest, ReadsGhostscriptSequences) {
  // The test fails, rather than skips, when Ghostscript is absent.
  if (!have_ghostscript()) FAIL() << "Ghostscript is missing (Debian package ghostscript)";
  // Slot 10 gets a mark in place of (); each format writes the object and then 7.
  const std::string object = "[1 -2 2.5 /abc (xy) true null [3 [4 (deep)]] {add 1} /abs ()] dup 10 mark put";
  std::string program;
  for (int format = 1; format <= 4; ++format)
    program += std::to_string(format) + " setobjectformat " + object + " 0 printobject 7 0 printobject\n";
  std::string out = run_ghostscript(program);
  ASSERT_GT(out.size(), 40u);
  std::string one = "[1 -2 2.5 /abc (xy) true null [3 [4 (deep)]] {add 1} /abs -mark-] 7";
  // One read at format 1 takes all four formats, since each header's first byte names its own
  // format, so the stack repeats four times.
  EXPECT_EQ(run_bytes(out), one + " " + one + " " + one + " " + one);
}

}  // namespace
}  // namespace q5::testing
