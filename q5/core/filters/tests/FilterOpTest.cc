// The filter operator, the text and run-length filters, SubFileDecode,
// PFBDecode, ReusableStreamDecode, the ring buffer and eexec.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "q5/core/files/SubFile.h"
#include "q5/core/filters/Eexec.h"
#include "q5/core/filters/SubFileDecode.h"
#include "q5/core/filters/tests/FilterTestSupport.h"

namespace q5::testing {
namespace {

using FilterOpTest = FilterTest;

// ---- The operator ----

TEST_F(FilterOpTest, OperandErrors) {
  // Each case pairs a program with the error status it must raise. A dictionary in the record-size
  // position is a typecheck, and a negative count is a rangecheck. A Predictor of 3 in
  // FlateDecode's parameters is refused with rangecheck.
  struct Case {
    const char* program;
    int status;
  } cases[] = {
      {"/ASCIIHexDecode filter", E_stackunderflow},
      {"(a) (b) filter", E_typecheck},
      {"(a) /NoSuchDecode filter", E_undefined},
      {"5 /ASCIIHexDecode filter", E_typecheck},
      {"(a) 1 dict /RunLengthEncode filter", E_typecheck},   // the dictionary is the record size
      {"(a) -1 /RunLengthEncode filter", E_rangecheck},
      {"(a) -1 () /SubFileDecode filter", E_rangecheck},
      {"(a) 0 5 /SubFileDecode filter", E_typecheck},
      {"(a) 1 dict begin /Predictor 3 def currentdict end /FlateDecode filter", E_rangecheck},
  };
  for (const Case& c : cases) {
    // TearDown then SetUp gives each case a fresh interpreter and closes the streams the previous
    // case opened, so operands or errordict changes left by one failing program cannot change the
    // next status.
    TearDown();
    SetUp();
    EXPECT_EQ(status_of_program(c.program), c.status) << c.program;
  }
}

TEST_F(FilterOpTest, AnUnreadableDictionaryIsRefused) {
  ASSERT_EQ(status_of_program("/d 1 dict def"), 0);
  // The dictionary is defined by PostScript, then made unreadable from C++ through its header. The
  // filter operator must then refuse it as a parameter dictionary with invalidaccess rather than
  // read its keys.
  OBJ* d = dict_get(roots.userdict, name_obj("d"));
  dict_set_access(dict_header(*d), ACCESS_NONE);
  EXPECT_EQ(status_of_program("(a) d /ASCIIHexDecode filter"), E_invalidaccess);
}

TEST_F(FilterOpTest, ResultIsALiteralFileAndOperandsAreConsumed) {
  // The integers below each filter survive, which shows that the operator takes only the source,
  // the optional dictionary and the name. Both forms leave a literal file.
  ASSERT_EQ(eval("1 (41>) /ASCIIHexDecode filter 2 (41>) 1 dict /ASCIIHexDecode filter"), 0);
  EXPECT_EQ(stack_text(), "1 -file- 2 -file-");
  EXPECT_EQ(opnd(1)->type, LITERAL_FILE_TYPE);
}

TEST_F(FilterOpTest, CloseSourceRules) {
  // A string source closes with the filter; a file source only when asked.
  std::string data = "4142>";
  // A closed filter reports the name "CLOSEDFILTER", so name() tells whether a close reached the
  // stream below.
  define_bytes("src", data);
  // Wrapping `under` as the file object f makes the next filters see a file source rather than a
  // string source.
  FILTER* under = stream_from("src /ASCIIHexDecode filter");  // a file, to put another filter on
  define("f", make_obj(LITERAL_FILE_TYPE, vm_ref(under)));
  FILTER* kept = stream_from("f /ASCIIHexDecode filter");
  // Closing `kept`, which was made without CloseSource, must leave `under` open with its own name.
  kept->close();
  EXPECT_STREQ(under->name(), "ASCIIHexDecode");
  FILTER* closing = stream_from("f " + dict_text({{"CloseSource", "true"}}) + " /ASCIIHexDecode filter");
  closing->close();
  EXPECT_STREQ(under->name(), "CLOSEDFILTER");

  // close_sources_mode makes a file source close with its filter even without CloseSource. It is
  // set back to false at the end so it does not stay on after this test.
  close_sources_mode = true;
  FILTER* under2 = stream_from("src /ASCIIHexDecode filter");
  define("g", make_obj(LITERAL_FILE_TYPE, vm_ref(under2)));
  stream_from("g /ASCIIHexDecode filter")->close();
  EXPECT_STREQ(under2->name(), "CLOSEDFILTER");
  close_sources_mode = false;
}

TEST_F(FilterOpTest, CloseTargetRules) {
  std::string out;
  // The collector appends every flushed byte to `out`. Wrapping it as the file t lets PostScript
  // put an encoder on it.
  FILTER* target = new_stream<COLLECTOR>(false, &out);
  define("t", make_obj(LITERAL_FILE_TYPE, vm_ref(target)));
  FILTER* e = stream_from("t /ASCIIHexEncode filter");
  e->write("\x01", 1);
  e->close();
  EXPECT_EQ(out, "01>");  // flushed into the file, which stays open
  EXPECT_STRNE(target->name(), "CLOSEDFILTER");
  // With CloseTarget true, closing the encoder also closes the collector.
  stream_from("t " + dict_text({{"CloseTarget", "true"}}) + " /ASCIIHexEncode filter")->close();
  EXPECT_STREQ(target->name(), "CLOSEDFILTER");
}

TEST_F(FilterOpTest, PushDecodeParms) {
  ASSERT_EQ(eval("/d 1 dict def"), 0);
  OBJ d = *dict_get(roots.userdict, name_obj("d"));
  // The array holds null at index 0 and d at index 1, so an index picks which entry
  // push_decode_parms pushes. A null entry pushes nothing; a dictionary is pushed.
  OBJ a = make_array(2, current_alloc_vm_byte());  // [ null d ]
  array_elements(a)[1] = d;
  OBJ five = int_obj(5);
  push_decode_parms(nullptr, 0);
  EXPECT_EQ(op_count(), 0);
  // Given a lone dictionary, only index 0 is accepted. Index 1 is a typecheck, and index 2 past
  // the two-element array is a rangecheck. A bare integer is always a typecheck.
  push_decode_parms(&d, 0);
  EXPECT_EQ(stack_text(), "-dict-");
  op_clear();
  EXPECT_EQ(status_of([&] { push_decode_parms(&d, 1); }), E_typecheck);
  push_decode_parms(&a, 0);
  EXPECT_EQ(op_count(), 0);
  push_decode_parms(&a, 1);
  EXPECT_EQ(stack_text(), "-dict-");
  op_clear();
  EXPECT_EQ(status_of([&] { push_decode_parms(&a, 2); }), E_rangecheck);
  EXPECT_EQ(status_of([&] { push_decode_parms(&five, 0); }), E_typecheck);
}

// ---- ASCIIHex and ASCII85 ----

TEST_F(FilterOpTest, AsciiHexDecode) {
  // decode returns "error <name>" when reading fails. In "41 42 4>" the odd last digit 4 is
  // completed with 0, giving 0x40 '@'. 'G' is no hex digit and raises ioerror.
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"41 42 4>", "AB@"},
      {"4a4B\n\t\f\r 4c", "JKL"},  // white space skipped; the source's end ends the data
      {"41>42", "A"},
      {"", ""},
      {"4G", "error ioerror"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.in, "/ASCIIHexDecode filter"), c.out) << c.in;
}

TEST_F(FilterOpTest, AsciiHexEncodeBreaksLinesAcrossFlushes) {
  // 40 bytes give 80 hex digits. The line ends after 64 digits (32 bytes), and the last 8 bytes
  // give 16 digits before the '>'. Writing in pieces of 7 bytes checks that the line count
  // survives each flush.
  std::string data(40, '\xAB');
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += "AB";
  expected += "\r\n";
  for (int i = 0; i < 8; ++i) expected += "AB";
  expected += ">";
  EXPECT_EQ(encode(data, "/ASCIIHexEncode filter", 7), expected);
}

TEST_F(FilterOpTest, Ascii85Decode) {
  // "!!" is a final group of two characters and yields one byte. A 'z' inside a group and a
  // one-character final group are errors. So are '~' not followed by '>' and '{', which lies
  // outside the ASCII85 alphabet.
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"87cURD]j7BEbo7~>", "Hello world"},
      {"87cURD]j7BEbo7", "Hello world"},  // the source's end ends the data
      {"87cU RD]j\n7BEbo7~>", "Hello world"},
      {"z~>", std::string(4, '\0')},
      {"!!~>", std::string(1, '\0')},
      {"!z~>", "error ioerror"},
      {"!~>", "error ioerror"},
      {"~x", "error ioerror"},
      {"abc{", "error ioerror"},
      {"s8W-\"~>", "error ioerror"},  // above 2^32 - 1
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.in, "/ASCII85Decode filter"), c.out) << c.in;
}

TEST_F(FilterOpTest, Ascii85Encode) {
  // Four zero bytes collapse to the single 'z'.
  EXPECT_EQ(encode(std::string(4, '\0'), "/ASCII85Encode filter"), "z~>");
  EXPECT_EQ(encode(std::string(1, '\0'), "/ASCII85Encode filter"), "!!~>");
  EXPECT_EQ(encode("Hello world", "/ASCII85Encode filter", 3), "87cURD]j7BEbo7~>");
  // 100 bytes form 25 groups of five characters. Twelve groups make 60, still under 64, so the
  // line end falls after the thirteenth, at offset 65.
  std::string lines = encode(std::string(100, 'x'), "/ASCII85Encode filter", 9);
  EXPECT_EQ(lines.find("\r\n"), 65u);  // thirteen groups reach 64 characters
}

TEST_F(FilterOpTest, TextFiltersRoundTripAndAgreeWithPython) {
  if (!have_python()) GTEST_FAIL() << "python3 is missing (Debian package python3)";
  std::vector<std::string> data, a85, hex;
  std::vector<std::pair<std::string, std::string>> jobs;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    // Lengths run 301, 602, 903 and 1204, and piece sizes vary with the seed, so group and line
    // boundaries land at different places.
    data.push_back(random_bytes(300 * seed + seed, seed));
    a85.push_back(encode(data.back(), "/ASCII85Encode filter", 1 + seed * 17));
    hex.push_back(encode(data.back(), "/ASCIIHexEncode filter", 5 + seed));
    EXPECT_EQ(decode(a85.back(), "/ASCII85Decode filter"), data.back());
    EXPECT_EQ(decode(hex.back(), "/ASCIIHexDecode filter"), data.back());
    // Python writes no line ends; its framing adds "<~".
    jobs.push_back({data.back(), "out = base64.a85encode(data, adobe=True)[2:]"});
    jobs.push_back({a85.back(), "out = base64.a85decode(b'<~' + data, adobe=True)"});
    jobs.push_back({hex.back(), "out = binascii.unhexlify(data.replace(b'\\r\\n', b'').rstrip(b'>'))"});
  }
  // Jobs were pushed three per seed, so each seed's answers sit at 3i (encoding), 3i+1 (ASCII85
  // decoding) and 3i+2 (hex decoding).
  std::vector<std::string> py = python_bytes(jobs);
  ASSERT_EQ(py.size(), 12u);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Python writes no line ends, so CR and LF are stripped from this encoder's output before
    // comparing.
    std::string flat = a85[i];
    std::erase(flat, '\r');
    std::erase(flat, '\n');
    EXPECT_EQ(flat, py[3 * i]);
    EXPECT_EQ(decode(py[3 * i], "/ASCII85Decode filter"), data[i]);
    EXPECT_EQ(py[3 * i + 1], data[i]);
    EXPECT_EQ(py[3 * i + 2], data[i]);
  }
}

// ---- Run-length ----

TEST_F(FilterOpTest, RunLengthEncodeAndDecode) {
  // A length byte n below 128 means n+1 literal bytes, 129–255 means 257-n copies of the next
  // byte, and 0x80 ends the data. "AAAB" becomes 0xFE (three A's), then 0x00 'B'. With record size
  // 2, "AAAA" splits into two runs of 2, each 0xFF 'A'. In "ABBC" the pair BB stays literal.
  struct Case {
    std::string data;
    int record;
    std::string coded;
  } cases[] = {
      {"AAAB", 0, std::string("\xFE" "A\x00" "B\x80", 5)},
      {"AAAA", 2, "\xFF" "A\xFF" "A\x80"},
      {"ABBC", 0, std::string("\x03" "ABBC\x80", 6)},
      {"BAAA", 0, "\x01" "BA\xFF" "A\x80"},
      {"", 0, "\x80"},
  };
  for (const Case& c : cases) {
    std::string coded = encode(c.data, std::to_string(c.record) + " /RunLengthEncode filter");
    EXPECT_EQ(coded, c.coded) << c.data;
    EXPECT_EQ(decode(coded, "/RunLengthDecode filter"), c.data);
  }
  std::string data = random_bytes(5000, 7);
  // The random data goes through record sizes 0, 1, 3 and 200 in 333-byte pieces, so runs cross
  // both records and writes.
  for (int record : {0, 1, 3, 200}) {
    std::string coded = encode(data, std::to_string(record) + " /RunLengthEncode filter", 333);
    EXPECT_EQ(decode(coded, "/RunLengthDecode filter"), data) << record;
  }
  // The source's end inside a run ends the data there.
  EXPECT_EQ(decode("\x04" "AB", "/RunLengthDecode filter"), "AB");
}

TEST_F(FilterOpTest, RunLengthAgreesWithGhostscript) {
  if (!have_ghostscript()) GTEST_FAIL() << "gs is missing (Debian package ghostscript)";
  std::string data = random_bytes(3000, 11);
  // Each direction is checked: Ghostscript decodes this encoder's output, and this decoder reads
  // Ghostscript's encoding.
  EXPECT_EQ(ghostscript_decode(encode(data, "0 /RunLengthEncode filter"), "/RunLengthDecode filter"), data);
  EXPECT_EQ(decode(ghostscript_encode(data, "0 /RunLengthEncode filter"), "/RunLengthDecode filter"), data);
}

TEST_F(FilterOpTest, NullEncode) {
  EXPECT_EQ(encode("abc", "/NullEncode filter"), "abc");
  // Over a string the result writes into the string itself.
  define_bytes("s", "xyz");
  // NullEncode over a string yields a stream named STRINGTARGET, the string target itself, rather
  // than a separate filter.
  FILTER* f = stream_from("s /NullEncode filter");
  EXPECT_STREQ(f->name(), "STRINGTARGET");
}

// ---- SubFileDecode ----

TEST_F(FilterOpTest, SubFileDecode) {
  // A count n with a delimiter passes data through the nth occurrence, and 0 stops before the
  // first. "xabyab" therefore ends after the second "ab". A delimiter that is cut off by the
  // source's end is passed on as data. With an empty delimiter the count is a byte count, and 0
  // reads to the end. The dictionary keys EODString and EODCount stand in for the operands.
  struct Case {
    const char* data;
    std::string filter;
    const char* out;
  } cases[] = {
      {"abc%%EOFdef", "0 (%%EOF) /SubFileDecode filter", "abc"},
      {"abc%%EOFdef", "1 (%%EOF) /SubFileDecode filter", "abc%%EOF"},
      {"abc%%EO", "0 (%%EOF) /SubFileDecode filter", "abc%%EO"},
      {"aab", "0 (ab) /SubFileDecode filter", "aab"},
      {"xabyabz", "2 (ab) /SubFileDecode filter", "xabyab"},
      {"0123456789AB", "5 () /SubFileDecode filter", "01234"},
      {"0123456789AB", "0 () /SubFileDecode filter", "0123456789AB"},
      {"abc%%EOFdef", dict_text({{"EODString", "(%%EOF)"}}) + " /SubFileDecode filter", "abc"},
      {"0123456789AB", dict_text({{"EODCount", "3"}}) + " /SubFileDecode filter", "012"},
      {"0123456789AB", dict_text({{"CloseSource", "true"}}) + " 4 () /SubFileDecode filter", "0123"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.data, c.filter), c.out) << c.data << " " << c.filter;
}

TEST_F(FilterOpTest, SubFileDecodeLeavesTheRestInTheSource) {
  define_bytes("src", "abc%%EOFdef");
  // Count 0 with an empty delimiter reads the whole string, so `under` is a file over
  // "abc%%EOFdef".
  FILTER* under = stream_from("src 0 () /SubFileDecode filter");  // the plain string source
  define("f", make_obj(LITERAL_FILE_TYPE, vm_ref(under)));
  FILTER* part = stream_from("f 0 (%%EOF) /SubFileDecode filter");
  // The delimiter is consumed but not returned, so `under` continues right after it with "def".
  EXPECT_EQ(read_all(part), "abc");
  EXPECT_EQ(read_all(under), "def");
}

TEST_F(FilterOpTest, SubFileDecodeWithALongDelimiterAcrossRefills) {
  // The delimiter is 603 bytes long, and all 'q' bytes are removed from the body so it cannot
  // match early. The 300 'q' bytes followed by 'x' are a partial match that must be held back and
  // then released as data once 'x' breaks it.
  std::string eod = std::string(600, 'q') + "END";
  std::string body = random_bytes(2000, 3);
  std::erase(body, 'q');
  std::string data = body + std::string(300, 'q') + "x" + eod + "tail";
  define_bytes("eod", eod);
  EXPECT_EQ(decode(data, "0 eod /SubFileDecode filter"), body + std::string(300, 'q') + "x");
}

TEST_F(FilterOpTest, SubFileDecodeCountOverAFileStopsAtTheCount) {
  define_bytes("src", "0123456789AB");
  // The count of 5 leaves `under` at position 5, so a second filter with count 0 reads "56789AB".
  FILTER* under = stream_from("src 0 () /SubFileDecode filter");
  define("f", make_obj(LITERAL_FILE_TYPE, vm_ref(under)));
  EXPECT_EQ(read_all(stream_from("f 5 () /SubFileDecode filter")), "01234");
  EXPECT_EQ(read_all(stream_from("f 0 () /SubFileDecode filter")), "56789AB");  // NULLDECODE to the end
}

// ---- PFBDecode ----

TEST_F(FilterOpTest, PfbDecode) {
  // Each segment is 0x80, a type (1 or 2 for data, 3 for end) and a four-byte little-endian
  // length. Only the payloads "abc" and 01 02 come out, and the bytes after the end segment are
  // not read.
  std::string pfb = std::string("\x80\x01\x03\x00\x00\x00" "abc", 9) + std::string("\x80\x02\x02\x00\x00\x00" "\x01\x02", 8) +
                    std::string("\x80\x03", 2) + "junk";
  EXPECT_EQ(decode(pfb, "/PFBDecode filter"), std::string("abc\x01\x02", 5));
  // A segment that declares 9 bytes but holds only "ab" ends with the source.
  EXPECT_EQ(decode(std::string("\x80\x01\x09\x00\x00\x00" "ab", 8), "/PFBDecode filter"), "ab");
}

// ---- ReusableStreamDecode ----

TEST_F(FilterOpTest, ReusableStreamRereads) {
  // The whole input is kept, so positions can be set at will. Setting position 5 leaves 7 of the
  // 12 bytes. resetfile returns to 0, and flushfile moves to the end so getc gives -1.
  FILTER* s = stream_from("(0123456789AB) /ReusableStreamDecode filter");
  EXPECT_EQ(read_all(s), "0123456789AB");
  EXPECT_EQ(s->setfileposition(0), 0);
  EXPECT_EQ(read_all(s), "0123456789AB");
  s->setfileposition(5);
  EXPECT_EQ(s->bytesavailable(), 7);
  EXPECT_EQ(s->fileposition(), 5);
  EXPECT_EQ(s->getc(), '5');
  s->resetfile();
  EXPECT_EQ(s->getc(), '0');
  s->flushfile();
  EXPECT_EQ(s->getc(), -1);
}

TEST_F(FilterOpTest, ReusableStreamWithAFilterChain) {
  std::string data = random_bytes(5000, 5);
  std::string coded = encode(encode(data, "/FlateEncode filter"), "/ASCIIHexEncode filter");
  define_bytes("coded", coded);
  // The Filter array decodes hex first and then Flate, reversing the encoding order used just
  // above. setfileposition counts decoded bytes, so position 4000 resumes the original data at
  // 4000.
  FILTER* s = stream_from("coded " + dict_text({{"Filter", "[ /ASCIIHexDecode /FlateDecode ]"}}) + " /ReusableStreamDecode filter");
  EXPECT_EQ(read_all(s), data);
  s->setfileposition(4000);
  EXPECT_EQ(read_all(s), data.substr(4000));
  // An integer DecodeParms is refused with typecheck, as push_decode_parms refuses a bare integer.
  EXPECT_EQ(status_of_program("coded " + dict_text({{"Filter", "/ASCIIHexDecode"}, {"DecodeParms", "5"}}) + " /ReusableStreamDecode filter"),
            E_typecheck);
}

TEST_F(FilterOpTest, RingBufferRepeats) {
  std::uint8_t bytes[3] = {'a', 'b', 'c'};
  // Seven reads of a three-byte ring wrap twice. A ring with no bytes reports end of data at once.
  auto* ring = new_stream<RINGBUFFER>(false, bytes, 3);
  std::string got;
  for (int i = 0; i < 7; ++i) got += static_cast<char>(ring->getc());
  EXPECT_EQ(got, "abcabca");
  EXPECT_STREQ(ring->name(), ring_buffer_name());
  auto* empty = new_stream<RINGBUFFER>(false, nullptr, 0);
  EXPECT_EQ(empty->getc(), -1);
}

// ---- eexec ----

std::string eexec_encrypt(std::string_view plain, std::string_view random = "\x12\x34\x56\x78") {
  // Each cipher byte is the plain byte XOR the high byte of r, and r then advances from the cipher
  // byte with 52845 and 22719. The four random bytes go first and are dropped again by the
  // decrypter.
  std::uint16_t r = EEXEC_KEY;
  std::string out;
  for (char ch : std::string(random) + std::string(plain)) {
    auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(ch) ^ (r >> 8));
    r = static_cast<std::uint16_t>((std::uint32_t{c} + r) * 52845u + 22719u);
    out += static_cast<char>(c);
  }
  return out;
}

std::string eexec_plain(std::string_view cipher, bool as_hex_text, const char* lead) {
  // The lead bytes model the white space that comes before the encrypted data. The cipher follows
  // either as raw bytes or as hex text.
  std::string text = lead + (as_hex_text ? hex_of(cipher) : std::string(cipher));
  OBJ src = make_string_from_bytes(text.data(), text.size());
  auto* f = new_stream<EEXECFILTER>(false, new_stream<STRINGSOURCE>(false, src), true);
  // start() runs before the first read, as in every eexec use in these tests.
  f->start();
  return read_all(f);
}

TEST_F(FilterOpTest, EexecDecryptsHexAndBinaryAlike) {
  std::string plain = "/x 1 def (more text)";
  // "\xA0" as the first random byte makes the binary form start with a
  // byte that is no hex digit.
  std::string cipher = eexec_encrypt(plain, "\xA0\x01\x02\x03");
  // The binary form is read after a lead of space, CR, LF and tab; the hex form after LF and two
  // spaces. Both yield the same plain text.
  EXPECT_EQ(eexec_plain(cipher, false, " \r\n\t"), plain);
  EXPECT_EQ(eexec_plain(cipher, true, "\n  "), plain);
}

TEST_F(FilterOpTest, EexecOperatorRunsTheProgramWithSystemdict) {
  std::string cipher = eexec_encrypt("/inner countdictstack def 7");
  define_bytes("prog", hex_of(cipher));
  // Three dictionaries are on the stack before and after eexec, and the program saw four:
  // systemdict is pushed while it runs. Its def therefore lands in systemdict, storing 4 as
  // `inner`.
  ASSERT_EQ(eval("countdictstack prog eexec countdictstack"), 0);
  EXPECT_EQ(stack_text(), "3 7 3");
  EXPECT_EQ(ps_text(*dict_get(roots.systemdict, name_obj("inner"))), "4");
}

TEST_F(FilterOpTest, EexecErrorsCloseTheFilterAndEndSystemdict) {
  std::string cipher = eexec_encrypt("1 nosuchname");
  define_bytes("prog", cipher);
  // An error inside the decrypted program unwinds with its own status. The dictionary stack
  // returns to three, and the newest opened stream, the eexec filter, is closed.
  EXPECT_EQ(status_of_program("prog eexec"), E_undefined);
  EXPECT_EQ(dictstack_count(), 3);
  FILTER* last = opened_streams().back();
  EXPECT_STREQ(last->name(), "CLOSEDFILTER");
}

std::filesystem::path urw_font(const char* name) {
  return std::filesystem::path("/usr/share/fonts/type1/urw-base35") / name;
}

TEST_F(FilterOpTest, EexecReadsThePrivatePartOfAType1Font) {
  auto path = urw_font("NimbusRoman-Regular.t1");
  if (!std::filesystem::exists(path)) GTEST_FAIL() << path << " is missing (Debian package fonts-urw-base35)";
  std::ifstream in(path, std::ios::binary);
  std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = font.find("currentfile eexec");
  ASSERT_NE(at, std::string::npos);
  // 17 is the length of "currentfile eexec", so the cipher starts right after that text, leading
  // white space included.
  std::string cipher = font.substr(at + 17);
  auto decrypt_from = [&](const std::string& text) {
    // The encrypted part is longer than one string: read it through a file.
    std::string path2 = temp_file_with(text);
    // The text is read through a file opened on a temporary path. The path is removed right after
    // opening, while the open file is still read.
    SUBFILE* file = new_stream<SUBFILE>(false);
    EXPECT_TRUE(file->open_read(path2.c_str(), false));
    std::remove(path2.c_str());
    auto* f = new_stream<EEXECFILTER>(false, file, true);
    f->start();
    std::string plain;
    // The program ends by closing its own file; stop reading there.
    for (int c; (c = f->getc()) >= 0;) {
      plain += static_cast<char>(c);
      if (plain.ends_with("closefile")) break;
    }
    f->close();
    return plain;
  };
  std::string plain = decrypt_from(cipher);
  EXPECT_NE(plain.find("/Private"), std::string::npos);
  EXPECT_NE(plain.find("/CharStrings"), std::string::npos);
  EXPECT_TRUE(plain.ends_with("closefile")) << plain.substr(plain.size() > 80 ? plain.size() - 80 : 0);
  // The same bytes as hex text with line ends decrypt to the same program.
  std::size_t begin = cipher.find_first_not_of(" \t\r\n");
  // The encrypted part ends where the run of 64 '0' characters starts. The hex copy re-encodes
  // those bytes 32 at a time, giving 64 digits and a line end per line.
  std::size_t end = cipher.find(std::string(64, '0'));
  std::string binary = cipher.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  std::string hex;
  for (std::size_t i = 0; i < binary.size(); i += 32) hex += hex_of(binary.substr(i, 32)) + "\n";
  EXPECT_TRUE(decrypt_from(hex) == plain);
}

}  // namespace
}  // namespace q5::testing
