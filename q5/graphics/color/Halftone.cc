/*
 * Implements setscreen, setcolorscreen, sethalftone and their current... counterparts. A spot
 * screen goes through screen_cell: the spot function is sampled at every pixel of the rational
 * cell, the pixels are ranked, a small cell is doubled, and the levels are reduced.
 * Threshold-array halftones of types 3, 6 and 10 are converted into cells directly. Each set
 * operator calls begin_halftone, hands every cell to the device through hand_to_device, then calls
 * install, which records the halftone object, a new id and any transfer list in gstate. A static
 * flag in SAMPLING_ONE_CELL keeps cell sampling from nesting.
 */
#include "q5/graphics/color/Halftone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>

#include "q5/core/files/FileObjects.h"
#include "q5/core/filters/SubFileDecode.h"
#include "q5/core/hooks/OutDevice.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Params.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"
#include "q5/graphics/color/ColorSpace.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/GStateOps.h"
#include "q5/graphics/state/PageGeometry.h"

namespace q5 {

namespace {

using CELL = std::unique_ptr<SCREEN>;

// The orders in which a doubled cell's four copies of a pixel take their
// thresholds.
constexpr std::uint8_t kPermutations[24][4] = {
    {3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {1, 2, 3, 0},
    {3, 2, 0, 1}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 3, 2, 1}, {2, 0, 3, 1}, {0, 2, 3, 1},
    {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2}, {0, 3, 1, 2}, {1, 0, 3, 2}, {0, 1, 3, 2},
    {2, 1, 0, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3},
};

// std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t round_half_away(double v) { return static_cast<std::int64_t>(std::round(v)); }

// For n > 0 the result is always in 0..n-1, unlike %: floor_mod(-3, 5) is 2 where -3 % 5 is -3.
std::int64_t floor_mod(std::int64_t a, std::int64_t n) {
  const std::int64_t r = a % n;
  return r < 0 ? r + n : r;
}

// The spot function's value at one cell point, scaled to an integer.
std::int32_t sample_spot(const OBJ& spot, double x, double y) {
  // The depth is taken before the pushes, so the results can be popped however many the procedure
  // leaves. One that leaves nothing above this depth is a typecheck.
  const std::int32_t depth = op_count();
  check_room(2);
  push_real(x);
  push_real(y);
  run_fenced_color_procedure(spot, 2);
  if (op_count() <= depth) raise_typecheck();
  double r = get_number(opnd(1));
  op_pop(op_count() - depth);
  // NaN fails this test too. Results within 1.1 are clamped to +-1, so 1.05 scales exactly like
  // 1.0.
  if (!(std::fabs(r) <= 1.1)) raise_rangecheck();
  r = std::clamp(r, -1.0, 1.0);
  // The result is truncated toward zero: 0.5 gives 1073741815.
  return static_cast<std::int32_t>(r * SPOT_SCALE);
}

// Doubles a cell of n pixels (W wide, H rows) in both directions: rank r's
// pixel gets 4r..4r+3 in its four copies, in an order a generator picks.
void double_cell(SCREEN& cell, const std::vector<std::int32_t>& order, std::int32_t W, std::int32_t H) {
  // The new cell is 2W wide and 2H rows. Ranks come from order, which lists pixel indices from
  // lowest to highest spot value.
  const std::int32_t n = cell.size;
  std::vector<std::int32_t> out(static_cast<std::size_t>(4) * n);
  // The generator is seeded from the first-ranked pixel, so the same ranking always gives the same
  // permutations.
  std::uint32_t w = static_cast<std::uint32_t>(order[0]);
  for (std::int32_t r = 0; r < n; ++r) {
    const std::int32_t p = order[r];
    const std::uint8_t* perm = kPermutations[(w / 256) % 24];
    w = (static_cast<std::uint32_t>(p) + w) * 52845u + 22719u;
    const std::int32_t x = p % W, y = p / W;
    for (int j = 0; j < 4; ++j) {
      // Bit 0 of j selects the right-hand copy. j of 2 or 3 selects the lower copies, which are
      // moved left by the cell's shift and wrap within 2W. With W = 4 and shift 1, pixel x = 0 at
      // j = 2 lands in column 7.
      std::int32_t col = x + ((j & 1) ? W : 0), row = y;
      if (j >= 2) {
        row += H;
        col -= cell.shift;
        if (col < 0) col += 2 * W;
      }
      // perm holds 0..3 once each, so rank r's copies take 4r..4r+3 exactly once.
      out[static_cast<std::size_t>(row) * 2 * W + col] = 4 * r + perm[j];
    }
  }
  cell.thresholds = std::move(out);
  cell.size = 4 * n;
  cell.width = 2 * W;
  // The doubled cell repeats every 2H rows, over which the old shift has been applied twice. Since
  // shift < W, the result stays below the new width 2W.
  cell.shift *= 2;
  cell.levels = 4 * n;
}

}  // namespace

std::int32_t screen_reduce_levels(std::int32_t size, std::vector<std::int32_t>& thresholds) {
  // Smaller cells keep one level per threshold.
  if (size < MAX_SCREEN_LEVELS) return size;
  std::int32_t a = 2;
  while (size / a > MAX_SCREEN_LEVELS) ++a;
  // a is the smallest divisor that brings size / a within the limit. For size 100000, a = 2,
  // thresholds 0..99999 become 0..49999, and 99999 / 2 + 1 = 50000 levels are returned.
  for (std::int32_t& t : thresholds) t /= a;
  return (size - 1) / a + 1;
}

// A spot function that sets a screen of its own would sample that cell at
// every point of this one, and so on down: the work multiplies by a cell per
// level. One cell is sampled at a time; a screen set from inside a spot
// function is a limitcheck.
namespace {
// Only one guard is active at a time. A second one, built while the first lives, is a limitcheck.
// The flag is cleared when the active guard is destroyed.
class SAMPLING_ONE_CELL {
public:
  SAMPLING_ONE_CELL() {
    if (active_) raise_limitcheck();
    active_ = true;
  }
  ~SAMPLING_ONE_CELL() { active_ = false; }
  SAMPLING_ONE_CELL(const SAMPLING_ONE_CELL&) = delete;
  SAMPLING_ONE_CELL& operator=(const SAMPLING_ONE_CELL&) = delete;

private:
  static inline bool active_ = false;
};
}  // namespace

// The spot procedure is taken by value: it usually lies on the operand
// stack, which the samples' pushes may move when it grows.
SCREEN screen_cell(double frequency, double angle, OBJ spot) {
  // s is the cell side in default user units (72 per inch over lines per inch): frequency 60 gives
  // 1.2. The two cell vectors are (sa, sb) and (sc, sd), rotated by the angle.
  const double s = 72.0 / frequency, rad = angle * (M_PI / 180.0);
  const double sa = s * std::cos(rad), sb = s * std::sin(rad), sc = -sb, sd = sa;
  const MATRIX& r = resolution_matrix;
  // The cell vectors are carried into device pixels through the resolution matrix.
  const double fa = sa * r.a + sb * r.c, fb = sa * r.b + sb * r.d, fc = sc * r.a + sd * r.c, fd = sc * r.b + sd * r.d;
  if (!std::isfinite(fa) || !std::isfinite(fb) || !std::isfinite(fc) || !std::isfinite(fd) ||
      std::fabs(fa) + std::fabs(fb) + std::fabs(fc) + std::fabs(fd) > 1e9)
    raise_limitcheck();
  // Rounding each vector to whole pixels gives a cell that tiles the device grid exactly. At 300
  // dpi, frequency 60 and angle 0, the vectors become (5, 0) and (0, 5).
  std::int64_t A = round_half_away(fa), B = round_half_away(fb), C = round_half_away(fc), D = round_half_away(fd);
  // The determinant is the cell's pixel count: 25 in that example. A rounded-away cell (det 0)
  // falls back to one pixel.
  std::int64_t det = std::llabs(A * D - B * C);
  if (det == 0) A = 1, B = 0, C = 0, D = 1, det = 1;
  if (det >= MAX_SPOT_CELL) raise_limitcheck();
  const std::int64_t n = det;
  const std::int64_t g1 = std::gcd(A, B), g2 = std::gcd(C, D);
  // The cell is stored as W-wide rows. For the 5 x 5 example B is 0, so W = 5 and H = 5.
  const std::int64_t W = B == 0 ? std::llabs(A) : D == 0 ? std::llabs(C) : n / std::gcd(B, D);
  const std::int64_t H = n / W;
  std::int64_t shift = 0;
  // The shift is the first k in 0..n-1 meeting both congruences, reduced mod W, and 0 if none
  // does. The 5 x 5 example stops at k = 0.
  for (std::int64_t k = 0; k < n; ++k)
    if (floor_mod(H * C + k * D, n) == 0 && floor_mod(H * A + k * B, n) == 0) {
      shift = k % W;
      break;
    }

  // Sampling and ranking; the vectors free themselves when the spot
  // function fails.
  std::vector<std::int32_t> value(static_cast<std::size_t>(n));
  SAMPLING_ONE_CELL sampling;
  FENCED_PROCEDURE_BATCH batch;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t x = i % W, y = i / W;
    // u and v are the pixel's coordinates in the cell's own axes, scaled by n, in 0..n-1.
    const std::int64_t u = floor_mod(D * x - C * y, n), v = floor_mod(A * y - B * x, n);
    // These map u and v to spot coordinates inside -1..1. With n = 25 and g2 = 5, u = 0, 5, ... 20
    // give -0.8, -0.4, 0, 0.4, 0.8: the centres of five equal parts.
    value[i] = sample_spot(spot, double(2 * u - n + g2) / det, double(2 * v - n + g1) / det);
  }
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // A stable sort keeps pixels of equal spot value in raster order, so ties rank the same way
  // every time.
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return value[a] < value[b]; });

  SCREEN cell;
  cell.size = static_cast<std::int32_t>(n);
  cell.width = static_cast<std::int32_t>(W);
  cell.shift = static_cast<std::int32_t>(shift);
  // Cells of 256 pixels or more take their ranks directly as thresholds. Smaller ones are doubled
  // and so hold 4n thresholds.
  if (n >= 256) {
    cell.thresholds.assign(static_cast<std::size_t>(n), 0);
    for (std::int32_t rank = 0; rank < n; ++rank) cell.thresholds[order[rank]] = rank;
    cell.levels = cell.size;
  } else {
    double_cell(cell, order, cell.width, static_cast<std::int32_t>(H));
  }
  // Only cells with at least MAX_SCREEN_LEVELS thresholds are changed here.
  cell.levels = screen_reduce_levels(cell.size, cell.thresholds);
  return cell;
}

namespace {

// ---- what one operator builds before anything is installed ----

struct HALFTONE_BUILD {
  common::Ref<HTTRANSFERS> transfers;  // null: keep the state's list
};

// The device takes ownership through release(). Without a device, the unique_ptr frees the cell
// when the function returns.
void hand_to_device(std::int32_t colorant, CELL cell) {
  if (gstate.outdev)
    gstate.outdev->set_screen(colorant, cell.release());
}

void begin_halftone() {
  if (gstate.outdev) gstate.outdev->new_halftone();
}

// The new halftone record and object; the colour gets a new id so that
// devices convert it again.
void install(const OBJ& object, const HALFTONE_BUILD& build) {
  auto ht = common::MakeRef<HALFTONE>();
  // Without a device the id is 0.
  ht->id = gstate.outdev ? gstate.outdev->halftone_id() : 0;
  gstate.ht = ht;
  gstate.halftone = object;
  // setscreen and setcolorscreen pass an empty build, so the previous transfer list stays.
  if (build.transfers) gstate.ht_transfers = build.transfers;
  dcolor_new_id(gstate.color);
}

int colorant_index(const char* name) { return system_name_index(name); }

void screen_set(std::int32_t colorant, double frequency, double angle, const OBJ& spot) {
  // The comparison is written so that NaN and negative frequencies fail it too.
  if (!(frequency >= 0.00001)) raise_rangecheck();
  hand_to_device(colorant, std::make_unique<SCREEN>(screen_cell(frequency, angle, spot)));
}

// Only an executable object of the array class with execute access passes. The reference points
// into the operand stack, which is why screen_cell takes its procedure by value.
const OBJ& procedure_at(int depth) {
  OBJ* o = opnd(depth);
  if (o->objclass() != (ARRAY & CLASS_MASK) || !o->is_exec()) raise_typecheck();
  check_object_access(o, NEED_EXECUTE);
  return *o;
}

// ---- threshold arrays ----

std::int32_t checked_size(std::int64_t size) {
  // Sizes are multiplied in 64 bits before this check, so the int32 cast never truncates.
  if (size > MAX_THRESHOLD_ARRAY) raise_limitcheck();
  return static_cast<std::int32_t>(size);
}

CELL byte_cell(const std::uint8_t* bytes, std::int32_t width, std::int32_t size) {
  auto cell = std::make_unique<SCREEN>();
  cell->size = size;
  cell->width = width;
  cell->levels = 255;
  cell->thresholds.resize(static_cast<std::size_t>(size));
  // A byte b of 1..255 becomes threshold b-1, and 0 becomes 0, so thresholds lie in 0..254. Bytes
  // 0 and 1 both give 0.
  for (std::int32_t i = 0; i < size; ++i) cell->thresholds[i] = bytes[i] ? bytes[i] - 1 : 0;
  return cell;
}

std::int32_t dict_int(const OBJ& dict, const char* name) { return dict_get_int(dict, name_obj(name)); }

OBJ thresholds_string(const OBJ& dict, const char* name, std::int64_t size) {
  OBJ s = *dict_get_typed(dict, name_obj(name), STRING);
  check_object_access(&s, NEED_READ);
  // The string must hold exactly size bytes, neither more nor fewer.
  if (s.size != size) raise_rangecheck();
  return s;
}

CELL type3_cell(const OBJ& dict, const char* width_key, const char* height_key, const char* thresholds_key) {
  const std::int32_t w = dict_int(dict, width_key), h = dict_int(dict, height_key);
  if (w <= 0 || h <= 0) raise_rangecheck();
  // 4096 x 4097 is already past the 16 MiB cap: a limitcheck.
  const std::int32_t size = checked_size(std::int64_t(w) * h);
  OBJ s = thresholds_string(dict, thresholds_key, size);
  return byte_cell(string_bytes(s), w, size);
}

// A ring buffer whose bytes follow it in VM, so that its marking keeps them.
class THRESHOLD_RING : public RINGBUFFER {
public:
  explicit THRESHOLD_RING(std::size_t n) : RINGBUFFER(reinterpret_cast<std::uint8_t*>(this + 1), n), bytes(n) {}
  // Marking covers the object and its trailing bytes in one range.
  void gc_mark(GC_MARKER& marker) override { marker.mark_range(this, sizeof *this + bytes); }
  std::size_t bytes;
};

// The data is kept in the dictionary when it is writable.
CELL type6_cell(const OBJ& dict) {
  const std::int32_t w = dict_int(dict, "Width"), h = dict_int(dict, "Height");
  if (w <= 0 || h < 1) raise_rangecheck();
  const std::int32_t size = checked_size(std::int64_t(w) * h);
  OBJ file = *dict_get_typed(dict, name_obj("Thresholds"), PSFILE);
  check_object_access(&file, NEED_READ);
  FILTER* stream = check_stream(file);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0);
  // The Thresholds file is already a ring from an earlier setting. Its bytes repeat to fill the
  // cell: with 3 buffered bytes and size 5, the cell takes b0 b1 b2 b0 b1. An empty buffer leaves
  // all zeros.
  if (stream->name() == ring_buffer_name()) {
    // Read from its buffer, leaving its position alone.
    const std::size_t have = static_cast<std::size_t>(stream->buf_end - stream->buf_start);
    for (std::size_t i = 0; have && i < bytes.size(); ++i) bytes[i] = stream->buf_start[i % have];
    return byte_cell(bytes.data(), w, size);
  }
  // A short file leaves trailing zeros, which byte_cell turns into threshold 0.
  stream->read(bytes.data(), bytes.size());  // bytes past the end stay 0
  // Without unlimited access the bytes serve this one setting only, and Thresholds is not
  // replaced.
  if (dict_header(dict)->access != ACCESS_UNLIMITED) return byte_cell(bytes.data(), w, size);
  // Kept in the dictionary, so that setting it again reads the same data.
  void* memory = allocate_stream_bytes(sizeof(THRESHOLD_RING) + bytes.size(), false);
  auto* ring = new (memory) THRESHOLD_RING(bytes.size());
  std::memcpy(reinterpret_cast<std::uint8_t*>(ring + 1), bytes.data(), bytes.size());
  register_open_stream(ring);
  dict_put(dict, name_obj("Thresholds"), make_obj(LITERAL_FILE_TYPE, vm_ref(ring)), NEED_WRITE);
  return byte_cell(bytes.data(), w, size);
}

CELL type10_cell(const OBJ& dict) {
  // The squares are taken in 64 bits, so x*x + y*y cannot wrap before checked_size caps it.
  const std::int64_t x = dict_int(dict, "Xsquare"), y = dict_int(dict, "Ysquare");
  if (x < 0 || y < 0) raise_rangecheck();
  const std::int64_t n = x * x + y * y;
  if (n <= 0) raise_rangecheck();
  checked_size(n);
  OBJ s = thresholds_string(dict, "Thresholds", n);
  const std::uint8_t* bytes = string_bytes(s);
  // The figure of both squares tiles as a cell of e rows, each W wide. With x = 2 and y = 1: n =
  // 5, e = 1, W = 5.
  const std::int64_t e = std::gcd(x, y), W = n / e;
  std::int64_t f = 0;
  // The search runs from W-1 down and keeps the first i meeting both congruences. For x = 2, y =
  // 1, i = 4 fails and i = 3 passes, so f = 3.
  for (std::int64_t i = W - 1; i >= 0; --i)
    if (floor_mod(x + i * (y / e), W) == 0 && floor_mod(i * (x / e) - y, W) == 0) {
      f = i;
      break;
    }
  auto cell = std::make_unique<SCREEN>();
  cell->size = static_cast<std::int32_t>(n);
  cell->width = static_cast<std::int32_t>(W);
  cell->shift = static_cast<std::int32_t>(f);
  cell->levels = 255;
  cell->thresholds.assign(static_cast<std::size_t>(n), 0);
  // Square Y gives rows 0..y-1 of the figure, square X rows y..y+x-1.
  for (std::int64_t h = 0; h < x + y; ++h) {
    const bool in_y = h < y;
    const std::int64_t side = in_y ? y : x;
    // The string holds the X square (x*x bytes) first, so rows of the Y square start after it.
    const std::uint8_t* row = in_y ? bytes + x * x + h * y : bytes + (h - y) * x;
    // Tracing x = 2, y = 1, f = 3 through these lines: h = 0 puts byte 4 at position 4, h = 1 puts
    // bytes 0 and 1 at 2 and 3, and h = 2 puts bytes 2 and 3 at 0 and 1. The row is b2 b3 b0 b1
    // b4.
    const std::int64_t start = W + floor_mod(f * (h / e), W) - y;
    for (std::int64_t k = 0; k < side; ++k)
      cell->thresholds[static_cast<std::size_t>((h % e) * W + floor_mod(start + k, W))] = row[k];
  }
  return cell;
}

// ---- dictionaries ----

void spot_from_dict(const OBJ& dict, std::int32_t colorant, const std::string& prefix) {
  // An empty prefix reads Frequency, Angle and SpotFunction; Red reads RedFrequency and so on.
  const double frequency = dict_get_number(dict, name_obj((prefix + "Frequency").c_str()));
  const double angle = dict_get_number(dict, name_obj((prefix + "Angle").c_str()));
  OBJ spot = *dict_get_typed(dict, name_obj((prefix + "SpotFunction").c_str()), ARRAY);
  check_object_access(&spot, NEED_EXECUTE);
  // AccurateScreens is checked but does not change the cell.
  if (prefix.empty()) dict_get_bool_opt(dict, name_obj("AccurateScreens"), false);
  screen_set(colorant, frequency, angle, spot);
}

// A TransferFunction of the dictionary joins the list, newest first.
void take_transfer(const OBJ& dict, std::int32_t colorant, HTTRANSFERS& list) {
  OBJ* proc = dict_get(dict, name_obj("TransferFunction"));
  if (!proc) return;
  if (proc->objclass() != (ARRAY & CLASS_MASK)) raise_typecheck();
  check_object_access(proc, NEED_EXECUTE);
  // Inserting at the front keeps the list newest first.
  list.nodes.insert(list.nodes.begin(), {sample_procedure(*proc, 0, 1), colorant});
}

// The two tables pair by index: Red with Cyan, Green with Magenta, Blue with Yellow, Gray with
// Black.
const char* const kColourPrefixes[4] = {"Red", "Green", "Blue", "Gray"};
const char* const kColourColorants[4] = {"Cyan", "Magenta", "Yellow", "Black"};

// One halftone dictionary of a type that names a single screen.
void single_halftone(OBJ& dict, std::int32_t type, std::int32_t colorant, HTTRANSFERS& list) {
  switch (type) {
    case 1:
      spot_from_dict(dict, colorant, "");
      break;
    case 3:
      hand_to_device(colorant, type3_cell(dict, "Width", "Height", "Thresholds"));
      break;
    case 6:
      hand_to_device(colorant, type6_cell(dict));
      break;
    case 10:
      hand_to_device(colorant, type10_cell(dict));
      break;
    default:
      raise_rangecheck();
  }
  // The transfer is read only after the screen has been handed over. Types 2 and 4 do not pass
  // through here.
  take_transfer(dict, colorant, list);
}

// sethalftone's work on the dictionary operand (it may become a writable
// copy, on the stack too).
void set_halftone_dict(OBJ* operand) {
  OBJ& dict = *operand;
  if (dict.objtype() != DICT) raise_typecheck();
  check_object_access(&dict, NEED_READ);
  const std::int32_t type = dict_get_int(dict, name_obj("HalftoneType"));
  if (type == 6) dict_copy_if_readonly(&dict, 1);
  HALFTONE_BUILD build;
  // sethalftone always builds a fresh list, even an empty one, so the previous list is replaced.
  build.transfers = common::MakeRef<HTTRANSFERS>();
  // The device is told of a new halftone before any cell reaches it.
  begin_halftone();
  const int black = colorant_index("Black");
  switch (type) {
    case 1:
    case 3:
    case 6:
    case 10:
      single_halftone(dict, type, black, *build.transfers);
      break;
    case 2:
      for (int i = 0; i < 4; ++i) spot_from_dict(dict, colorant_index(kColourColorants[i]), kColourPrefixes[i]);
      break;
    case 4:
      for (int i = 0; i < 4; ++i) {
        const std::string p = kColourPrefixes[i];
        hand_to_device(colorant_index(kColourColorants[i]),
                       type3_cell(dict, (p + "Width").c_str(), (p + "Height").c_str(), (p + "Thresholds").c_str()));
      }
      break;
    case 5: {
      // Collected first: a type 6 member may be replaced in the dictionary.
      std::vector<std::pair<std::int32_t, OBJ>> members;
      dict_for_each(dict, [&](OBJ* k, OBJ* v) {
        OBJ value = *resolve_value_cell(v);
        // Only literal-name keys with dictionary values count as members, with the key's name
        // index as the colorant. The integer HalftoneType entry is skipped.
        if (k->objtype() == LITNAME && value.objtype() == DICT) members.emplace_back(name_record(*k)->index, value);
      });
      for (auto& [colorant, member] : members) {
        check_object_access(&member, NEED_READ);
        const std::int32_t member_type = dict_get_int(member, name_obj("HalftoneType"));
        // Members may only name single-screen types.
        if (member_type != 1 && member_type != 3 && member_type != 6 && member_type != 10) raise_rangecheck();
        single_halftone(member, member_type, colorant, *build.transfers);
      }
      break;
    }
    default:
      // Types of other producers are taken without a screen, so a page
      // that names one still prints.
      break;
  }
  // The halftone object recorded is the operand's dictionary, the copy when one was made.
  install(dict, build);
}

void op_sethalftone(OBJ*) {
  check_stack_count(1);
  // The operand is popped only after the halftone has been set, so an error leaves it on the
  // stack.
  set_halftone_dict(opnd(1));
  op_pop(1);
}

void op_setscreen(OBJ*) {
  check_stack_count(3);
  OBJ* third = opnd(1);
  // The topmost operand is a dictionary here. For a type 1 dictionary, the frequency and angle
  // operands go into a writable copy before it is set like sethalftone's operand.
  if (third->objtype() == DICT) {
    check_object_access(third, NEED_READ);
    OBJ dict = *third;
    if (dict_get_int(dict, name_obj("HalftoneType")) == 1) {
      // Both numbers are checked before anything is copied or written.
      graphics_number(3), graphics_number(2);
      dict_copy_if_readonly(&dict, 2);
      *third = dict;
      dict_put(dict, name_obj("Angle"), *opnd(2), NEED_WRITE);
      dict_put(dict, name_obj("Frequency"), *opnd(3), NEED_WRITE);
    }
    set_halftone_dict(third);
    op_pop(3);
    return;
  }
  const OBJ& spot = procedure_at(1);
  const double frequency = graphics_number(3), angle = graphics_number(2);
  // The array records frequency, angle, spot function and the AccurateScreens user parameter,
  // which currentscreen and currenthalftone read back later.
  OBJ array = make_array(4, current_alloc_vm_byte());
  STACKOBJECT held(array);  // the spot function may start a collection
  OBJ* e = array_elements(array);
  e[0] = *opnd(3);
  e[1] = *opnd(2);
  e[2] = spot;
  e[3] = bool_obj(user_params.AccurateScreens);
  begin_halftone();
  screen_set(colorant_index("Black"), frequency, angle, spot);
  install(array, HALFTONE_BUILD{});
  op_pop(3);
}

void op_setcolorscreen(OBJ*) {
  // The operands are four triplets of frequency, angle and procedure, red deepest. For t = 0,
  // operand 12 is the red frequency, 11 its angle and 10 its procedure. Every triplet is checked
  // before anything is allocated.
  check_stack_count(12);
  for (int t = 0; t < 4; ++t) {
    procedure_at(10 - 3 * t);
    graphics_number(12 - 3 * t);
    graphics_number(11 - 3 * t);
    if (!(std::fabs(graphics_number(12 - 3 * t)) >= 0.00001)) raise_rangecheck();
  }
  OBJ array = make_array(13, current_alloc_vm_byte());
  STACKOBJECT held(array);
  OBJ* e = array_elements(array);
  // e[i] = opnd(12 - i) copies the operands deepest first, so the array follows the operand order.
  for (int i = 0; i < 12; ++i) e[i] = *opnd(12 - i);
  e[12] = bool_obj(user_params.AccurateScreens);
  begin_halftone();
  for (int t = 0; t < 4; ++t)
    screen_set(colorant_index(kColourColorants[t]), graphics_number(12 - 3 * t), graphics_number(11 - 3 * t),
               *opnd(10 - 3 * t));
  install(array, HALFTONE_BUILD{});
  op_pop(12);
}

// ---- the current... operators ----

// The triplet t (0 red .. 3 gray) of the current halftone object.
void push_triplet(int t) {
  check_room(3);
  const OBJ& h = gstate.halftone;
  if (h.objclass() == (ARRAY & CLASS_MASK)) {
    const OBJ* e = array_elements(h);
    // A colour array of 13 elements gives elements 3t..3t+2: t = 2 gives 6..8. A setscreen array
    // of four gives its first three for every t.
    const int at = h.size >= 13 ? 3 * t : 0;
    for (int i = 0; i < 3; ++i) ps_push(e[at + i]);
    return;
  }
  if (h.objtype() == DICT) {
    OBJ* type = dict_get(h, name_obj("HalftoneType"));
    // A missing or non-integer HalftoneType counts as 0.
    const std::int32_t kind = type && type->objtype() == xINT ? type->ivalue() : 0;
    const std::string prefix = kind == 2 ? kColourPrefixes[t] : "";
    if (kind == 1 || kind == 2) {
      for (const char* k : {"Frequency", "Angle", "SpotFunction"}) ps_push(*dict_get_required(h, name_obj((prefix + k).c_str())));
      return;
    }
    // Other dictionary types report 60 and 0, with the dictionary itself in place of the spot
    // function.
    push_int(60);
    push_int(0);
    ps_push(h);
    return;
  }
  // No halftone set yet: the start-up screen.
  push_int(60);
  push_int(0);
  OBJ empty = make_array(0, current_alloc_vm_byte());
  empty.set_exec(true);
  ps_push(empty);
}

// Triplet 3 is the gray one, which setscreen's four-element array also answers.
void op_currentscreen(OBJ*) { push_triplet(3); }

void op_currentcolorscreen(OBJ*) {
  for (int t = 0; t < 4; ++t) push_triplet(t);
}

void op_currenthalftone(OBJ*) {
  check_room(1);
  const OBJ& h = gstate.halftone;
  // A dictionary that was set is returned as it stands. Otherwise a new one is built from the
  // triplets.
  if (h.objclass() != (ARRAY & CLASS_MASK)) {
    if (h.objtype() == DICT) {
      ps_push(h);
      return;
    }
  }
  const bool colour = h.objclass() == (ARRAY & CLASS_MASK) && h.size >= 13;
  OBJ dict;
  dict_create(&dict, colour ? 14 : 5, current_alloc_vm_byte());
  STACKOBJECT held(dict);
  dict_put(dict, name_obj("HalftoneType"), int_obj(colour ? 2 : 1), NEED_WRITE);
  check_room(3);
  // Each triplet is pushed, copied into the dictionary, then popped back to this count.
  const int count = op_count();
  // A setscreen halftone gives a type 1 dictionary from triplet 3 only. A colour one gives type 2
  // with all four prefixed triplets.
  for (int t = colour ? 0 : 3; t < 4; ++t) {
    push_triplet(t);
    const std::string prefix = colour ? kColourPrefixes[t] : "";
    dict_put(dict, name_obj((prefix + "Frequency").c_str()), *opnd(3), NEED_WRITE);
    dict_put(dict, name_obj((prefix + "Angle").c_str()), *opnd(2), NEED_WRITE);
    dict_put(dict, name_obj((prefix + "SpotFunction").c_str()), *opnd(1), NEED_WRITE);
    op_pop(op_count() - count);
  }
  // The flag is the array's last element when it is a true boolean. With no array, the current
  // user parameter is used.
  const bool accurate =
      h.objclass() == (ARRAY & CLASS_MASK) && h.size > 0 ? array_elements(h)[h.size - 1].objtype() == xBOOL &&
                                                               array_elements(h)[h.size - 1].value != 0
                                                         : user_params.AccurateScreens;
  dict_put(dict, name_obj("AccurateScreens"), bool_obj(accurate), NEED_WRITE);
  ps_push(dict);
}

const OPENTRY halftone_ops[] = {
    {"setscreen", op_setscreen},
    {"currentscreen", op_currentscreen},
    {"setcolorscreen", op_setcolorscreen},
    {"currentcolorscreen", op_currentcolorscreen},
    {"sethalftone", op_sethalftone},
    {"currenthalftone", op_currenthalftone},
};

}  // namespace

// A null list marks nothing. Only nodes whose table holds a non-null procedure are marked.
void httransfers_gc_mark(const HTTRANSFERS* list) {
  if (!list) return;
  for (const HTTRANSFERS::NODE& node : list->nodes)
    if (node.table && node.table->proc.objtype() != NULLTYPE) gc_mark_object(node.table->proc);
}

void register_halftone_operators() {
  register_operators(OPDICT::system, halftone_ops);
  // Cells are created with make_unique in this file, so the device's release frees them with
  // delete.
  release_screen_cell = [](SCREEN* cell) { delete cell; };
}

}  // namespace q5
