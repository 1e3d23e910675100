// The PDF writer's document layer: number and string text, the digest
// table, stream finishing, the fixed objects and the cross-reference
// stream, the temporary file, and the write errors that must leave nothing.
#include "q5/devices/pdfwriter/PdfFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "common/tests/TestFolder.h"
#include "pdfio/crypto/MD5.h"
#include "pdfio/crypto/WorkFileStamp.h"
#include "q5/core/host/Settings.h"
#include "q5/core/language/Errors.h"
#include "q5/devices/tests/CommandOutput.h"
#include "q5/devices/tests/PageDeviceHarness.h"

namespace q5 {
namespace {

namespace fs = std::filesystem;

// SetUp and TearDown both put DeflatePDF back to 1, so a test that turns compression off cannot
// leave it off for the next test.
struct PdfFileTest : tessel::test_support::FolderTest {
  void SetUp() override { program_settings.DeflatePDF = 1; }
  void TearDown() override { program_settings.DeflatePDF = 1; }
  // A failed temporary file is recorded here, and an empty TEMP_OUTPUT is returned so the caller
  // goes on and fails at open.
  TEMP_OUTPUT temp() {
    auto t = create_temp_output(folder());
    EXPECT_TRUE(t);
    return t ? *t : TEMP_OUTPUT{};
  }
};

// Numbers are cut after six decimals rather than rounded, and trailing zeros are dropped:
// 595.2755905511812 keeps 595.275590, which prints as "595.27559", and -0.0000009 becomes "0".
// Magnitudes of a million or more are held at ±999999.
TEST(PdfTextTest, NumbersAreCutAtTheSixthDecimal) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.0000004, "0"},  {-0.0000004, "0"},   {1000000, "999999"}, {-2000000, "-999999"},
      {0.1234567, "0.123456"}, {0.12345678, "0.123456"}, {3.0, "3"}, {-12.25, "-12.25"},
      {1.0 / 3, "0.333333"}, {0.5, "0.5"},     {2.0, "2"},          {999999.5, "999999.5"},
      {-0.0000009, "0"},  {0.000001, "0.000001"}, {595.2755905511812, "595.27559"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.x), c.text) << c.x;
  // write_number appends the text and a space; with a null target it writes nothing, so o ends
  // with only the first two numbers.
  PDFOBJ o;
  write_number(1.5, &o);
  write_number(2, &o);
  write_number(1, nullptr);
  EXPECT_EQ(o.bytes(), "1.5 2 ");
}

// In strings, parentheses and backslash are escaped, the five named controls get letter escapes,
// and other control or high bytes become three-digit octal. In names, spaces, # and delimiters
// become #XX in uppercase hex.
TEST(PdfTextTest, StringAndNameEscapes) {
  const struct {
    std::string bytes;
    const char* text;
  } strings[] = {
      {"abc", "(abc)"},
      {std::string("\xC8", 1), "(\\310)"},
      {"a(b)c\\", "(a\\(b\\)c\\\\)"},
      {"\b\t\n\f\r", "(\\b\\t\\n\\f\\r)"},
      {std::string("\0\x07\x0B\x1F\x7F", 5), "(\\000\\007\\013\\037\\177)"},
  };
  for (const auto& c : strings) {
    PDFOBJ o;
    write_pdf_string(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), &o);
    EXPECT_EQ(o.bytes(), c.text);
  }
  const struct {
    const char* chars;
    const char* text;
  } names[] = {
      {"Black", "Black"}, {"PANTONE 123 C", "PANTONE#20123#20C"}, {"a#b%c/d", "a#23b#25c#2Fd"},
      {"(x)<y>[z]{w}", "#28x#29#3Cy#3E#5Bz#5D#7Bw#7D"}, {"\xE9t\x7F", "#E9t#7F"},
  };
  for (const auto& c : names) {
    PDFOBJ o;
    write_pdf_name(c.chars, &o);
    EXPECT_EQ(o.bytes(), c.text);
  }
}

// A string of 1023 bytes is written as 1025 bytes (the two parentheses added); one more byte
// raises E_undefinedresult, which run_framed returns instead of letting it escape the test.
TEST(PdfTextTest, AStringOf1024BytesIsRefused) {
  testing::use_page_device_harness();
  const std::string ok(1023, 'a'), big(1024, 'a');
  PDFOBJ o;
  EXPECT_EQ(run_framed([&] { write_pdf_string(reinterpret_cast<const unsigned char*>(ok.data()), ok.size(), &o); }),
            0);
  EXPECT_EQ(o.length(), 1025u);
  EXPECT_EQ(run_framed([&] { write_pdf_string(reinterpret_cast<const unsigned char*>(big.data()), big.size(), &o); }),
            E_undefinedresult);
}

// Digests whose first four bytes give chosen home slots.
void digest_with_home(std::uint8_t d[16], std::uint32_t home, std::uint8_t tag) {
  // The tag fills every byte so digests sharing a home still differ. The home is stored
  // little-endian in bytes 0 to 3, so home 15 gives d[0]=15 and d[1..3]=0.
  std::memset(d, tag, 16);
  for (int i = 0; i < 4; ++i) d[i] = static_cast<std::uint8_t>(home >> (8 * i));
}

TEST(DigestTableTest, GrowsAtHalfAndFindsEveryEntry) {
  DIGESTTABLE t;
  EXPECT_EQ(t.size(), 0u);
  std::uint8_t d[16];
  for (int i = 1; i <= 100; ++i) {
    // Homes of i*7919 spread the 100 entries across the slots, so this test checks growth rather
    // than collisions.
    digest_with_home(d, static_cast<std::uint32_t>(i * 7919), static_cast<std::uint8_t>(i));
    ASSERT_EQ(t.find(d), 0);
    t.insert(d, i);
    // The table must never be more than half full. With 100 entries that needs at least 200 slots,
    // and growth is expected to stop at 256.
    EXPECT_LE(t.count() * 2, t.size()) << i;
    if (i == 1) {
      EXPECT_EQ(t.size(), DIGESTTABLE::INITIAL_SIZE);
    }
  }
  EXPECT_EQ(t.size(), 256u);
  for (int i = 1; i <= 100; ++i) {
    digest_with_home(d, static_cast<std::uint32_t>(i * 7919), static_cast<std::uint8_t>(i));
    EXPECT_EQ(t.find(d), i);
  }
}

TEST(DigestTableTest, CollisionsProbeOnAndWrapAndForgetFromKeepsChains) {
  DIGESTTABLE t;
  std::uint8_t d[16];
  // Five digests with the same home (the last slot of 16), so the chain
  // wraps to the start; the table grows to 16 then 32 on the way.
  for (int i = 1; i <= 5; ++i) {
    digest_with_home(d, 15, static_cast<std::uint8_t>(i));
    t.insert(d, i * 10);
  }
  for (int i = 1; i <= 5; ++i) {
    digest_with_home(d, 15, static_cast<std::uint8_t>(i));
    EXPECT_EQ(t.find(d), i * 10);
  }
  digest_with_home(d, 15, 99);
  EXPECT_EQ(t.find(d), 0);
  // Dropping the middle of the chain (numbers 30 on) keeps 10 and 20 found.
  t.forget_from(30);
  EXPECT_EQ(t.count(), 2u);
  for (int i = 1; i <= 5; ++i) {
    digest_with_home(d, 15, static_cast<std::uint8_t>(i));
    // forget_from(30) keeps only the entries numbered below 30; finding 10 and 20 after the later
    // chain members are removed shows the probe chain was not cut short.
    EXPECT_EQ(t.find(d), i < 3 ? i * 10 : 0) << i;
  }
  t.forget_from(10);
  digest_with_home(d, 15, 1);
  EXPECT_EQ(t.find(d), 0);
  EXPECT_EQ(t.count(), 0u);
}

// The stream object's dictionary is written by finish_stream and consumed by it, so none is left
// afterwards.
std::string finished(const std::string& data, bool compress) {
  PDFOBJ o(true);
  o.put(data);
  o.finish_stream(compress);
  EXPECT_FALSE(o.has_dict());
  return o.bytes();
}

TEST(PdfStreamTest, ShortDataStaysRawAndLongDataIsDeflated) {
  // Data of 20 or 25 bytes stays raw even when compression is asked for. /Length counts the CRLF
  // added before endstream: 20 + 2 = 22.
  EXPECT_EQ(finished(std::string(20, 'x'), true),
            "<</Length 22>>\r\nstream\r\n" + std::string(20, 'x') + "\r\nendstream\r\n");
  EXPECT_EQ(finished(std::string(25, 'x'), true),
            "<</Length 27>>\r\nstream\r\n" + std::string(25, 'x') + "\r\nendstream\r\n");
  // Not compressed: the data as it is, an end of line added only when missing.
  EXPECT_EQ(finished("0 g\r\n", false), "<</Length 5>>\r\nstream\r\n0 g\r\nendstream\r\n");
  EXPECT_EQ(finished("0 g", false), "<</Length 3>>\r\nstream\r\n0 g\r\nendstream\r\n");
  // Empty data gets no end of line, so /Length is 0.
  EXPECT_EQ(finished("", false), "<</Length 0>>\r\nstream\r\nendstream\r\n");
  // 26 bytes and more: deflated with a 4 KB window, inflating to the data.
  std::string data;
  for (int i = 0; i < 5000; ++i) data += std::to_string(i) + " 0 m\r\n";
  const std::string text = finished(data, true);
  ASSERT_EQ(text.rfind("<</Filter/FlateDecode/Length ", 0), 0u) << text.substr(0, 40);
  const std::size_t start = text.find("stream\r\n") + 8, end = text.rfind("\r\nendstream");
  // Offset 29 is the length of "<</Filter/FlateDecode/Length ", so atoi reads the number that
  // follows it.
  const int length = std::atoi(text.c_str() + 29);
  // The stated length covers the compressed bytes plus the CRLF before endstream, hence end + 2 -
  // start.
  EXPECT_EQ(static_cast<std::size_t>(length), end + 2 - start);
  // The high nibble of the first zlib byte is CINFO. A value of 4 means a window of 2^(4+8) = 4096
  // bytes.
  EXPECT_EQ(static_cast<unsigned char>(text[start]) & 0xF0, 0x40) << "a 4 KB window (CINFO 4)";
  // The output buffer is 10 bytes larger than the data, so uncompress has room and returns Z_OK
  // rather than Z_BUF_ERROR.
  std::string out(data.size() + 10, '\0');
  uLongf out_len = static_cast<uLongf>(out.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &out_len,
                       reinterpret_cast<const Bytef*>(text.data() + start), static_cast<uLong>(end - start)),
            Z_OK);
  out.resize(out_len);
  EXPECT_EQ(out, data);
}

TEST_F(PdfFileTest, TheTemporaryNameSkipsTakenNamesAndNeverReusesOne) {
  std::ofstream(folder() / "$pdf000$.$$$") << "someone else's";
  auto a = create_temp_output(folder());
  ASSERT_TRUE(a);
  // $pdf000$.$$$ is already taken, so the first free three-digit name, 001, is used and the other
  // file is left untouched.
  EXPECT_EQ(a->path.filename(), "$pdf001$.$$$");
  ::close(a->fd);
  char name[32];
  for (int i = 2; i < 1000; ++i) {
    std::snprintf(name, sizeof name, "$pdf%03d$.$$$", i);
    std::ofstream(folder() / name) << "taken";
  }
  // With 000 to 999 all taken, a name must still be found. The folder then holds 1000 three-digit
  // files plus b, 1001 in all, and b's name still starts with "$pdf".
  auto b = create_temp_output(folder());
  ASSERT_TRUE(b);
  ::close(b->fd);
  std::set<std::string> seen;
  for (const auto& e : fs::directory_iterator(folder())) seen.insert(e.path().filename().string());
  EXPECT_EQ(seen.size(), 1001u);
  EXPECT_EQ(b->path.filename().string().rfind("$pdf", 0), 0u);
  EXPECT_EQ(testing::file_bytes(folder() / "$pdf999$.$$$"), "taken");
  EXPECT_EQ(testing::file_bytes(folder() / "$pdf000$.$$$"), "someone else's");
  // A folder that does not exist gives an empty result rather than a file.
  EXPECT_FALSE(create_temp_output(folder() / "missing"));
}

// A new document with one page-like object: 1 catalog, 2 page tree, 3 page
// labels, then ours; the cross-reference stream is the next number and /Size.
fs::path write_small_document(PDFFILE& f, const fs::path& folder, TEMP_OUTPUT t, const PDF_UPDATE_BASE* update) {
  // With objects 1 to 3 fixed, info becomes 4 and the colour space 5. Registering identical
  // content again returns the number it already has, so no object is added for it.
  EXPECT_TRUE(f.open(std::move(t), update));
  PDFOBJ* info = f.new_object();
  info->put("<</Count 0>>");
  auto space = PDFFILE::new_unnumbered_object();
  space->put("[/CalGray<</Gamma 2.2>>]");
  const std::int32_t first = f.register_object(std::move(space));
  auto same = PDFFILE::new_unnumbered_object();
  same->put("[/CalGray<</Gamma 2.2>>]");
  EXPECT_EQ(f.register_object(std::move(same)), first);
  const fs::path out = folder / "out.pdf";
  // close_catalog takes extra trailer text and the final path; afterwards the file is closed.
  f.close_catalog("/WQ5DocInfo " + std::to_string(info->objnum) + " 0 R\r\n", out);
  EXPECT_FALSE(f.is_open());
  return out;
}

TEST_F(PdfFileTest, FixedObjectsSizeAndStampOfANewDocument) {
  for (int deflate : {1, 0}) {
    program_settings.DeflatePDF = deflate;
    PDFFILE f;
    const fs::path out = write_small_document(f, folder(), temp(), nullptr);
    const std::string text = testing::file_bytes(out);
    ASSERT_EQ(text.rfind("%PDF-1.5\r\n%\xE2\xE3\xCF\xD3\r\n", 0), 0u);
    EXPECT_NE(text.find("1 0 obj\r\n<</Type/Catalog\r\n/Pages 2 0 R\r\n/PageLabels 3 0 R\r\n>>"), std::string::npos);
    EXPECT_NE(text.find("2 0 obj\r\n<</Type/Pages\r\n/Kids[]\r\n/Count 0\r\n>>"), std::string::npos);
    EXPECT_NE(text.find("3 0 obj\r\n<</Nums[]>>"), std::string::npos);
    EXPECT_NE(text.find("4 0 obj\r\n<</Count 0>>"), std::string::npos);
    // /Index[1 5] lists objects 1 to 5, and /W[1 4 1] gives each entry a one-byte type, a
    // four-byte offset and a one-byte generation.
    EXPECT_NE(text.find("6 0 obj\r\n<</Type/XRef\r\n/Size 6\r\n/Index[1 5]\r\n/W[1 4 1]\r\n/Root 1 0 R\r\n"),
              std::string::npos);
    // /Filter appears only when DeflatePDF is on.
    EXPECT_EQ(text.find("/Filter") != std::string::npos, deflate == 1) << deflate;
    EXPECT_EQ(text.substr(text.size() - 7), "%%EOF\r\n");
    // Both identifiers are the same stamped value.
    const std::size_t id = text.find("/ID[<");
    ASSERT_NE(id, std::string::npos);
    // The pattern is "/ID[<" plus 32 hex digits, then "><": the first digest starts at id+5 and
    // the second at id+5+32+2 = id+39.
    const std::string first = text.substr(id + 5, 32), second = text.substr(id + 39, 32);
    EXPECT_EQ(first, second);
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(std::stoi(second.substr(2 * i, 2), nullptr, 16));
    EXPECT_TRUE(PDFIO::IsStampedId(bytes, 16));
    int status = 0;
    const std::string check = testing::command_output("qpdf --check '" + out.string() + "'", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(testing::command_output("qpdf --show-object=trailer '" + out.string() + "'", &status).find("/WQ5DocInfo 4 0 R"),
              std::string::npos);
    // Only the output is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator{}), 1);
  }
}

TEST_F(PdfFileTest, DroppedObjectsBecomeFreeEntriesAndAreNoLongerMerged) {
  PDFFILE f;
  ASSERT_TRUE(f.open(temp(), nullptr));
  PDFOBJ* kept = f.new_object();
  kept->put("<<>>");
  const std::int32_t page_first = f.next_number();
  PDFOBJ* unfinished = f.new_object();
  unfinished->put("<</Unfinished[");
  auto space = PDFFILE::new_unnumbered_object();
  space->put("/DeviceGray");
  const std::int32_t n = f.register_object(std::move(space));
  ASSERT_EQ(unfinished->objnum, page_first);
  // drop_from removes every object numbered from page_first on, including the colour space
  // registered after it, and forgets their digests. A later registration of the same content
  // therefore gets a new number above n.
  f.drop_from(page_first);
  EXPECT_EQ(f.object(page_first), nullptr);
  EXPECT_EQ(f.object(n), nullptr);
  EXPECT_NE(f.object(kept->objnum), nullptr);
  auto again = PDFFILE::new_unnumbered_object();
  again->put("/DeviceGray");
  EXPECT_GT(f.register_object(std::move(again)), n);
  f.close_catalog("", folder() / "out.pdf");
  int status = 0;
  const std::string check = testing::command_output("qpdf --check '" + (folder() / "out.pdf").string() + "'", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_EQ(testing::file_bytes(folder() / "out.pdf").find("Unfinished"), std::string::npos);
}

TEST_F(PdfFileTest, AbandonedAndUnnamedDocumentsLeaveNothing) {
  {
    PDFFILE f;
    ASSERT_TRUE(f.open(temp(), nullptr));
    f.new_object()->put("<<>>");
    // An empty path discards the document; when the second object goes out of scope while still
    // open, its temporary file goes too.
    f.close_catalog("", fs::path());
  }
  {
    // A document still open when its owner goes.
    PDFFILE f;
    ASSERT_TRUE(f.open(temp(), nullptr));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator{}), 0);
}

TEST_F(PdfFileTest, TheFinalRenameReplacesAnExistingFile) {
  // The final rename must replace the old out.pdf, not fail.
  std::ofstream(folder() / "out.pdf") << "old";
  PDFFILE f;
  write_small_document(f, folder(), temp(), nullptr);
  EXPECT_EQ(testing::file_bytes(folder() / "out.pdf").rfind("%PDF-1.5", 0), 0u);
}

using PdfFileDeathTest = PdfFileTest;

TEST_F(PdfFileDeathTest, AFullDiskEndsTheRunAndRemovesTheFile) {
  // The threadsafe style runs the death test in a fresh process. Writes to /dev/full fail with no
  // space, so the run must exit with code 1 and a message naming the temporary file. Exit codes 3
  // or 4 would mean the loop finished without the failure ending it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EXIT(
      {
        TEMP_OUTPUT t = temp();
        ::close(t.fd);
        t.fd = ::open("/dev/full", O_WRONLY);
        PDFFILE f;
        f.open(std::move(t), nullptr);
        for (int i = 0; i < 2000; ++i) {
          PDFOBJ* o = f.new_object();
          o->put(std::string(100, 'x'));
          f.write_object(o);
        }
        f.close_catalog("", folder() / "out.pdf");
        std::_Exit(fs::exists(folder() / "$pdf000$.$$$") ? 3 : 4);
      },
      ::testing::ExitedWithCode(1), "DISK FULL writing .*\\$pdf000\\$");
  // After the failed run, neither the temporary file nor out.pdf may remain.
  EXPECT_FALSE(fs::exists(folder() / "$pdf000$.$$$"));
  EXPECT_FALSE(fs::exists(folder() / "out.pdf"));
}

TEST_F(PdfFileDeathTest, AnOffsetPastFourBytesIsAnErrorNotAWrappedOffset) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The base length starts 10 bytes under MAX_OFFSET, so the first few objects push offsets past
  // what a four-byte cross-reference field holds. That must end the run rather than wrap; _Exit(5)
  // is reached only if no error is raised.
  EXPECT_EXIT(
      {
        PDF_UPDATE_BASE base;
        base.length = PDFFILE::MAX_OFFSET - 10;
        base.size = 20;
        base.root = 1;
        PDFFILE f;
        f.open(temp(), &base);
        for (int i = 0; i < 3; ++i) {
          PDFOBJ* o = f.new_object();
          o->put("<<>>");
          f.write_object(o);
        }
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(1), "past 4 GB");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator{}), 0);
}

TEST_F(PdfFileTest, ResourcesAreNamedByScopePositionAndWrittenByCategory) {
  PDFFILE f;
  ASSERT_TRUE(f.open(temp(), nullptr));
  // Without a given name, a resource is named by its position in the scope: 12 gets 0 and 9 gets
  // 1. The font takes position 2 but its given name 30, so the graphics state is 3. A repeat of 12
  // returns its existing name, 0.
  EXPECT_EQ(f.add_resource(RES_XOBJECT, 12), 0);
  EXPECT_EQ(f.add_resource(RES_COLORSPACE, 9), 1);
  EXPECT_EQ(f.add_resource(RES_FONT, 30, 30), 30);
  EXPECT_EQ(f.add_resource(RES_XOBJECT, 12), 0);
  EXPECT_EQ(f.add_resource(RES_EXTGSTATE, 7), 3);
  PDFOBJ o;
  f.write_resources(&o);
  // The output is grouped by category in this order, whatever order the resources were added in.
  EXPECT_EQ(o.bytes(), "/ColorSpace<</R1 9 0 R>>\r\n/ExtGState<</R3 7 0 R>>\r\n/Font<</R30 30 0 R>>\r\n"
                       "/XObject<</R0 12 0 R>>\r\n");
  // After reset_scope, names start again from 0.
  f.reset_scope();
  EXPECT_EQ(f.add_resource(RES_XOBJECT, 12), 0);
  f.abandon();
}

}  // namespace
}  // namespace q5
