// Shared helpers of the image-codec filter tests: a private folder, running
// the command-line tools that serve as oracles, PNM images, and reading a
// stream to its end.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "q5/core/Filter.h"
#include "q5/core/tests/ScanTestSupport.h"

namespace q5::testing {

class CodecTest : public ObjectsTest {
protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("q5-codec-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }

  static void write_file(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string read_file(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs a command; fails the test, naming the Debian package, when the
  // tool is missing. Some tools exit with 2 after mere warnings.
  static bool run(const std::string& command, const char* tool, const char* package, bool warnings_ok = false) {
    std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
      ADD_FAILURE() << tool << " is missing: install the Debian package " << package;
      return false;
    }
    int rc = std::system((command + " >/dev/null 2>&1").c_str());
    bool ok = rc == 0 || (warnings_ok && WIFEXITED(rc) && WEXITSTATUS(rc) == 2);
    EXPECT_TRUE(ok) << command << " exited with " << rc;
    return ok;
  }

  // The samples of a binary PGM or PPM file (header and comments skipped).
  static std::string pnm_samples(const std::string& pnm, int* width = nullptr, int* height = nullptr) {
    std::size_t pos = 2;
    int fields[3] = {0, 0, 0};
    for (int& field : fields) {
      while (pos < pnm.size() && (std::isspace(static_cast<unsigned char>(pnm[pos])) || pnm[pos] == '#')) {
        if (pnm[pos] == '#')
          pos = pnm.find('\n', pos);
        else
          ++pos;
      }
      while (pos < pnm.size() && std::isdigit(static_cast<unsigned char>(pnm[pos]))) field = field * 10 + (pnm[pos++] - '0');
    }
    if (width) *width = fields[0];
    if (height) *height = fields[1];
    return pos < pnm.size() ? pnm.substr(pos + 1) : std::string();
  }
  static std::string make_pnm(int width, int height, int channels, int maxval = 255) {
    std::string out = (channels == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " + std::to_string(height) + "\n" +
                      std::to_string(maxval) + "\n";
    int bytes = maxval > 255 ? 2 : 1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c)
          for (int b = 0; b < bytes; ++b)
            out += static_cast<char>((x * 7 + y * 13 + c * 85 + (x * y) % 31 + b * 3) & 0xFF);
    return out;
  }

  static std::string read_all(FILTER* s) {
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = s->read(buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }

  std::filesystem::path dir;
};

// A source that yields some bytes, then raises an error on its next refill.
class FAILING_SOURCE : public FILTER {
public:
  FAILING_SOURCE(const std::string& bytes, int error) : data(bytes), error(error) {
    set_buffer(const_cast<char*>(data.data()), data.size());
    put_ptr = buf_end;
  }
  void fill() override { throw_unwind(error); }
  const std::string& data;
  int error;
};

}  // namespace q5::testing
