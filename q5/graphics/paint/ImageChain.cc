/*
 * Turns the raw rows of the running image into rows in the device's process colour model through a
 * chain of per-row stages. conversions_setup reads the global `img` record and the graphics state
 * and builds the chain: an unpack to 8 bits, an Indexed or Separation table, a DeviceN tint
 * transform, CIE rendering, a decode table, a change of colour family and a transfer table, each
 * pushed only when needed. CONVERSION_CHAIN::run passes each stage's output buffer to the next
 * stage as its input. A second chain converts soft-mask rows. The shading entry points replace the
 * device chain with one 256-entry lookup stage. Every setup clears its chain first, so a chain
 * must be set up again after `img` or the graphics state changes.
 */
#include "q5/graphics/paint/ImageChain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/Checked.h"
#include "q5/core/hooks/OutDevice.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"
#include "q5/graphics/color/CieColor.h"
#include "q5/graphics/color/CieCompiled.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/color/DeviceColor.h"
#include "q5/graphics/color/Separation.h"
#include "q5/graphics/paint/Function.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/paint/Shading.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

// The device chain. It holds no stages until one of the setups below fills it; each stage owns its
// output buffer.
CONVERSION_CHAIN chain;
CONVERSION_CHAIN mask_chain;  // soft masks: their rows to 8-bit mask values

// Used where integer arithmetic on bytes can go below 0, such as 255 - r - u in rgb_to_cmyk.
unsigned char clamp_byte(long v) { return static_cast<unsigned char>(std::clamp<long>(v, 0, 255)); }
// A real sample value (decode arrays and procedures may give any) as a byte.
unsigned char byte_of(double v) { return static_cast<unsigned char>(common::ClampedFromDouble(v, 0, 255)); }
// Maps 0..1 to a byte, rounding to the nearest: 0.5 gives 127.5 + 0.5 = 128.
unsigned char round_byte(double v) { return byte_of(v * 255 + 0.5); }

// The component c of pixel x of a row, interleaved or planar.
inline unsigned char component(const CONVERSION& s, const unsigned char* in, int x, int c) {
  // Interleaved layout is pixel-major and planar layout is component-major. With width 10 and 3
  // components, x=2 and c=1 is byte 7 interleaved and byte 12 planar.
  return s.in_interleaved ? in[static_cast<std::size_t>(x) * s.in_components + c]
                          : in[static_cast<std::size_t>(c) * s.width + x];
}

// The output buffer is rounded up to a multiple of 8 bytes: width 5 with 3 components needs 15
// bytes and gets 16.
CONVERSION& push_to(CONVERSION_CHAIN& to, int width, int in_components, int out_components, CONVERTER converter) {
  CONVERSION& s = to.stages.emplace_back();
  s.converter = converter;
  s.width = width;
  s.in_components = in_components;
  s.out_components = out_components;
  s.out.resize((static_cast<std::size_t>(width) * out_components + 7) / 8 * 8);
  return s;
}

CONVERSION& push(int width, int in_components, int out_components, CONVERTER converter) {
  return push_to(chain, width, in_components, out_components, converter);
}

// ---- stages ----

// Scaled unpack: every sample to 0..255, the layout kept. For several
// sources each source's row is read at its offset in the row buffer.
void unpack_scaled(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  // With several sources each source carries one component, so each source row holds `width`
  // samples; a single source holds width * in_components samples.
  const int per_source = img.nsources > 1 ? 1 : s.in_components;
  const std::int64_t n = static_cast<std::int64_t>(s.width) * per_source;
  for (int k = 0; k < img.nsources; ++k) {
    const unsigned char* src = in + k * img.source_row_bytes;
    unsigned char* dst = out + k * n;
    for (std::int64_t i = 0; i < n; ++i) {
      const std::uint32_t v = image_sample(src, i, s.bits);
      // 12-bit samples keep their top 8 bits. Smaller depths scale to the full range: the 4-bit
      // value 9 gives 9 * 255 / 15 = 153, and the 1-bit value 1 gives 255.
      dst[i] = static_cast<unsigned char>(s.bits == 12 ? v >> 4 : v * 255 / ((1u << s.bits) - 1));
    }
  }
}

// Several 8-bit sources: their rows side by side (planar).
void gather_sources(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  // Source k is read at k * source_row_bytes and written to plane k at k * width.
  for (int k = 0; k < img.nsources; ++k)
    std::memcpy(out + static_cast<std::size_t>(k) * s.width, in + k * img.source_row_bytes,
                static_cast<std::size_t>(s.width));
}

// Raw samples (any bits) through a table with one entry of out_components
// bytes per sample value.
void sample_lookup(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  // Each raw sample value selects m consecutive table bytes: the 4-bit sample 5 with m = 3 reads
  // entries 15 to 17.
  const int m = s.out_components;
  for (int x = 0; x < s.width; ++x)
    std::memcpy(out + static_cast<std::size_t>(x) * m, &s.table[image_sample(in, x, s.bits) * m],
                static_cast<std::size_t>(m));
}

// Per-component tables of 256 entries, layout kept.
void decode_lookup(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  // Input and output use the same index, so the layout stays as it was; the table has 256 entries
  // for each component, so component c starts at entry c * 256.
  const int n = s.in_components;
  for (int x = 0; x < s.width; ++x)
    for (int c = 0; c < n; ++c) {
      const std::size_t at = s.in_interleaved ? static_cast<std::size_t>(x) * n + c : static_cast<std::size_t>(c) * s.width + x;
      out[at] = s.table[c * 256 + in[at]];
    }
}

// check_cie_stage allows only 1 or 3 inputs and 1, 3 or 4 outputs, which is why 3 input bytes and
// 4 rendered bytes are enough.
void cie_stage(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  std::uint8_t v[3] = {0, 0, 0}, r[4];
  for (int x = 0; x < s.width; ++x) {
    for (int c = 0; c < s.in_components; ++c) v[c] = component(s, in, x, c);
    cie_render_pixel(v, r);
    std::memcpy(out + static_cast<std::size_t>(x) * s.out_components, r, static_cast<std::size_t>(s.out_components));
  }
}

// Built by push_cie_stages before the def_stage that reads it is pushed.
DEF_SAMPLER def_sampler;  // the CIEBasedDEF(G) stage of the device chain

// CIEBasedDEF(G) samples through the space's table: A B C bytes over
// RangeABC, interleaved.
void def_stage(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  // Four inputs for DEFG spaces. Each A, B or C value is rounded to the nearest integer and
  // clamped to a byte.
  std::uint16_t v[4] = {0, 0, 0, 0};
  double abc[3];
  for (int x = 0; x < s.width; ++x) {
    for (int c = 0; c < s.in_components; ++c) v[c] = component(s, in, x, c);
    def_sampler.abc(v, abc);
    for (int c = 0; c < 3; ++c) out[static_cast<std::size_t>(x) * 3 + c] = byte_of(std::floor(abc[c] + 0.5));
  }
}

// Reorders planar components into interleaved pixels without changing their values.
void to_interleaved(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  for (int x = 0; x < s.width; ++x)
    for (int c = 0; c < s.out_components; ++c) out[static_cast<std::size_t>(x) * s.out_components + c] = component(s, in, x, c);
}

// Gray goes to black ink only: gray 200 gives C=M=Y=0 and K=55.
void gray_to_cmyk(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  for (int x = 0; x < s.width; ++x) {
    unsigned char* p = out + static_cast<std::size_t>(x) * 4;
    p[0] = p[1] = p[2] = 0;
    p[3] = static_cast<unsigned char>(255 - in[x]);
  }
}

// Gray and CMYK images on an RGB device: the gray replicated, and
// 255 - min(255, ink + black) per component.
void gray_to_rgb(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  for (int x = 0; x < s.width; ++x) std::memset(out + static_cast<std::size_t>(x) * 3, in[x], 3);
}

// With C=100 and K=50, red is 255 - 150 = 105; when C + K reaches 255 or more the channel is 0.
void cmyk_to_rgb(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  for (int x = 0; x < s.width; ++x) {
    const int k = component(s, in, x, 3);
    for (int c = 0; c < 3; ++c)
      out[static_cast<std::size_t>(x) * 3 + c] = static_cast<unsigned char>(255 - std::min(255, component(s, in, x, c) + k));
  }
}

// Weights 0.30 and 0.59 for r and g, with b taking the remainder, so t.r[v] + t.g[v] + t.b[v]
// equals v exactly. For v=255: r=76, g=150, b=29, so a neutral RGB pixel keeps its gray level.
struct GRAY_TABLES {
  unsigned char r[256], g[256], b[256];
  GRAY_TABLES() {
    for (int v = 0; v < 256; ++v) {
      r[v] = static_cast<unsigned char>(0.30 * v + 0.15);
      g[v] = static_cast<unsigned char>(0.59 * v + 0.295);
      b[v] = static_cast<unsigned char>(v - r[v] - g[v]);
    }
  }
};
// Built once, on first use.
const GRAY_TABLES& gray_tables() {
  static const GRAY_TABLES tables;
  return tables;
}

void rgb_to_gray(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  const GRAY_TABLES& t = gray_tables();
  for (int x = 0; x < s.width; ++x)
    out[x] = static_cast<unsigned char>(t.r[component(s, in, x, 0)] + t.g[component(s, in, x, 1)] +
                                        t.b[component(s, in, x, 2)]);
}

// Gray is 255 minus the gray of C, M and Y minus K, clamped: K=100 with no other ink gives 155.
void cmyk_to_gray(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  const GRAY_TABLES& t = gray_tables();
  for (int x = 0; x < s.width; ++x)
    out[x] = clamp_byte(255L - t.r[component(s, in, x, 0)] - t.g[component(s, in, x, 1)] -
                        t.b[component(s, in, x, 2)] - component(s, in, x, 3));
}

// table: black generation (256), wide: undercolour removal (256).
void rgb_to_cmyk(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  // The largest of r, g and b indexes both tables. Entry i was built from x = 1 - i/255, so black
  // (mx=0) uses x=1: with no undercolour-removal function u=255, which zeroes C, M and Y, and K is
  // the black-generation value of 1.
  for (int x = 0; x < s.width; ++x) {
    const int r = component(s, in, x, 0), g = component(s, in, x, 1), b = component(s, in, x, 2);
    const int mx = std::max({r, g, b});
    const long u = s.wide[mx];
    unsigned char* p = out + static_cast<std::size_t>(x) * 4;
    p[0] = clamp_byte(255L - r - u);
    p[1] = clamp_byte(255L - g - u);
    p[2] = clamp_byte(255L - b - u);
    p[3] = s.table[mx];
  }
}

// One table is applied to every component byte of the row.
void transfer_stage(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  const std::size_t n = static_cast<std::size_t>(s.width) * s.out_components;
  for (std::size_t i = 0; i < n; ++i) out[i] = s.table[in[i]];
}

// Ignores its input: every output byte is table[0], the constant result of the transfer.
void fill_stage(const CONVERSION& s, const unsigned char*, unsigned char* out) {
  std::memset(out, s.table[0], static_cast<std::size_t>(s.width) * s.out_components);
}

// Keeps K and zeroes C, M and Y.
void clear_cmy(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  for (int x = 0; x < s.width; ++x) {
    unsigned char* p = out + static_cast<std::size_t>(x) * 4;
    p[0] = p[1] = p[2] = 0;
    p[3] = in[static_cast<std::size_t>(x) * 4 + 3];
  }
}

// DeviceN: the tint transform per pixel; table holds nothing, bits the
// alternate's component count.
OBJ devicen_space() {
  // When a pattern kind is set, the underlying space is element 1 of the current space array.
  OBJ space = gstate.colorspace;
  if (gstate.pattern_kind != 0) space = *array_element(&space, 1);
  return space;
}

// For each pixel it pushes n tints, each decoded through img.decode when present, runs the
// procedure and reads its top k results. opnd(k - c) takes them from the deepest up, so the first
// result becomes component 0. With ranges, each value is mapped to 0..1 first: the range [-1, 1]
// maps 0 to 0.5.
void tint_transform_stage(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  OBJ space = devicen_space();
  const OBJ proc = *array_element(&space, 3);
  const int n = s.in_components, k = s.out_components;
  for (int x = 0; x < s.width; ++x) {
    // The stack depth before the push, so the pop at the end also removes any extra results the
    // procedure leaves.
    const std::int32_t below = op_count();
    check_room(n);
    for (int c = 0; c < n; ++c) {
      double t = component(s, in, x, c) / 255.0;
      if (img.decode) t = img.decode[2 * c] + (img.decode[2 * c + 1] - img.decode[2 * c]) * t;
      push_real(t);
    }
    run_color_procedure(proc, n);
    if (op_count() - below < k) raise_stackunderflow();
    for (int c = 0; c < k; ++c) {
      OBJ* v = opnd(k - c);
      if (v->objtype() != xINT && v->objtype() != REAL) raise_typecheck();
      double value = get_number(v);
      if (!s.ranges.empty()) value = (value - s.ranges[2 * c]) / (s.ranges[2 * c + 1] - s.ranges[2 * c]);
      out[static_cast<std::size_t>(x) * k + c] = byte_of(value * 255);
    }
    op_pop(op_count() - below);
  }
}

// ---- set-up ----

int model_components() {
  // Any model other than RGB or CMYK counts as one component.
  const COLOR_FAMILIES& f = color_families();
  const int model = gstate.process_colormodel;
  if (model == f.rgb) return 3;
  if (model == f.cmyk) return 4;
  return 1;
}

int model_family() {
  const COLOR_FAMILIES& f = color_families();
  const int m = model_components();
  return m == 3 ? f.rgb : m == 4 ? f.cmyk : f.gray;
}

// The current colour in the process family, without transfer, into row.
void device_entry(unsigned char* row, int m) {
  // color_to_device converts the current colour into the process family, and each component is
  // rounded to a byte.
  DCOLOR tmp;
  dcolor_set_family(tmp, model_family());
  color_to_device(gstate, tmp, false);
  for (int c = 0; c < m; ++c) row[c] = round_byte(dcolor_value(tmp, c));
}

// Table of every raw sample value of an Indexed or Separation image.
template <class SetColor>
void build_sample_table(CONVERSION& s, int m, SetColor&& set_color) {
  // One entry for each raw sample value (1 << bits; 2-bit data gives 4 entries, where t is 0, 1/3,
  // 2/3 and 1 before decoding). The colour is set inside a gsave so the image does not change the
  // current colour. An error restores the recorded graphics-stack depth and is raised again.
  const int values = 1 << img.bits;
  s.table.assign(static_cast<std::size_t>(values) * m, 0);
  const int depth = gstack_depth();
  op_gsave();
  try {
    for (int i = 0; i < values; ++i) {
      double t = static_cast<double>(i) / (values - 1);
      if (img.decode) t = img.decode[0] + (img.decode[1] - img.decode[0]) * t;
      set_color(i, t);
      device_entry(&s.table[static_cast<std::size_t>(i) * m], m);
    }
  } catch (const PS_UNWIND&) {
    grestore_to(depth);
    throw;
  }
  op_grestore();
}

}  // namespace

void check_cie_stage(int inputs, int outputs) {
  // Other combinations print a message and raise undefinedresult.
  if ((inputs == 1 || inputs == 3) && (outputs == 1 || outputs == 3 || outputs == 4)) return;
  out_printf("unsupported conversion A: %d -> %d\n", inputs, outputs);
  raise_undefinedresult();
}

namespace {

// k is the number of source components and m the number of device components. Equal counts need a
// stage only to interleave planar rows with more than one component; RGB to CMYK builds its
// black-generation and undercolour-removal tables here.
void push_family_conversion(int k, int m, bool interleaved) {
  CONVERTER f = nullptr;
  if (k == m) {
    if (interleaved || k == 1) return;
    f = to_interleaved;
  } else if (k == 1 && m == 4) {
    f = gray_to_cmyk;
  } else if (k == 1 && m == 3) {
    f = gray_to_rgb;
  } else if (k == 4 && m == 3) {
    f = cmyk_to_rgb;
  } else if (k == 3 && m == 1) {
    f = rgb_to_gray;
  } else if (k == 4 && m == 1) {
    f = cmyk_to_gray;
  } else if (k == 3 && m == 4) {
    CONVERSION& s = push(img.width, k, m, rgb_to_cmyk);
    s.in_interleaved = interleaved;
    s.table.resize(256);
    s.wide.resize(256);
    for (int i = 0; i < 256; ++i) {
      const double x = 1 - i / 255.0;
      const double ucr = gstate.undercolor_removal ? gstate.undercolor_removal->lookup(x) : x;
      const double bg = gstate.black_generation ? gstate.black_generation->lookup(x) : x;
      // Beyond +-255 removes no more than 255 does.
      s.wide[i] = common::ClampedFromDouble<std::int32_t>(std::floor(ucr * 255 + 0.5), -255, 255);
      s.table[i] = round_byte(bg);
    }
    return;
  } else {
    out_printf("unsupported conversion E: %d -> %d\n", k, m);
    raise_undefinedresult();
  }
  push(img.width, k, m, f).in_interleaved = interleaved;
}

void push_transfer(int m) {
  // For CMYK, XOR with 255 (255 - x on a byte) evaluates the transfer on the complemented value
  // and complements the result. With an identity transfer, k=0 becomes 1.0, then 255, then 0, so
  // the table is detected as the identity and no stage is pushed.
  const int b = m == 4 ? 255 : 0;
  unsigned char t[256];
  bool identity = true, constant = true;
  for (int k = 0; k < 256; ++k) {
    t[k] = static_cast<unsigned char>(b ^ round_byte(transfer_map(gstate, 3, (b ^ k) / 255.0)));
    identity = identity && t[k] == k;
    constant = constant && t[k] == t[0];
  }
  if (identity) return;
  // A constant result makes every earlier stage irrelevant, so the whole chain is replaced by one
  // fill stage.
  if (constant) {
    chain.stages.clear();
    push(img.width, m, m, fill_stage).table.assign(t, t + 256);
    return;
  }
  push(img.width, m, m, transfer_stage).table.assign(t, t + 256);
  // Gray images on CMYK whose transfer maps 0 to 255 and 255 to 0 also get their C, M and Y
  // cleared.
  if (m == 4 && img.family == color_families().gray && t[0] == 255 && t[255] == 0) push(img.width, 4, 4, clear_cmy);
}

// Unpack to 8 bits per sample (nothing for single-source 8-bit data).
void push_unpack(int n) {
  // Several sources are gathered into planar rows; a single source stays interleaved.
  const bool planar = img.nsources > 1;
  if (img.bits != 8) {
    CONVERSION& s = push(img.width, n, n, unpack_scaled);
    s.bits = img.bits;
    s.out_interleaved = !planar;
  } else if (planar) {
    push(img.width, n, n, gather_sources).out_interleaved = false;
  }
  img.out_bits = 8;
  img.row_bytes[1] = img.width;
}

// The compiled CIE stage over k components of the current CIE space, read
// through the decode pairs (null: 0 1); a CIEBasedDEF(G) space's table
// stage goes first, its A B C passed on as bytes over RangeABC. The
// number of rendered components.
int push_cie_stages(int k, const double* decode, bool interleaved) {
  // For a DEF(G) space the count must match the space's inputs. Its table stage writes A, B and C
  // bytes, so the ranges of RangeABC replace `decode` and the next stage reads 3 interleaved
  // components.
  if (!gstate.cie) raise_undefinedresult();
  const CIESPACE& space = *gstate.cie;
  double ranges[6] = {0, 1, 0, 1, 0, 1};
  if (space.def.n > 0) {
    if (space.def.n != k) raise_undefinedresult();
    def_sampler.build(gstate.cie, decode, 256);
    push(img.width, k, 3, def_stage).in_interleaved = interleaved;
    for (int c = 0; c < 3; ++c) ranges[2 * c] = space.abc.range[c][0], ranges[2 * c + 1] = space.abc.range[c][1];
    decode = ranges;
    k = 3;
    interleaved = true;
  }
  if (!cie_render_setup(decode)) raise_undefinedresult();
  std::uint8_t zero[3] = {0, 0, 0}, probe[4];
  // Rendering a zero pixel yields the number of rendered components.
  const int rendered = cie_render_pixel(zero, probe);
  check_cie_stage(k, rendered);
  push(img.width, k, rendered, cie_stage).in_interleaved = interleaved;
  return rendered;
}

}  // namespace

// An empty chain returns the input row itself. Otherwise the result lies in the last stage's
// buffer and stays valid until the chain is rebuilt.
const unsigned char* CONVERSION_CHAIN::run(const unsigned char* row) {
  const unsigned char* in = row;
  for (CONVERSION& s : stages) {
    s.converter(s, in, s.out.data());
    in = s.out.data();
  }
  return in;
}

CONVERSION_CHAIN& device_chain() { return chain; }

// Unpack and decode are folded into one table indexed by the sample value. 8-bit samples that the
// table leaves unchanged need no stage. For 1-bit data with decode [1 0], v=0 gives floor(255 +
// 0.5) = 255 and v=1 gives floor(255 - 255 + 0.5) = 0.
void device_pipeline_unpack(int bits, int mask_width, const double* decode) {
  mask_chain.stages.clear();
  // The scaled unpack and the decode table in one lookup by sample value.
  const int values = 1 << bits;
  std::vector<unsigned char> table(static_cast<std::size_t>(values));
  bool identity = bits == 8;
  for (int v = 0; v < values; ++v) {
    const int scaled = bits == 12 ? v >> 4 : v * 255 / (values - 1);
    table[v] = decode ? byte_of(std::floor(255 * decode[0] + (decode[1] - decode[0]) * scaled + 0.5))
                      : static_cast<unsigned char>(scaled);
    identity = identity && table[v] == v;
  }
  if (identity) return;
  CONVERSION& s = push_to(mask_chain, mask_width, 1, 1, sample_lookup);
  s.bits = bits;
  s.table = std::move(table);
}

const unsigned char* mask_pipeline_run(const unsigned char* row) { return mask_chain.run(row); }

int process_components() { return model_components(); }

// Always reads the row buffer of the running image.
const unsigned char* device_pipeline_run() { return chain.run(image_row_buffer()); }

// Returns the number of device components per pixel. A record with no out_bits gets an empty chain
// and 1. Otherwise there are three routes: an Indexed table, Separation or DeviceN, and the
// image's own family.
int conversions_setup() {
  chain.stages.clear();
  if (img.out_bits <= 0) return 1;
  const COLOR_FAMILIES& f = color_families();
  const int m = model_components();
  const int n = img.ncomp;
  // Samples of a named family (the operand forms of image and colorimage)
  // are device colours whatever space is current.
  const bool current_space = img.family == 0;
  // Without decode the raw sample is the index. With decode the decoded value is rounded and
  // clamped to 0..hival.
  if (current_space && gstate.indexed) {
    CONVERSION& s = push(img.width, 1, m, sample_lookup);
    s.bits = img.bits;
    build_sample_table(s, m, [](int i, double t) {
      const int hival = static_cast<int>(gstate.hival);
      set_indexed_color(img.decode ? common::ClampedFromDouble(t + 0.5, 0, hival) : std::clamp(i, 0, hival));
    });
    img.out_bits = 8;
    push_transfer(m);
    return m;
  }
  if (current_space && gstate.separation) {
    // A one-component Separation becomes a table over the raw sample values; several components
    // run the tint transform per pixel.
    if (gstate.separation->direct) raise_undefinedresult();
    if (n == 1) {
      CONVERSION& s = push(img.width, 1, m, sample_lookup);
      s.bits = img.bits;
      build_sample_table(s, m, [](int, double t) {
        push_real(t);
        op_setcolor_components();
      });
      img.out_bits = 8;
      push_transfer(m);
      return m;
    }
    push_unpack(n);
    OBJ space = devicen_space();
    // The alternate: a family name, or an array that starts with one.
    OBJ alternate = *array_element(&space, 2);
    // An alternate given as an array is named by its first element.
    if (alternate.objclass() == (ARRAY & CLASS_MASK) && alternate.size > 0) alternate = *array_element(&alternate, 0);
    NAMEREC* alt = colorspace_family_name(alternate);
    const int family = alt->index;
    int k = 0;
    const bool def = family == f.cie_def || family == f.cie_defg;
    const bool cie = family == f.cie_a || family == f.cie_abc || def;
    if (family == f.gray || family == f.cie_a) k = 1;
    else if (family == f.rgb || family == f.cie_abc || family == f.cie_def) k = 3;
    else if (family == f.cmyk || family == f.cie_defg) k = 4;
    else if (family == f.icc) raise_undefinedresult();  // no device renders them
    else {
      out_printf("unsupported colorspace B: %.*s\n", static_cast<int>(alt->length), vm_ptr<char>(alt->text));
      raise_undefinedresult();
    }
    CONVERSION& tint = push(img.width, n, k, tint_transform_stage);
    // Input to the tint stage is interleaved only for single-source data; push_unpack leaves
    // multi-source rows planar.
    tint.in_interleaved = img.nsources == 1;
    if (cie) {
      if (!gstate.cie) raise_undefinedresult();
      // The transform's results are stored as bytes over the alternate's
      // ranges (RangeDEF(G) for a table space), which the CIE stages read
      // back as their decode pairs.
      double ranges[8] = {0, 1, 0, 1, 0, 1, 0, 1};
      for (int c = 0; c < k; ++c) {
        const double* r = def ? gstate.cie->def.range[c] : gstate.cie->abc.range[c];
        ranges[2 * c] = r[0];
        ranges[2 * c + 1] = r[1];
      }
      // Setting the stage's ranges makes it store results over these ranges, which the CIE stages
      // then read back as their decode pairs.
      tint.ranges.assign(ranges, ranges + 2 * k);
      k = push_cie_stages(k, ranges, true);
    }
    push_family_conversion(k, m, true);
    push_transfer(m);
    return m;
  }
  push_unpack(n);
  const bool interleaved = img.nsources == 1;
  int k = n;
  // Samples in the current space take its family (colorimage and the PDF
  // reader name theirs). A raster of another count (a shading's parameter
  // bytes, which its lookup chain converts instead) is read by count.
  const int family = img.family != 0 ? img.family : dcolor_family(gstate.color);
  const int cie_components = family == f.cie_a ? 1 : family == f.cie_abc || family == f.cie_def ? 3
                             : family == f.cie_defg ? 4 : 0;
  // When the component count matches the CIE family, rendering is used; otherwise the samples are
  // treated as device colours of n components.
  if (cie_components == n) {
    k = push_cie_stages(n, img.decode, interleaved);
    push_family_conversion(k, m, true);
  } else {
    if (family == f.icc) raise_undefinedresult();
    bool layout_interleaved = interleaved;
    if (img.decode) {
      std::vector<unsigned char> table(static_cast<std::size_t>(n) * 256);
      bool identity = true;
      for (int c = 0; c < n; ++c)
        for (int v = 0; v < 256; ++v) {
          const double low = img.decode[2 * c], high = img.decode[2 * c + 1];
          // For decode [1 0], the value v becomes floor(255 - v + 0.5) = 255 - v.
          table[c * 256 + v] = byte_of(std::floor(255 * low + (high - low) * v + 0.5));
          identity = identity && table[c * 256 + v] == v;
        }
      if (!identity) {
        CONVERSION& s = push(img.width, n, n, decode_lookup);
        s.in_interleaved = s.out_interleaved = layout_interleaved;
        s.table = std::move(table);
      }
    }
    push_family_conversion(k, m, layout_interleaved);
  }
  push_transfer(m);
  return m;
}

unsigned char* begin_device_image(int width, int height, int ncomp, const double* decode) {
  // Returns null when the page is not selected or any size is not positive. Width times ncomp
  // above the row-buffer cap is a limitcheck: 10,000,000 pixels of 3 components exceed the
  // 16,777,216-byte cap.
  if (image_hooks.page_not_selected && image_hooks.page_not_selected()) return nullptr;
  if (width <= 0 || height <= 0 || ncomp <= 0) return nullptr;
  const std::int64_t bytes = std::int64_t{width} * ncomp;
  if (bytes > MAX_IMAGE_ROW_BUFFER) raise_limitcheck();
  return image_begin_raster(width, height, ncomp, decode);
}

namespace {

// One byte per pixel to m planar rows through the lookup table.
void parameter_lookup_planar(const CONVERSION& s, const unsigned char* in, unsigned char* out) {
  // Each input byte selects m table bytes, and component c is written to plane c.
  const int m = s.out_components;
  for (int x = 0; x < s.width; ++x)
    for (int c = 0; c < m; ++c) out[static_cast<std::size_t>(c) * s.width + x] = s.table[in[x] * m + c];
}

}  // namespace

// Builds a 256-entry table by running the shading function on t from 0 to 1, mapped onto `domain`
// unless that is [0 1], and converting each resulting colour inside a gsave. An error restores the
// graphics stack, clears the half-built chain and is raised again. The width is at least 1.
int device_pipeline_lookup(const SHADING& shading, const double* domain, bool out_interleaved) {
  if (!shading.function) raise_rangecheck();
  chain.stages.clear();
  const int m = model_components();
  const int width = std::max(img.width, 1);
  CONVERSION& s = push(width, 1, m, out_interleaved ? sample_lookup : parameter_lookup_planar);
  s.bits = 8;
  s.out_interleaved = out_interleaved;
  s.table.assign(static_cast<std::size_t>(256) * m, 0);
  const bool mapped = domain && !(domain[0] == 0 && domain[1] == 1);
  const int depth = gstack_depth();
  op_gsave();
  try {
    for (int i = 0; i < 256; ++i) {
      double t = i / 255.0;
      if (mapped) t = domain[0] + (domain[1] - domain[0]) * t;
      check_room(1);
      push_real(t);
      shading.function->eval_on_stack();
      setcolor_from_stack();
      device_entry(&s.table[static_cast<std::size_t>(i) * m], m);
    }
  } catch (const PS_UNWIND&) {
    grestore_to(depth);
    chain.stages.clear();
    throw;
  }
  op_grestore();
  return m;
}

void device_pipeline_use_lookup(const std::vector<std::uint8_t>& table, int m, bool out_interleaved) {
  // The table must have 256 * m bytes, and m must match the current model; otherwise it is a
  // rangecheck.
  if (table.size() != static_cast<std::size_t>(256) * m || m != model_components()) raise_rangecheck();
  chain.stages.clear();
  CONVERSION& s = push(std::max(img.width, 1), 1, m, out_interleaved ? sample_lookup : parameter_lookup_planar);
  s.bits = 8;
  s.out_interleaved = out_interleaved;
  s.table = table;
}

const std::vector<std::uint8_t>& device_pipeline_lookup_table() {
  static const std::vector<std::uint8_t> none;
  // Any chain with exactly one stage returns that stage's table; otherwise the result is an empty
  // table.
  return chain.stages.size() == 1 ? chain.stages.front().table : none;
}

}  // namespace q5
