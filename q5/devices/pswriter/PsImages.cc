// The PostScript page-file writer's images: each image, colour image,
// stencil mask and masked image becomes a header of the procedure set's
// short operators followed by its data in a DSC data section
// ("%%BeginData" ... "%%EndData"), binary or hexadecimal.
//
// Only the samples the clip lets through are written (the visible window,
// widened to whole bytes), a constant transfer leaves one sample, a very
// thin image is stretched so that it still covers the page, and `Fix1pix`
// grows every image by a hair so abutting images leave no gap. Indexed
// images are looked up into direct colour, a Decode array of an
// operator-form image into its samples. Masked images are written as
// ImageType 3 with the mask interleaved by rows, or, from a source of its
// own, in a reusable stream ahead of the image data.
//
// DCT (JPEG) data can pass unchanged: a filter slipped under the DCT
// decoder copies the bytes it reads, up to the end of the JPEG data, into
// memory (raw, or ASCII85), and the image is written when it ends, so that
// the data section's byte count is exact. Passed data reach no lookup: a
// JPEG image with a Decode array other than the identity is written in the
// dictionary form, which carries the array, and an indexed one is never
// passed.
//
// Inside a glyph definition or a pattern cell the data go into the
// procedure as hexadecimal strings. Soft masks are not written: their rows
// reach the preview only, with one warning per image.
//
// An image that an error ends before its last row is cut out of the file
// again, with the written-state cache put back as it was before it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "common/Checked.h"
#include "common/Numbers.h"
#include "q5/core/filters/FilterKit.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/devices/page/ImageGeometry.h"
#include "q5/devices/page/JpegPass.h"
#include "q5/devices/page/TrimFinder.h"
#include "q5/devices/page/WriterSwitches.h"
#include "q5/devices/pswriter/PsText.h"
#include "q5/devices/pswriter/PsWriter.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/color/Transfer.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

constexpr int IMAGE_GRAY_TRANSFER = 3;
// The longest string a data procedure reads at once.
constexpr std::int64_t MAX_CHUNK = 65535;
constexpr int HEX_DIGITS_PER_LINE = 64;
// Components an index or Decode lookup holds per entry.
constexpr int LOOKUP_COMPONENTS = 16;
constexpr std::uint8_t RULE_UNWRITTEN = 255;

enum : int { KIND_OPERATOR = 0, KIND_DICTIONARY = 2, KIND_MASKED = 3 };

// The JPEG bytes as they pass: raw, or ASCII85 (an all-zero group as "z",
// CR LF once a line holds more than 63 characters, "~>" at the end).
class JPEG_COPY {
public:
  void start(std::unique_ptr<MEMSTREAM> to, bool ascii) {
    data_ = std::move(to);
    ascii_ = ascii;
    group_ = 0;
    in_group_ = line_ = 0;
  }
  void put(std::uint8_t b) {
    if (!data_) return;
    if (!ascii_) {
      data_->put(b);
      return;
    }
    group_ = group_ << 8 | b;
    if (++in_group_ < 4) return;
    if (group_ == 0)
      emit('z');
    else
      encode(5);
    group_ = 0;
    in_group_ = 0;
  }
  void finish() {
    if (!data_ || !ascii_) return;
    if (in_group_ > 0) {
      const int n = in_group_;
      group_ <<= 8 * (4 - n);
      encode(n + 1);
      in_group_ = 0;
    }
    data_->write("~>");
  }
  MEMSTREAM* data() { return data_.get(); }
  void reset() { data_.reset(); }

private:
  void encode(int n) {
    char c[5];
    std::uint32_t v = group_;
    for (int i = 4; i >= 0; --i) {
      c[i] = static_cast<char>('!' + v % 85);
      v /= 85;
    }
    for (int i = 0; i < n; ++i) emit(c[i]);
  }
  void emit(char c) {
    data_->put(static_cast<std::uint8_t>(c));
    if (++line_ > 63) {
      data_->write("\r\n");
      line_ = 0;
    }
  }
  std::unique_ptr<MEMSTREAM> data_;
  bool ascii_ = false;
  std::uint32_t group_ = 0;
  int in_group_ = 0, line_ = 0;
};

// Hands the JPEG bytes the decoder reads to the copy.
class JPEGPASS : public JPEG_PASS_FILTER {
public:
  using JPEG_PASS_FILTER::JPEG_PASS_FILTER;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override { return "JPEGPass"; }

  // Where the bytes go; null once the image is done.
  static inline JPEG_COPY* copy = nullptr;

private:
  void passed(const std::uint8_t* bytes, std::size_t count) override {
    if (copy)
      for (std::size_t i = 0; i < count; ++i) copy->put(bytes[i]);
  }
};

// One image being written.
struct PS_IMAGE_JOB {
  IMAGE im;
  bool writing = false;  // part of the image goes into the file
  bool jpeg = false;
  bool inline_data = false;  // hexadecimal strings inside a procedure
  bool binary = true;
  int kind = KIND_OPERATOR;
  bool sampled = true;
  int first_col = 0, first_row = 0, cols = 0, rows = 0;
  int bits = 8;           // of the written samples
  int components = 1;     // per sample of the rows as they come (after unpacking)
  std::int64_t skip = 0;  // bytes of each row before the first written column
  std::int64_t row_size = 0;  // bytes of each row taken (indices for an indexed image)
  std::int64_t row_out = 0;   // bytes of each row written
  std::int64_t total = 0, chunk = 0;
  // The mask of a masked image: rows taken, the written part of each.
  int mask_first_row = 0, mask_rows = 0, mask_cols = 0;
  std::int64_t mask_skip = 0, mask_row_bytes = 0;
  bool separate_mask = false;
  int row_counter = 0, rows_passed = 0;
  bool unpack = false;        // samples to one byte each
  bool scale_unpacked = false;  // unpacked samples scaled to 0..255 (not indices)
  bool indexed = false, decode_lookup = false;
  int out_samples = 1;
  std::uint8_t table[256][LOOKUP_COMPONENTS] = {};
  std::vector<std::uint8_t> interleaved, unpacked, converted;
  MATRIX matrix;  // points to image: the written /ImageMatrix
  std::string end_text;
  // The rest of an ImageType 3 header behind a separate mask's data, or a
  // passed JPEG's whole header.
  std::unique_ptr<MEMSTREAM> pending;
  const char* op_line = "img";
  DECODINGFILTER* dct = nullptr;
  JPEGPASS* pass = nullptr;
  JPEG_COPY copy;
  int hex_digits = 0;  // on the current line
  bool soft_warned = false;
  // The file and the written-state cache before the image.
  std::int64_t start = 0;
  PS_WRITTEN_STATE written, bracket_saved;
  PATHREF written_clip;
  int written_clip_rule = RULE_UNWRITTEN;
  bool bracket_open = false, page_erased = false;
  int non_grey = 0;
};

PS_IMAGE_JOB job;

bool is_cie_or_icc(int family) {
  const COLOR_FAMILIES& f = color_families();
  return family == f.cie_a || family == f.cie_abc || family == f.cie_def || family == f.cie_defg || family == f.icc;
}

void write_matrix(OUTSTREAM& o, const MATRIX& m) {
  o.write("[");
  for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) ps_number(o, v);
  o.write("] ");
}

// Bytes of the given data as the file holds them in hexadecimal, with a
// line break after every 64 digits.
std::int64_t hex_size(std::int64_t bytes) { return 2 * bytes + 2 * (2 * bytes / HEX_DIGITS_PER_LINE); }

// Rows per data chunk: about 1 KB, a divisor of the row count; a chunk
// above what a string holds is divided by its small factors.
std::int64_t chunk_size(std::int64_t row_out, std::int64_t rows) {
  std::int64_t n = std::max<std::int64_t>(1, (row_out + 1023) / 1024 * 1024 / row_out);
  while (n > 1 && rows % n != 0) --n;
  std::int64_t chunk = row_out * n;
  for (std::int64_t d = 2; chunk > MAX_CHUNK && d * d <= chunk; ++d)
    if (chunk % d == 0) chunk /= d;
  return chunk;
}

}  // namespace

// The hooks around each image, found as a program would find them: the
// dictionary "%%DSCDict" on the dictionary stack, the entry in it. A program
// that took either away is told so, and the image is written all the same.
void PSWRITER::run_dsc_procedure(const char* name) {
  const OBJ* dsc = dictstack_lookup(name_obj("%%DSCDict"));
  if (!dsc || dsc->objtype() != DICT) {
    out_printf("%%%% DSCDict not found\n");
    return;
  }
  const OBJ* proc = dict_get_any(*dsc, name_obj(name));
  if (!proc) {
    out_printf("%%%% %s not found in DSCDict\n", name);
    return;
  }
  // It runs in the middle of the image, which goes on as begun, in the
  // state it began in, whatever the procedure does.
  PROCEDURE_FENCE fence;
  {
    OPERAND_FLOOR floor(0);  // the image's operator keeps its operands below
    interpret(*proc);
  }
  fence.leave();
}

// The clip of the state enclosing the image (the image operator clips to
// the image itself, which drawing the image does anyway), the colour and
// the painting parameters.
void PSWRITER::image_clip_and_colour(bool write_colour) {
  struct CLIP_BACK {
    PATHREF kept;
    std::uint8_t rule;
    ~CLIP_BACK() { gstate.clip = kept, gstate.clip_rule = rule; }
  } back{gstate.clip, gstate.clip_rule};
  if (gstack_depth() > 0) gstate.clip = gsp[-1].clip, gstate.clip_rule = gsp[-1].clip_rule;
  const bool clip_same = clip_is_written();
  if (!clip_same) close_clip_bracket();
  if (write_colour) write_color();
  prepare_painting();
  if (!clip_same) write_clip();
}

// The device colour of every index (through the image's Decode array),
// 255 times each component.
void PSWRITER::build_index_table() {
  const IMAGE& im = job.im;
  struct COLOUR_BACK {
    DCOLOR colour;
    std::int32_t index;
    ~COLOUR_BACK() { gstate.color = colour, gstate.index = index; }
  } back{gstate.color, gstate.index};
  const int levels = (1 << std::min(im.bits, 8)) - 1;
  for (int k = 0; k <= std::min(gstate.hival, 255); ++k) {
    int n = std::clamp(k, 0, gstate.hival);
    if (im.decode)
      n = common::ClampedFromDouble(std::floor(im.decode[0] + (im.decode[1] - im.decode[0]) * k / levels + 0.5), 0,
                                    gstate.hival);
    set_indexed_color(n);
    const bool tints = gstate.separation && !gstate.separation->tints.empty();
    const int count = tints ? gstate.separation->count() : dcolor_count(gstate.color);
    // More components than an entry holds: the image cannot be written.
    if (count > LOOKUP_COMPONENTS) raise_limitcheck();
    job.out_samples = count;
    for (int c = 0; c < count; ++c) {
      const double v = tints ? gstate.separation->tints[c] : dcolor_value(gstate.color, c);
      job.table[k][c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5);
    }
  }
  // Samples above the highest index mean the highest index.
  const int top = std::clamp(gstate.hival, 0, 255);
  for (int k = top + 1; k < 256; ++k) std::copy_n(job.table[top], LOOKUP_COMPONENTS, job.table[k]);
}

void PSWRITER::writer_begin_image(IMAGE* image) {
  job.writing = false;
  job.pending.reset();
  job.copy.reset();
  job.pass = nullptr;
  job.dct = nullptr;
  JPEGPASS::copy = nullptr;
  job.soft_warned = false;
  job.rows_passed = 0;
  job.im = *image;
  const IMAGE& im = job.im;
  if (!im.sources || trim_finder.get_box_only) return;
  const bool skip = writer_switches.skip_images;
  job.sampled = im.bits > 0;
  const bool masked = job.sampled && !skip && im.masking != MASKING_NONE && im.masking != MASKING_SOFT;
  job.inline_data = !main_page_;
  job.binary = writer_binary_images() && !job.inline_data;
  end_aborted_glyph(false);
  // Marks made while a shading pattern is written are its dictionary's.
  if (shading_pattern_mode_) return;
  const bool with_pattern = !job.sampled && gstate.pattern_kind != 0 && !capturing_ && !uncoloured_cell_;
  if (with_pattern && pattern_paints_nothing()) return;
  // Indexed samples are looked up into colours on their way: they cannot
  // pass as JPEG data.
  job.indexed = job.sampled && gstate.indexed && im.family == 0;
  job.jpeg = !job.inline_data && im.nsources == 1 && writer_pass_jpeg() && !skip && im.masking == MASKING_NONE &&
             !job.indexed && im.bits == 8 && image_source_is_filter(im.sources[0], "DCTDecode");

  // The visible samples.
  MATRIX m = image_inverse(im.matrix);  // device to image
  BBOX e = image_mapped_box(m, im.bbox[0], im.bbox[1], im.bbox[2], im.bbox[3]);
  e.llx = std::clamp(e.llx, 0.0, double(im.width)), e.urx = std::clamp(e.urx, 0.0, double(im.width));
  e.lly = std::clamp(e.lly, 0.0, double(im.height)), e.ury = std::clamp(e.ury, 0.0, double(im.height));
  if (!(e.urx > e.llx) || !(e.ury > e.lly)) return;
  start_page();
  if (!out_) return;
  // A pattern is defined outside the clip bracket, before the image.
  if (with_pattern) define_current_pattern();
  {
    BBOX box{im.bbox[0], im.bbox[1], im.bbox[2], im.bbox[3]};
    const BBOX& clip = clip_box();
    box.clip_to(clip.llx, clip.lly, clip.urx, clip.ury);
    if (!box.is_empty()) page_box_.add_box(box);
  }
  job.start = out_->tell();
  job.written = written_;
  job.bracket_saved = bracket_saved_;
  job.written_clip = written_clip_;
  job.written_clip_rule = written_clip_rule_;
  job.bracket_open = clip_bracket_open_;
  job.page_erased = page_erased_;
  job.non_grey = non_grey_;

  // Whatever fails from here leaves nothing of the image in the file.
  try {
    begin_image_text(e, m, masked);
  } catch (...) {
    drop_unfinished_image();
    throw;
  }
}

// The image's header from its visible samples `e` (m: device to image).
void PSWRITER::begin_image_text(const BBOX& e, MATRIX m, bool masked) {
  const IMAGE& im = job.im;
  const bool skip = writer_switches.skip_images;
  // Edges within rounding noise of a sample boundary take no extra sample.
  constexpr double NOISE = 1e-4;
  int x0 = static_cast<int>(std::floor(e.llx + NOISE)), y0 = static_cast<int>(std::floor(e.lly + NOISE));
  int x1 = std::max(x0 + 1, static_cast<int>(std::ceil(e.urx - NOISE)));
  int y1 = std::max(y0 + 1, static_cast<int>(std::ceil(e.ury - NOISE)));
  // A masked image keeps its samples: the mask's shape needs them.
  bool uniform = job.sampled && !masked && transfer_is_constant();
  if (uniform) job.jpeg = false;
  const bool mask_differs = masked && (im.mask_width != im.width || im.mask_height != im.height);
  if (job.jpeg || mask_differs) x0 = y0 = 0, x1 = im.width, y1 = im.height;
  if (uniform) {
    x0 = y0 = 0, x1 = y1 = 1;
    m = image_one_sample(m, im.width, im.height);
  }
  const bool thin = x1 - x0 < 3 || y1 - y0 < 3;
  if (masked && !mask_differs) x0 &= ~7;

  // The kind of header, and what the rows go through on their way.
  const int family = dcolor_family(gstate.color);
  if (masked)
    job.kind = KIND_MASKED;
  else if (job.sampled && im.family == 0 && (is_cie_or_icc(family) || gstate.separation))
    job.kind = KIND_DICTIONARY;
  else
    job.kind = KIND_OPERATOR;
  job.decode_lookup = false;
  if (job.kind == KIND_OPERATOR && job.sampled && !job.indexed && im.decode) {
    for (int c = 0; c < im.ncomp && !job.decode_lookup; ++c)
      job.decode_lookup = im.decode[2 * c] != 0 || im.decode[2 * c + 1] != 1;
  }
  if (job.jpeg && job.decode_lookup) {
    // Passed JPEG data never reach the lookup, and the operator form has no
    // Decode: the dictionary form carries it, in the current device space.
    job.kind = KIND_DICTIONARY;
    job.decode_lookup = false;
  }
  if (job.decode_lookup && im.ncomp > LOOKUP_COMPONENTS) raise_limitcheck();
  job.components = job.sampled ? im.ncomp : 1;
  job.unpack = (job.indexed || job.decode_lookup) ? im.bits != 8 : im.bits == 12;
  job.scale_unpacked = job.unpack && !job.indexed;
  job.bits = !job.sampled ? 1 : job.unpack ? 8 : im.bits;

  if (job.bits == 8) {
    job.row_size = std::int64_t{x1 - x0} * job.components;
    job.skip = std::int64_t{x0} * job.components;
  } else {
    const int per_byte = 8 / job.bits;
    if (!uniform) {
      x0 -= x0 % per_byte;
      x1 = std::min((x1 + per_byte - 1) / per_byte * per_byte, im.width);
    }
    job.row_size = (std::int64_t{x1 - x0} * job.components + per_byte - 1) / per_byte;
    job.skip = std::int64_t{x0} * job.components / per_byte;
  }
  job.first_col = x0, job.first_row = y0;
  job.cols = x1 - x0, job.rows = y1 - y0;
  m.tx -= x0, m.ty -= y0;
  if (thin) {
    MATRIX n = image_inverse(m);
    const BBOX page = image_mapped_box(m, 0, 0, raster_width_, raster_height_);
    image_stretch_thin(page.llx, page.urx, n.a, n.b, n.tx, n.ty);
    image_stretch_thin(page.lly, page.ury, n.c, n.d, n.tx, n.ty);
    m = image_inverse(n);
  }
  matrix_multiply(base_, m, job.matrix);  // points to image
  if (writer_fix1pix()) job.matrix = image_fix1pix(job.matrix, job.cols, job.rows);

  image_clip_and_colour(!job.sampled || job.kind != KIND_OPERATOR);
  run_dsc_procedure("startOPIimage");
  if (!out_) return;

  if (skip) {
    job.cols = job.rows = 1;
    job.row_size = job.bits == 8 ? job.components : 1;
  }
  job.out_samples = job.components;
  if (job.indexed) build_index_table();
  if (job.decode_lookup) {
    for (int c = 0; c < im.ncomp; ++c) {
      const double d0 = im.decode[2 * c], d1 = im.decode[2 * c + 1];
      for (int i = 0; i < 256; ++i)
        job.table[i][c] = static_cast<std::uint8_t>(std::clamp(std::floor((d1 - d0) * i + d0 * 255 + 0.5), 0.0, 255.0));
    }
  }
  job.row_out = job.row_size * (job.indexed ? job.out_samples : 1);
  if (job.row_out <= 0 || job.rows <= 0) raise_limitcheck();
  job.total = job.row_out * job.rows;
  if (job.out_samples > 1 && !(uniform && transfer_map(gstate, IMAGE_GRAY_TRANSFER, 0.0) == 1.0)) non_grey_ = 1;

  // The mask rows taken and written.
  job.separate_mask = masked && im.masking == MASKING_SEPARATE;
  job.mask_rows = 0;
  if (masked) {
    job.mask_cols = mask_differs ? im.mask_width : job.cols;
    job.mask_rows = mask_differs ? im.mask_height : job.rows;
    job.mask_first_row = mask_differs ? 0 : job.first_row;
    job.mask_skip = mask_differs ? 0 : job.first_col / 8;
    job.mask_row_bytes = (std::int64_t{job.mask_cols} + 7) / 8;
  }
  job.chunk = chunk_size(job.row_out, job.rows);
  if (masked && !job.separate_mask) {
    // A block of mask rows and image rows at a time.
    job.chunk = job.mask_row_bytes + job.row_out;
    if (im.height > im.mask_height)
      job.chunk += (im.height / im.mask_height - 1) * job.row_out;
    else if (im.mask_height > im.height)
      job.chunk += job.mask_row_bytes * (im.mask_height / im.height - 1);
    job.total += job.mask_row_bytes * job.mask_rows;
  }
  // A procedure must never read past the data.
  if (job.total % job.chunk != 0) job.chunk = std::gcd(job.chunk, job.total);

  job.pending.reset();
  if (job.jpeg) job.pending = out_->new_memory_stream();
  write_image_header(job.jpeg ? *job.pending : *out_);
  job.row_counter = -job.first_row;
  job.hex_digits = 0;
  check_stream();
  job.writing = true;
  if (job.jpeg) {
    job.copy.start(out_->new_memory_stream(), !writer_binary_images());
    job.dct = static_cast<DECODINGFILTER*>(file_stream(im.sources[0]));
    job.pass = new_stream<JPEGPASS>(false, job.dct->source, job.dct->close_source != 0);
    job.dct->source = job.pass;
    job.dct->close_source = 1;
    JPEGPASS::copy = &job.copy;
  }
}

// The "%%BeginData" line and the operator that reads the data.
void PSWRITER::write_image_data_line(OUTSTREAM& o, std::int64_t bytes, const char* kind) {
  o.write("%%BeginData ");
  ps_int(o, bytes);
  o.write(kind);
  o.write(" bytes\r\n");
  o.write(job.op_line);
  o.write("\r\n");
}

void PSWRITER::write_image_header(OUTSTREAM& o) {
  const IMAGE& im = job.im;
  const bool main = !job.inline_data;
  job.op_line = !job.sampled ? "msk" : (job.kind == KIND_OPERATOR && job.out_samples > 1) ? "cimg" : "img";
  const std::int64_t section = job.binary ? job.total : hex_size(job.total);
  const char* section_kind = job.binary ? "binary" : "hex";
  // What reads the data, the text that ends the header and the section.
  auto data_source = [&](OUTSTREAM& to, const char* close) {
    if (!main) {
      to.write("{<");
      return;
    }
    if (job.jpeg) {
      to.write(writer_binary_images() ? "bjpg " : "ajpg ");
    } else {
      ps_int(to, job.chunk);
      to.write(job.binary ? "bin " : "hex ");
    }
    to.write(close);
    to.write("\r\n");
    if (!job.jpeg) write_image_data_line(to, section, section_kind);
  };
  auto dictionary = [&](OUTSTREAM& to, int width, int height, int bits, const MATRIX& m) {
    to.write("/ImageType 1\r\n/Width ");
    ps_int(to, width);
    to.write("\r\n/Height ");
    ps_int(to, height);
    to.write("\r\n/BitsPerComponent ");
    ps_int(to, bits);
    to.write("\r\n/ImageMatrix ");
    write_matrix(to, m);
    to.write("\r\n");
  };
  auto decode = [&](OUTSTREAM& to) {
    to.write("/Decode [ ");
    for (int i = 0; i < 2 * job.out_samples; ++i) {
      if (!job.sampled)
        to.write((i % 2 == 0) == ((im.bits & 1) != 0) ? "1 " : "0 ");
      else if (im.decode && !job.indexed)
        ps_number(to, im.decode[i]);
      else
        to.write(i % 2 == 0 ? "0 " : "1 ");
    }
    to.write("]\r\n/DataSource ");
  };
  const char* op = job.op_line;
  if (job.kind == KIND_OPERATOR) {
    ps_int(o, job.cols);
    ps_int(o, job.rows);
    if (job.sampled)
      ps_int(o, job.bits);
    else
      o.write((im.bits & 1) ? "true " : "false ");
    write_matrix(o, job.matrix);
    if (main) {
      if (job.jpeg)
        o.write(writer_binary_images() ? "bjpg " : "ajpg ");
      else {
        ps_int(o, job.chunk);
        o.write(job.binary ? "bin " : "hex ");
      }
    }
    if (job.out_samples > 1) ps_int(o, job.out_samples);
    if (job.decode_lookup) {
      // Already applied to the samples: a note for the reader.
      o.write("% /Decode [ ");
      for (int i = 0; i < 2 * im.ncomp; ++i) ps_number(o, im.decode[i]);
      o.write("]");
    }
    o.write("\r\n");
    if (main) {
      if (!job.jpeg) write_image_data_line(o, section, section_kind);
      job.end_text = "\r\n%%EndData";
    } else {
      o.write("{<");
      job.end_text = std::string(">} ") + (job.out_samples > 1 ? "exch " : "") + op;
    }
    return;
  }
  if (job.kind == KIND_DICTIONARY) {
    o.write("<<");
    dictionary(o, job.cols, job.rows, job.bits, job.matrix);
    decode(o);
    data_source(o, ">>");
    job.end_text = main ? "\r\n%%EndData" : std::string(">}>> ") + op;
    return;
  }
  // Masked: the mask's dictionary, then the image's.
  o.write("<</ImageType 3\r\n/InterleaveType ");
  ps_int(o, job.separate_mask ? 3 : 2);
  o.write("\r\n/MaskDict <<\r\n");
  MATRIX mask_matrix = job.matrix;
  if (job.mask_cols != job.cols || job.mask_rows != job.rows) {
    const double sx = double(job.mask_cols) / job.cols, sy = double(job.mask_rows) / job.rows;
    mask_matrix.a *= sx, mask_matrix.c *= sx, mask_matrix.tx *= sx;
    mask_matrix.b *= sy, mask_matrix.d *= sy, mask_matrix.ty *= sy;
  }
  dictionary(o, job.mask_cols, job.mask_rows, 1, mask_matrix);
  o.write("/Decode [0 1]\r\n");
  OUTSTREAM* rest = &o;
  if (job.separate_mask) {
    // The mask's data follow at once; the rest waits for them.
    // In the main page they form a data section of their own, read into
    // a reusable stream while the dictionary is built.
    const std::int64_t mask_bytes = job.mask_row_bytes * job.mask_rows;
    if (!main) {
      o.write("/DataSource <\r\n");
    } else if (job.binary) {
      o.write("/DataSource\r\n%%BeginData ");
      ps_int(o, mask_bytes);
      o.write("binary bytes\r\ncurrentfile ");
      ps_int(o, mask_bytes);
      o.write("() /SubFileDecode filter /ReusableStreamDecode filter\r\n");
    } else {
      o.write("/DataSource\r\n%%BeginData ");
      ps_int(o, hex_size(mask_bytes) + 1);
      o.write("hex bytes\r\ncurrentfile /ASCIIHexDecode filter /ReusableStreamDecode filter\r\n");
    }
    job.pending = o.new_memory_stream();
    rest = job.pending.get();
    rest->write(!main ? ">\r\n" : job.binary ? "\r\n%%EndData\r\n" : ">\r\n%%EndData\r\n");
  }
  rest->write(">>\r\n/DataDict <<\r\n");
  dictionary(*rest, job.cols, job.rows, job.bits, job.matrix);
  decode(*rest);
  data_source(*rest, ">> >>");
  job.end_text = main ? "\r\n%%EndData" : ">}>> >> img";
}

void PSWRITER::write_image_bytes(const unsigned char* data, std::int64_t n) {
  if (job.binary) {
    for (std::int64_t i = 0; i < n; ++i) out_->put(data[i]);
    return;
  }
  static const char digits[] = "0123456789ABCDEF";
  for (std::int64_t i = 0; i < n; ++i) {
    out_->put(static_cast<std::uint8_t>(digits[data[i] >> 4]));
    out_->put(static_cast<std::uint8_t>(digits[data[i] & 15]));
    job.hex_digits += 2;
    if (job.hex_digits >= HEX_DIGITS_PER_LINE) {
      out_->write("\r\n");
      job.hex_digits = 0;
    }
  }
}

void PSWRITER::writer_pass_mask_row(int row, const unsigned char* bits) {
  if (!job.writing) return;
  if (job.im.masking == MASKING_SOFT) {
    if (!job.soft_warned) {
      job.soft_warned = true;
      out_printf("Soft mask not written: the image is written without it\n");
    }
    return;
  }
  if (job.mask_rows == 0 || row < job.mask_first_row || row >= job.mask_first_row + job.mask_rows) return;
  write_image_bytes(bits + job.mask_skip, job.mask_row_bytes);
  check_stream();
}

void PSWRITER::writer_pass_row(int, const unsigned char* samples) {
  ++job.rows_passed;
  if (!job.writing) return;
  if (job.pending && !job.jpeg) {
    // A separate mask's data are complete: the rest of the header.
    job.pending->join(*out_);
    job.pending.reset();
    job.hex_digits = 0;
  }
  if (job.jpeg) return;
  const IMAGE& im = job.im;
  const int ncomp = job.sampled ? im.ncomp : 1;
  const unsigned char* row = samples;
  if (im.nsources > 1) {
    if (im.bits != 1 && im.bits != 2 && im.bits != 4 && im.bits != 8) {
      out_printf("Noninterleaved image with %d bits\n", im.bits);
      raise_undefinedresult();
    }
  }
  if (job.row_counter < 0 || job.row_counter >= job.rows) {
    ++job.row_counter;
    return;
  }
  if (im.nsources > 1) {
    // One row of each source: interleaved into pixels.
    const std::int64_t count = std::int64_t{im.width} * ncomp;
    job.interleaved.assign(static_cast<std::size_t>((count * im.bits + 7) / 8), 0);
    for (std::int64_t x = 0; x < im.width; ++x)
      for (int c = 0; c < ncomp; ++c) {
        const std::uint32_t v = image_sample(samples + c * im.source_row_bytes, x, im.bits);
        const std::int64_t bit = (x * ncomp + c) * im.bits;
        job.interleaved[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(v << (8 - im.bits - bit % 8));
      }
    row = job.interleaved.data();
  }
  if (job.unpack) {
    const std::int64_t count = std::int64_t{im.width} * ncomp;
    const std::uint32_t top = (1u << im.bits) - 1;
    job.unpacked.resize(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
      const std::uint32_t v = image_sample(row, i, im.bits);
      job.unpacked[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
          job.scale_unpacked ? (v * 255 + top / 2) / top : std::min<std::uint32_t>(v, 255));
    }
    row = job.unpacked.data();
  }
  row += job.skip;
  if (job.indexed) {
    job.converted.resize(static_cast<std::size_t>(job.row_out));
    std::uint8_t* to = job.converted.data();
    for (std::int64_t i = 0; i < job.row_size; ++i, to += job.out_samples)
      std::copy_n(job.table[row[i]], job.out_samples, to);
    row = job.converted.data();
  } else if (job.decode_lookup) {
    job.converted.resize(static_cast<std::size_t>(job.row_out));
    for (std::int64_t i = 0; i < job.row_out; ++i)
      job.converted[static_cast<std::size_t>(i)] = job.table[row[i]][(job.skip + i) % ncomp];
    row = job.converted.data();
  }
  write_image_bytes(row, job.row_out);
  check_stream();
  ++job.row_counter;
}

// A passed JPEG: the rest of its data up to the end marker, then the
// header with the exact count of the bytes, the bytes and the end.
void PSWRITER::end_jpeg_image() {
  if (job.pass) {
    while (!job.pass->at_end())
      if (job.pass->getc() < 0) break;
  }
  JPEGPASS::copy = nullptr;
  job.copy.finish();
  job.pending->join(*out_);
  job.pending.reset();
  MEMSTREAM* data = job.copy.data();
  const std::int64_t bytes = data ? data->size() : 0;
  write_image_data_line(*out_, bytes, writer_binary_images() ? "binary" : "ascii");
  if (data) data->join(*out_);
  job.copy.reset();
}

// An image an error ended: its text goes, and the cache is as before it.
void PSWRITER::drop_unfinished_image() {
  if (!out_) return;
  JPEGPASS::copy = nullptr;
  job.copy.reset();
  job.pending.reset();
  out_->truncate(job.start);
  written_ = job.written;
  bracket_saved_ = job.bracket_saved;
  written_clip_ = job.written_clip;
  written_clip_rule_ = job.written_clip_rule;
  clip_bracket_open_ = job.bracket_open;
  page_erased_ = job.page_erased;
  non_grey_ = job.non_grey;
  check_stream();
}

void PSWRITER::writer_end_image() {
  if (!job.writing) {
    JPEGPASS::copy = nullptr;
    return;
  }
  job.writing = false;
  if (!out_) return;
  if (job.rows_passed < job.im.height) {
    drop_unfinished_image();
    return;
  }
  if (job.jpeg) end_jpeg_image();
  job.pass = nullptr;
  job.dct = nullptr;
  op(job.end_text);
  run_dsc_procedure("endOPIimage");
  check_stream();
}

}  // namespace q5
