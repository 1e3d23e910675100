/*
 * Implements image, imagemask and colorimage, and a raster entry for internal painting. The
 * operators turn their operands, or an image dictionary of ImageType 1, 3 or 4, into IMAGE_ARGS.
 * image_run checks the row sizes, fills the global img, and under a temporary gsave sets the
 * image's CTM and clip to find its box, then opens the device image. It reads every row through
 * read_rows and closes the image. Rows come from string, file or procedure sources through
 * SOURCE_READER and DATA into one shared row buffer, with the mask row stored after the image
 * data. A running flag refuses a nested image while rows are being read.
 */
#include "q5/graphics/paint/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "q5/core/files/FileObjects.h"
#include "q5/core/filters/Filter.h"
#include "q5/core/hooks/OutDevice.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/paint/ImageChain.h"
#include "q5/graphics/paths/Clip.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

// The image being run; the device reads it through the pointer passed to begin_image.
IMAGE img;
IMAGE_HOOKS image_hooks;

namespace {

// Shared by image_run and image_begin_raster; it only grows. Image rows come first and the mask
// row follows.
std::vector<unsigned char> row_buffer;
// Storage that img.decode points into while an image runs.
std::vector<double> decode_values;
// Set from the start of image_run until every row is read; image_run and image_begin_raster both
// raise limitcheck while it is set.
bool image_running = false;

bool is_proc(const OBJ& o) { return o.objclass() == (ARRAY & CLASS_MASK) && o.is_exec(); }
bool is_source(const OBJ& o) { return o.objtype() == STRING || o.objtype() == PSFILE || is_proc(o); }

// ---- reading data ----

// One data source while an image runs: where its current string stands.
struct SOURCE_READER {
  OBJ source = null_obj();
  // The current string of a string or procedure source and the read position within it.
  const unsigned char* bytes = nullptr;
  std::int64_t length = 0, pos = 0;
  bool ended = false;
};

struct DATA {
  std::vector<SOURCE_READER> readers;
  bool ended = false;  // an empty string ended the data
  bool soft_errors = false;  // a procedure's bad result is an ioerror
  // Length of the first source's latest string, which every other source's string must match when
  // there are several sources; -1 until the first one is read.
  std::int64_t first_length = -1;
};

// The next string of a string or procedure source; false when it is empty.
bool refill(SOURCE_READER& r, DATA& data) {
  OBJ s = r.source;
  if (is_proc(s)) {
    // Depth before the procedure: anything it leaves above this is popped below.
    const std::int32_t depth = op_count();
    // A data source reaches the program's stack below it, as a reading
    // operator's procedure source does.
    run_color_procedure(s, op_count());
    // A procedure that leaves nothing is stackunderflow, or ioerror when soft_errors is set.
    if (op_count() <= depth) {
      if (data.soft_errors) raise_ioerror();
      raise_stackunderflow();
    }
    s = *opnd(1);
    if (s.objtype() != STRING) {
      if (data.soft_errors) raise_ioerror();
      raise_typecheck();
    }
    if (s.access() > ACCESS_READONLY) {
      if (data.soft_errors) raise_ioerror();
      raise_invalidaccess();
    }
    // Pops the returned string together with anything else the procedure left.
    op_pop(op_count() - depth);
  }
  // A string source is read again from its start each time it is used up, so only an empty string
  // ends the data.
  r.bytes = string_bytes(s);
  r.length = s.size;
  r.pos = 0;
  // With several sources, each later source's string must be as long as the first source's latest
  // one, else rangecheck.
  if (data.readers.size() > 1) {
    if (&r == &data.readers[0]) data.first_length = r.length;
    else if (r.length != data.first_length) raise_rangecheck();
  }
  return r.length > 0;
}

// n bytes of source k into out; the rest 0xFF once the data has ended.
void read_source(DATA& data, std::size_t k, unsigned char* out, std::int64_t n) {
  SOURCE_READER& r = data.readers[k];
  std::int64_t done = 0;
  // A file is read by its stream, and a short read leaves the rest to the fill below.
  if (r.source.objtype() == PSFILE) {
    FILTER* stream = check_stream(r.source);
    done = static_cast<std::int64_t>(stream->read(out, static_cast<std::size_t>(n)));
  } else {
    // data.ended is shared by all readers of one DATA, so once one source ends, the other string
    // sources stop too.
    while (done < n && !data.ended) {
      if (r.pos >= r.length && !refill(r, data)) {
        data.ended = true;
        break;
      }
      const std::int64_t take = std::min(n - done, r.length - r.pos);
      std::memcpy(out + done, r.bytes + r.pos, static_cast<std::size_t>(take));
      done += take;
      r.pos += take;
    }
  }
  // Missing bytes become 0xFF. For example, 10 bytes wanted and 6 read leave 4 filled bytes.
  if (done < n) std::memset(out + done, 0xFF, static_cast<std::size_t>(n - done));
}

// Writes one sample into a packed row, the inverse of image_sample; other bits in the same byte
// are kept. For example, bits = 4 and i = 3 give bit 12 and shift 8 - 4 - 4 = 0, which is the low
// nibble of byte 1.
void put_sample(unsigned char* row, std::int64_t i, int bits, std::uint32_t v) {
  if (bits == 8) {
    row[i] = static_cast<unsigned char>(v);
  } else if (bits == 12) {
    const std::int64_t bit = i * 12;
    unsigned char* p = row + bit / 8;
    // An even 12-bit sample starts on a byte and owns that byte and the high nibble of the next.
    // An odd one owns the low nibble of its first byte and the whole next byte.
    if (bit % 8 == 0) {
      p[0] = static_cast<unsigned char>(v >> 4);
      p[1] = static_cast<unsigned char>((p[1] & 0x0F) | ((v & 0x0F) << 4));
    } else {
      p[0] = static_cast<unsigned char>((p[0] & 0xF0) | (v >> 8));
      p[1] = static_cast<unsigned char>(v);
    }
  } else {
    const std::int64_t bit = i * bits;
    const int shift = 8 - bits - static_cast<int>(bit % 8);
    const unsigned mask = ((1u << bits) - 1) << shift;
    row[bit / 8] = static_cast<unsigned char>((row[bit / 8] & ~mask) | ((v << shift) & mask));
  }
}

void set_mask_bit(unsigned char* mask, std::int64_t i, bool on) {
  // Bit i of the mask, most significant bit first within each byte.
  const unsigned char bit = static_cast<unsigned char>(0x80 >> (i % 8));
  if (on) mask[i / 8] |= bit;
  else mask[i / 8] &= static_cast<unsigned char>(~bit);
}

void complement(unsigned char* p, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(~p[i]);
}

// Rounds up to whole bytes: 5 samples of 4 bits need 3.
std::int64_t packed_bytes(std::int64_t samples, int bits) { return (samples * bits + 7) / 8; }

struct RUN {
  OUTDEVICE* device = nullptr;
  // When false, rows are still read and dropped so the sources are consumed, but nothing reaches
  // the device.
  bool pass = false;
  DATA data;
  DATA mask_data;
  std::vector<std::int32_t> key;
  unsigned char* rows = nullptr;  // the row buffer
  unsigned char* mask = nullptr;  // the mask row within it
};

// Row loops over string data run no PostScript, so they watch Ctrl+C
// themselves.
void poll_row_interrupt() {
  if (interrupt_flags.load(std::memory_order_relaxed) & kInterruptCtrlC) raise_terminated();
}

void pass_row(RUN& run, int i, const unsigned char* row) {
  poll_row_interrupt();
  if (run.pass) run.device->pass_row(i, row);
}
void pass_mask_row(RUN& run, int i, const unsigned char* row) {
  poll_row_interrupt();
  if (run.pass) run.device->pass_mask_row(i, row);
}

// One image row of every source into the row buffer.
void read_image_row(RUN& run) {
  // Source k's row is stored at k * source_row_bytes.
  for (std::size_t k = 0; k < run.data.readers.size(); ++k)
    read_source(run.data, k, run.rows + k * img.source_row_bytes, img.source_row_bytes);
}

void read_mask_row(RUN& run, DATA& data, std::int64_t bytes) {
  read_source(data, 0, run.mask, bytes);
  // Inversion is skipped after the data has ended, so the 0xFF fill stays all ones.
  if (img.mask_invert && !data.ended) complement(run.mask, bytes);
}

// Colour key: a pixel's bit is set when it matches the key.
void color_key_row(RUN& run) {
  const int n = img.ncomp;
  // A key of 2n numbers gives a min..max range for each component; otherwise it holds n exact
  // values.
  const bool range = static_cast<int>(run.key.size()) == 2 * n;
  const std::int64_t mask_bytes = (img.width + 7) / 8;
  // Once the data has ended, every mask bit is set.
  if (run.data.ended) {
    std::memset(run.mask, 0xFF, static_cast<std::size_t>(mask_bytes));
    return;
  }
  std::memset(run.mask, 0, static_cast<std::size_t>(mask_bytes));
  for (std::int64_t x = 0; x < img.width; ++x) {
    bool match = true;
    for (int c = 0; c < n && match; ++c) {
      // With separate sources, component c is sample x of source c; with one source it is sample x
      // * n + c.
      const std::int32_t v = static_cast<std::int32_t>(
          img.nsources > 1 ? image_sample(run.rows + c * img.source_row_bytes, x, img.bits)
                           : image_sample(run.rows, x * n + c, img.bits));
      match = range ? run.key[2 * c] <= v && v <= run.key[2 * c + 1] : v == run.key[c];
    }
    set_mask_bit(run.mask, x, match);
  }
}

// InterleaveType 1: the mask sample first in every pixel; the row is split
// in place into mask bits and an ordinary image row.
void split_interleaved_row(RUN& run) {
  const int n = img.ncomp;
  const std::int64_t mask_bytes = (img.width + 7) / 8;
  std::memset(run.mask, 0, static_cast<std::size_t>(mask_bytes));
  for (std::int64_t x = 0; x < img.width; ++x) {
    // Compacting in place works because each write at x * n + c lies below every position still to
    // be read.
    set_mask_bit(run.mask, x, image_sample(run.rows, x * (n + 1), img.bits) != 0);
    for (int c = 0; c < n; ++c)
      put_sample(run.rows, x * n + c, img.bits, image_sample(run.rows, x * (n + 1) + c + 1, img.bits));
  }
  if (img.mask_invert) complement(run.mask, mask_bytes);
}

void read_rows(RUN& run) {
  // Bytes of a 1-bit mask row, also used for the fill after data ends.
  const std::int64_t mask_bytes = (img.mask_width + 7) / 8;
  switch (img.masking) {
    case MASKING_NONE:
      for (int i = 0; i < img.height; ++i) {
        read_image_row(run);
        pass_row(run, i, run.rows);
      }
      return;
    case MASKING_INTERLEAVE_SAMPLES: {
      // One packed row holds n + 1 samples for every pixel.
      const std::int64_t bytes = packed_bytes(std::int64_t{img.width} * (img.ncomp + 1), img.bits);
      for (int i = 0; i < img.height; ++i) {
        read_source(run.data, 0, run.rows, bytes);
        if (!run.data.ended) split_interleaved_row(run);
        else std::memset(run.mask, 0xFF, static_cast<std::size_t>(mask_bytes));
        pass_mask_row(run, i, run.mask);
        pass_row(run, i, run.rows);
      }
      return;
    }
    case MASKING_INTERLEAVE_ROWS: {
      // Rows are read in blocks by the height ratio. A mask 200 rows high over a 100-row image
      // reads 2 mask rows, then 1 image row; a 50-row mask reads 1, then 2.
      const int image_per_block = img.mask_height < img.height ? img.height / img.mask_height : 1;
      const int mask_per_block = img.mask_height > img.height ? img.mask_height / img.height : 1;
      int mi = 0, ii = 0;
      while (mi < img.mask_height || ii < img.height) {
        for (int k = 0; k < mask_per_block && mi < img.mask_height; ++k, ++mi) {
          // In this form the mask rows come from the image's own data source.
          read_mask_row(run, run.data, mask_bytes);
          pass_mask_row(run, mi, run.mask);
        }
        for (int k = 0; k < image_per_block && ii < img.height; ++k, ++ii) {
          read_image_row(run);
          pass_row(run, ii, run.rows);
        }
      }
      return;
    }
    case MASKING_SEPARATE:
    case MASKING_SOFT: {
      const bool soft = img.masking == MASKING_SOFT;
      const std::int64_t bytes = soft ? packed_bytes(img.mask_width, img.mask_bits) : mask_bytes;
      // The whole mask is read from its own source before any image row; soft mask rows go through
      // mask_pipeline_run first.
      for (int i = 0; i < img.mask_height; ++i) {
        if (soft) {
          read_source(run.mask_data, 0, run.mask, bytes);
          pass_mask_row(run, i, mask_pipeline_run(run.mask));
        } else {
          read_mask_row(run, run.mask_data, bytes);
          pass_mask_row(run, i, run.mask);
        }
      }
      for (int i = 0; i < img.height; ++i) {
        read_image_row(run);
        pass_row(run, i, run.rows);
      }
      return;
    }
    case MASKING_COLOR_KEY:
      for (int i = 0; i < img.height; ++i) {
        read_image_row(run);
        color_key_row(run);
        pass_mask_row(run, i, run.mask);
        pass_row(run, i, run.rows);
      }
      return;
    default:
      std::printf("masking: %d\n", img.masking);
      // Any other masking value is printed and refused.
      raise_undefinedresult();
  }
}

void build_clip_rectangle(int width, int height) {
  // The current path is replaced by the rectangle 0..width by 0..height, transformed by the CTM,
  // and the clip is narrowed to it with the nonzero rule.
  path_release(gstate.path);
  const POINT corners[4] = {matrix_transform_point(gstate.ctm, 0, 0), matrix_transform_point(gstate.ctm, width, 0),
                            matrix_transform_point(gstate.ctm, width, height),
                            matrix_transform_point(gstate.ctm, 0, height)};
  for (int i = 0; i < 4; ++i) path_append_point(gstate.path, corners[i], i == 0 ? PK_MOVETO : PK_LINETO);
  path_close(gstate.path);
  clip_current_path(RULE_NONZERO);
}

void set_bbox_from_clip() {
  // A zero box when the clip is empty; callers treat a box without positive width and height as
  // nothing to paint.
  std::fill(img.bbox, img.bbox + 4, 0.0);
  if (path_empty(gstate.clip)) return;
  const BBOX box = path_bbox_exact(gstate.clip->tail);
  img.bbox[0] = box.llx;
  img.bbox[1] = box.lly;
  img.bbox[2] = box.urx;
  img.bbox[3] = box.ury;
}

// Clears the running flag however image_run ends.
struct RUNNING_GUARD {
  RUNNING_GUARD() { image_running = true; }
  ~RUNNING_GUARD() { image_running = false; }
  // Once every row is read the data sources and the row buffer are free: a
  // device may paint an image of its own from end_image (a stencil in a
  // shading pattern paints the shading as a raster image).
  void rows_read() { image_running = false; }
};

}  // namespace

// Reads sample i of a packed row, with the most significant bit first. For example, bits = 2 and i
// = 5 give bit 10, shift 8 - 2 - 2 = 4, and (row[1] >> 4) & 3. A 12-bit sample at i = 1 is the low
// nibble of row[1] followed by row[2].
std::uint32_t image_sample(const unsigned char* row, std::int64_t i, int bits) {
  switch (bits) {
    case 8:
      return row[i];
    case 12: {
      const std::int64_t bit = i * 12;
      const unsigned char* p = row + bit / 8;
      return bit % 8 == 0 ? (std::uint32_t{p[0]} << 4) | (p[1] >> 4) : ((std::uint32_t{p[0]} & 0x0F) << 8) | p[1];
    }
    default: {
      const std::int64_t bit = i * bits;
      const int shift = 8 - bits - static_cast<int>(bit % 8);
      return (row[bit / 8] >> shift) & ((1u << bits) - 1);
    }
  }
}

unsigned char* image_row_buffer() { return row_buffer.data(); }

// Starts an 8-bit raster of ncomp interleaved components in the current CTM and returns the row
// buffer to fill. It changes the current path and clip of the current graphics state. It returns
// null without calling begin_image when the clipped box is empty or there is no device.
unsigned char* image_begin_raster(int width, int height, int ncomp, const double* decode) {
  // Refused while image_run reads rows, because both use img and row_buffer.
  if (image_running) raise_limitcheck();
  const std::int64_t bytes = std::int64_t{width} * ncomp;
  if (bytes > MAX_IMAGE_ROW_BUFFER) raise_limitcheck();
  img = IMAGE{};
  img.matrix = gstate.ctm;
  build_clip_rectangle(width, height);
  set_bbox_from_clip();
  if (!(img.bbox[0] < img.bbox[2] && img.bbox[1] < img.bbox[3]) || !gstate.outdev) return nullptr;
  img.width = width;
  img.height = height;
  img.bits = img.out_bits = 8;
  img.ncomp = ncomp;
  img.decode = decode;
  img.nsources = 1;
  img.row_bytes[0] = img.row_bytes[1] = width;
  img.source_row_bytes = bytes;
  if (row_buffer.size() < static_cast<std::size_t>(bytes)) row_buffer.resize(static_cast<std::size_t>(bytes));
  gstate.outdev->begin_image(&img);
  return row_buffer.data();
}

// 1 for indexed, the separation's count, or else 1, 3 or 4 from the colour; a pattern is refused.
int image_color_components() {
  if (gstate.pattern_kind != 0) raise_undefinedresult();
  if (gstate.indexed) return 1;
  if (gstate.separation) return gstate.separation->count();
  const int n = dcolor_count(gstate.color);
  if (n != 1 && n != 3 && n != 4) {
    std::printf("unsupported colorspace F: %d\n", n);
    raise_undefinedresult();
  }
  return n;
}

void get_decode_values(const OBJ& array, double* out, int n) {
  OBJ* e = array_elements(array);
  for (int i = 0; i < n; ++i) {
    OBJ v = e[i];
    // Only integers and reals are accepted; anything else is typecheck.
    if (v.objtype() != xINT && v.objtype() != REAL) error_typecheck();
    out[i] = get_number(&v);
  }
}

void image_run(const IMAGE_ARGS& a) {
  if (image_running) raise_limitcheck();
  RUNNING_GUARD running;
  // Only multi-source colorimage has one source per component.
  const int nsources = a.multi ? a.ncomp : 1;
  // imagemask passes bits of -1 or 0 as its polarity, and these are read as 1-bit samples.
  const int read_bits = a.bits <= 0 ? 1 : a.bits;
  // 64-bit sizes, capped.
  const std::int64_t row_bytes = packed_bytes(a.width, read_bits);
  const std::int64_t source_row_bytes = a.multi ? row_bytes : packed_bytes(std::int64_t{a.width} * a.ncomp, read_bits);
  // Image room plus 8 spare bytes; the mask row starts at offset need. For example, width 100, 8
  // bits and 3 components from one source give 300 + 8 = 308.
  std::int64_t need = row_bytes * a.ncomp + 8;
  if (a.masking == MASKING_INTERLEAVE_SAMPLES) need = packed_bytes(std::int64_t{a.width} * (a.ncomp + 1), read_bits) + 8;
  need = std::max(need, source_row_bytes * nsources + 8);
  std::int64_t mask_bytes = 0;
  if (a.masking == MASKING_SOFT) {
    // A soft mask takes 1, 2, 4, 8 or 12 bits and a Decode of one pair or none.
    if (a.mask_bits != 1 && a.mask_bits != 2 && a.mask_bits != 4 && a.mask_bits != 8 && a.mask_bits != 12)
      raise_rangecheck();
    if (!a.mask_decode.empty() && a.mask_decode.size() != 2) raise_rangecheck();
  }
  if (a.masking != MASKING_NONE)
    mask_bytes = a.masking == MASKING_SOFT ? packed_bytes(a.mask_width, a.mask_bits) : (std::int64_t{a.mask_width} + 7) / 8;
  if (need + mask_bytes > MAX_IMAGE_ROW_BUFFER) raise_limitcheck();

  // The sources are held against collection while procedures run.
  STACKOBJECT held(make_array(nsources + 1, current_alloc_vm_byte()));
  // Holds the nsources sources followed by the mask source; img.sources and img.mask_source point
  // into it.
  OBJ* kept = array_elements(held.obj);
  for (int k = 0; k < nsources; ++k) kept[k] = a.sources[static_cast<std::size_t>(k)];
  kept[nsources] = a.mask_source;

  img = IMAGE{};
  img.width = a.width;
  img.height = a.height;
  img.bits = a.bits;
  img.out_bits = a.bits;
  img.ncomp = a.ncomp;
  img.nsources = nsources;
  img.family = a.family;
  img.row_bytes[0] = img.row_bytes[1] = row_bytes;
  img.source_row_bytes = source_row_bytes;
  decode_values = a.decode;
  bool identity = true;
  // Decode counts as the identity when every pair is within 0.001 of 0, 1. img.decode is then
  // null, as it also is for masks.
  for (std::size_t i = 0; i < decode_values.size(); ++i)
    identity = identity && std::fabs(decode_values[i] - (i % 2 ? 1.0 : 0.0)) <= 0.001;
  img.decode = identity || a.bits <= 0 ? nullptr : decode_values.data();
  img.sources = kept;
  img.mask_width = a.mask_width;
  img.mask_height = a.mask_height;
  img.mask_bits = a.mask_bits;
  // Prepares the device's unpacking of soft mask rows before any are read.
  if (a.masking == MASKING_SOFT)
    device_pipeline_unpack(a.mask_bits, a.mask_width, a.mask_decode.empty() ? nullptr : a.mask_decode.data());
  img.mask_invert = a.mask_invert;
  img.masking = a.masking;
  img.mask_source = a.masking != MASKING_NONE ? kept + nsources : nullptr;

  if (row_buffer.size() < static_cast<std::size_t>(need + mask_bytes))
    row_buffer.resize(static_cast<std::size_t>(need + mask_bytes));

  RUN run;
  run.device = gstate.outdev;
  run.rows = row_buffer.data();
  // The mask row comes right after the image part of the buffer.
  run.mask = run.rows + need;
  run.key = a.mask_color;
  for (int k = 0; k < nsources; ++k) run.data.readers.push_back({kept[k]});
  // The interleaved forms report a procedure's bad result as ioerror, and the separate mask source
  // always does.
  run.data.soft_errors = a.masking == MASKING_INTERLEAVE_SAMPLES || a.masking == MASKING_INTERLEAVE_ROWS;
  run.mask_data.readers.push_back({kept[nsources]});
  run.mask_data.soft_errors = true;

  const int depth = gstack_depth();
  bool begun = false;
  try {
    // Under a gsave the CTM becomes the inverse of the image matrix times the CTM, so image space
    // 0..width by 0..height maps onto the page, and the clip there gives the box. A matrix with
    // |det| below 1e-12 is undefinedresult.
    op_gsave();
    path_release(gstate.path);
    MATRIX inverse;
    if (std::fabs(matrix_determinant(a.matrix)) < 1e-12) raise_undefinedresult();
    matrix_invert(a.matrix, inverse);
    MATRIX m;
    matrix_multiply(inverse, gstate.ctm, m);
    gstate.ctm = m;
    ctm_changed();
    img.matrix = m;
    if (a.width > 0 && a.height > 0) build_clip_rectangle(a.width, a.height);
    set_bbox_from_clip();
    // On an unselected page rows are read but not passed, unless a show is in progress.
    const bool unselected = image_hooks.page_not_selected && image_hooks.page_not_selected() &&
                            !(image_hooks.show_depth && image_hooks.show_depth() > 0);
    run.pass = a.width > 0 && a.height > 0 && !unselected && img.bbox[0] < img.bbox[2] && img.bbox[1] < img.bbox[3] &&
               run.device;
    if (run.pass) {
      run.device->begin_image(&img);
      begun = true;
    }
    // The state is restored before any data is read, so procedures run in the caller's state; img
    // keeps the image matrix and box.
    op_grestore();
    {
      // Data procedures run while the device holds an open image.
      PROCEDURE_FENCE fence;
      read_rows(run);
      fence.leave();
    }
    // Clears the running flag before end_image, so the device may start another image from there.
    running.rows_read();
    if (begun) {
      begun = false;
      run.device->end_image();
    }
  } catch (const PS_UNWIND&) {
    // The graphics-state stack goes back to its depth before the gsave, and a begun device image
    // is closed before the error goes on.
    grestore_to(depth);
    if (begun) run.device->end_image();
    throw;
  }
}

namespace {

// ---- operators ----

void check_painting_allowed(bool mask) {
  // imagemask is allowed in glyph-cache mode; image and colorimage are undefined there.
  if (!mask && gstate.devicemode == DEVICEMODE_GLYPH_CACHE) raise_undefined();
}

int int_operand(int depth) { return get_int(check_operand_type(depth, xINT)); }

void operand_size(int depth, int& out) {
  const int v = int_operand(depth);
  // Width and height must be 0..32767. A zero is accepted and paints nothing, because run.pass
  // needs both to be positive.
  if (v < 0 || v > 32767) raise_limitcheck();
  out = v;
}

void check_bits(int bits) {
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 12) raise_rangecheck();
}

MATRIX matrix_operand(int depth) { return matrix_from_array(check_matrix_operand(depth, NEED_READ)); }

// ---- dictionary forms ----

int dict_int(const OBJ& dict, const char* name, int lo, int hi) {
  // A required integer key: typecheck for a non-integer and rangecheck outside lo..hi.
  OBJ* v = dict_get_required(dict, name_obj(name));
  if (v->objtype() != xINT) error_typecheck();
  const int n = get_int(v);
  if (n < lo || n > hi) error_rangecheck();
  return n;
}

OBJ readable_array(const OBJ& dict, const char* name) {
  OBJ* v = dict_get_required(dict, name_obj(name));
  if (v->objclass() != (ARRAY & CLASS_MASK)) error_typecheck();
  if (v->access() > ACCESS_READONLY) error_invalidaccess();
  return *v;
}

struct DICT_IMAGE {
  MATRIX matrix;
  int width = 0, height = 0, bits = 0;
  std::vector<OBJ> sources;
  bool multi = false;
  std::vector<double> decode;
  bool has_source = false;
};

// The keys every image dictionary shares. `mask`: a mask (one source);
// source_rule 0: DataSource required, 1: forbidden.
DICT_IMAGE read_image_dict(const OBJ& dict, int ncomp, bool mask, int source_rule, int max_bits) {
  DICT_IMAGE d;
  d.width = dict_int(dict, "Width", 1, 65535);
  d.height = dict_int(dict, "Height", 1, 65535);
  d.bits = dict_int(dict, "BitsPerComponent", 1, max_bits);
  // A power of two or 12, so 3 or 6 is rangecheck.
  if (d.bits != 12 && (d.bits & (d.bits - 1)) != 0) error_rangecheck();
  OBJ matrix = readable_array(dict, "ImageMatrix");
  if (matrix.size != 6) error_rangecheck();
  for (int i = 0; i < 6; ++i) {
    const int t = array_elements(matrix)[i].objtype();
    if (t != xINT && t != REAL) error_typecheck();
  }
  d.matrix = matrix_from_array(&matrix);
  OBJ decode = readable_array(dict, "Decode");
  // Decode needs one pair per component.
  if (decode.size != 2 * ncomp) error_rangecheck();
  d.decode.assign(static_cast<std::size_t>(2 * ncomp), 0.0);
  get_decode_values(decode, d.decode.data(), 2 * ncomp);
  OBJ* multi = dict_get_noted(dict, name_obj("MultipleDataSources"));
  if (multi) {
    if (multi->objtype() != xBOOL) error_typecheck();
    d.multi = multi->value != 0;
  }
  if (d.multi && mask) error_rangecheck();
  // source_rule: 0 required, 1 forbidden, 2 none needed.
  OBJ* source = dict_get_noted(dict, name_obj("DataSource"));
  if (source_rule == 1) {
    if (source) error_typecheck();
    return d;
  }
  if (!source) error_undefined();
  d.has_source = true;
  // Several sources: an array, not a procedure, of ncomp sources that all have the same type.
  if (d.multi && ncomp > 1) {
    if (source->objclass() != (ARRAY & CLASS_MASK) || is_proc(*source)) error_typecheck();
    if (source->access() > ACCESS_READONLY) error_invalidaccess();
    if (source->size != ncomp) error_rangecheck();
    OBJ* e = array_elements(*source);
    for (int i = 0; i < ncomp; ++i) {
      if (!is_source(e[i]) || e[i].objtype() != e[0].objtype()) error_typecheck();
      if (e[i].access() > ACCESS_READONLY) error_invalidaccess();
      d.sources.push_back(e[i]);
    }
  } else {
    OBJ s = *source;
    // MultipleDataSources with one component uses the array's first element as the only source and
    // reads it as a single source.
    if (d.multi) {
      if (s.objclass() != (ARRAY & CLASS_MASK) || is_proc(s) || s.size < 1) error_typecheck();
      s = array_elements(s)[0];
      d.multi = false;
    }
    if (!is_source(s)) error_typecheck();
    d.sources.push_back(s);
  }
  return d;
}

// Moves the sources and decode out of d, which is not read again.
void args_from(IMAGE_ARGS& a, DICT_IMAGE& d, int ncomp) {
  a.matrix = d.matrix;
  a.width = d.width;
  a.height = d.height;
  a.bits = d.bits;
  a.ncomp = ncomp;
  a.sources = std::move(d.sources);
  a.multi = d.multi;
  a.decode = std::move(d.decode);
}

OBJ sub_dict(const OBJ& dict, const char* name) {
  OBJ* v = dict_get_required(dict, name_obj(name));
  if (v->objtype() != DICT) error_typecheck();
  return *v;
}

void run_dict_image(const OBJ& dict, bool mask) {
  // The dictionary is held for the collector while its keys are read and the image runs.
  STACKOBJECT held(dict);
  const int type = dict_int(dict, "ImageType", 1, 4);
  // imagemask takes only ImageType 1, and ImageType 2 is rangecheck.
  if (mask && type != 1) error_typecheck();
  if (type == 2) error_rangecheck();
  IMAGE_ARGS a;
  if (type == 1) {
    const int ncomp = mask ? 1 : image_color_components();
    DICT_IMAGE d = read_image_dict(dict, ncomp, mask, 0, mask ? 1 : 12);
    const bool invert = d.decode[0] > d.decode[1];
    args_from(a, d, ncomp);
    if (mask) {
      // A mask Decode of 1 0 inverts it and gives bits -1, the same as imagemask's true polarity.
      a.bits = invert ? -1 : 0;
      a.decode.clear();
    }
  } else if (type == 3) {
    const int ncomp = image_color_components();
    const int interleave = dict_int(dict, "InterleaveType", 1, 3);
    OBJ data_dict = sub_dict(dict, "DataDict");
    OBJ mask_dict = sub_dict(dict, "MaskDict");
    if (dict_int(data_dict, "ImageType", 1, 1) != 1) error_rangecheck();
    DICT_IMAGE d = read_image_dict(data_dict, ncomp, false, 0, 12);
    if (d.multi && interleave != 3) error_rangecheck();
    dict_int(mask_dict, "ImageType", 1, 1);
    // The mask dictionary needs a DataSource for InterleaveType 3 and must not have one for 1 and
    // 2.
    DICT_IMAGE m = read_image_dict(mask_dict, 1, true, interleave == 3 ? 0 : 1, 12);
    // Type 1 needs the mask to match the image in bits and size; types 2 and 3 need a 1-bit mask,
    // and type 2 needs heights where one divides the other.
    if (interleave == 1 && (m.bits != d.bits || m.width != d.width || m.height != d.height)) error_typecheck();
    if (interleave != 1 && m.bits != 1) error_typecheck();
    if (interleave == 2 && d.height % m.height != 0 && m.height % d.height != 0) error_typecheck();
    a.mask_invert = m.decode[0] > m.decode[1];
    a.mask_width = m.width;
    a.mask_height = m.height;
    if (interleave == 3) a.mask_source = m.sources[0];
    args_from(a, d, ncomp);
    // The InterleaveType number is stored as the masking kind.
    a.masking = static_cast<std::uint8_t>(interleave);
  } else {
    const int ncomp = image_color_components();
    DICT_IMAGE d = read_image_dict(dict, ncomp, false, 0, 12);
    OBJ colors = readable_array(dict, "MaskColor");
    // MaskColor holds n exact values or n min, max pairs, and integers only.
    if (colors.size != ncomp && colors.size != 2 * ncomp) error_rangecheck();
    for (int i = 0; i < colors.size; ++i) {
      const OBJ& e = array_elements(colors)[i];
      if (e.objtype() != xINT) error_typecheck();
      a.mask_color.push_back(static_cast<std::int32_t>(static_cast<std::int32_t>(e.value)));
    }
    args_from(a, d, ncomp);
    a.masking = MASKING_COLOR_KEY;
    a.mask_width = a.width;
    a.mask_height = a.height;
  }
  clear_noted_key();
  image_run(a);
}

bool dict_form() {
  check_stack_count(1);
  const OBJ& top = *opnd(1);
  // Any operand other than a dictionary must be a data source, as the top of the five-operand
  // form.
  if (top.objtype() == DICT) return true;
  if (!is_source(top)) raise_typecheck();
  return false;
}

// image and imagemask: a dictionary, or five operands whose third is the
// bits (image) or the polarity (imagemask).
void image_operator(bool mask) {
  check_painting_allowed(mask);
  if (dict_form()) {
    // The dictionary is copied before the run and popped only after the run returns.
    const OBJ dict = *opnd(1);
    run_dict_image(dict, mask);
    op_pop(1);
    return;
  }
  check_stack_count(5);
  IMAGE_ARGS a;
  a.sources.push_back(*opnd(1));
  a.matrix = matrix_operand(2);
  if (mask) {
    // A polarity of true becomes bits -1 (inverted) and false becomes 0.
    a.bits = check_operand_type(3, xBOOL)->value ? -1 : 0;
  } else {
    a.bits = int_operand(3);
    check_bits(a.bits);
    a.family = color_families().gray;
  }
  operand_size(4, a.height);
  operand_size(5, a.width);
  // The operands are popped before the run, so data procedures see the stack below them.
  op_pop(5);
  image_run(a);
}

void op_image(OBJ*) { image_operator(false); }
void op_imagemask(OBJ*) { image_operator(true); }

void op_colorimage(OBJ*) {
  check_painting_allowed(false);
  check_stack_count(2);
  const int n = int_operand(1);
  const bool multi = check_operand_type(2, xBOOL)->value != 0;
  if (n != 1 && n != 3 && n != 4) raise_rangecheck();
  const int nsources = multi ? n : 1;
  // From the top: n, multi, the sources, then matrix, bits, height and width.
  check_stack_count(2 + nsources + 4);
  IMAGE_ARGS a;
  a.ncomp = n;
  a.family = n == 1 ? color_families().gray : n == 3 ? color_families().rgb : color_families().cmyk;
  a.multi = multi && n > 1;
  for (int k = 0; k < nsources; ++k) {
    // Sources are taken deepest first, so sources[0] is the one next to the matrix; each must be a
    // source of the same type as that one.
    const OBJ& s = *opnd(2 + nsources - k);
    if (!is_source(s) || s.objtype() != opnd(2 + nsources)->objtype()) raise_typecheck();
    a.sources.push_back(s);
  }
  if (!a.multi) a.sources.resize(1);
  const int base = 2 + nsources;
  a.matrix = matrix_operand(base + 1);
  a.bits = int_operand(base + 2);
  check_bits(a.bits);
  operand_size(base + 3, a.height);
  operand_size(base + 4, a.width);
  op_pop(base + 4);
  image_run(a);
}

const OPENTRY image_ops[] = {
    {"image", op_image},
    {"imagemask", op_imagemask},
    {"colorimage", op_colorimage},
};

}  // namespace

void register_image_operators() { register_operators(OPDICT::system, image_ops); }

}  // namespace q5
