/*
 * Tests how input files are found, sampled and split in `q5`. `try_open_input_file` resolves a
 * name by trying extensions and skipping folders. `sample_input_file` copies eight spread pieces
 * of an open file into a fixed buffer, padding with `kSampleFiller`. `dos_eps_section` reads the
 * offset and length from a DOS EPS header and clamps them to the file. Each case writes its own
 * file into the fixture's folder.
 */
#include "q5/core/files/InputFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/tests/TestFolder.h"

namespace {

namespace fs = std::filesystem;

struct InputFilesTest : tessel::test_support::FolderTest {
  // Writes the bytes in binary mode and returns the full path, so a test can pass it straight to
  // the function under test.
  fs::path make(const std::string& name, const std::string& bytes) {
    std::ofstream(folder() / name, std::ios::binary) << bytes;
    return folder() / name;
  }
};

TEST_F(InputFilesTest, ExtensionSearch) {
  make("abc.prn", "x");
  make("abc.ps", "x");
  make("plain", "x");
  fs::create_directories(folder() / "dir");
  make("dir.ps", "x");
  struct Case {
    const char* name;
    const char* found;  // null: not found
  };
  const Case cases[] = {
      {"abc", "abc.prn"},  // .c00, .prn, .ps, .pre in that order
      {"abc.ps", "abc.ps"},
      {"plain", "plain"},
      {"abc.txt", nullptr},  // a name with an extension is tried only as given
      {"dir", "dir.ps"},     // a folder is not an input file
      {"nothing", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    // An empty name is passed as an empty string, because `folder() / ""` would name the folder
    // itself rather than nothing.
    auto file = q5::try_open_input_file(c.name[0] ? (folder() / c.name).string() : std::string());
    if (!c.found) {
      EXPECT_FALSE(file) << c.name;
      continue;
    }
    ASSERT_TRUE(file) << c.name;
    EXPECT_EQ(file->path(), (folder() / c.found).string());
    EXPECT_TRUE(file->is_open());
  }
}

TEST_F(InputFilesTest, SamplesCoverTheFileAndPadWithFiller) {
  // 40,000 bytes: a step of 40000/8 = 5000, rounded down to 4096.
  std::string bytes(40000, '\0');
  // The pattern `i * 7 % 251` gives nearby offsets different values, so a piece read from the
  // wrong offset would not match.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  auto file = q5::try_open_input_file(make("big.ps", bytes).string());
  ASSERT_TRUE(file);
  ::lseek(file->fd(), 123, SEEK_SET);
  unsigned char buffer[q5::kSampleSize];
  q5::sample_input_file(file->fd(), buffer);
  EXPECT_EQ(::lseek(file->fd(), 0, SEEK_CUR), 123);
  // Piece k should hold the bytes from offset k * 4096, checking every 97th byte. Any byte at an
  // offset past 40000 should be filler instead.
  for (std::size_t k = 0; k < 8; ++k)
    for (std::size_t i = 0; i < q5::kSamplePiece; i += 97) {
      std::size_t at = k * 4096 + i;
      unsigned char expected = at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : q5::kSampleFiller;
      ASSERT_EQ(buffer[k * q5::kSamplePiece + i], expected) << k << " " << i;
    }

  // A small file repeats from offset 0, filler after its end.
  auto small = q5::try_open_input_file(make("small.ps", "%!PS\n").string());
  q5::sample_input_file(small->fd(), buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 7 * q5::kSamplePiece), 5), "%!PS\n");
  // For a 5-byte file every piece starts at offset 0, so `buffer[5]` is the first filler byte of
  // piece 0.
  EXPECT_EQ(buffer[5], q5::kSampleFiller);
  EXPECT_EQ(buffer[q5::kSampleSize - 1], q5::kSampleFiller);
}

TEST_F(InputFilesTest, DosEpsSection) {
  std::string header = "\xC5\xD0\xD3\xC6";
  auto le = [](unsigned v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // The header bytes, then an offset of 30 and a length of 6 as little-endian 32-bit values. The
  // test checks only that these two fields come back.
  std::string eps = header + le(30) + le(6) + std::string(14, 'h') + "%!PS\n\n" + "tiff";
  auto file = q5::try_open_input_file(make("a.eps", eps).string());
  auto section = q5::dos_eps_section(file->fd());
  ASSERT_TRUE(section);
  EXPECT_EQ(section->offset, 30u);
  EXPECT_EQ(section->length, 6u);

  // A damaged header cannot reach past the file.
  auto bad = q5::try_open_input_file(make("bad.eps", header + le(20) + le(0xFFFFFFFF) + "0123456789").string());
  section = q5::dos_eps_section(bad->fd());
  ASSERT_TRUE(section);
  EXPECT_EQ(section->offset, 20u);
  EXPECT_EQ(section->length, 2u);
  // The file has only its 12 header bytes, so offset 999 lies past the end and the length becomes
  // 0.
  auto beyond = q5::try_open_input_file(make("beyond.eps", header + le(999) + le(5)).string());
  EXPECT_EQ(q5::dos_eps_section(beyond->fd())->length, 0u);

  auto plain = q5::try_open_input_file(make("p.ps", "%!PS-Adobe-3.0\n").string());
  // A file without the header bytes has no section. Neither does one too short to hold the offset
  // and length.
  EXPECT_FALSE(q5::dos_eps_section(plain->fd()));
  auto shorter = q5::try_open_input_file(make("s.eps", header).string());
  EXPECT_FALSE(q5::dos_eps_section(shorter->fd()));
}

}  // namespace
