// Finding and opening the input files named on the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace q5 {

// The extensions tried, in order, for an input name that has none.
inline constexpr std::string_view kInputExtensions[] = {".c00", ".prn", ".ps", ".pre"};

// An open input file (read-only, owned descriptor) and the name it was found under.
class InputFile {
public:
  InputFile() = default;
  InputFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Hands the descriptor over to the caller.
  int release();

private:
  std::string path_;
  int fd_ = -1;
};

// The name as given and, when its last component has no dot, with each of
// kInputExtensions appended; the first that opens for reading (and is not
// a folder) is returned open.
std::optional<InputFile> try_open_input_file(std::string_view name);

// The 16384-byte sample of an input file that the start-up procedure reads
// to recognise the kind of file: eight pieces of 2048 bytes taken at offsets
// 0, s, 2s, ... 7s, where s is a eighth of the file length rounded down to a
// multiple of 2048. Bytes past the end of the file read as 0x8F. The file
// position is left where it was.
inline constexpr std::size_t kSampleSize = 16384;
inline constexpr std::size_t kSamplePiece = 2048;
inline constexpr unsigned char kSampleFiller = 0x8F;
void sample_input_file(int fd, unsigned char (&buffer)[kSampleSize]);

// The PostScript section of a DOS EPS file (header C5 D0 D3 C6, then the
// section's offset and length as 32-bit little-endian numbers), limited to
// what the file holds; nullopt for any other file.
struct FileSection {
  std::uint64_t offset;
  std::uint64_t length;
};
std::optional<FileSection> dos_eps_section(int fd);

// As try_open_input_file, but when nothing opens: "The input file <name> is
// not found" and the run ends with status 1.
InputFile open_input_file(std::string_view name);

}  // namespace q5
