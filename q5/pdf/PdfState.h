// What the PDF reader keeps beside the interpreter's graphics state while
// content streams run: the separate fill and stroke colours, the text
// state, the ExtGState parameters PostScript has no place for; and the
// process-wide state of the page runner (pending clip, stream nesting,
// transparency flags, progress).
#pragma once

#include <cstdint>

#include "q5/core/vm/Obj.h"

namespace q5 {

// Colour slots: what fill and stroke operators paint with.
constexpr int FILL_SLOT = 0;
constexpr int STROKE_SLOT = 1;

struct PDFSTATE {
  OBJ fill_color, stroke_color;  // a number, or an array of the components
  OBJ fill_space, stroke_space;  // the PostScript colour spaces installed for them
  OBJ font;                      // the PDF font dictionary of Tf
  OBJ soft_mask;                 // the ExtGState /SMask (null for /None)
  double text_line_matrix[6];
  double text_matrix[6];
  double text_space_matrix[6];  // [hscale x size, 0, 0, size, 0, rise]
  double leading, char_spacing, rise, word_spacing, horizontal_scale;
  double fill_alpha, stroke_alpha;
  std::int32_t fill_overprint, stroke_overprint;
  std::int32_t text_render;
  std::int32_t overprint_mode;
  std::int32_t alpha_is_shape;
  std::int32_t text_knockout;
  std::int32_t blend_mode;  // system-name index of /BM; -1 for an array

  // The values at every page start.
  void init();
};
static_assert(sizeof(PDFSTATE) == 280, "six objects, twenty-five doubles and seven ints");

// Paint flags of PDFREADER::paint_path.
constexpr int PAINT_STROKE = 1;
constexpr int PAINT_FILL = 2;
constexpr int PAINT_CLIP = 4;
constexpr int PAINT_EOFILL = 8;
constexpr int PAINT_EOCLIP = 16;
constexpr int PAINT_CLOSE = 32;
constexpr int PAINT_END = 64;

// Transparency flags of the page: bit 1 a blend mode or soft mask was
// used, bit 2 a constant alpha other than 1 (or an image soft mask). The
// PDF writer reads them for the page's /Transparency entry.
constexpr std::uint32_t TRANSPARENCY_BLEND = 1;
constexpr std::uint32_t TRANSPARENCY_ALPHA = 2;
extern std::uint32_t pdf_transparency_flags;

// Content streams run nested (forms, patterns, glyphs) through the
// PDFSupport operators.
extern int pdf_stream_nesting;
// The flags of a W or W* waiting for the next painting operator.
extern int pdf_pending_clip;
// The paint type of the pattern last installed as a colour (0: a plain colour).
extern int pdf_last_paint_type;

// How deep the page tree may nest; a deeper tree (or a cycle) is refused.
constexpr int MAX_PAGE_TREE_DEPTH = 256;
// The operand stack limit while PDF pages run.
constexpr std::int32_t PDF_MAX_OP_STACK = 150000;

}  // namespace q5
