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

// The window of an image's samples that is written: columns x0 to x1 and
// rows y0 to y1, and m, device space to image space.
struct SAMPLE_WINDOW {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool uniform = false;       // one sample stands for the image
  bool mask_differs = false;  // the mask has a size of its own
  bool thin = false;          // too thin to be seen unless stretched
  int ncomp = 1;              // samples of a written pixel
  MATRIX m;
};

// A fresh job for the image; false when none of it is written: it has no
// data, or only its box is wanted.
bool start_image_job(const IMAGE& image, const PDFWRITER& writer) {
  job.image.reset();
  job.mask.reset();
  job.deflater.reset();
  JPEGPASSPDF::sink = nullptr;
  job.im = image;
  job.bytes_per_row = 0;
  job.soft_warned = false;
  const IMAGE& im = job.im;
  if (!im.sources) return false;
  // Indexed samples are written as the colours they look up, so they
  // cannot pass as JPEG data.
  job.pass_through = !writer.update_mode && writer.in_main_page() && im.nsources == 1 && writer_pass_jpeg() &&
                     !writer_switches.skip_images && im.masking == MASKING_NONE && im.bits == 8 && !gstate.indexed &&
                     image_source_is_filter(im.sources[0], "DCTDecode");
  job.unpack = false;
  job.wide = false;
  job.lab = false;
  if (trim_finder.get_box_only) return false;
  job.indexed = gstate.indexed && im.bits > 0;
  // Indexed samples of other than 8 bits become one byte each; 12-bit
  // samples (which PDF does not have) their high 8 bits.
  job.unpack = job.indexed && im.bits != 8;
  job.wide = im.bits == 12 && !job.indexed;
  job.bits = im.bits <= 0 ? 1 : (job.unpack || job.wide) ? 8 : im.bits;
  job.rows_passed = 0;
  return true;
}

// The visible part of the image, in samples (m: device to image space).
BBOX visible_samples(const IMAGE& im, const MATRIX& m) {
  BBOX e = image_mapped_box(m, im.bbox[0], im.bbox[1], im.bbox[2], im.bbox[3]);
  e.llx = std::clamp(e.llx, 0.0, double(im.width)), e.urx = std::clamp(e.urx, 0.0, double(im.width));
  e.lly = std::clamp(e.lly, 0.0, double(im.height)), e.ury = std::clamp(e.ury, 0.0, double(im.height));
  return e;
}

// The samples written for the visible part e: the visible ones (a masked
// image's from a whole byte of its mask on); the whole image when its JPEG
// data pass or its mask has a size of its own; one sample when a constant
// transfer makes it uniform.
SAMPLE_WINDOW sample_window(const IMAGE& im, const BBOX& e, const MATRIX& m, bool masked) {
  SAMPLE_WINDOW w;
  w.m = m;
  w.x0 = static_cast<int>(std::floor(e.llx)), w.y0 = static_cast<int>(std::floor(e.lly));
  w.x1 = static_cast<int>(std::ceil(e.urx)), w.y1 = static_cast<int>(std::ceil(e.ury));
  w.uniform = im.bits > 0 && transfer_is_constant();
  if (w.uniform) job.pass_through = false;
  w.mask_differs = masked && (im.mask_width != im.width || im.mask_height != im.height);
  if (job.pass_through || w.mask_differs) {
    w.uniform = false;
    w.x0 = w.y0 = 0, w.x1 = im.width, w.y1 = im.height;
  }
  if (w.uniform) {
    w.x0 = w.y0 = 0, w.x1 = w.y1 = 1;
    w.m = image_one_sample(w.m, im.width, im.height);
  }
  w.thin = w.x1 - w.x0 < 3 || w.y1 - w.y0 < 3;
  if (masked && !w.mask_differs) w.x0 &= ~7;
  w.ncomp = im.bits <= 0 ? 1 : job.lab ? 3 : im.ncomp;
  return w;
}

// The job's rows: their size and where they start in the image's rows;
// samples of fewer than 8 bits are taken in whole bytes.
void set_row_bytes(const IMAGE& im, SAMPLE_WINDOW& w) {
  const int ncomp = w.ncomp;
  if (job.bits == 8) {
    job.W = w.x1 - w.x0, job.H = w.y1 - w.y0;
    job.bytes_per_row = std::int64_t{job.W} * ncomp;
    // Converted rows start at the window.
    job.byte_offset = job.lab ? 0 : std::int64_t{w.x0} * ncomp;
  } else {
    const int d = 8 / job.bits;
    if (!w.uniform) {
      w.x0 -= w.x0 % d;
      w.x1 = std::min((w.x1 + d - 1) / d * d, im.width);
    }
    job.W = w.x1 - w.x0, job.H = w.y1 - w.y0;
    job.bytes_per_row = (std::int64_t{job.W} * ncomp + d - 1) / d;
    job.byte_offset = std::int64_t{w.x0} * ncomp / d;
  }
  job.x0 = w.x0, job.y0 = w.y0;
  w.m.tx -= w.x0, w.m.ty -= w.y0;
}

// Points to the window's samples (pts2dev: points to device space); an
// image too thin to be seen is stretched over a device pixel.
MATRIX points_to_samples(const SAMPLE_WINDOW& w, const MATRIX& pts2dev) {
  MATRIX m = w.m;
  if (w.thin) {
    MATRIX n = image_inverse(m);
    const PAGE_BOX raster = gstate.page_box ? *gstate.page_box : PAGE_BOX{};
    const BBOX page = image_mapped_box(m, raster.llx, raster.lly, raster.urx, raster.ury);
    image_stretch_thin(page.llx, page.urx, n.a, n.b, n.tx, n.ty);
    image_stretch_thin(page.lly, page.ury, n.c, n.d, n.tx, n.ty);
    m = image_inverse(n);
  }
  MATRIX q;
  matrix_multiply(pts2dev, m, q);
  if (writer_fix1pix()) q = image_fix1pix(q, job.W, job.H);
  return q;
}

// Images skipped (the writers' switch): one sample stands for each.
void write_one_sample(int ncomp) {
  job.W = job.H = 1;
  job.bytes_per_row = job.bits == 8 ? ncomp : 1;
  job.row_counter = 0;
}

// The base-space bytes of the Indexed entries 0 to last.
void read_index_entries(std::uint8_t (&entries)[256][16], int last) {
  for (int n = 0; n <= last; ++n) {
    set_indexed_color(n);
    const int count = dcolor_count(gstate.color);
    if (count > 16) raise_limitcheck();
    job.out_samples = count;
    for (int c = 0; c < count; ++c)
      entries[n][c] = static_cast<std::uint8_t>(std::clamp(dcolor_value(gstate.color, c), 0.0, 1.0) * 255 + 0.5);
  }
}

// The base-space bytes of every index, through the decode array.
void build_index_table(const IMAGE& im) {
  const int levels = (1 << im.bits) - 1;
  const int last = std::min(gstate.hival, 255);
  std::uint8_t entries[256][16] = {};
  read_index_entries(entries, last);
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
}

// The space the samples are written in (null for a stencil mask). An
// Indexed image's is its base: the current colour is the table's entries
// in turn, and the last of them while the space is read; it is put back
// after.
OBJ sample_space(const IMAGE& im, int ncomp) {
  job.out_samples = ncomp;
  if (!job.indexed) return im.bits > 0 ? image_space(im, false) : null_obj();
  struct COLOUR_BACK {
    DCOLOR colour;
    std::int32_t index;
    ~COLOUR_BACK() { gstate.color = colour, gstate.index = index; }
  } colour_back{gstate.color, gstate.index};
  build_index_table(im);
  return image_space(im, true);
}

// "q a b c d e f cm": the unit square to points, the first row at the top
// (q: points to the window's samples).
std::string drawing_text(const MATRIX& q) {
  MATRIX unit{double(job.W), 0, 0, -double(job.H), 0, double(job.H)}, drawing;
  matrix_multiply(unit, image_inverse(q), drawing);
  std::string draw = "q ";
  for (double v : {drawing.a, drawing.b, drawing.c, drawing.d, drawing.tx, drawing.ty}) draw += format_number(v) + " ";
  return draw + "cm";
}

// The stencil /Mask object of a masked image.
void open_mask_object(const IMAGE& im, const SAMPLE_WINDOW& w) {
  const int mw = w.mask_differs ? im.mask_width : job.W, mh = w.mask_differs ? im.mask_height : job.H;
  job.mask_bytes_per_row = (std::int64_t{mw} + 7) / 8;
  job.mask_byte_offset = w.mask_differs ? 0 : w.x0 / 8;
  job.mask_y0 = w.mask_differs ? 0 : w.y0;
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

// /Decode in the image's dictionary and as an inline image's key.
void add_decode_entries(const IMAGE& im, std::string& dict, std::string& keys) {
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
}

// The JPEG data go into the image object as the DCT decoder reads them.
void pass_jpeg_data(const IMAGE& im) {
  auto* dct = static_cast<DECODINGFILTER*>(file_stream(im.sources[0]));
  auto* pass = new_stream<JPEGPASSPDF>(false, dct->source, dct->close_source != 0);
  dct->source = pass;
  dct->close_source = 1;
  JPEGPASSPDF::sink = &job.image->buffer();
  *job.image->dict() += "/Filter/DCTDecode\r\n";
}

}  // namespace

// Images of more bytes than this are compressed row by row as they arrive.
constexpr std::int64_t kStreamedImageBytes = 16384;

void PDFWRITER::writer_begin_image(IMAGE* image) {
  if (!start_image_job(*image, *this)) return;
  const IMAGE& im = job.im;
  const bool masked = im.masking != MASKING_NONE && im.masking != MASKING_SOFT;
  const MATRIX to_image = image_inverse(im.matrix);
  const BBOX visible = visible_samples(im, to_image);
  if (!(visible.urx > visible.llx) || !(visible.ury > visible.lly)) return;
  begin_page();
  add_to_page_box(BBOX{im.bbox[0], im.bbox[1], im.bbox[2], im.bbox[3]});
  const std::int32_t lab_space = choose_lab_samples(im);
  SAMPLE_WINDOW w = sample_window(im, visible, to_image, masked);
  set_row_bytes(im, w);
  const MATRIX q = points_to_samples(w, pts2dev_);
  const std::int64_t read_width = (std::int64_t{std::max(im.bits, 1)} * im.width * im.ncomp + 7) / 8;
  if (read_width < 1 || job.W < 1 || job.H < 1) raise_limitcheck();
  write_image_clip(im);
  if (writer_switches.skip_images) write_one_sample(w.ncomp);
  const OBJ space = sample_space(im, w.ncomp);
  if (job.out_samples > 1 && !(w.uniform && transfer_map(gstate, kGrayTransfer, 0.0) == 1.0)) composite_ = true;
  if (update_mode) {
    if (im.bits > 0) image_space_text(space, lab_space);
    job.bytes_per_row = 0;
    return;
  }
  job.draw = drawing_text(q);
  job.image = PDFFILE::new_unnumbered_stream_object();
  *job.image->dict() += "/Subtype/Image\r\n/Width " + std::to_string(job.W) + "\r\n/Height " + std::to_string(job.H) + "\r\n";
  if (masked && !writer_switches.skip_images) open_mask_object(im, w);
  add_sample_entries(im, space, lab_space);
  if (!writer_switches.skip_images) job.row_counter = -w.y0;
  stream_large_image_rows(im);
  if (job.pass_through) pass_jpeg_data(im);
}

// Samples that only conversion expresses are written as Lab, 8 bits: the
// Lab space's object (0 for other images).
std::int32_t PDFWRITER::choose_lab_samples(const IMAGE& im) {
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
  return lab_space;
}

// The clip as it was before the image operator clipped to the image:
// drawing the image clips to it anyway.
void PDFWRITER::write_image_clip(const IMAGE& im) {
  job.saved_clip_group = clip_group_open_;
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
}

// Separation and DeviceN spaces become the document's space objects; the
// others are written as they stand.
std::string PDFWRITER::image_space_text(const OBJ& space, std::int32_t lab_space) {
  if (job.lab) return " " + std::to_string(lab_space) + " 0 R";
  const std::int32_t special = special_space_object(space, job.out_samples);
  if (special < 0) return write_colour_space(space, false, true);
  return special > 0 ? " " + std::to_string(special) + " 0 R" : std::string();
}

// The sample entries of the image's dictionary, and the same keys for an
// inline image (see write_image_objects).
void PDFWRITER::add_sample_entries(const IMAGE& im, const OBJ& space, std::int32_t lab_space) {
  std::string& dict = *job.image->dict();
  std::string& keys = job.inline_keys;
  job.inlinable = !job.mask && !job.pass_through;
  if (im.bits <= 0) {
    dict += "/ImageMask true\r\n";
    keys = "/IM true";
  } else {
    const std::string cs = image_space_text(space, lab_space);
    dict += "/BitsPerComponent " + std::to_string(job.indexed ? 8 : job.bits) + "\r\n/ColorSpace" + cs + "\r\n";
    keys = "/BPC " + std::to_string(job.indexed ? 8 : job.bits) + " /CS" + cs;
    job.inlinable = job.inlinable && cs.rfind("/Device", 0) == 0;
  }
  add_decode_entries(im, dict, keys);
}

// A large image's rows are compressed as they come, when the compressor
// takes rows of the written size.
void PDFWRITER::stream_large_image_rows(const IMAGE& im) {
  const std::int64_t row_out = job.indexed ? job.bytes_per_row * job.out_samples : job.bytes_per_row;
  if (job.pass_through || !in_main_page() || !deflate_pdf() || writer_switches.skip_images ||
      row_out * job.H < kStreamedImageBytes || row_out > ROW_DEFLATER::kMaxRowBytes)
    return;
  auto deflater = std::make_unique<ROW_DEFLATER>();
  const int colors = job.indexed || job.lab ? job.out_samples : im.bits <= 0 ? 1 : im.ncomp;
  const int bits = job.indexed ? 8 : job.bits;
  if (deflater->begin(colors, bits, job.W) && deflater->bytes_per_row() == row_out) {
    job.deflater = std::move(deflater);
    job.out_row.resize(static_cast<std::size_t>(row_out));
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
