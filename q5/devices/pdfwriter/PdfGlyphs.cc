// The PDF writer's glyphs: captured definitions become Type 3 glyph
// procedures in points relative to the glyph origin. Shown glyphs are text
// objects in the fill colour: "BT 1 0 0 1 x y Tm [(c) ...] TJ ET", a glyph
// on the line of the one before (same font, nothing written in between)
// joining its TJ array, with the gap to the previous glyph's advance as an
// adjustment in thousandths of a point (the fonts are used at size 1). A
// glyph on another line, or in another font, goes on in the same text
// object when nothing was written in between: "dx dy Td [(c) ...] TJ" from
// the start of the last line.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/devices/pdfwriter/PdfWriter.h"
#include "q5/fonts/GlyphCache.h"
#include "q5/fonts/Show.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

namespace {

double round3(double v) { return std::floor(v * 1000 + 0.5) * 0.001; }

std::string num(double x) { return format_number(x); }

}  // namespace

// ---- capture ----

bool PDFWRITER::uses_glyph_cache() {
  // A glyph in a pattern colour is painted through the fill path, where
  // the pattern is; definitions within definitions are not kept. Asked
  // before every show outside a capture: a capture its error left open
  // ends here.
  end_aborted_capture(false);
  return in_main_page() && gstate.pattern_kind == 0;
}

bool PDFWRITER::writer_can_cache_glyph(double, double) { return uses_glyph_cache(); }

void PDFWRITER::writer_begin_glyph(double width, double height) {
  // A capture still open here was left by an error in its glyph procedure.
  end_aborted_capture(true);
  close_clip_group();
  begin_page();
  // The glyph's drawing is clipped to its box already: no clip is written
  // inside the definition.
  written_clip_ = gstate.clip;
  written_rule_ = gstate.clip_rule == 2 ? 1 : 0;
  glyph_block_ = tracked_;
  tracked_ = PDF_TRACKED_STATE{};
  PDF_GLYPH_STATE& g = glyphs_;
  g.saved_pts2dev = pts2dev_;
  g.saved_dev2pts = dev2pts_;
  g.saved_det = pts2dev_det_;
  // Points relative to the glyph origin: the origin is the CTM's
  // translation of the capture (plus the vertical origin's offset).
  const GLYPH_LEVEL& level = glyph_levels[glyph_depth];
  double ox = gstate.ctm.tx, oy = gstate.ctm.ty;
  if (level.vertical) {
    ox += level.vertical_offset[0];
    oy += level.vertical_offset[1];
  }
  pts2dev_.tx = ox;
  pts2dev_.ty = oy;
  matrix_invert(pts2dev_, dev2pts_);
  // The glyph's own advance, as the interpreter moves the current point:
  // a reader's pen then follows the true positions, and the glyphs, which
  // stand on whole device pixels, are never more than half a pixel from
  // it. A shown glyph gets a TJ adjustment only where its pixel is farther
  // from the pen than a pixel (see writer_show_glyph).
  const POINT advance = matrix_transform_delta(dev2pts_, level.width[0], level.width[1]);
  g.advance[0] = round3(advance.x);
  g.advance[1] = round3(advance.y);
  BBOX box = transform_bbox(dev2pts_, BBOX{0, 0, width, height});
  box.inflate(0.05, 0.05);
  g.box = BBOX{round3(box.llx), round3(box.lly), round3(box.urx), round3(box.ury)};
  g.capturing = true;
  g.page_content = content_;
  if (update_mode) return;
  g.procedure = PDFFILE::new_unnumbered_stream_object();
  content_ = g.procedure.get();
  std::string line = num(g.advance[0]) + " " + num(g.advance[1]);
  for (double v : {g.box.llx, g.box.lly, g.box.urx, g.box.ury}) line += " " + num(v);
  write_content_line(line + " d1");
}

void PDFWRITER::writer_end_glyph(int glyph) {
  PDF_GLYPH_STATE& g = glyphs_;
  if (!g.capturing || glyph < 0) return;
  std::unique_ptr<PDFOBJ> procedure = leave_capture();
  follow_glyph_cache();
  g.glyph_count = std::max(g.glyph_count, glyph + 1);
  if (update_mode || !procedure) return;
  if (g.advances.size() <= static_cast<std::size_t>(glyph))
    g.advances.resize(static_cast<std::size_t>(glyph) + 1, PDF_GLYPH_STATE::kNoAdvance);
  g.advances[static_cast<std::size_t>(glyph)] = std::llround(g.advance[0] * 1000);
  write_type3_font(g.serial_base + glyph, std::move(procedure));
}

void PDFWRITER::end_aborted_capture(bool force) {
  if (!glyphs_.capturing || (!force && gstate.devicemode == DEVICEMODE_GLYPH_CACHE)) return;
  // The glyph never reached the cache: no code is given to it and its
  // half-written procedure goes.
  leave_capture();
}

std::unique_ptr<PDFOBJ> PDFWRITER::leave_capture() {
  PDF_GLYPH_STATE& g = glyphs_;
  close_clip_group();
  g.capturing = false;
  written_clip_.reset();
  written_rule_ = 255;
  tracked_ = glyph_block_;
  glyph_block_ = PDF_TRACKED_STATE{};
  pts2dev_ = g.saved_pts2dev;
  dev2pts_ = g.saved_dev2pts;
  pts2dev_det_ = g.saved_det;
  content_ = g.page_content;
  g.page_content = nullptr;
  return std::move(g.procedure);
}

// ---- Type 3 fonts ----

void PDFWRITER::write_type3_font(std::int64_t serial, std::unique_ptr<PDFOBJ> procedure) {
  PDF_GLYPH_STATE& g = glyphs_;
  const std::int64_t number = serial / 256;
  const int code = static_cast<int>(serial % 256);
  // A glyph with an empty box gets no definition and leaves its serial
  // out: the next font number starts a new font even when the last code
  // of the open one was never reached.
  if (g.open && g.open->number != number) close_type3_font();
  if (!g.open) {
    if (g.encoding == 0) {
      PDFOBJ* e = file_.new_object();
      e->put("<</Type/Encoding\r\n/Differences[0");
      char name[8];
      for (int c = 0; c < 256; ++c) {
        std::snprintf(name, sizeof name, "/c%02X", c);
        e->put(name);
        if (c % 16 == 15) e->put("\r\n");
      }
      e->put("]>>\r\n");
      file_.write_object(e);
      g.encoding = e->objnum;
    }
    g.open = std::make_unique<PDF_TYPE3_FONT>();
    g.open->number = number;
    g.open->font = file_.new_object()->objnum;
    g.open->charprocs = file_.new_object()->objnum;
    g.open->widths = file_.new_object()->objnum;
    if (g.font_objects.size() <= static_cast<std::size_t>(number))
      g.font_objects.resize(static_cast<std::size_t>(number) + 1, 0);
    g.font_objects[static_cast<std::size_t>(number)] = g.open->font;
  }
  PDF_TYPE3_FONT& f = *g.open;
  const std::int32_t objnum = file_.register_object(std::move(procedure));
  if (f.codes.size() <= static_cast<std::size_t>(code)) f.codes.resize(static_cast<std::size_t>(code) + 1);
  f.codes[static_cast<std::size_t>(code)] = PDF_TYPE3_CODE{objnum, g.advance[0], serial};
  f.box.add_box(g.box);
  if (code == 255) close_type3_font();
}

void PDFWRITER::close_type3_font() {
  PDF_GLYPH_STATE& g = glyphs_;
  if (!g.open) return;
  // Written with the page that closed it, once the page is sure to stay.
  g.closed.push_back(std::move(*g.open));
  g.open.reset();
}

void PDFWRITER::write_closed_fonts() {
  PDF_GLYPH_STATE& g = glyphs_;
  char line[64];
  for (PDF_TYPE3_FONT& f : g.closed) {
    PDFOBJ* font = file_.object(f.font);
    PDFOBJ* charprocs = file_.object(f.charprocs);
    PDFOBJ* widths = file_.object(f.widths);
    if (!font || !charprocs || !widths) continue;
    int last = 0;
    charprocs->put("<<");
    widths->put("[\r\n");
    for (std::size_t c = 0; c < f.codes.size(); ++c) {
      const PDF_TYPE3_CODE& code = f.codes[c];
      if (code.procedure != 0) {
        std::snprintf(line, sizeof line, "/c%02X %d 0 R\r\n", static_cast<int>(c), static_cast<int>(code.procedure));
        charprocs->put(line);
        last = static_cast<int>(c);
      }
    }
    // Codes without a glyph (empty glyphs, dropped pages) are padded, so
    // that each width stays at its code.
    for (int c = 0; c <= last; ++c)
      write_number(f.codes.empty() ? 0 : f.codes[static_cast<std::size_t>(c)].width, widths);
    charprocs->put(">>\r\n");
    widths->put("]\r\n");
    font->put("<</Type/Font\r\n/Name/R" + std::to_string(f.font) +
              "\r\n/Subtype/Type3\r\n/FontMatrix [1 0 0 1 0 0]\r\n/Encoding " + std::to_string(g.encoding) +
              " 0 R\r\n/CharProcs " + std::to_string(f.charprocs) + " 0 R\r\n/FirstChar 0\r\n/Widths " +
              std::to_string(f.widths) + " 0 R\r\n/FontBBox [");
    BBOX box = f.box;
    if (box.is_empty()) box = BBOX{0, 0, 0, 0};
    for (double v : {box.llx, box.lly, box.urx, box.ury}) write_number(v, font);
    font->put("]\r\n/LastChar " + std::to_string(last) + "\r\n>>\r\n");
    file_.write_object(charprocs);
    file_.write_object(widths);
    file_.write_object(font);
  }
  g.closed.clear();
}

void PDFWRITER::reset_glyph_state() {
  glyphs_ = PDF_GLYPH_STATE{};
  glyph_cache_invalidate();
  follow_glyph_cache();
  glyphs_follow_geometry();
}

void PDFWRITER::follow_glyph_cache() {
  PDF_GLYPH_STATE& g = glyphs_;
  const std::uint64_t generation = glyph_cache_generation();
  if (generation == g.cache_generation) return;
  g.cache_generation = generation;
  g.serial_base += g.glyph_count;
  g.glyph_count = 0;
  g.advances.clear();
}

void PDFWRITER::glyphs_follow_geometry() {
  PDF_GLYPH_STATE& g = glyphs_;
  const double scale[4] = {dev2pts_.a, dev2pts_.b, dev2pts_.c, dev2pts_.d};
  if (std::equal(std::begin(scale), std::end(scale), std::begin(g.geometry))) return;
  std::copy(std::begin(scale), std::end(scale), std::begin(g.geometry));
  glyph_cache_invalidate();
  follow_glyph_cache();
}

void PDFWRITER::glyphs_page_written() {
  PDF_GLYPH_STATE& g = glyphs_;
  write_closed_fonts();
  // The glyphs stay defined for the next pages, up to a bound on what the
  // cache holds; past it the next pages define their glyphs anew.
  static constexpr std::int32_t kKeptGlyphs = 20000;
  follow_glyph_cache();
  if (g.glyph_count > kKeptGlyphs) {
    glyph_cache_invalidate();
    follow_glyph_cache();
  }
  g.page_first_serial = g.serial_base + g.glyph_count;
  g.end_run();
  g.current_font = -1;
}

void PDFWRITER::glyphs_page_dropped() {
  end_aborted_capture(true);
  follow_glyph_cache();
  PDF_GLYPH_STATE& g = glyphs_;
  const std::int32_t first = page_first_number_;
  auto forget = [&](const PDF_TYPE3_FONT& f) { g.font_objects[static_cast<std::size_t>(f.number)] = 0; };
  auto clear_page_codes = [&](PDF_TYPE3_FONT& f) {
    for (PDF_TYPE3_CODE& c : f.codes)
      if (c.serial >= g.page_first_serial) c = PDF_TYPE3_CODE{};
  };
  // Fonts the page opened go with it; older fonts lose the page's codes.
  if (g.open) {
    if (g.open->font >= first) {
      forget(*g.open);
      g.open.reset();
    } else {
      clear_page_codes(*g.open);
    }
  }
  std::erase_if(g.closed, [&](const PDF_TYPE3_FONT& f) {
    if (f.font >= first) forget(f);
    return f.font >= first;
  });
  for (PDF_TYPE3_FONT& f : g.closed) clear_page_codes(f);
  if (g.encoding >= first) g.encoding = 0;
  write_closed_fonts();
  // The cache's glyphs of this page have no definitions any more.
  glyph_cache_invalidate();
  follow_glyph_cache();
  g.page_first_serial = g.serial_base + g.glyph_count;
  g.end_run();
  g.current_font = -1;
}

// ---- shown glyphs ----

void PDFWRITER::writer_show_glyph(double x, double y, int glyph) {
  end_aborted_capture(false);
  if (!in_main_page()) {
    err_printf("Internal check failed: InMainPage\n");
    raise_undefinedresult();
  }
  const GLYPHENTRY* entry = glyph_cache_entry(glyph);
  if (!entry) raise_undefinedresult();
  // Shown glyphs are not clipped: the cache shows only glyphs wholly
  // inside the clip.
  close_clip_group();
  begin_page();
  if (!paint_is_invisible(0)) {
    const double x0 = x + entry->origin[0], y0 = y + entry->origin[1];
    add_to_page_box(BBOX{x0, y0, x0 + entry->box_size[0], y0 + entry->box_size[1]});
  }
  write_gstate_params();
  set_paint_colour(0);
  if (update_mode || !content_) return;
  follow_glyph_cache();
  PDF_GLYPH_STATE& g = glyphs_;
  const std::int64_t serial = g.serial_base + glyph;
  const std::int64_t number = serial / 256;
  std::string& out = content_->buffer();
  static constexpr std::string_view kRunEnd = ")] TJ ET\r\n";
  const bool open = g.run_content == content_ && g.run_end == out.size() && out.ends_with(kRunEnd);
  std::string font_text;
  if (number != g.current_font) {
    const std::int32_t font =
        static_cast<std::size_t>(number) < g.font_objects.size() ? g.font_objects[static_cast<std::size_t>(number)] : 0;
    // A glyph this page never defined has no font to be shown from.
    if (font == 0) raise_undefinedresult();
    g.current_font = number;
    file_.add_resource(RES_FONT, font, font);
    font_text = "/R" + std::to_string(font) + " 1 Tf ";
  }
  const POINT p = matrix_transform_point(dev2pts_, x, y);
  const double px = round3(p.x), py = round3(p.y);
  const std::int64_t x_milli = std::llround(px * 1000), y_milli = std::llround(py * 1000);
  if (open) out.resize(out.size() - kRunEnd.size());
  std::int64_t pen = x_milli;  // where a reader puts this glyph
  if (open && font_text.empty() && y_milli == g.run_y && g.run_pen != PDF_GLYPH_STATE::kNoAdvance) {
    // On the run's line: the gap to where the last glyph's advance ends,
    // unless the pen is within a device pixel of the glyph's pixel. The
    // work file keeps the positions to the precision the page was
    // converted at, and the text runs stay whole strings (the adjustments
    // were a third of the text's bytes).
    const double pixel = 1000 * std::hypot(dev2pts_.a, dev2pts_.b);
    if (static_cast<double>(std::llabs(g.run_pen - x_milli)) <= pixel) {
      pen = g.run_pen;
    } else {
      char gap[24];
      gap[0] = ')';
      char* end = std::to_chars(gap + 1, gap + sizeof gap - 1, g.run_pen - x_milli).ptr;
      *end++ = '(';
      out.append(gap, end);
    }
  } else if (open) {
    // A new line of the text object: placed from the start of the last.
    out += ")] TJ ";
    out += font_text;
    out += num(static_cast<double>(x_milli - g.line_x) / 1000) + " " +
           num(static_cast<double>(y_milli - g.line_y) / 1000) + " Td [(";
    g.line_x = x_milli;
    g.line_y = y_milli;
  } else {
    out += "BT ";
    out += font_text;
    out += "1 0 0 1 " + num(px) + " " + num(py) + " Tm [(";
    g.line_x = x_milli;
    g.line_y = y_milli;
  }
  const unsigned char code = static_cast<unsigned char>(serial % 256);
  put_pdf_string_bytes(&code, 1, out);
  out += kRunEnd;
  const std::int64_t advance = static_cast<std::size_t>(glyph) < g.advances.size()
                                   ? g.advances[static_cast<std::size_t>(glyph)]
                                   : PDF_GLYPH_STATE::kNoAdvance;
  g.run_content = content_;
  g.run_end = out.size();
  g.run_y = y_milli;
  g.run_pen = advance == PDF_GLYPH_STATE::kNoAdvance ? advance : pen + advance;
}

}  // namespace q5
