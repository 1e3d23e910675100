/*
 * Writes the preview TIFF. The packed page raster is halved level by level with halve_raster, and
 * CMYK levels meant for RGB output go through pvw_cmyk_to_rgb. Each kept level is written raw, or
 * through one LZWENCODER that is reset before and finished after the level, so every strip is its
 * own code stream. WRITTEN_LEVEL records collect the strips' offsets and sizes, the directories
 * built from them follow the data, and the first directory's offset is patched into the header
 * last. Everything goes to a temporary file that is renamed onto the target only if every step
 * succeeded.
 */
#include "q5/devices/preview/PreviewFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/AtomicFile.h"

namespace q5 {

namespace {

#include "q5/devices/preview/PreviewRgbTable.inc"

// Codes 0..255 are literal bytes and 256/257 are TIFF LZW's clear and end codes, so the first
// table code assigned is 258.
constexpr int CLEAR_CODE = 256;
constexpr int END_CODE = 257;
constexpr int LAST_CODE = 4093;

// Little-endian stores, matching the "II" byte order in the header.
void put16(std::uint8_t* p, unsigned v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

}  // namespace

void pvw_cmyk_to_rgb(unsigned char* rgb, const unsigned char* cmyk, int pixels) {
  std::uint32_t last = 0;
  for (int i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
    // A pixel like the one before (paper, flat colour) copies its result.
    // Rows may be converted in place, three bytes out for four in, so the
    // last pixel's samples are kept aside, not read again.
    std::uint32_t value;
    // The four inks compared as one word, so a repeat costs one comparison.
    std::memcpy(&value, cmyk, 4);
    if (i > 0 && value == last) {
      std::memmove(rgb, rgb - 3, 3);
      continue;
    }
    last = value;
    // Read into locals before rgb is written: converting in place, the first pixel's rgb[0..2]
    // overwrite its cmyk[0..2].
    const unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    // The top three bits of K, Y, M, C as four octal digits, 0..4095; C=M=Y=0, K=255 gives cell
    // 7*512 = 3584.
    const unsigned cell = (k >> 5) * 512 + (y >> 5) * 64 + (m >> 5) * 8 + (c >> 5);
    for (int ch = 0; ch < 3; ++ch) {
      // Each nibble of the slope word picks the ramp for one ink (K in the top nibble, C in the
      // lowest), indexed by that ink's low five bits.
      const unsigned w = kPreviewSlope[ch][cell];
      // 8-bit arithmetic; the tables keep every sum inside 0..255.
      rgb[ch] = static_cast<unsigned char>(kPreviewBase[ch][cell] + kPreviewRamp[w >> 12][k & 31] +
                                           kPreviewRamp[(w >> 8) & 15][y & 31] + kPreviewRamp[(w >> 4) & 15][m & 31] +
                                           kPreviewRamp[w & 15][c & 31]);
    }
  }
}

// prefix_ == CLEAR_CODE means nothing is coded yet: the next encode first emits a clear code,
// which also empties the hash table.
void LZWENCODER::reset() {
  accumulator_ = 0;
  free_bits_ = 8;
  newest_ = END_CODE;
  width_ = 9;
  width_limit_ = 511;
  fill_ = 0;
  prefix_ = CLEAR_CODE;
}

// A partial buffer waits for the next write or for finish; the whole length is always reported as
// taken.
std::size_t LZWENCODER::write(const std::uint8_t* data, std::size_t length) {
  for (std::size_t done = 0; done < length;) {
    const std::size_t n = std::min(length - done, sizeof buffer_ - fill_);
    std::memcpy(buffer_ + fill_, data + done, n);
    fill_ += n;
    done += n;
    if (fill_ == sizeof buffer_) encode();
  }
  return length;
}

void LZWENCODER::encode() {
  std::size_t pos = 0;
  // Every stream opens with a clear code, and its first byte starts the prefix without a lookup.
  if (prefix_ == CLEAR_CODE && fill_ > 0) {
    clear();
    prefix_ = buffer_[pos++];
  }
  for (; pos < fill_; ++pos) {
    const std::uint8_t b = buffer_[pos];
    // Linear probing over 8192 slots, with 0 marking an empty slot (stored codes start at 258); at
    // most 3836 codes exist between clears, so an empty slot always ends the probe.
    std::uint32_t slot = (static_cast<std::uint32_t>(prefix_) * 17 + b * 13) & 0x1FFF;
    bool found = false;
    while (hash_[slot] != 0) {
      const std::uint32_t code = hash_[slot];
      if (prefix_of_[code] == static_cast<std::uint32_t>(prefix_) && suffix_of_[code] == b) {
        prefix_ = static_cast<int>(code);
        found = true;
        break;
      }
      slot = (slot + 1) & 0x1FFF;
    }
    if (found) continue;
    // No code extends the prefix by b: emit the prefix, add prefix+b as the next code, and start
    // again from b.
    put_code(prefix_);
    ++newest_;
    hash_[slot] = static_cast<std::uint32_t>(newest_);
    prefix_of_[newest_] = static_cast<std::uint32_t>(prefix_);
    suffix_of_[newest_] = b;
    prefix_ = b;
    // Assigning code 511 raises width_ to 10 and width_limit_ to 1023; at 4093 the clear is
    // emitted at 12 bits and the width drops back to 9.
    if (newest_ >= LAST_CODE) {
      clear();
    } else if (newest_ >= width_limit_) {
      ++width_;
      width_limit_ = (1 << width_) - 1;
    }
  }
  fill_ = 0;
}

void LZWENCODER::put_code(int code) {
  // The accumulator holds free_bits_ unused low bits of the byte in progress
  // in its top byte; codes are at most 12 bits, so 32 bits suffice.
  int bits = width_;
  // Most significant bit first: from a fresh byte, the 9-bit code 256 sends out 0x80 whole and
  // leaves its low bit 0 in bit 7 of the next byte, with 7 bits free.
  while (bits > 0) {
    const int take = std::min(bits, free_bits_);
    const int shift = bits - take;
    const std::uint32_t part = (static_cast<std::uint32_t>(code) >> shift) & ((1u << take) - 1);
    accumulator_ |= part << (free_bits_ - take);
    free_bits_ -= take;
    bits -= take;
    if (free_bits_ == 0) {
      std::fputc(static_cast<int>(accumulator_ & 0xFF), out_);
      ++bytes_out_;
      accumulator_ = 0;
      free_bits_ = 8;
    }
  }
}

// Pads a partly filled last byte with zero bits.
void LZWENCODER::flush_byte() {
  if (free_bits_ < 8) {
    std::fputc(static_cast<int>(accumulator_ & 0xFF), out_);
    ++bytes_out_;
  }
  accumulator_ = 0;
  free_bits_ = 8;
}

void LZWENCODER::clear() {
  put_code(CLEAR_CODE);
  newest_ = END_CODE;
  width_ = 9;
  width_limit_ = 511;
  std::memset(hash_, 0, sizeof hash_);
}

// After empty input prefix_ is still CLEAR_CODE and nothing at all is written; otherwise the
// pending prefix and the end code go out before the padding.
void LZWENCODER::finish() {
  if (fill_ > 0) encode();
  if (prefix_ != CLEAR_CODE) {
    put_code(prefix_);
    put_code(END_CODE);
  }
  flush_byte();
  reset();
}

RATIONAL resolution_rational(double resolution) {
  // Scaled to 1/100000 and saturated to the uint32 range; a tiny resolution truncates to 0, and
  // 0/100000 reduces to 0/1.
  const double scaled = std::clamp(std::trunc(resolution * 100000), 0.0, 4294967295.0);
  RATIONAL r{static_cast<std::uint32_t>(scaled), 100000};
  while (r.numerator % 10 == 0 && r.denominator % 10 == 0 && r.denominator > 1) {
    r.numerator /= 10;
    r.denominator /= 10;
  }
  return r;
}

std::vector<std::uint8_t> halve_raster(const std::vector<std::uint8_t>& in, int width, int height, int samples) {
  // A 5×3 raster becomes 3×2: output column 2 averages input column 4 with itself, and row 1
  // averages input row 2 with itself.
  const int w = (width + 1) / 2, h = (height + 1) / 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * samples);
  const std::size_t stride = static_cast<std::size_t>(width) * samples;
  std::uint8_t* o = out.data();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* r0 = in.data() + static_cast<std::size_t>(2 * y) * stride;
    const std::uint8_t* r1 = 2 * y + 1 < height ? r0 + stride : r0;
    for (int x = 0; x < w; ++x) {
      const std::size_t a = static_cast<std::size_t>(2 * x) * samples;
      const std::size_t b = 2 * x + 1 < width ? a + samples : a;
      // The sum of four samples is at most 1020, and the shift truncates: 1, 2, 2, 2 gives 1.
      for (int j = 0; j < samples; ++j) *o++ = static_cast<std::uint8_t>((r0[a + j] + r0[b + j] + r1[a + j] + r1[b + j]) >> 2);
    }
  }
  return out;
}

// 2000×1000 within 640×480 gives 2000×1000, 1000×500, 500×250; halving also stops once a side is
// 1.
std::vector<LEVEL_SIZE> preview_levels(int width, int height, int max_width, int max_height) {
  std::vector<LEVEL_SIZE> levels{{width, height}};
  while ((levels.back().width > max_width || levels.back().height > max_height) && levels.back().width > 1 &&
         levels.back().height > 1) {
    levels.push_back({(levels.back().width + 1) / 2, (levels.back().height + 1) / 2});
  }
  return levels;
}

namespace {

struct WRITTEN_LEVEL {
  int width = 0, height = 0, level = 0;
  std::uint64_t offset = 0, bytes = 0;
};

constexpr int DIRECTORY_ENTRIES = 11;

// One directory (entries, next offset, rational, BitsPerSample array) at `at`.
std::vector<std::uint8_t> directory(const WRITTEN_LEVEL& l, int samples, bool lzw, double resolution,
                                    std::uint32_t at, std::uint32_t next) {
  // From at: the 2-byte count, eleven 12-byte entries, the 4-byte next offset, the 8-byte rational
  // shared by both resolutions, then BitsPerSample shorts when samples > 1; 154 bytes for four
  // samples.
  const std::uint32_t rational_at = at + 2 + DIRECTORY_ENTRIES * 12 + 4;
  const std::uint32_t bits_at = rational_at + 8;
  std::vector<std::uint8_t> d(bits_at - at + (samples > 1 ? 2 * samples : 0));
  put16(d.data(), DIRECTORY_ENTRIES);
  std::uint8_t* e = d.data() + 2;
  auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    put16(e, tag);
    put16(e + 2, type);
    put32(e + 4, count);
    // A single SHORT sits in the first two bytes of the value field and the zero-filled vector
    // keeps the other two 0; otherwise the field holds a LONG or an offset.
    if (type == 3 && count == 1) {
      put16(e + 8, value);
    } else {
      put32(e + 8, value);
    }
    e += 12;
  };
  constexpr unsigned SHORT = 3, LONG = 4, RATIONAL_TYPE = 5;
  // Tags in the ascending order TIFF requires: NewSubfileType, width, length, BitsPerSample,
  // Compression (5 LZW, 1 none), Photometric (1 BlackIsZero, 2 RGB, 5 separated), StripOffsets,
  // SamplesPerPixel, StripByteCounts, X and Y resolution.
  entry(254, LONG, 1, l.level > 0 ? 1 : 0);
  entry(256, SHORT, 1, static_cast<std::uint32_t>(l.width));
  entry(257, SHORT, 1, static_cast<std::uint32_t>(l.height));
  entry(258, SHORT, static_cast<std::uint32_t>(samples), samples == 1 ? 8 : bits_at);
  entry(259, SHORT, 1, lzw ? 5 : 1);
  entry(262, SHORT, 1, samples == 1 ? 1 : samples == 3 ? 2 : 5);
  entry(273, LONG, 1, static_cast<std::uint32_t>(l.offset));
  entry(277, SHORT, 1, static_cast<std::uint32_t>(samples));
  entry(279, LONG, 1, static_cast<std::uint32_t>(l.bytes));
  entry(282, RATIONAL_TYPE, 1, rational_at);
  entry(283, RATIONAL_TYPE, 1, rational_at);
  put32(e, next);
  const RATIONAL r = resolution_rational(resolution);
  put32(d.data() + (rational_at - at), r.numerator);
  put32(d.data() + (rational_at - at) + 4, r.denominator);
  if (samples > 1) {
    for (int i = 0; i < samples; ++i) put16(d.data() + (bits_at - at) + 2 * i, 8);
  }
  return d;
}

bool write_all(std::FILE* f, const void* data, std::size_t n) { return std::fwrite(data, 1, n, f) == n; }

}  // namespace

bool write_preview_file(const std::string& path, const std::uint8_t* pixels, int width, int height, int row_bytes,
                        int samples, const PREVIEW_FILE_SETUP& setup, std::string* error) {
  const std::filesystem::path target(path);
  // A device or FIFO under the name would be replaced by the file.
  if (const std::string reason = platform::TargetNotAFileReason(target); !reason.empty()) {
    if (error) *error = "Cannot create the file " + path + ": " + reason;
    return false;
  }
  // The file is made beside the target under a name nothing else holds:
  // "<name>.part", or a fresh "<name>.XXXXXX.part" when that is there (a
  // file of that name is not the preview's to replace).
  std::filesystem::path temp = target;
  temp += ".part";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    std::string fresh = target.string() + ".XXXXXX.part";
    // Suffix length 5 keeps ".part" after the six replaced characters; mkstemps creates the file
    // with mode 0600.
    fd = ::mkstemps(fresh.data(), 5);
    if (fd >= 0) ::fchmod(fd, 0644);
    temp = fresh;
  }
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!f) {
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
    }
    if (error) *error = "Cannot create the file " + path;
    return false;
  }
  bool ok = true;
  const std::vector<LEVEL_SIZE> sizes = preview_levels(width, height, setup.max_width, setup.max_height);
  // Clamped so at least one level is written: with 3 levels and drop_levels 5 only the smallest is
  // written.
  const int first = std::clamp(setup.drop_levels, 0, static_cast<int>(sizes.size()) - 1);
  // Bytes 4..7, the first directory's offset, stay zero until they are patched at the end.
  std::uint8_t header[24] = {'I', 'I', 42, 0};
  put32(header + 8, static_cast<std::uint32_t>(std::lround(std::max(0.0, setup.width_mm) * 100)));
  put32(header + 12, static_cast<std::uint32_t>(std::lround(std::max(0.0, setup.height_mm) * 100)));
  put32(header + 16, static_cast<std::uint32_t>(sizes.size() - first));
  std::memcpy(header + 20, "MIP", 4);
  ok = write_all(f, header, sizeof header);

  // The full-size level packed, then each halved one made from the one
  // before; colour pages are halved as CMYK and each level converted as it
  // is written.
  const int pixel_bytes = samples == 1 ? 1 : 4;
  // Rows are packed without their row_bytes padding, as halve_raster and the strips expect.
  std::vector<std::uint8_t> level(static_cast<std::size_t>(width) * height * pixel_bytes);
  for (int y = 0; y < height; ++y) {
    std::memcpy(level.data() + static_cast<std::size_t>(y) * width * pixel_bytes,
                pixels + static_cast<std::size_t>(y) * row_bytes, static_cast<std::size_t>(width) * pixel_bytes);
  }
  std::vector<std::uint8_t> rgb;
  std::vector<WRITTEN_LEVEL> written;
  std::unique_ptr<LZWENCODER> coder = setup.lzw ? std::make_unique<LZWENCODER>() : nullptr;
  std::uint64_t offset = sizeof header;
  for (int i = 0; i < static_cast<int>(sizes.size()) && ok; ++i) {
    // Dropped levels are still made, as each level is halved from the one before.
    if (i > 0) level = halve_raster(level, sizes[i - 1].width, sizes[i - 1].height, pixel_bytes);
    if (i < first) continue;
    const std::vector<std::uint8_t>* data = &level;
    if (samples == 3) {
      rgb.resize(static_cast<std::size_t>(sizes[i].width) * sizes[i].height * 3);
      pvw_cmyk_to_rgb(rgb.data(), level.data(), sizes[i].width * sizes[i].height);
      data = &rgb;
    }
    // Level numbers restart at 0 at the first written level, which therefore gets NewSubfileType
    // 0.
    WRITTEN_LEVEL w{sizes[i].width, sizes[i].height, i - first, offset, 0};
    if (coder) {
      coder->set_output(f);
      const std::uint64_t before = coder->bytes_out();
      // The strip's size is the growth of bytes_out across reset, write and finish.
      coder->reset();
      coder->write(data->data(), data->size());
      coder->finish();
      w.bytes = coder->bytes_out() - before;
    } else {
      ok = write_all(f, data->data(), data->size());
      w.bytes = data->size();
    }
    offset += w.bytes;
    written.push_back(w);
  }
  coder.reset();
  // Catches fputc failures inside the coder, which are not checked as they happen.
  ok = ok && std::ferror(f) == 0;
  // TIFF offsets are 32-bit: a larger file cannot be described.
  if (offset + written.size() * 200 > 0xFFFFFFFFull) ok = false;

  // The directories at even offsets, each pointing to the next.
  std::uint32_t first_directory = 0;
  for (std::size_t i = 0; i < written.size() && ok; ++i) {
    // The string's terminating zero pads to an even offset.
    if (offset % 2) {
      ok = write_all(f, "", 1);
      ++offset;
    }
    const std::uint32_t at = static_cast<std::uint32_t>(offset);
    if (i == 0) first_directory = at;
    const std::uint32_t size = 2 + DIRECTORY_ENTRIES * 12 + 4 + 8 + (samples > 1 ? 2 * samples : 0);
    // Where the next directory lands, after its own padding byte.
    const std::uint32_t next = i + 1 < written.size() ? static_cast<std::uint32_t>(at + size + ((at + size) % 2)) : 0;
    // level + first indexes all levels: 72 dpi with first 1 gives 36 dpi for the first written
    // level.
    const double resolution = setup.resolution / std::ldexp(1.0, written[i].level + first);
    const std::vector<std::uint8_t> d = directory(written[i], samples, setup.lzw, resolution, at, next);
    ok = ok && write_all(f, d.data(), d.size());
    offset += d.size();
  }
  std::uint8_t first_word[4];
  put32(first_word, first_directory);
  ok = ok && std::fseek(f, 4, SEEK_SET) == 0 && write_all(f, first_word, 4);
  // fclose runs even after a failure, and its result counts.
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  // On any failure the temporary file is removed and the target is left untouched.
  if (ok) std::filesystem::rename(temp, target, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp, ec);
    if (error) *error = "Cannot write the file " + path;
    return false;
  }
  return true;
}

}  // namespace q5
