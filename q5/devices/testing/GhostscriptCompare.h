// Renders one PostScript program with q5 (through tools/q5-raster and the
// raster test device) and with Ghostscript, and compares the pages.
//
// Both sides run the program behind the same prologue: the same black
// generation and undercolour removal, a fixed rand, srand and usertime,
// Ghostscript's min and max (.min, .max) where q5 lacks them, and a final
// showpage when the source has none (an EPS). Ghostscript runs as
//   gs -sDEVICE=pgmraw|ppmraw|pamcmyk32 -r<dpi> -dGraphicsAlphaBits=1
//      -dUseFastColor -dFIXEDMEDIA on the same page size,
// so that its colours follow the language's formulas as q5's do (its colour
// profiles would make red 129 in gray, not 76); q5-raster runs with "/r=",
// "/x=", "/y=", "/nosetpage" and "/rgb" or "/colorseparation".
//
// The comparison reports the share of differing pixels, the largest
// difference of a sample and how many differing pixels lie more than one
// pixel from an edge in either image (an edge pixel differs from one of its
// eight neighbours). Each test states its own limits on these.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "q5/devices/testing/RasterImage.h"

namespace q5::testing {

struct RENDER_SETUP {
  int dpi = 72;
  RASTER_MODE mode = RASTER_MODE::gray;
  int width_points = 612, height_points = 792;
  bool glyph_cache = false;  // q5-raster only: glyphs painted from the cache ("-cache")
  // Ghostscript only: with its colour profiles, for a PDF whose ICCBased
  // spaces -dUseFastColor would take as device spaces.
  bool colour_managed = false;
};

// The prologue, and the whole program both sides run.
const std::string& comparison_prologue();
std::string comparison_program(const std::string& source);

// Where a program is along PATH ("" when it is not installed), Ghostscript's
// in particular (Debian package ghostscript).
std::filesystem::path find_program(const std::string& name);
inline std::filesystem::path ghostscript_program() { return find_program("gs"); }

// The pages of the program (comparison_program is applied here); empty
// with a message in *error when the renderer fails or writes no page.
std::vector<RASTER_IMAGE> render_with_ghostscript(const std::string& source, const RENDER_SETUP& setup,
                                                  std::string* error);
// Ghostscript's pages of a file as it stands (a PDF file, a page file), on
// the setup's page size, without the prologue.
std::vector<RASTER_IMAGE> render_file_with_ghostscript(const std::filesystem::path& file, const RENDER_SETUP& setup,
                                                       std::string* error);
// The pages of several files as they stand, run one after another in one
// Ghostscript run (as it takes files on its command line), in order.
std::vector<RASTER_IMAGE> render_files_with_ghostscript(const std::vector<std::filesystem::path>& files,
                                                        const RENDER_SETUP& setup, std::string* error);
// The plate of one colorant (a process colour or a spot colour) of the
// first page of a file as it stands, by Ghostscript's tiffsep device on the
// setup's page size and resolution: one byte a pixel, 255 full ink.
std::optional<RASTER_IMAGE> render_plate_with_ghostscript(const std::filesystem::path& file,
                                                          const RENDER_SETUP& setup, const std::string& colorant,
                                                          std::string* error);
std::vector<RASTER_IMAGE> render_with_q5(const std::filesystem::path& q5_raster, const std::string& source,
                                         const RENDER_SETUP& setup, std::string* error);

// The pages of the program as q5 itself files them: previews only ("/pv",
// uncompressed TIFF) at "/pvr=" the setup's resolution; CMYK with
// "/colorseparation /pvcmyk", a neutral page (filed as gray) read back as
// K only. The first level of each file is read.
std::vector<RASTER_IMAGE> render_previews_with_q5(const std::filesystem::path& q5, const std::string& source,
                                                  const RENDER_SETUP& setup, std::string* error);

// The full-size image of an uncompressed preview file (8-bit gray or
// CMYK, one strip); nothing with a message in *error otherwise.
std::optional<RASTER_IMAGE> read_preview_tiff(const std::filesystem::path& file, std::string* error);

// The pages of a PDF file (q5's PDF output) rendered by poppler's pdftoppm
// with antialiasing off, gray ("-gray") or RGB, at the setup's resolution
// (its page size comes from the file). CMYK is refused. Empty with a message
// in *error when pdftoppm is missing (Debian package poppler-utils) or fails.
std::vector<RASTER_IMAGE> render_pdf_with_pdftoppm(const std::filesystem::path& pdf, const RENDER_SETUP& setup,
                                                   std::string* error);

struct RASTER_DIFF {
  bool same_size = false;
  int tolerance = 0;                 // sample differences counted as equal
  std::int64_t pixels = 0;           // in each image
  std::int64_t differing = 0;        // pixels with any sample different
  std::int64_t far_from_edges = 0;   // of those, more than a pixel from any edge
  int largest = 0;                   // largest difference of one sample
  double differing_share() const { return pixels ? static_cast<double>(differing) / pixels : 1.0; }
  std::string text() const;
};
// Samples that differ by at most `tolerance` count as equal (Ghostscript's
// fixed-point colours round some values up where q5 truncates: 0.7 is 179
// there, 178 here); `largest` is kept regardless.
RASTER_DIFF compare_rasters(const RASTER_IMAGE& a, const RASTER_IMAGE& b, int tolerance = 1);

// The corpus folder of PostScript files ($TESSEL_CORPUS/ps or
// ../shared/corpus/ps beside the checkout); empty when absent.
std::filesystem::path corpus_ps_folder();

}  // namespace q5::testing
