// The PostScript page-file writer's glyphs. A glyph the glyph cache
// captures becomes a procedure in points relative to the glyph origin,
//   { wx wy llx lly urx ury sc ... } /F0123ABCD gf 65 dc
// put at its code into a Type 3 font of the page (gf makes the font the
// first time its number is met on the page), and every show of it is
//   x y m (A) cc
// in the fill colour. The glyph-cache index gives the font number (index /
// 256) and the code (index % 256).
//
// The definitions live inside the page's save and restore, so the cache is
// emptied at every page end and the next page defines its glyphs again,
// under font names that moved on by 256. The first name of a run is drawn
// from an MD5 chain over the input's position and buffered bytes, so that
// page files of different runs sent to one printer do not share names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pdfio/crypto/MD5.h"
#include "q5/core/files/SubFile.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/devices/page/TrimFinder.h"
#include "q5/devices/pswriter/PsText.h"
#include "q5/devices/pswriter/PsWriter.h"
#include "q5/fonts/GlyphCache.h"
#include "q5/fonts/Show.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

// Rounds were the glyph's numbers go to 0.001 point.
double glyph_round3(double v) { return std::floor(v * 1000 + 0.5) / 1000; }

// A bound on the MD5 chain: a zero word is a one in four billion event, so
// the bound only keeps a broken input from looping.
constexpr int MAX_FONT_BASE_ROUNDS = 64;

std::uint32_t font_base_from_input() {
  SUBFILE* input = main_input_stream();
  std::uint32_t v = 0;
  const std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  if (input) {
    v = static_cast<std::uint32_t>(input->position);
    if (input->buf_start && input->put_ptr > input->buf_start && !input->writing()) {
      bytes = input->buf_start;
      length = static_cast<std::size_t>(input->put_ptr - input->buf_start);
    }
  }
  for (int round = 0; round < MAX_FONT_BASE_ROUNDS; ++round) {
    PDFIO::MD5Context context;
    PDFIO::MD5Init(&context);
    const std::uint8_t word[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                  static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    PDFIO::MD5Update(&context, word, 4);
    if (length) PDFIO::MD5Update(&context, bytes, length);
    std::uint8_t digest[16];
    PDFIO::MD5Final(digest, &context);
    v = static_cast<std::uint32_t>(digest[0]) | static_cast<std::uint32_t>(digest[1]) << 8 |
        static_cast<std::uint32_t>(digest[2]) << 16 | static_cast<std::uint32_t>(digest[3]) << 24;
    if (v != 0) return v;
  }
  return 1;
}

// The code as a one-character string of the page file.
std::string code_string(int code) {
  const auto c = static_cast<unsigned char>(code);
  char text[8];
  const char* escape = nullptr;
  switch (c) {
    case 8: escape = "b"; break;
    case 9: escape = "t"; break;
    case 10: escape = "n"; break;
    case 12: escape = "f"; break;
    case 13: escape = "r"; break;
    default: break;
  }
  if (escape) {
    std::snprintf(text, sizeof text, "(\\%s)", escape);
  } else if (c == '(' || c == ')' || c == '\\') {
    std::snprintf(text, sizeof text, "(\\%c)", c);
  } else if (c >= 32 && c <= 126) {
    std::snprintf(text, sizeof text, "(%c)", c);
  } else {
    std::snprintf(text, sizeof text, "(\\%03o)", c);
  }
  return text;
}

}  // namespace

bool PSWRITER::uses_glyph_cache() {
  // Asked before every show outside a capture: a definition its glyph
  // procedure's error left open ends here.
  end_aborted_glyph(false);
  return main_page_;
}

std::string PSWRITER::font_name(std::int64_t font_number) {
  if (!font_base_known_) {
    font_base_ = font_base_from_input();
    font_base_known_ = true;
  }
  char name[24];
  std::snprintf(name, sizeof name, "F%08lX", static_cast<unsigned long>((font_base_ + font_number) & 0xFFFFFFFFu));
  return name;
}

void PSWRITER::select_font(std::int64_t font_number) {
  if (font_number == current_font_) return;
  op(font_name(font_number) + " setfont");
  current_font_ = font_number;
}

void PSWRITER::writer_begin_glyph(double width, double height) {
  // A capture still open here was left by an error in its glyph procedure.
  end_aborted_glyph(true);
  close_clip_bracket();
  start_page();
  if (!out_) return;
  // The background and the page's screen and transfer go before the
  // definition: a glyph procedure may set none of them.
  prepare_painting();
  glyph_saved_ = written_;
  written_ = PS_WRITTEN_STATE{};
  glyph_saved_base_ = base_;
  glyph_saved_inverse_ = base_inverse_;
  // Points relative to the glyph origin: the CTM's translation in the
  // capture (plus the vertical origin's offset).
  const GLYPH_LEVEL& level = glyph_levels[glyph_depth];
  base_.tx = gstate.ctm.tx + (level.vertical ? level.vertical_offset[0] : 0);
  base_.ty = gstate.ctm.ty + (level.vertical ? level.vertical_offset[1] : 0);
  matrix_invert(base_, base_inverse_);
  // The drawing is clipped to the glyph's box already.
  written_clip_ = gstate.clip;
  written_clip_rule_ = gstate.clip ? gstate.clip_rule : 255;
  glyph_start_ = out_->tell();
  const POINT advance = matrix_transform_delta(base_inverse_, level.width[0], level.width[1]);
  BBOX box = transform_bbox(base_inverse_, BBOX{0, 0, width, height});
  box.inflate(0.05, 0.05);
  out_->write("{");
  for (double v : {advance.x, advance.y, box.llx, box.lly, box.urx, box.ury}) number(glyph_round3(v));
  op("sc");
  capturing_ = true;
  main_page_ = false;
}

void PSWRITER::leave_glyph() {
  capturing_ = false;
  main_page_ = true;
  close_clip_bracket();
  written_clip_.reset();
  written_clip_rule_ = 255;
  written_ = glyph_saved_;
  base_ = glyph_saved_base_;
  base_inverse_ = glyph_saved_inverse_;
}

void PSWRITER::writer_end_glyph(int glyph) {
  if (!capturing_) return;
  leave_glyph();
  if (!out_) return;
  if (glyph < 0) {
    out_->truncate(glyph_start_);
    check_stream();
    return;
  }
  const std::int64_t number = glyph / 256;
  const std::size_t slot = static_cast<std::size_t>(number);
  out_->write("} ");
  if (defined_fonts_.size() <= slot) defined_fonts_.resize(slot + 1, false);
  if (!defined_fonts_[slot]) {
    defined_fonts_[slot] = true;
    // gf makes the new font current.
    out_->write("/" + font_name(number) + " gf ");
    current_font_ = number;
  } else {
    select_font(number);
  }
  ps_int(*out_, glyph % 256);
  op("dc");
}

void PSWRITER::end_aborted_glyph(bool force) {
  if (!capturing_ || (!force && gstate.devicemode == DEVICEMODE_GLYPH_CACHE)) return;
  // The glyph never reached the cache: its half-written procedure goes.
  leave_glyph();
  if (!out_) return;
  out_->truncate(glyph_start_);
  check_stream();
}

void PSWRITER::writer_show_glyph(double x, double y, int glyph) {
  end_aborted_glyph(false);
  if (!main_page_) {
    err_printf("Internal check failed: InMainPage\n");
    raise_undefinedresult();
  }
  const GLYPHENTRY* entry = glyph_cache_entry(glyph);
  const std::int64_t number = glyph / 256;
  const std::size_t slot = static_cast<std::size_t>(std::max<std::int64_t>(number, 0));
  // A glyph this page never defined has no font to be shown from.
  if (!entry || glyph < 0 || slot >= defined_fonts_.size() || !defined_fonts_[slot]) raise_undefinedresult();
  if (!marks_on_page_ && color_is_white()) return;
  if (trim_finder.get_box_only) return;
  // The glyph's procedure may set the stroke matrix when it runs.
  stroke_matrix_set_ = false;
  // Glyphs are not clipped: the cache shows only glyphs wholly inside the
  // clip.
  close_clip_bracket();
  start_page();
  if (!out_) return;
  if (gstate.pattern_kind != 0) {
    if (pattern_paints_nothing()) return;
    define_current_pattern();
  }
  write_color();
  prepare_painting();
  select_font(number);
  const POINT p = to_points(x, y);
  write_point(ps_round_point(p.x), ps_round_point(p.y));
  op("m " + code_string(glyph % 256) + " cc");
  if (!color_is_white()) {
    const double x0 = x + entry->origin[0], y0 = y + entry->origin[1];
    BBOX box{x0, y0, x0 + entry->box_size[0], y0 + entry->box_size[1]};
    page_box_.add_box(box);
  }
}

void PSWRITER::glyphs_page_ended() {
  end_aborted_glyph(true);
  // The page's restore takes its fonts: the next page defines its glyphs
  // again, under new names.
  if (!defined_fonts_.empty()) glyph_cache_invalidate();
  defined_fonts_.clear();
  current_font_ = -1;
  if (font_base_known_) font_base_ += 256;
  page_patterns_.clear();
}

void PSWRITER::glyphs_reset() {
  capturing_ = uncoloured_cell_ = shading_pattern_mode_ = false;
  main_page_ = true;
  defined_fonts_.clear();
  current_font_ = -1;
  font_base_known_ = false;
  page_patterns_.clear();
  patterns_in_progress_.clear();
  mesh_type_ = 0;
}

}  // namespace q5
