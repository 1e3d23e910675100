// Files and the command-line image tools (cjpeg, djpeg, opj_compress,
// tiffcp, ...) that serve the image filter tests as independent encoders
// and decoders, and the PNM images they exchange.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace q5::testing {

inline void write_file(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}
inline std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a command; fails the test, naming the Debian package, when the
// tool is missing. Some tools exit with 2 after mere warnings.
inline bool run(const std::string& command, const char* tool, const char* package, bool warnings_ok = false) {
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
inline std::string pnm_samples(const std::string& pnm, int* width = nullptr, int* height = nullptr) {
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
inline std::string make_pnm(int width, int height, int channels, int maxval = 255) {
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

// opj_compress's file (.jp2 or .j2k) of a PNM image, made in `folder`;
// empty, with a test failure, when the tool is missing or fails.
inline std::string jpx_of(const std::string& folder, const std::string& pnm, const std::string& ext,
                          const std::string& options = "") {
  std::string in = folder + (pnm[1] == '5' ? "/in.pgm" : "/in.ppm");
  write_file(in, pnm);
  std::string out = folder + "/out." + ext;
  if (!run("opj_compress -i " + in + " -o " + out + " " + options, "opj_compress", "libopenjp2-tools")) return {};
  return read_file(out);
}

// cjpeg's baseline JPEG of a PGM or PPM image, made in `folder`; empty,
// with a test failure, when the tool is missing or fails.
inline std::string jpeg_of(const std::string& folder, const std::string& pnm, const std::string& options = "-quality 90") {
  std::string in = folder + (pnm[1] == '5' ? "/in.pgm" : "/in.ppm");
  write_file(in, pnm);
  std::string out = folder + "/out.jpg";
  if (!run("cjpeg " + options + " -outfile " + out + " " + in, "cjpeg", "libjpeg-turbo-progs")) return {};
  return read_file(out);
}

}  // namespace q5::testing
