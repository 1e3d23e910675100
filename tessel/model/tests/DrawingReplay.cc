/*
 * Replays recorded drawing rows: each row is split into words by RowReader, and its first word
 * picks the DrawingContext call, whose arguments are read in the order they were recorded. Any row
 * that cannot be read, including one with words left over after a non-text call, throws
 * std::invalid_argument quoting the row. A row's text is taken as the rest of the line, so text
 * calls end their row.
 */
#include "tessel/model/tests/DrawingReplay.h"

#include <sstream>
#include <stdexcept>
#include <string_view>

namespace tessel {
namespace {

// Holds a reference to the caller's row for its error message, so it must not outlive that string.
class RowReader {
public:
  explicit RowReader(const std::string& row) : row_(row), in_(row) {}

  std::string Word() {
    std::string w;
    if (!(in_ >> w)) Fail();
    return w;
  }
  int Int() {
    int v = 0;
    if (!(in_ >> v)) Fail();
    return v;
  }
  IRect Rect() {
    IRect r;
    r.left = Int();
    r.top = Int();
    r.right = Int();
    r.bottom = Int();
    return r;
  }
  Rgb Color() {
    const std::string hex = Word();
    if (hex.size() != 6) Fail();
    // Exactly six hex digits, red in the high byte: "c86432" gives 200, 100, 50.
    const unsigned long v = std::stoul(hex, nullptr, 16);
    return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  }
  // The rest of the row after one blank: the text of a text call.
  std::string Rest() {
    std::string rest;
    std::getline(in_, rest);
    // getline keeps the blank that separates the last field from the text; only that one blank is
    // dropped, so "TextOut 9 8 12" gives "12" and further leading blanks of the text stay.
    return rest.empty() ? rest : rest.substr(1);
  }
  bool AtEnd() {
    // Skips trailing whitespace first, so blanks at the end of a row still count as its end.
    in_ >> std::ws;
    return in_.eof();
  }
  [[noreturn]] void Fail() const { throw std::invalid_argument("cannot replay the row \"" + row_ + "\""); }

private:
  const std::string& row_;
  std::istringstream in_;
};

TextHAlign Horizontal(RowReader& r) {
  const std::string h = r.Word();
  if (h == "left") return TextHAlign::kLeft;
  if (h == "centre") return TextHAlign::kCentre;
  if (h == "right") return TextHAlign::kRight;
  // Fail never returns, so no return value is needed after it.
  r.Fail();
}

void ReplayRow(const std::string& row, DrawingContext& dc) {
  RowReader r(row);
  const std::string call = r.Word();
  if (call == "SelectPen") {
    const std::string style = r.Word();
    if (style == "null") return void(dc.SelectPen(Pen::Null()));
    const int width = r.Int();
    // Any style word other than "dot" is replayed as solid; the fields are style, width and then
    // colour.
    dc.SelectPen({style == "dot" ? PenStyle::kDot : PenStyle::kSolid, width, r.Color()});
  } else if (call == "SelectBrush") {
    const std::string kind = r.Word();
    if (kind == "null") return void(dc.SelectBrush(Brush::Null()));
    const Rgb color = r.Color();
    if (kind == "solid") return void(dc.SelectBrush(Brush::Solid(color)));
    // A hatched brush row reads colour, the word "origin", then x and y, as in "diagcross c86432
    // origin 3 5".
    if (kind != "diagcross" || r.Word() != "origin") r.Fail();
    const int x = r.Int();
    dc.SelectBrush(Brush::Hatched(color, HatchStyle::kDiagonalCross, {x, r.Int()}));
  } else if (call == "SetRasterOp") {
    dc.SetRasterOp(r.Word() == "xor" ? RasterOp::kXorPen : RasterOp::kCopyPen);
  } else if (call == "SetBackgroundMode") {
    dc.SetBackgroundMode(r.Word() == "opaque" ? BackgroundMode::kOpaque : BackgroundMode::kTransparent);
  } else if (call == "SetBackgroundColor") {
    dc.SetBackgroundColor(r.Color());
  } else if (call == "SetTextColor") {
    dc.SetTextColor(r.Color());
  } else if (call == "MoveTo" || call == "LineTo") {
    const int x = r.Int(), y = r.Int();
    call == "MoveTo" ? dc.MoveTo(x, y) : dc.LineTo(x, y);
  } else if (call == "Ellipse") {
    dc.Ellipse(r.Rect());
  } else if (call == "FillRect") {
    // Read in its own statement so that the rectangle comes before the colour; the arguments of a
    // call have no fixed order of evaluation.
    const IRect rect = r.Rect();
    dc.FillRect(rect, r.Color());
  } else if (call == "SetClipRect") {
    dc.SetClipRect(r.Rect());
  } else if (call == "ResetClip") {
    dc.ResetClip();
  } else if (call == "SelectFont") {
    dc.SelectFont(r.Word() == "label" ? Font::kLabel : Font::kDefault);
  } else if (call == "TextOutOpaque") {
    const int x = r.Int(), y = r.Int();
    const IRect box = r.Rect();
    dc.TextOutOpaque(x, y, box, r.Rest());
    // The text has used up the row, so the end check below is skipped.
    return;
  } else if (call == "SetPolygonFillMode") {
    dc.SetPolygonFillMode(r.Word() == "winding" ? PolygonFillMode::kWinding : PolygonFillMode::kAlternate);
  } else if (call == "Polygon") {
    std::vector<IPoint> points;
    // Reads x, y pairs until the row ends; an odd count of numbers fails on the missing y.
    while (!r.AtEnd()) {
      const int x = r.Int();
      points.push_back({x, r.Int()});
    }
    dc.Polygon(points.data(), int(points.size()));
  } else if (call == "Rectangle") {
    dc.Rectangle(r.Rect());
  } else if (call == "SetTextAlign") {
    const TextHAlign h = Horizontal(r);
    dc.SetTextAlign({h, r.Word() == "baseline"});
  } else if (call == "TextOut") {
    const int x = r.Int(), y = r.Int();
    dc.TextOut(x, y, r.Rest());
    return;
  } else if (call == "DrawTextInBox") {
    const IRect box = r.Rect();
    const TextHAlign h = Horizontal(r);
    const std::string v = r.Word();
    // Any word other than top or vcentre is taken as bottom.
    const TextVAlign vertical = v == "top" ? TextVAlign::kTop : v == "vcentre" ? TextVAlign::kCentre : TextVAlign::kBottom;
    dc.DrawTextInBox(box, r.Rest(), {h, vertical});
    return;
  } else if (call == "MarkTextOut") {
    const IRect box = r.Rect();
    const int turns = r.Int();
    dc.MarkTextOut(box, turns, r.Rest());
    return;
  } else if (call == "TransferBuffer") {
    // The rectangle is read only to check the row; nothing is drawn.
    r.Rect();
  } else {
    r.Fail();
  }
  // Every call that does not end in text must use up the whole row.
  if (!r.AtEnd()) r.Fail();
}

}  // namespace

void ReplayDrawingRows(const std::vector<std::string>& rows, DrawingContext& dc) {
  // Rows are replayed in order, so a bad row throws after the rows before it have already been
  // drawn.
  for (const std::string& row : rows) ReplayRow(row, dc);
}

}  // namespace tessel
