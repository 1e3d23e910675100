// The PDF writer's images: each image or stencil mask the imaging model
// hands over becomes an image XObject drawn with "Do".
//
// Only the part of the image the clip lets through is written (its sample
// window, widened to whole bytes); an image a constant transfer makes
// uniform is one sample; an image too thin to be seen is stretched;
// `Fix1pix` grows every image by a hair so adjacent images leave no gap.
// Indexed images are written in their base space, masked ones with a
// stencil /Mask. DCT (JPEG) data can go into the file unchanged: a filter
// slipped under the DCT decoder copies the bytes it reads, up to the end
// of the JPEG data, into the image object. Images are registered objects,
// so an image used again (on another page too) is stored once.
//
// Images in a CIE-based space no PDF space expresses (CIEBasedDEF and DEFG
// tables, decodings that are no power) have their samples converted to Lab
// as they pass (CIE_LAB_SAMPLER).
//
// Soft masks are not written: their rows reach the preview only, the
// image is written without them (one warning per image) and the page
// information says the page has transparency.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/Checked.h"
#include "q5/core/filters/Filter.h"
#include "q5/core/filters/FilterKit.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"
#include "q5/devices/page/ImageGeometry.h"
#include "q5/devices/page/JpegPass.h"
#include "q5/devices/page/TrimFinder.h"
#include "q5/devices/page/WriterSwitches.h"
#include "q5/devices/pdfwriter/PdfWriter.h"
#include "q5/devices/pdfwriter/RowDeflater.h"
#include "q5/graphics/color/CieColor.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/color/Transfer.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

// Copies the JPEG data read through it into the image object.
class JPEGPASSPDF : public JPEG_PASS_FILTER {
public:
  using JPEG_PASS_FILTER::JPEG_PASS_FILTER;
  void gc_mark(GC_MARKER& marker) override { mark_decoder(this, sizeof *this, marker); }
  const char* name() const override { return "JPEGPassPDF"; }

  // Where the bytes go; null once the image is done.
  static inline std::string* sink = nullptr;

private:
  void passed(const std::uint8_t* bytes, std::size_t count) override {
    if (sink) sink->append(reinterpret_cast<const char*>(bytes), count);
  }
};

constexpr int kGrayTransfer = 3;  // the transfer of the gray component

// One image being written.
struct PDF_IMAGE_JOB {
  IMAGE im;
  int x0 = 0, y0 = 0, W = 0, H = 0;
  std::int64_t bytes_per_row = 0;  // 0: nothing is written
  std::int64_t byte_offset = 0;
  std::int64_t mask_bytes_per_row = 0, mask_byte_offset = 0;
  int mask_y0 = 0, mask_H = 0;
  int row_counter = 0;
  int rows_passed = 0;  // an image ended before its last row is not written
  int bits = 8;  // of the written samples
  bool pass_through = false;
  bool unpack = false;     // indexed 1, 2, 4 bits: one byte per sample
  bool wide = false;       // 12-bit samples written as 8-bit ones
  bool indexed = false;
  bool lab = false;        // samples converted to Lab
  std::vector<std::uint8_t> unpacked, interleaved, converted;
  std::uint8_t table[256][16] = {};
  int out_samples = 1;
  std::unique_ptr<PDFOBJ> image, mask;
  // A large image's rows are compressed as they come (null: kept raw and
  // compressed with the object).
  std::unique_ptr<ROW_DEFLATER> deflater;
  std::vector<std::uint8_t> out_row;  // an indexed row in its base space
  std::string draw;  // "q ... cm "
  std::string inline_keys;  // the dictionary as an inline image's keys
  bool inlinable = false;   // no mask object, no pass-through, a device space
  bool saved_clip_group = false;
  bool soft_warned = false;
};

PDF_IMAGE_JOB job;
CIE_LAB_SAMPLER lab_sampler;  // kept while images in the same space come

// The written colour space: a family named by colorimage, else the space
// of the current colour (for an Indexed space, once an entry is set, its
// base): a device family by name, a CIE-based one with its dictionary, a
// Separation or DeviceN space as its array.
OBJ image_space(const IMAGE& im, bool indexed) {
  if (im.family != 0 && !indexed) return name_obj(system_name(im.family));
  const COLOR_FAMILIES& f = color_families();
  // The samples of a Separation or DeviceN image are its tints: the space
  // is written with them. (An indexed image's table holds the colours the
  // current colour converts to, so its space is theirs, below.)
  const OBJ current = gstate.colorspace;
  if (!indexed && current.objclass() == (ARRAY & CLASS_MASK) && current.size == 4) {
    OBJ s = current;
    const OBJ name = *array_element(&s, 0);
    if (name.objtype() == LITNAME &&
        (name_record(name)->index == f.separation || name_record(name)->index == f.devicen))
      return current;
  }
  const std::int32_t family = dcolor_family(gstate.color);
  if ((family == f.cie_a || family == f.cie_abc) && gstate.cie) {
    OBJ space = make_array(2, current_alloc_vm_byte());
    array_elements(space)[0] = name_obj(system_name(family));
    array_elements(space)[1] = gstate.cie->dict;
    return space;
  }
  if (family > 0) return name_obj(system_name(family));
  return name_obj("DeviceGray");
}

}  // namespace

// Images of more bytes than this are compressed row by row as they arrive.
constexpr std::int64_t kStreamedImageBytes = 16384;

void PDFWRITER::writer_begin_image(IMAGE* image) {
  job.image.reset();
  job.mask.reset();
  job.deflater.reset();
  JPEGPASSPDF::sink = nullptr;
  job.im = *image;
  job.bytes_per_row = 0;
  job.soft_warned = false;
  const IMAGE& im = job.im;
  if (!im.sources) return;
  const bool masked = im.masking != MASKING_NONE && im.masking != MASKING_SOFT;
  job.pass_through = !update_mode && in_main_page() && im.nsources == 1 && writer_pass_jpeg() && !writer_switches.skip_images &&
                     im.masking == MASKING_NONE && im.bits == 8 && image_source_is_filter(im.sources[0], "DCTDecode");
  job.unpack = false;
  job.wide = false;
  job.lab = false;
  if (trim_finder.get_box_only) return;
  job.indexed = gstate.indexed && im.bits > 0;
  // Indexed samples of other than 8 bits become one byte each; 12-bit
  // samples (which PDF does not have) their high 8 bits.
  job.unpack = job.indexed && im.bits != 8;
  job.wide = im.bits == 12 && !job.indexed;
  job.bits = im.bits <= 0 ? 1 : (job.unpack || job.wide) ? 8 : im.bits;
  job.rows_passed = 0;

  // The visible part of the image, in samples.
  MATRIX m = image_inverse(im.matrix);
  BBOX e = image_mapped_box(m, im.bbox[0], im.bbox[1], im.bbox[2], im.bbox[3]);
  e.llx = std::clamp(e.llx, 0.0, double(im.width)), e.urx = std::clamp(e.urx, 0.0, double(im.width));
  e.lly = std::clamp(e.lly, 0.0, double(im.height)), e.ury = std::clamp(e.ury, 0.0, double(im.height));
  if (!(e.urx > e.llx) || !(e.ury > e.lly)) return;
  begin_page();
  add_to_page_box(BBOX{im.bbox[0], im.bbox[1], im.bbox[2], im.bbox[3]});
  // Samples that only conversion expresses are written as Lab, 8 bits.
  std::int32_t lab_space = 0;
  const COLOR_FAMILIES& families = color_families();
  const std::int32_t current = dcolor_family(gstate.color);
  if (im.bits > 0 && !job.indexed && im.family == 0 && !gstate.separation && gstate.cie &&
      (current == families.cie_a || current == families.cie_abc || current == families.cie_def ||
       current == families.cie_defg)) {
    PDF_CIE_FORM::KIND kind;
    lab_space = cie_space_object(*gstate.cie, false, &kind);
    job.lab = kind == PDF_CIE_FORM::converted;
  }
  if (job.lab) {
    job.unpack = job.wide = job.pass_through = false;
    job.bits = 8;
  }
  int x0 = static_cast<int>(std::floor(e.llx)), y0 = static_cast<int>(std::floor(e.lly));
  int x1 = static_cast<int>(std::ceil(e.urx)), y1 = static_cast<int>(std::ceil(e.ury));
  bool uniform = im.bits > 0 && transfer_is_constant();
  if (uniform) job.pass_through = false;
  // The mask's own size differs: image and mask are written whole.
  const bool mask_differs = masked && (im.mask_width != im.width || im.mask_height != im.height);
  if (job.pass_through || mask_differs) {
    uniform = false;
    x0 = y0 = 0, x1 = im.width, y1 = im.height;
  }
  if (uniform) {
    x0 = y0 = 0, x1 = y1 = 1;
    m = image_one_sample(m, im.width, im.height);
  }
  const bool thin = x1 - x0 < 3 || y1 - y0 < 3;
  if (masked && !mask_differs) x0 &= ~7;
  const int ncomp = im.bits <= 0 ? 1 : job.lab ? 3 : im.ncomp;
  if (job.bits == 8) {
    job.W = x1 - x0, job.H = y1 - y0;
    job.bytes_per_row = std::int64_t{job.W} * ncomp;
    // Converted rows start at the window.
    job.byte_offset = job.lab ? 0 : std::int64_t{x0} * ncomp;
  } else {
    const int d = 8 / job.bits;
    if (!uniform) {
      x0 -= x0 % d;
      x1 = std::min((x1 + d - 1) / d * d, im.width);
    }
    job.W = x1 - x0, job.H = y1 - y0;
    job.bytes_per_row = (std::int64_t{job.W} * ncomp + d - 1) / d;
    job.byte_offset = std::int64_t{x0} * ncomp / d;
  }
  job.x0 = x0, job.y0 = y0;
  m.tx -= x0, m.ty -= y0;
  if (thin) {
    MATRIX n = image_inverse(m);
    const PAGE_BOX raster = gstate.page_box ? *gstate.page_box : PAGE_BOX{};
    const BBOX page = image_mapped_box(m, raster.llx, raster.lly, raster.urx, raster.ury);
    image_stretch_thin(page.llx, page.urx, n.a, n.b, n.tx, n.ty);
    image_stretch_thin(page.lly, page.ury, n.c, n.d, n.tx, n.ty);
    m = image_inverse(n);
  }
  MATRIX q;
  matrix_multiply(pts2dev_, m, q);  // points to image
  if (writer_fix1pix()) q = image_fix1pix(q, job.W, job.H);
  const std::int64_t read_width = (std::int64_t{std::max(im.bits, 1)} * im.width * im.ncomp + 7) / 8;
  if (read_width < 1 || job.W < 1 || job.H < 1) raise_limitcheck();

  job.saved_clip_group = clip_group_open_;
  // The clip as it was before the image operator clipped to the image:
  // drawing the image clips to it anyway.
  PATHREF image_clip = gstate.clip;
  const std::uint8_t image_rule = gstate.clip_rule;
  const bool in_image_run = gstack_depth() > 0;
  struct CLIP_BACK {
    PATHREF& clip;
    std::uint8_t& rule;
    PATHREF kept;
    std::uint8_t kept_rule;
    ~CLIP_BACK() { clip = kept, rule = kept_rule; }
  } clip_back{gstate.clip, gstate.clip_rule, image_clip, image_rule};
  if (in_image_run) gstate.clip = gsp[-1].clip, gstate.clip_rule = gsp[-1].clip_rule;
  check_clip();
  if (im.bits > 0) write_gstate_params();
  else set_paint_colour(0);
  write_clip();
  gstate.clip = image_clip, gstate.clip_rule = image_rule;

  if (writer_switches.skip_images) {
    job.W = job.H = 1;
    job.bytes_per_row = job.bits == 8 ? ncomp : 1;
    job.row_counter = 0;
  }
  job.out_samples = ncomp;
  OBJ space = im.bits > 0 && !job.indexed ? image_space(im, false) : null_obj();
  if (job.indexed) {
    // The base-space bytes of every index, through the decode array.
    const DCOLOR saved = gstate.color;
    const std::int32_t saved_index = gstate.index;
    struct COLOUR_BACK {
      DCOLOR colour;
      std::int32_t index;
      ~COLOUR_BACK() { gstate.color = colour, gstate.index = index; }
    } colour_back{saved, saved_index};
    const int levels = (1 << im.bits) - 1;
    const int last = std::min(gstate.hival, 255);
    std::uint8_t entries[256][16] = {};
    for (int n = 0; n <= last; ++n) {
      set_indexed_color(n);
      const int count = dcolor_count(gstate.color);
      if (count > 16) raise_limitcheck();
      job.out_samples = count;
      for (int c = 0; c < count; ++c)
        entries[n][c] = static_cast<std::uint8_t>(std::clamp(dcolor_value(gstate.color, c), 0.0, 1.0) * 255 + 0.5);
    }
    // Every sample value has its row: one above hival (4-bit data under a
    // hival of 3, say), directly or through the decode array, paints the
    // last entry, as an index past the table does everywhere else. The
    // decoded index is the nearest whole number.
    for (int k = 0; k < 256; ++k) {
      int n = std::min(k, last);
      if (im.decode)
        n = common::ClampedFromDouble(im.decode[0] + (im.decode[1] - im.decode[0]) * k / levels + 0.5, 0, last);
      std::memcpy(job.table[k], entries[n], sizeof entries[n]);
    }
    space = image_space(im, true);
  }
  if (job.out_samples > 1 && !(uniform && transfer_map(gstate, kGrayTransfer, 0.0) == 1.0)) composite_ = true;
  // Separation and DeviceN spaces become the document's space objects;
  // the others are written as they stand.
  auto space_text = [&](const OBJ& sp) {
    if (job.lab) return " " + std::to_string(lab_space) + " 0 R";
    const std::int32_t special = special_space_object(sp, job.out_samples);
    if (special < 0) return write_colour_space(sp, false, true);
    return special > 0 ? " " + std::to_string(special) + " 0 R" : std::string();
  };
  if (update_mode) {
    if (im.bits > 0) space_text(space);
    job.bytes_per_row = 0;
    return;
  }
  // The unit square to points, the first row at the top.
  MATRIX unit{double(job.W), 0, 0, -double(job.H), 0, double(job.H)}, drawing;
  matrix_multiply(unit, image_inverse(q), drawing);
  job.draw = "q ";
  for (double v : {drawing.a, drawing.b, drawing.c, drawing.d, drawing.tx, drawing.ty}) job.draw += format_number(v) + " ";
  job.draw += "cm";
  job.image = PDFFILE::new_unnumbered_stream_object();
  std::string& dict = *job.image->dict();
  dict += "/Subtype/Image\r\n/Width " + std::to_string(job.W) + "\r\n/Height " + std::to_string(job.H) + "\r\n";
  if (masked && !writer_switches.skip_images) {
    const int mw = mask_differs ? im.mask_width : job.W, mh = mask_differs ? im.mask_height : job.H;
    job.mask_bytes_per_row = (std::int64_t{mw} + 7) / 8;
    job.mask_byte_offset = mask_differs ? 0 : x0 / 8;
    job.mask_y0 = mask_differs ? 0 : y0;
    job.mask_H = mh;
    job.mask = PDFFILE::new_unnumbered_stream_object();
    *job.mask->dict() += "/Subtype/Image\r\n/ImageMask true\r\n/Width " + std::to_string(mw) + "\r\n/Height " +
                         std::to_string(mh) + "\r\n";
    // Rows are appended one by one: the buffer is made once at its size
    // (up to a bound, so that a mask the data never fill costs nothing),
    // not grown through copies of a large mask again and again.
    constexpr std::int64_t kMaskReserveLimit = std::int64_t{1} << 26;
    job.mask->buffer().reserve(static_cast<std::size_t>(std::min(job.mask_bytes_per_row * mh, kMaskReserveLimit)));
  }
  // The same keys for an inline image (see write_image_objects).
  std::string& keys = job.inline_keys;
  job.inlinable = !job.mask && !job.pass_through;
  if (im.bits <= 0) {
    dict += "/ImageMask true\r\n";
    keys = "/IM true";
  } else {
    const std::string cs = space_text(space);
    dict += "/BitsPerComponent " + std::to_string(job.indexed ? 8 : job.bits) + "\r\n/ColorSpace" + cs + "\r\n";
    keys = "/BPC " + std::to_string(job.indexed ? 8 : job.bits) + " /CS" + cs;
    job.inlinable = job.inlinable && cs.rfind("/Device", 0) == 0;
  }
  if (job.lab) {
    dict += "/Decode[0 100 -128 127 -128 127]\r\n";
    keys += " /D[0 100 -128 127 -128 127]";
    const int levels = 1 << im.bits;
    if (!lab_sampler.built_for(*gstate.cie, im.decode, levels)) lab_sampler.build(gstate.cie, im.decode, levels);
  } else if (im.decode && !job.indexed && im.bits > 0) {
    dict += "/Decode[";
    keys += " /D[";
    for (int i = 0; i < 2 * job.out_samples; ++i) {
      dict += format_number(im.decode[i]) + " ";
      keys += format_number(im.decode[i]) + " ";
    }
    dict += "]\r\n";
    keys += "]";
  }
  if (im.bits == -1) {
    dict += "/Decode[1 0]\r\n";
    keys += " /D[1 0]";
  }
  if (!writer_switches.skip_images) job.row_counter = -y0;
  const std::int64_t row_out = job.indexed ? job.bytes_per_row * job.out_samples : job.bytes_per_row;
  if (!job.pass_through && in_main_page() && deflate_pdf() && !writer_switches.skip_images &&
      row_out * job.H >= kStreamedImageBytes && row_out <= ROW_DEFLATER::kMaxRowBytes) {
    auto deflater = std::make_unique<ROW_DEFLATER>();
    const int colors = job.indexed || job.lab ? job.out_samples : im.bits <= 0 ? 1 : im.ncomp;
    const int bits = job.indexed ? 8 : job.bits;
    if (deflater->begin(colors, bits, job.W) && deflater->bytes_per_row() == row_out) {
      job.deflater = std::move(deflater);
      job.out_row.resize(static_cast<std::size_t>(row_out));
    }
  }
  if (job.pass_through) {
    auto* dct = static_cast<DECODINGFILTER*>(file_stream(im.sources[0]));
    auto* pass = new_stream<JPEGPASSPDF>(false, dct->source, dct->close_source != 0);
    dct->source = pass;
    dct->close_source = 1;
    JPEGPASSPDF::sink = &job.image->buffer();
    dict += "/Filter/DCTDecode\r\n";
  }
}

void PDFWRITER::writer_pass_row(int, const unsigned char* samples) {
  ++job.rows_passed;
  if (job.bytes_per_row == 0 || job.pass_through || !job.image) return;
  const IMAGE& im = job.im;
  if (job.row_counter < 0 || job.row_counter >= job.H) {
    ++job.row_counter;
    return;
  }
  const unsigned char* row = samples;
  const int ncomp = im.bits <= 0 ? 1 : im.ncomp;
  if (im.nsources > 1) {
    // One row of each source: interleaved into pixels.
    if (im.bits != 1 && im.bits != 2 && im.bits != 4 && im.bits != 8) {
      out_printf("Noninterleaved image with %d bits\n", im.bits);
      raise_undefinedresult();
    }
    const std::int64_t total = std::int64_t{im.width} * ncomp;
    job.interleaved.assign(static_cast<std::size_t>((total * im.bits + 7) / 8), 0);
    for (std::int64_t x = 0; x < im.width; ++x)
      for (int c = 0; c < ncomp; ++c) {
        const std::uint32_t v = image_sample(samples + c * im.source_row_bytes, x, im.bits);
        const std::int64_t i = x * ncomp + c, bit = i * im.bits;
        job.interleaved[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(v << (8 - im.bits - bit % 8));
      }
    row = job.interleaved.data();
  }
  if (job.lab) {
    // The window's pixels as Lab.
    job.converted.resize(static_cast<std::size_t>(job.W) * 3);
    std::uint16_t v[4] = {0, 0, 0, 0};
    for (int x = 0; x < job.W; ++x) {
      const std::int64_t first = (std::int64_t{job.x0} + x) * ncomp;
      for (int c = 0; c < ncomp && c < 4; ++c) v[c] = static_cast<std::uint16_t>(image_sample(row, first + c, im.bits));
      lab_sampler.convert(v, &job.converted[static_cast<std::size_t>(x) * 3]);
    }
    row = job.converted.data();
  } else if (job.unpack || job.wide) {
    const std::int64_t total = std::int64_t{im.width} * ncomp;
    job.converted.resize(static_cast<std::size_t>(total));
    for (std::int64_t i = 0; i < total; ++i) {
      const std::uint32_t v = image_sample(row, i, im.bits);
      job.converted[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(job.wide ? v >> 4 : std::min<std::uint32_t>(v, 255));
    }
    row = job.converted.data();
  }
  std::string& out = job.image->buffer();
  if (job.deflater) {
    const std::uint8_t* written = row + job.byte_offset;
    if (job.indexed) {
      const std::size_t n = static_cast<std::size_t>(job.out_samples);
      for (std::int64_t i = 0; i < job.bytes_per_row; ++i)
        std::memcpy(job.out_row.data() + static_cast<std::size_t>(i) * n, job.table[row[job.byte_offset + i]], n);
      written = job.out_row.data();
    }
    job.deflater->row(written, out);
  } else if (job.indexed) {
    for (std::int64_t i = 0; i < job.bytes_per_row; ++i) {
      out.append(reinterpret_cast<const char*>(job.table[row[job.byte_offset + i]]), static_cast<std::size_t>(job.out_samples));
    }
  } else {
    out.append(reinterpret_cast<const char*>(row + job.byte_offset), static_cast<std::size_t>(job.bytes_per_row));
  }
  ++job.row_counter;
}

void PDFWRITER::writer_pass_mask_row(int row, const unsigned char* bits) {
  if (job.bytes_per_row == 0 || !job.image) return;
  if (job.im.masking == MASKING_SOFT) {
    if (!job.soft_warned) {
      job.soft_warned = true;
      out_printf("Soft mask not written: the image is written without it\n");
    }
    return;
  }
  if (!job.mask || row < job.mask_y0 || row >= job.mask_y0 + job.mask_H) return;
  job.mask->put(std::string_view(reinterpret_cast<const char*>(bits + job.mask_byte_offset),
                                 static_cast<std::size_t>(job.mask_bytes_per_row)));
}

void PDFWRITER::writer_end_image() {
  JPEGPASSPDF::sink = nullptr;
  if (job.bytes_per_row == 0 || !job.image) return;
  job.bytes_per_row = 0;
  bool complete = job.rows_passed >= job.im.height;
  if (complete && job.deflater) {
    // The rows are compressed already: the object only gets its end.
    complete = job.deflater->finish(job.image->buffer());
    if (complete) *job.image->dict() += job.deflater->filter_entries();
  }
  if (!complete) {
    // An error ended the image: what was written of it is dropped.
    job.image.reset();
    job.mask.reset();
    job.deflater.reset();
  } else {
    if (job.im.masking == MASKING_SOFT) page_soft_mask_ = true;
    write_image_objects();
  }
  if (clip_group_open_ && !job.saved_clip_group) close_clip_group();
  else if (!clip_group_open_ && job.saved_clip_group) open_clip_group();
}

void PDFWRITER::write_image_objects() {
  if (!in_main_page() && job.inlinable) {
    // Inside a glyph's procedure: the font outlives the page, so the
    // image goes into the procedure itself instead of the page's resources.
    static const char digits[] = "0123456789ABCDEF";
    std::string line = job.draw + " BI /W " + std::to_string(job.W) + " /H " + std::to_string(job.H) + " " +
                       job.inline_keys + " /F /AHx ID\r\n";
    const std::string& data = job.image->bytes();
    for (std::size_t i = 0; i < data.size(); ++i) {
      const auto b = static_cast<unsigned char>(data[i]);
      line += {digits[b >> 4], digits[b & 15]};
      if (i % 64 == 63) line += "\r\n";
    }
    write_content_line(line + ">\r\nEI Q");
    job.image.reset();
    return;
  }
  if (job.mask) {
    // Compressed by register_object once it is known to be new.
    const std::int32_t n = file_.register_object(std::move(job.mask));
    *job.image->dict() += "/Mask " + std::to_string(n) + " 0 R\r\n";
  }
  job.image->finish_stream(deflate_pdf() && !job.pass_through && !job.deflater);
  job.deflater.reset();
  const std::int32_t objnum = file_.register_object(std::move(job.image));
  const std::int32_t name = file_.add_resource(RES_XOBJECT, objnum);
  write_content_line(job.draw + " /R" + std::to_string(name) + " Do Q");
}

}  // namespace q5
