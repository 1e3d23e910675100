// How a page lies where it is placed: quarter turns, mirroring, scaling and
// output inversion. Elements carry one; a document work page may carry its
// own. A plain value, copied freely.
#pragma once

#include <string>

#include "tessel/model/DRect.h"

namespace tessel {

class CKeywordReader;

class CPlacementTransform {
public:
  void Reset() { *this = CPlacementTransform(); }
  void Set(int orientation, int xMirror, int yMirror, double xScale, double yScale, int invert);

  // Orientations add (mod 4), flags combine by exclusive or, scales multiply.
  CPlacementTransform Combine(const CPlacementTransform& other) const;
  bool Equals(const CPlacementTransform& other) const;
  bool IsIdentity() const { return Equals(CPlacementTransform()); }

  // Quarter turns and mirrors as one of eight codes; an odd code means the
  // page lies turned by a quarter turn (width and height exchanged).
  int GetOrientationCode() const;

  // Commands of the element operations. Rotate: 1..3 add that many quarter
  // turns, 4..7 set orientation 0..3. Flags: 1 toggles, 2 clears, 3 sets.
  // Scales: 1 multiplies by value, 2 sets to value. Others do nothing.
  void Rotate(int command);
  void SetXMirror(int command);
  void SetYMirror(int command);
  void SetInvert(int command);
  void ScaleX(int command, double value);
  void ScaleY(int command, double value);

  // Maps a box (y downwards) of an untransformed page of width w and
  // height h. The scales apply to the box; w and h enter as given.
  DRect TransformBox(const DRect& box, double w, double h) const;
  // Scales, then exchanges width and height for an odd code.
  void TransformSize(double& width, double& height) const;

  // The stored form: "0 orientation xMirror yMirror xScale yScale invert".
  // Read gives false for another leading number, a missing or non-numeric
  // token, and values no transform can hold (an orientation outside 0..3,
  // a scale that is not finite); the transform is unchanged then.
  bool Read(CKeywordReader& reader);
  // Without a line break: the caller ends the line.
  std::string Format() const;

  int orientation = 0;
  int xMirror = 0;
  int yMirror = 0;
  double xScale = 1.0;
  double yScale = 1.0;
  int invert = 0;
};

}  // namespace tessel
