// The output device interface: what the driver, the collector and the
// graphics code hand their work to. The devices themselves (the writers,
// the preview writer, the null device) live in the devices module; the
// interface sits here because the core's driver and shut-down call it.
//
// The current device is the graphics state's `outdev`, so gsave saves it
// and grestore puts it back; graphics_link.current_device reaches it from
// the core. Devices are process-lifetime objects: none is created or
// destroyed during a run.
//
// The operations are listed in their fixed order. Unless a comment says
// "base", an operation is pure and every device answers it. A writer that
// carries a preview sub-device forwards to it by the rules of
// q5/devices/page/ForwardingWriter.h.
#pragma once

#include <string_view>

#include "q5/core/vm/Obj.h"

namespace q5 {

struct IMAGE;    // an image or imagemask being run (the image pipeline's)
struct SHADING;  // a prepared shading (the shading renderer's)
struct SCREEN;   // one halftone screen cell (the halftone code's)

// Frees a screen cell handed to a device; the halftone code, which owns the
// cell's type, installs it. Until then no cell exists.
inline void (*release_screen_cell)(SCREEN* cell) = nullptr;

class OUTDEVICE {
public:
  virtual ~OUTDEVICE() = default;

  // ---- job, files and pages ----

  // Once before the first input file: the device resets its per-run state.
  virtual void begin_job() = 0;
  // After the start-up procedure ran for input file `index` (1-based) with
  // its name; (0, nullptr) after the last file. Base: nothing.
  virtual void begin_file(int /*index*/, const char* /*name*/) {}
  // The end of the run, after begin_file(0, nullptr).
  virtual void end_job() = 0;
  // Finishes and closes the output; nothing when nothing is open, so that a
  // second call (the last selected page passed, then shut-down) is harmless.
  virtual void close_output() = 0;
  // Whether a mark has started the current page.
  virtual bool has_marks() = 0;
  // A blank page of this gray (after the gray transfer function; 1.0 is
  // white). Also how a device drops a page it does not write.
  virtual void erase_page(double gray) = 0;
  // copypage and showpage when EndPage said true; copies is at least 1.
  virtual void copypage(int copies) = 0;
  virtual void showpage(int copies) = 0;

  // ---- glyphs ----

  // Whether a glyph already in the glyph cache is drawn with show_glyph
  // (the device keeps glyph definitions of its own).
  virtual bool uses_glyph_cache() = 0;
  // Whether a glyph of this device-space extent may be captured.
  virtual bool can_cache_glyph(double width, double height) = 0;
  // The marks that follow, up to end_glyph, form one glyph definition.
  virtual void begin_glyph(double width, double height) = 0;
  // The definition is complete; `glyph` is the glyph-cache entry holding it
  // (0, 1, 2 ... in capture order within a page).
  virtual void end_glyph(int glyph) = 0;
  // Draws a glyph defined earlier at the device point (x, y).
  virtual void show_glyph(double x, double y, int glyph) = 0;

  // ---- halftones ----

  virtual void new_halftone() = 0;
  // One screen cell was built for the colorant; the device takes it over
  // (and frees it with release_screen_cell).
  virtual void set_screen(int colorant, SCREEN* cell) = 0;
  // The device's halftone serial.
  virtual int halftone_id() = 0;

  // ---- paths: the current path, clip and colour of the graphics state ----

  virtual void eofill() = 0;
  virtual void fill() = 0;
  virtual void stroke() = 0;

  // ---- images ----

  virtual void begin_image(IMAGE* image) = 0;
  // One row of the mask of a masked image; soft masks come here too, as
  // 8-bit rows of the mask kind that says so.
  virtual void pass_mask_row(int row, const unsigned char* bits) = 0;
  virtual void pass_row(int row, const unsigned char* samples) = 0;
  virtual void end_image() = 0;

  // ---- colour and shadings ----

  // Whether the device paints this colorant directly. Base: false, so
  // Separation and DeviceN colours go through their alternative space.
  virtual bool has_colorant(std::string_view /*name*/) { return false; }
  // The shfill operator with its shading dictionary.
  virtual int shfill(const OBJ& shading) = 0;
  // One prepared shading from the shading renderer.
  virtual int paint_shading(SHADING* shading) = 0;

  // ---- identity, previews and the PDF reader ----

  // The device's name as currentdevname reports it.
  virtual const char* devname() const = 0;
  // A finished preview raster handed on by the preview writer. Base: nothing.
  virtual void put_preview(const unsigned char* /*pixels*/, int /*width*/, int /*height*/, int /*stride*/,
                           int /*samples*/) {}
  // The PDF reader began a page. Base: nothing.
  virtual void begin_pdf_page() {}
  // A device control text ("newpage" from the PDF reader). Base: nothing.
  virtual void devcontrol(const char* /*command*/) {}
};

}  // namespace q5
