// Arbitrary bytes run as a PostScript program with the graphics operators on
// a fresh interpreter and graphics state, a recording device current (its
// log emptied each run). Paths, arcs, flattening, reversal, enumeration and
// stroke outlines must end in a result or an error of the language, never
// in a crash, a hang or unbounded memory; endless loops end through the
// Ctrl+C bit, and a collection hook ends a run whose VM grows too big.
// Fills, clips and strokes run the scan-conversion sweep (the device sweeps
// what it is asked to paint); any consistency report of the sweep is a
// finding (abort).
// Images (operand and dictionary forms, random data) go through the
// conversion chain. Fills and strokes with a tiling pattern run its cells
// through pattern_fill; forms run through execform.
// Seeds: graphics programs; fuzz/q5_graphics.dict lists the operator names.
#include <cstdint>
#include <cstdlib>

#include "fuzz/q5_bounded_program.h"
#include "fuzz/q5_graphics_world.h"
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Params.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/Save.h"
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/fonts/FontOps.h"
#include "q5/fonts/Show.h"
#include "q5/graphics/paint/ImageChain.h"
#include "q5/graphics/paint/Pattern.h"
#include "q5/graphics/paths/Path.h"
#include "q5/graphics/paths/Stroke.h"
#include "q5/graphics/paths/Sweep.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/GStateOps.h"
#include "q5/graphics/state/PageGeometry.h"

using namespace q5;

namespace {

// Paths larger than this are logged but not swept, so that one run stays
// within its time (the sweep cannot be interrupted part-way).
constexpr std::int32_t kMaxSweptNodes = 2000;

class SweepingDevice : public q5::testing::RecordingDevice {
public:
  void fill() override {
    RecordingDevice::fill();
    paint(RULE_NONZERO);
  }
  void eofill() override {
    RecordingDevice::eofill();
    paint(RULE_EVENODD);
  }
  void stroke() override {
    RecordingDevice::stroke();
    if (path_node_count(gstate.path) > kMaxSweptNodes / 8) return;
    PATHREF original = gstate.path;
    int status = run_framed([&] {
      stroke_path();
      paint(RULE_NONZERO);
    });
    gstate.path = std::move(original);
    if (status != 0) throw_unwind(status);
  }

  // Images run through the conversion chain as a painting device runs them.
  void begin_image(IMAGE* image) override {
    RecordingDevice::begin_image(image);
    conversions_setup();
  }
  void pass_row(int row, const unsigned char* samples) override {
    RecordingDevice::pass_row(row, samples);
    device_pipeline_run();
  }

private:
  // A pattern colour runs the cells' PaintProcs on this device, as a
  // painting device does.
  void paint(int rule) {
    if (gstate.pattern_kind == 0) {
      sweep(rule);
    } else if (path_node_count(gstate.path) <= kMaxSweptNodes && path_node_count(gstate.clip) <= kMaxSweptNodes) {
      pattern_fill(rule, this);
    }
  }
  static void sweep(int rule) {
    if (path_node_count(gstate.path) > kMaxSweptNodes || path_node_count(gstate.clip) > kMaxSweptNodes) return;
    PATHREF path = gstate.path;
    TRAPEZOID_SINK count{[](void* n, const TRAPEZOID&) { ++*static_cast<long*>(n); }, &trapezoids};
    clip_intersect(rule, path, count);
  }
  static inline long trapezoids = 0;
};

SweepingDevice& device() {
  static SweepingDevice d;
  return d;
}

void start_graphics() {
  q5_fuzz::reset_graphics(device());
  device().clear();
  q5_fuzz::reset_fonts();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::int64_t reports = sweep_reports();
  q5_fuzz::run_in_font_world(data, size, std::chrono::milliseconds(50), start_graphics);
  if (sweep_reports() != reports) std::abort();
  return 0;
}
