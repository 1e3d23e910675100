// What layouts and their elements need of the sheet PDF output: one writer
// per output page, driven in this order:
//
//   BeginPage(document, width, height, sheet, plate)
//   any number of element outputs: PlacePage, SetSeparationColor,
//     SetRegistrationColor, SetOverprint, operators written to Content()
//   EndPage()
//
// The model only declares the writer; the sheet output implements it over
// a PDFIO document (and owns the file format), tests record it. Keeping the
// interface here lets the layout write itself without the model depending
// on the output library. A layout never constructs a writer: its caller
// hands one in (CPageLayout::WritePdf), one writer per page.
//
// Units are PDF points, y upward, origin at the sheet's lower-left corner;
// callers convert millimetres with kPointsPerMillimetre. Failures are
// PDFIO errors (PDFIO_ERROR_CODE) thrown to the caller around the whole
// output; no call here reports an error any other way.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "pdfio/Matrix.h"
#include "pdfio/Object.h"
#include "tessel/model/PlateColor.h"

namespace PDFIO {
class Document;
class Stream;
}  // namespace PDFIO

namespace tessel {

struct CScreenBlock;

// 72 / 25.4, as the sheet sizes are computed (products in double precision:
// 210 mm gives 595.275590551181 points).
inline constexpr double kPointsPerMillimetre = 2.8346456692913384;

// How one work-file page is drawn on the sheet. A new placement is the
// identity: matrix [1 0 0 1 0 0], no flags, no rotation, scales 1.
struct CPagePlacement {
  // Maps the placed page's box coordinates into the coordinates of its
  // content stream (the work page's /PageOffset).
  PDFIO::Matrix matrix;
  bool xMirror = false;      // left to right
  bool yMirror = false;      // top to bottom
  bool invert = false;       // drawn as a negative
  bool transparent = false;  // no white knock-out under the page
  // Degrees, counter-clockwise positive; page elements pass -90 times their
  // quarter turns.
  int rotation = 0;
  double xScale = 1.0;
  double yScale = 1.0;
  // A plate of a printed page drawn in its ink, as a colour preview shows
  // it: the plate's paints go to a /Separation colour space of this
  // colorant over DeviceCMYK with `inkCmyk` at full tint (the darker a
  // paint, the more ink), and the plate overprints what lies below. Empty:
  // the content keeps its own colours.
  std::string inkName;
  std::array<double, 4> inkCmyk{0, 0, 0, 0};
};

class CSheetPageWriter {
public:
  virtual ~CSheetPageWriter() = default;

  // Starts a page of width x height points in `document` with the fixed
  // resources every sheet page has (among them the font /Courier and the
  // graphics states /OPon and /OPoff), and opens its content stream.
  // `sheet` is the 0-based layout number; `plate` names the plate the page
  // is output for, or is null for a composite page.
  virtual void BeginPage(PDFIO::Document* document, double width, double height, int sheet, const char* plate) = 0;
  // Attaches the content stream to the page; the page is then complete.
  virtual void EndPage() = 0;

  // The page height given to BeginPage: elements turn y upward with it.
  virtual double PageHeight() const = 0;
  // The page's content stream (valid between BeginPage and EndPage); marks
  // write their operators into it.
  virtual PDFIO::Stream& Content() = 0;

  // Writes "/OPon gs " (on) or "/OPoff gs ".
  virtual void SetOverprint(bool on) = 0;
  // Adds a /Separation colour space for `colorant` over DeviceCMYK with
  // tint 1 at the given C, M, Y and K under a new resource name, and
  // selects it for fill and stroke ("/csN cs /csN CS ").
  virtual void SetSeparationColor(const char* colorant, const double cmyk[4]) = 0;
  // Spot colour name -> the CMYK the layout's work files give it; marks in
  // such a plate colour print in that alternate (before the colour books').
  // The layout fills it before writing its elements.
  std::map<std::string, std::array<double, 4>, std::less<>> plateAlternates;
  // The CMYK `name` prints in: its alternate above, else its colour-book
  // amounts (PlateInkCmyk).
  std::array<double, 4> PlateInk(std::string_view name) const {
    const auto given = plateAlternates.find(name);
    return PlateInkCmyk(name, given == plateAlternates.end() ? nullptr : &given->second);
  }
  // The registration colour: colorant "All" at C = M = Y = K = 1.
  void SetRegistrationColor() {
    static constexpr double kAll[4] = {1, 1, 1, 1};
    SetSeparationColor("All", kAll);
  }

  // Draws one work-file page. `page` is the page of the work file's own
  // document, given as a reference; `box` its visible part (x0, y0, x1, y1)
  // in the page's box coordinates, points, y upward; after the placement
  // the box's lower-left corner lands at (x, y) on the sheet. `screens` are
  // the page's halftone screens to install, or null; the caller keeps and
  // frees them. The page comes as a copy of the caller's value, so the
  // writer may work on it freely. Damage in what the page brings (its
  // content, its resources and all they reach) raises its error here, not
  // when the document is saved, so the caller can name the page.
  virtual void PlacePage(PDFIO::Object page, const CPagePlacement& placement, double x, double y,
                         const double box[4], CScreenBlock* screens) = 0;
};

}  // namespace tessel
