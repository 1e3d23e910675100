// Transfer functions, black generation and undercolour removal: PostScript
// procedures sampled once, when they are set, into tables of 256 values and
// looked up from then on (ColorPipe.h says how the colour code asks them).
//
// Every set... operator samples the whole table aside and installs it only
// when complete, so a procedure that fails leaves the state as it was.
#pragma once

#include <cstdint>

#include "q5/core/vm/Obj.h"
#include "q5/graphics/color/ColorPipe.h"

namespace q5 {

constexpr int TRANSFER_SAMPLES = 256;

// A procedure sampled at i/255 for i in 0..255, each result clamped to the
// table's range, looked up with linear interpolation.
class SAMPLED_TABLE : public TRANSFERTABLE {
public:
  double lookup(double v) const override;
  // The sample at a byte value.
  double sample(int byte) const { return samples[byte]; }

  OBJ proc = null_obj();  // the sampled procedure, given back by the current... operators
  std::int32_t id = 0;    // serial number, renewed at every interpreter reset
  float samples[TRANSFER_SAMPLES] = {};
};

// Samples proc into a new table with results clamped to low..high.
// typecheck when the procedure leaves no number; its own errors propagate.
common::Ref<SAMPLED_TABLE> sample_procedure(const OBJ& proc, double low, double high);

// One table for all four components (settransfer), or four (red or cyan,
// green or magenta, blue or yellow, gray or black: setcolortransfer).
class PROC_TRANSFER : public TRANSFER {
public:
  double map(int component, double v) const override;
  // The table of a component; any number outside 0..3 is gray.
  const SAMPLED_TABLE& table(int component) const;

  common::Ref<SAMPLED_TABLE> tables[4];
  bool single = true;
};

// The procedure of a pipe's transfer for `component`; null when it is the
// identity (the PDF writer writes what was set).
OBJ transfer_procedure(const COLORPIPE& pipe, int component);

// Marks the procedures of a pipe's tables (the graphics states' marking).
void colorpipe_gc_mark(const COLORPIPE& pipe);

// Registers settransfer, setcolortransfer, setblackgeneration,
// setundercolorremoval, their current... forms and the id counter's reset.
void register_transfer_operators();

}  // namespace q5
