/*
 * Writes and reads the 8-bit binary netpbm files that hold test pages: PGM (P5) for gray, PPM (P6)
 * for RGB, and PAM (P7, depth 4, TUPLTYPE CMYK) for CMYK. write_raster writes to a ".part" file
 * and renames it into place, so the real name gets the file only once it is fully written.
 * read_raster parses headers with next_word and parse_int and accepts only those three shapes with
 * maxval 255.
 */
#include "q5/devices/testing/RasterImage.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace q5::testing {

const char* raster_extension(RASTER_MODE mode) {
  switch (mode) {
    case RASTER_MODE::gray:
      return ".pgm";
    case RASTER_MODE::rgb:
      return ".ppm";
    case RASTER_MODE::cmyk:
      return ".pam";
  }
  // A mode value outside the three cases gives an empty extension.
  return "";
}

bool write_raster(const RASTER_IMAGE& image, const std::filesystem::path& file, std::string* error) {
  std::ostringstream header;
  if (image.mode == RASTER_MODE::cmyk) {
    header << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height
           << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n";
  } else {
    // P5 and P6 put width and height on one line and maxval on the next.
    header << (image.mode == RASTER_MODE::gray ? "P5" : "P6") << "\n" << image.width << " " << image.height << "\n255\n";
  }
  std::filesystem::path temp = file;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    const std::string h = header.str();
    out.write(h.data(), static_cast<std::streamsize>(h.size()));
    out.write(reinterpret_cast<const char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    out.close();
    // The stream is tested after close, so a failure while flushing at close is caught too.
    if (!out) {
      if (error) *error = "cannot write " + temp.string();
      std::filesystem::remove(temp);
      return false;
    }
  }
  std::error_code ec;
  // std::filesystem::rename replaces an existing file of that name.
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    if (error) *error = "cannot rename " + temp.string() + ": " + ec.message();
    // The error_code overload keeps a failed removal from throwing over the rename error.
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

namespace {

// The next header word, skipping blanks and comments.
bool next_word(std::istream& in, std::string& word) {
  word.clear();
  int c;
  // A '#' skips to the end of its line, in any place a word may start.
  while ((c = in.get()) != EOF) {
    if (c == '#') {
      while ((c = in.get()) != EOF && c != '\n') {
      }
      continue;
    }
    if (!std::isspace(c)) break;
  }
  if (c == EOF) return false;
  word += static_cast<char>(c);
  while ((c = in.peek()) != EOF && !std::isspace(c)) word += static_cast<char>(in.get());
  return true;
}

bool parse_int(const std::string& w, int& v) {
  // Unsigned digits only, at most 7 of them (9999999 at most), so stoi cannot overflow.
  if (w.empty() || w.size() > 7 || w.find_first_not_of("0123456789") != std::string::npos) return false;
  v = std::stoi(w);
  return true;
}

}  // namespace

std::optional<RASTER_IMAGE> read_raster(const std::filesystem::path& file, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<RASTER_IMAGE> {
    if (error) *error = file.string() + ": " + why;
    return std::nullopt;
  };
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot open");
  RASTER_IMAGE image;
  std::string magic, w;
  int maxval = 0;
  if (!next_word(in, magic)) return fail("empty file");
  if (magic == "P5" || magic == "P6") {
    image.mode = magic == "P5" ? RASTER_MODE::gray : RASTER_MODE::rgb;
    if (!next_word(in, w) || !parse_int(w, image.width) || !next_word(in, w) || !parse_int(w, image.height) ||
        !next_word(in, w) || !parse_int(w, maxval))
      return fail("bad header");
  } else if (magic == "P7") {
    int depth = 0;
    std::string tupltype;
    // Keys may come in any order, and the value of an unknown key is read and ignored. Reaching
    // the end of the file before ENDHDR stops the loop, and the checks below then judge what was
    // parsed.
    while (next_word(in, w) && w != "ENDHDR") {
      std::string value;
      if (!next_word(in, value)) return fail("bad header");
      if (w == "WIDTH" && !parse_int(value, image.width)) return fail("bad width");
      if (w == "HEIGHT" && !parse_int(value, image.height)) return fail("bad height");
      if (w == "DEPTH" && !parse_int(value, depth)) return fail("bad depth");
      if (w == "MAXVAL" && !parse_int(value, maxval)) return fail("bad maxval");
      if (w == "TUPLTYPE") tupltype = value;
    }
    if (depth != 4 || tupltype != "CMYK") return fail("not a CMYK PAM");
    image.mode = RASTER_MODE::cmyk;
  } else {
    return fail("not a binary PGM, PPM or PAM");
  }
  if (maxval != 255) return fail("not 8 bits");
  // The product is taken in doubles, so large dimensions cannot overflow before the 4e8-pixel cap
  // is tested.
  if (image.width <= 0 || image.height <= 0 || static_cast<double>(image.width) * image.height > 4e8)
    return fail("bad size");
  in.get();  // the one blank after the header
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * image.samples());
  in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
  // Bytes past the pixel data are ignored.
  if (static_cast<std::size_t>(in.gcount()) != image.pixels.size()) return fail("short file");
  return image;
}

}  // namespace q5::testing
