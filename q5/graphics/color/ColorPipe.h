// The colour pipeline of the graphics state: what turns a colour into the
// ink or light a device paints, apart from the colour itself. Its members
// are the first group of the graphics state and are copied as one unit into
// and out of the page defaults (colorpipe_copy).
//
// The transfer functions and the black-generation and undercolour-removal
// tables are built by the transfer-function code; this header only says how
// the colour code asks them. An empty handle means the identity. The colour
// rendering dictionary (CieColor.h) leads the group; without one CIE colours
// go to sRGB.
#pragma once

#include <cstdint>

#include "common/RefCounted.h"
#include "q5/graphics/color/CieColor.h"

namespace q5 {

// A set of transfer functions: one for every component (0 red or cyan,
// 1 green or magenta, 2 blue or yellow, 3 gray or black), or a single one
// that answers for all four.
class TRANSFER : public common::RefCounted {
public:
  // The function of `component` at v (0..1); the result lies in 0..1.
  virtual double map(int component, double v) const = 0;
};

// A sampled procedure of one variable (black generation, undercolour
// removal), looked up with linear interpolation.
class TRANSFERTABLE : public common::RefCounted {
public:
  virtual double lookup(double v) const = 0;
};

struct COLORPIPE {
  common::Ref<CRD> crd;
  common::Ref<TRANSFERTABLE> black_generation;
  common::Ref<TRANSFERTABLE> undercolor_removal;
  common::Ref<TRANSFER> transfer;
  std::uint8_t strokeadjust = 0;
  std::uint8_t overprint = 0;
  std::uint8_t overprint_mode = 0;
  std::uint8_t centerrule = 0;
};

// Copies the group member by member, sharing the handles.
inline void colorpipe_copy(COLORPIPE& to, const COLORPIPE& from) { to = from; }

// The transfer function of `component` at v; the identity for an empty handle.
inline double transfer_map(const COLORPIPE& pipe, int component, double v) {
  return pipe.transfer ? pipe.transfer->map(component, v) : v;
}

}  // namespace q5
