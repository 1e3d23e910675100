// The mapping between document millimetres and device pixels of a window
// that shows a layout. It holds one scale per axis, the layout's place in a
// scrollable canvas, the scroll position and the user's document origin,
// and converts coordinates between three pixel spaces:
//
//   kClient (3)  pixels of the window's client area: canvas pixel - scroll
//   kCanvas (4)  pixels of the scrollable canvas: layout pixel + origin
//   kLayout (5)  the scaled document value only (any other selector too)
//
// Document y and device y grow the same way; nothing is flipped. Compute
// fits or zooms a layout into a window's client area.
//
// Every conversion to pixels saturates at the int range: coordinates from a
// damaged document (huge, infinite or NaN; NaN counts as the most negative)
// give the nearest representable pixel, never an undefined conversion.
#pragma once

#include <array>

#include "tessel/model/DeviceRect.h"

namespace tessel {

class CPageLayout;
class ViewMapper;

// What Compute asks of a ruler beside the window: its tick spacings for
// the mapper's new scale, so that a tick always falls on a whole pixel.
class MapperRuler {
public:
  virtual ~MapperRuler() = default;
  // Recomputes the spacings for the mapper's scale now (as a forced update
  // does) and forgets the cursor mark.
  virtual void RecomputeForScale() = 0;
  // The major, minor and half spacing as last computed, in millimetres
  // (0 for one not computed yet).
  virtual std::array<double, 3> SpacingsMm() const = 0;
};

class ViewMapper {
public:
  // Pixel spaces.
  enum Space { kClient = 3, kCanvas = 4, kLayout = 5 };
  // Origin selector: kWithDocOrigin adds the document origin to document
  // values (subtracts it coming back); callers pass kNoDocOrigin otherwise.
  enum Origin { kNoDocOrigin = 1, kWithDocOrigin = 2 };
  // Rounding of document-to-device conversions; x and y use their own
  // numbers. Half away from zero; or the last pixel before an edge (the
  // test compares the millimetre value with 0.5, not the pixel value). Any
  // other value adds 0.5 and truncates.
  enum Rounding { kRoundX = 1, kEdgeX = 2, kRoundY = 3, kEdgeY = 4, kPlain = 0 };

  // Sets the document origin to 0; nothing else changes.
  void ResetScroll() { docOriginX = docOriginY = 0; }
  // Sets both scales (pixels per millimetre) and their inverses.
  void SetScale(double pixelsPerMm);

  int DocToDeviceX(double x, int originSel, int space, int rounding) const;
  int DocToDeviceY(double y, int originSel, int space, int rounding) const;
  double DeviceToDocX(int px, int space, int originSel) const;
  double DeviceToDocY(int py, int space, int originSel) const;

  // Fitting modes of Compute.
  enum Mode { kFitLayout = 1, kFitAll = 2, kZoom = 3 };

  // Computes the whole mapping of `layout` in a client area of `client`
  // pixels: the scale by `mode` (fit the layout, fit all its elements and
  // the pasteboard's, or multiply the scale by `factor`; any other mode
  // keeps it), then the layout's pixels, the canvas (with the pasteboard
  // around the layout when asked), the layout's place in it and the scroll
  // that brings the document point (centreX, centreY) to the middle of the
  // client area (modes 1 and 2 centre the content instead). `window` says
  // the client area is a window's: fitting the layout leaves 10-pixel
  // margins and the zoom stops at 200 pixels per millimetre. The rulers
  // (both or neither) snap the scale so that their ticks fall on whole
  // pixels. A scale that would not be finite and positive (an empty client,
  // an empty or damaged layout) is never taken: the last one stays.
  void Compute(const CPageLayout& layout, bool window, ISize client, bool withPasteboard, int mode, double factor,
               double centreX, double centreY, MapperRuler* horzRuler, MapperRuler* vertRuler);

  // Between pixel spaces, through layout pixels.
  IPoint ConvertPoint(int x, int y, int fromSpace, int toSpace) const;
  IRect ConvertRect(int left, int top, int right, int bottom, int fromSpace, int toSpace) const;
  IRect ConvertRect(const IRect& r, int fromSpace, int toSpace) const {
    return ConvertRect(r.left, r.top, r.right, r.bottom, fromSpace, toSpace);
  }

  double mmPerPixelX = 1.0, mmPerPixelY = 1.0;
  double pixelsPerMmX = 1.0, pixelsPerMmY = 1.0;
  int scrollX = 0, scrollY = 0;  // canvas pixel at the client area's left and top
  int originX = 0, originY = 0;  // canvas pixel of the layout's point (0, 0)
  int layoutPixelsW = 0, layoutPixelsH = 0;
  int canvasW = 0, canvasH = 0;
  double docOriginX = 0, docOriginY = 0;  // millimetres

private:
  void SnapToRulers(MapperRuler& horz, MapperRuler& vert, int mode, double extentX, double extentY, ISize client);
  // The layout's pixel size, the canvas, the layout's place in it and the
  // scroll that brings the centre point to the middle, for the scale set.
  void PlaceCanvas(const CPageLayout& layout, ISize client, bool withPasteboard, double centreX, double centreY);
};

// The int nearest to a (truncated) value: the ends of the range for values
// beyond it, the most negative int for NaN.
int SaturateToInt(double value);
int SaturateToInt(long long value);

}  // namespace tessel
