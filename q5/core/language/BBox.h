// An axis-parallel box of four doubles. The empty box runs from +max to
// -max, so that adding any point or box to it gives exactly that point or
// box; a box with llx > urx or lly > ury counts as empty.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace q5 {

struct BBOX {
  static constexpr double kMax = std::numeric_limits<double>::max();

  double llx = kMax, lly = kMax, urx = -kMax, ury = -kMax;

  struct Point {
    double x, y;
    bool operator==(const Point&) const = default;
  };
  struct IntBox {
    std::int32_t llx, lly, urx, ury;
    bool operator==(const IntBox&) const = default;
  };

  void set_empty() { *this = BBOX{}; }
  bool is_empty() const { return llx > urx || lly > ury; }

  void add_point(double x, double y) {
    llx = std::min(llx, x);
    lly = std::min(lly, y);
    urx = std::max(urx, x);
    ury = std::max(ury, y);
  }
  void add_box(const BBOX& other) {
    if (other.is_empty()) return;
    add_point(other.llx, other.lly);
    add_point(other.urx, other.ury);
  }
  void inflate(double dx, double dy) {
    llx -= dx;
    lly -= dy;
    urx += dx;
    ury += dy;
  }
  // Moves the point into the box: raised to the lower corner first, then
  // lowered to the upper one.
  void clamp_point(double& x, double& y) const {
    x = std::max(x, llx);
    y = std::max(y, lly);
    x = std::min(x, urx);
    y = std::min(y, ury);
  }
  void clamp_box(BBOX& other) const {
    if (other.is_empty()) return;
    clamp_point(other.llx, other.lly);
    clamp_point(other.urx, other.ury);
  }
  void normalize() {
    if (llx > urx) std::swap(llx, urx);
    if (lly > ury) std::swap(lly, ury);
  }
  void clip_to(double min_x, double min_y, double max_x, double max_y) {
    llx = std::max(llx, min_x);
    lly = std::max(lly, min_y);
    urx = std::min(urx, max_x);
    ury = std::min(ury, max_y);
  }
  Point center() const { return {(llx + urx) / 2, (lly + ury) / 2}; }
  bool equals(const BBOX& other) const {
    return llx == other.llx && lly == other.lly && urx == other.urx && ury == other.ury;
  }
  // Truncated toward zero; values beyond the 32-bit range saturate rather
  // than being undefined.
  IntBox to_int() const { return {to_int32(llx), to_int32(lly), to_int32(urx), to_int32(ury)}; }

private:
  static std::int32_t to_int32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(v);
  }
};

}  // namespace q5
