// Finding and opening the input files named on the command line.
#pragma once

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

// As try_open_input_file, but when nothing opens: "The input file <name> is
// not found" and the run ends with status 1.
InputFile open_input_file(std::string_view name);

}  // namespace q5
