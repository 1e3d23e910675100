// The PostScript writer's byte sinks and the text forms of numbers and
// strings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/tests/TestFolder.h"
#include "q5/devices/pswriter/OutStream.h"
#include "q5/devices/pswriter/PsText.h"

namespace q5 {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so the CR LF pairs and high bytes written by the streams stay
// as they are.
std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct StreamTest : tessel::test_support::FolderTest {
  // What a writer routine puts into a file.
  template <class Fn>
  std::string written(Fn&& fn) {
    // Each call opens a new stream on the same path and closes it before reading, so the written
    // bytes are read back from the file.
    FILESTREAM f;
    const fs::path p = folder() / "out";
    // The file is removed first because open refuses a path that already exists.
    fs::remove(p);
    EXPECT_TRUE(f.open(p.string()));
    fn(f);
    f.close();
    return file_text(p);
  }
};

TEST_F(StreamTest, Numbers) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{0, "0 "},       {5e-7, "0 "},          {-5e-7, "0 "},        {1e-6, "1e-06 "},
               {595.2756, "595.2756 "}, {1.0 / 3, "0.3333333 "}, {-12.5, "-12.5 "}, {123456789, "1.234568e+08 "}};
  for (const Case& c : cases) EXPECT_EQ(written([&](OUTSTREAM& o) { ps_number(o, c.v); }), c.text) << c.v;
  EXPECT_EQ(written([](OUTSTREAM& o) { ps_int(o, -42); }), "-42 ");
  // ps_round_point keeps three decimals: 100.12349 becomes 100.123, and -0.0004 rounds to zero.
  EXPECT_EQ(ps_round_point(100.12349), 100.123);
  EXPECT_EQ(ps_round_point(-0.0004), 0);
}

TEST_F(StreamTest, StringsTakeTheCheaperForm) {
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"plain text", "(plain text)"},
      {"a(b)c\\", "(a\\(b\\)c\\\\)"},
      {"\t\n\r\b\f", "(\\t\\n\\r\\b\\f)"},
      {"ab\x01", "(ab\\001)"},                    // cost 6 against 6 hex digits: literal
      {"\x01\x02\xff", "<0102FF>"},               // cost 12 against 6
      {std::string("\0\0", 2), "<0000>"},
  };
  for (const Case& c : cases) EXPECT_EQ(written([&](OUTSTREAM& o) { ps_string(o, c.bytes); }), c.text) << c.bytes;
  // A long hexadecimal string breaks its lines after every 64 digits.
  const std::string bytes(40, '\x80');
  const std::string hex = written([&](OUTSTREAM& o) { ps_string(o, bytes); });
  auto repeat = [](const char* unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  EXPECT_EQ(hex, "<" + repeat("80", 32) + "\r\n" + repeat("80", 8) + ">");
}

TEST_F(StreamTest, FileStreamTruncatesAndRefusesAnExistingFile) {
  const fs::path p = folder() / "page";
  FILESTREAM f;
  ASSERT_TRUE(f.open(p.string()));
  // Writing 300000 bytes fills the buffer more than once, and tell counts all of them.
  f.write(std::string(300000, 'a'));  // more than one buffer
  EXPECT_EQ(f.tell(), 300000);
  // After truncating to 10 bytes, writing "bc" ends the file at 12.
  f.truncate(10);
  f.write("bc");
  EXPECT_EQ(f.tell(), 12);
  f.close();
  EXPECT_EQ(f.error(), 0);
  EXPECT_EQ(file_text(p), "aaaaaaaaaabc");
  // Created exclusively: an existing file is never taken over.
  FILESTREAM g;
  EXPECT_FALSE(g.open(p.string()));
  EXPECT_EQ(file_text(p), "aaaaaaaaaabc");
  // A closed stream drops what it is given.
  f.write("more");
  EXPECT_EQ(file_text(p), "aaaaaaaaaabc");
}

TEST_F(StreamTest, AFailedWriteIsRemembered) {
  FILESTREAM f;
  ASSERT_TRUE(f.open((folder() / "full").string()));
  // Writes are made to fail once 100 bytes have reached the file; a write of one buffer plus 10
  // bytes forces a flush past that point.
  f.fail_after(100);
  f.write(std::string(FILESTREAM::BUFFER_SIZE + 10, 'x'));
  EXPECT_EQ(f.error(), 1);
  f.close();
  // The error stays set after close, and the file holds exactly the 100 bytes that got through.
  EXPECT_EQ(f.error(), 1);
  EXPECT_EQ(fs::file_size(folder() / "full"), 100u);
}

TEST_F(StreamTest, MemoryStreamJoinsIntoTheFile) {
  std::string data;
  // 40000 bytes, more than a small buffer, cycling through a to z so that a wrong order or a lost
  // part would show.
  for (int i = 0; i < 40000; ++i) data += static_cast<char>('a' + i % 26);
  const std::string text = written([&](OUTSTREAM& o) {
    o.write("head:");
    std::unique_ptr<MEMSTREAM> m = o.new_memory_stream();
    m->write(data);
    EXPECT_EQ(m->error(), 0);
    // join appends the memory stream's bytes to the file after "head:".
    m->join(o);
    EXPECT_EQ(m->error(), 1);  // emptied
    m->write("again");         // and usable again
    EXPECT_EQ(m->error(), 0);
  });
  EXPECT_EQ(text, "head:" + data);
}

}  // namespace
}  // namespace q5
