/*
 * Implements the arithmetic, reading and writing of a placement transform. Orientation and the two
 * mirror flags fold into one of eight codes through a table. TransformBox and TransformSize switch
 * on that code instead of applying turns and mirrors step by step. Set brings any input into the
 * stored ranges. Read checks a stored record before handing it to Set, so a transform loaded by
 * Read indexes the table within bounds.
 */
#include "tessel/model/PlacementTransform.h"

#include <cmath>

#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"

namespace tessel {
namespace {

// Indexed by 4 * orientation + 2 * yMirror + xMirror. Mirroring both ways
// is a half turn, so codes 0..3 are pure turns and 4..7 a mirror image
// (about the vertical axis) turned by code - 4 quarter turns.
constexpr int kOrientationCodes[16] = {0, 4, 6, 2, 1, 5, 7, 3, 2, 6, 4, 0, 3, 7, 5, 1};

// Any non-zero value counts as set, so the flags Set stores are 0 or 1. Combine's exclusive or and
// the table index both rely on that.
int Flag(int value) { return value ? 1 : 0; }

void ApplyFlagCommand(int& flag, int command) {
  switch (command) {
    case 1: flag = !flag; break;
    case 2: flag = 0; break;
    case 3: flag = 1; break;
    default: break;
  }
}

void ApplyScaleCommand(double& scale, int command, double value) {
  if (command == 1)
    scale *= value;
  else if (command == 2)
    scale = value;
}

}  // namespace

void CPlacementTransform::Set(int o, int xm, int ym, double xs, double ys, int inv) {
  // The double modulo maps negative turns into 0..3: -1 becomes ((-1 % 4) + 4) % 4 = 3, and 5
  // becomes 1.
  orientation = ((o % 4) + 4) % 4;
  xMirror = Flag(xm);
  yMirror = Flag(ym);
  xScale = xs;
  yScale = ys;
  invert = Flag(inv);
}

CPlacementTransform CPlacementTransform::Combine(const CPlacementTransform& other) const {
  CPlacementTransform result;
  // With both orientations in 0..3 the sum is at most 6, so a single % 4 brings it back into
  // range.
  result.orientation = (orientation + other.orientation) % 4;
  result.xMirror = xMirror ^ other.xMirror;
  result.yMirror = yMirror ^ other.yMirror;
  result.xScale = xScale * other.xScale;
  result.yScale = yScale * other.yScale;
  result.invert = invert ^ other.invert;
  return result;
}

bool CPlacementTransform::Equals(const CPlacementTransform& other) const {
  return orientation == other.orientation && xMirror == other.xMirror && yMirror == other.yMirror &&
         xScale == other.xScale && yScale == other.yScale && invert == other.invert;
}

int CPlacementTransform::GetOrientationCode() const {
  // The & 3 keeps the index inside the table even if orientation was written directly. For
  // example, orientation 1 with only xMirror set gives index 5 and code 5.
  return kOrientationCodes[4 * (orientation & 3) + 2 * Flag(yMirror) + Flag(xMirror)];
}

void CPlacementTransform::Rotate(int command) {
  // For example, command 2 on orientation 3 gives 1, and command 6 sets orientation 2 whatever it
  // was before.
  if (command >= 1 && command <= 3)
    orientation = (orientation + command) % 4;
  else if (command >= 4 && command <= 7)
    orientation = command - 4;
}

void CPlacementTransform::SetXMirror(int command) { ApplyFlagCommand(xMirror, command); }
void CPlacementTransform::SetYMirror(int command) { ApplyFlagCommand(yMirror, command); }
void CPlacementTransform::SetInvert(int command) { ApplyFlagCommand(invert, command); }
void CPlacementTransform::ScaleX(int command, double value) { ApplyScaleCommand(xScale, command, value); }
void CPlacementTransform::ScaleY(int command, double value) { ApplyScaleCommand(yScale, command, value); }

// Scales apply before the turn. Code 1 with box (10,20,30,60) on a page with w 100 and h 200 gives
// minX = 200 - 60 = 140 and minY = 10. The spans are 20 and 40, so the result is {140,10,180,30}.
DRect CPlacementTransform::TransformBox(const DRect& box, double w, double h) const {
  const double x0 = box.x0 * xScale, x1 = box.x1 * xScale;
  const double y0 = box.y0 * yScale, y1 = box.y1 * yScale;
  const int code = GetOrientationCode();
  double minX = x0, minY = y0;
  switch (code) {
    case 0: minX = x0, minY = y0; break;
    case 1: minX = h - y1, minY = x0; break;
    case 2: minX = w - x1, minY = h - y1; break;
    case 3: minX = y0, minY = w - x1; break;
    case 4: minX = w - x1, minY = y0; break;
    case 5: minX = h - y1, minY = w - x1; break;
    case 6: minX = x0, minY = h - y1; break;
    case 7: minX = y0, minY = x0; break;
  }
  const double spanX = x1 - x0, spanY = y1 - y0;
  // An odd code trades the box's width and height, matching what TransformSize does to the page.
  if (code & 1) return {minX, minY, minX + spanY, minY + spanX};
  return {minX, minY, minX + spanX, minY + spanY};
}

void CPlacementTransform::TransformSize(double& width, double& height) const {
  width *= xScale;
  height *= yScale;
  if (GetOrientationCode() & 1) std::swap(width, height);
}

bool CPlacementTransform::Read(CKeywordReader& reader) {
  try {
    // A leading value other than 0 rejects the record before any field is read.
    if (reader.ReadInt() != 0) return false;
    const int o = reader.ReadInt();
    const int xm = reader.ReadInt();
    const int ym = reader.ReadInt();
    const double xs = reader.ReadNumber();
    const double ys = reader.ReadNumber();
    const int inv = reader.ReadInt();
    // A record from a damaged file must not turn into an orientation that
    // indexes past the code table, or a scale that poisons every box.
    if (o < 0 || o > 3 || !std::isfinite(xs) || !std::isfinite(ys)) return false;
    // Set runs only after every token has parsed and passed the checks, so a record that fails
    // partway leaves the transform unchanged.
    Set(o, xm, ym, xs, ys, inv);
    return true;
  } catch (const KeywordSyntaxError&) {
    return false;
  }
}

// Scales are written with three decimals, so a scale of 0.3333 reads back as 0.333, and the
// reloaded transform may not be Equals to the saved one.
std::string CPlacementTransform::Format() const {
  KeywordLine line;
  line.Text("0 ").Int(orientation).Text(" ").Int(xMirror).Text(" ").Int(yMirror).Text(" ");
  line.Fixed(xScale, 3).Text(" ").Fixed(yScale, 3).Text(" ").Int(invert);
  return line.str();
}

}  // namespace tessel
