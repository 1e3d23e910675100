// The PDF writer's glyph state: glyphs captured through the glyph cache
// become the procedures of Type 3 fonts; shown glyphs of one font and line
// are one text object in the fill colour, positioned once with Tm (the
// next lines with Td) and spaced within it by TJ adjustments.
//
// A glyph's serial is its glyph-cache index plus a base that grows by the
// glyphs the cache held whenever it forgets them (it hands out indexes from
// 0 again). Serial / 256 is the font number, serial % 256 the code: a font
// holds 256 consecutive serials and may span pages, and one Encoding object
// names the codes of every font. Equal glyph procedures are one object.
//
// The cache keeps its glyphs from page to page, so a glyph program runs
// once per job: a later page shows the glyph under the code it was defined
// with. The cache is emptied only when a page is dropped, when the page
// geometry changes, when it has grown past a bound, or by others (another
// device, the preview's scale); the writer follows its generation.
//
// Fonts are written when the page that closed them is written. A dropped
// page takes with it the fonts it opened and the codes of the glyphs it
// defined (they stay unused); fonts opened earlier stay whole, so every
// font a written page names is finished.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "q5/core/language/BBox.h"
#include "q5/core/language/Matrix.h"
#include "q5/devices/pdfwriter/PdfFile.h"

namespace q5 {

struct PDF_TYPE3_CODE {
  std::int32_t procedure = 0;  // object number; 0: the code is unused
  double width = 0;            // advance in points
  std::int64_t serial = -1;
};

// One Type 3 font of the document, open or closed and waiting for its page.
struct PDF_TYPE3_FONT {
  std::int64_t number = -1;  // serial / 256
  std::int32_t font = 0, charprocs = 0, widths = 0;  // object numbers
  BBOX box;  // points
  std::vector<PDF_TYPE3_CODE> codes;  // by code
};

struct PDF_GLYPH_STATE {
  std::int32_t encoding = 0;
  std::unique_ptr<PDF_TYPE3_FONT> open;          // the font being filled
  std::vector<PDF_TYPE3_FONT> closed;            // complete, not yet written
  std::vector<std::int32_t> font_objects;        // font object by font number (0: none)
  std::int64_t current_font = -1;                // selected with Tf on the page
  std::int64_t serial_base = 0;
  std::int32_t glyph_count = 0;                  // the cache's highest index + 1
  std::int64_t page_first_serial = 0;            // serials from here on were defined on the page
  std::uint64_t cache_generation = UINT64_MAX;   // of the glyph cache the indexes belong to
  double geometry[4] = {0, 0, 0, 0};             // device-to-points scale of the definitions
  // Advances of the cached glyphs in thousandths of a point, by index;
  // kNoAdvance where no procedure was written.
  static constexpr std::int64_t kNoAdvance = INT64_MIN;
  std::vector<std::int64_t> advances;

  // The text object that ends a content stream: the next glyph of its
  // font and line joins it while nothing else has been written after it.
  // Positions in thousandths of a point.
  const PDFOBJ* run_content = nullptr;  // null: no open run
  std::size_t run_end = 0;              // the content's length after the run
  std::int64_t run_y = 0, run_pen = 0;  // its line, and where its last glyph's advance ends
  std::int64_t line_x = 0, line_y = 0;  // where its line starts: the next line is placed from there
  void end_run() { run_content = nullptr; }

  // The capture of one glyph definition.
  bool capturing = false;
  std::unique_ptr<PDFOBJ> procedure;
  double advance[2] = {0, 0};
  BBOX box;  // points
  PDFOBJ* page_content = nullptr;
  MATRIX saved_pts2dev, saved_dev2pts;
  double saved_det = 1;
};

}  // namespace q5
