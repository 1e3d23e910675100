// Halftone screens: the threshold cells that reach a device for spot
// functions and threshold arrays of every type, the current... operators,
// and the errors, with Ghostscript for what the language fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "q5/core/host/Interrupts.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/graphics/color/Halftone.h"
#include "q5/graphics/state/GState.h"
#include "q5/graphics/state/PageGeometry.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5::testing {
namespace {

// A recording device that keeps the cells it is given.
// A recording device that keeps the cells it is given; it sets Ctrl+C, as
// the user would, once it has interrupt_at cells.
class ScreenDevice : public RecordingDevice {
public:
  void set_screen(int colorant, SCREEN* cell) override {
    RecordingDevice::set_screen(colorant, nullptr);
    cells.emplace_back(colorant, std::unique_ptr<SCREEN>(cell));
    if (cells.size() == interrupt_at) set_interrupt(kInterruptCtrlC);
  }
  void clear_cells() {
    cells.clear();
    clear();
    interrupt_at = 0;
  }
  std::vector<std::pair<int, std::unique_ptr<SCREEN>>> cells;
  std::size_t interrupt_at = 0;
};

class HalftoneTest : public ::testing::Test {
protected:
  void SetUp() override {
    use_graphics_harness();
    fresh();
  }
  void TearDown() override { gstate.outdev = &harness_device(); }
  // A fresh interpreter with the identity device resolution, painting on
  // the screen device.
  void fresh() {
    fresh_interpreter();
    resolution_matrix = MATRIX{};
    gstate.outdev = &device;
    device.clear_cells();
    device.halftone = 17;
    // The dictionary brackets live with the parameter operators, outside
    // this harness: stand-ins of the same meaning.
    ASSERT_EQ(eval("(<<) cvn {mark} def (>>) cvn {counttomark 2 idiv dup dict begin {def} repeat pop currentdict end} def"), 0);
  }
  // The program's error name, or "ok".
  std::string run(const std::string& program) {
    fresh();
    const std::string out = ps_error_here(program);
    return out;
  }
  std::string ps_error_here(const std::string& program) {
    int status = eval(stopping_error_handlers(true) + "{ " + program + " } stopped pop");
    if (status) return "unwound";
    std::string stack = stack_text();
    return stack.empty() ? "ok" : stack.substr(stack.rfind(' ') + 1);
  }
  const SCREEN& cell(std::size_t i = 0) {
    static SCREEN none;
    return i < device.cells.size() ? *device.cells[i].second : none;
  }

  ScreenDevice device;
};

std::vector<std::int32_t> sorted(std::vector<std::int32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}
std::vector<std::int32_t> iota_vector(int n) {
  std::vector<std::int32_t> v(n);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// The cell's shape as "size width shift levels".
std::string shape(const SCREEN& c) {
  return std::to_string(c.size) + " " + std::to_string(c.width) + " " + std::to_string(c.shift) + " " +
         std::to_string(c.levels);
}

TEST_F(HalftoneTest, OnePixelCellIsDoubledToTwoByTwo) {
  ASSERT_EQ(ps_error_here("72 0 {pop} setscreen"), "ok");
  EXPECT_EQ(device.text(), "new_halftone; set_screen " + std::to_string(system_name_index("Black")) + "; halftone_id");
  ASSERT_EQ(device.cells.size(), 1u);
  const SCREEN& c = cell();
  EXPECT_EQ(shape(c), "4 2 0 4");
  // The one pixel starts the generator at 0: permutation 3 2 1 0.
  EXPECT_EQ(c.thresholds, (std::vector<std::int32_t>{3, 2, 1, 0}));
  EXPECT_EQ(gstate.ht->id, 17);
}

// 45 degrees at 18 sqrt 2 lines: A = B = D = 2, C = -2, a 4 x 2 cell with
// shift 2, doubled.
TEST_F(HalftoneTest, FortyFiveDegreeCellAndItsDoubling) {
  ASSERT_EQ(ps_error_here("25.45584412271571 45 {dup mul exch dup mul add 1 exch sub} setscreen"), "ok");
  ASSERT_EQ(device.cells.size(), 1u);
  const SCREEN& c = cell();
  EXPECT_EQ(shape(c), "32 8 4 32");
  EXPECT_EQ(sorted(c.thresholds), iota_vector(32)) << "the thresholds are a permutation";
  // Each threshold group 4r..4r+3 lies on the four copies of one pixel of
  // the 4 x 2 cell: (x, y), (x + 4, y), and one row band down shifted by 2.
  const int W = 4, H = 2, shift = 2;
  for (int r = 0; r < 8; ++r) {
    std::vector<int> at;
    for (int i = 0; i < 32; ++i)
      if (c.thresholds[i] / 4 == r) at.push_back(i);
    ASSERT_EQ(at.size(), 4u);
    const int p = at[0], x = p % 8, y = p / 8;
    ASSERT_LT(x, W);
    ASSERT_LT(y, H);
    std::vector<int> want = {y * 8 + x, y * 8 + x + W};
    for (int dx : {0, W}) {
      int col = x + dx - shift;
      if (col < 0) col += 2 * W;
      want.push_back((y + H) * 8 + col);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(at, want) << "rank " << r;
  }
}

TEST_F(HalftoneTest, LargeCellsRankByValueThenIndexAndReduceTheirLevels) {
  // 16 x 16 pixels of one value: ranked by index, not doubled.
  ASSERT_EQ(ps_error_here("4.5 0 {pop pop 0} setscreen"), "ok");
  EXPECT_EQ(cell().size, 256);
  EXPECT_EQ(cell().width, 16);
  EXPECT_EQ(cell().thresholds, iota_vector(256));
  // A spot function of x alone: the columns come in order of x.
  ASSERT_EQ(ps_error_here("4.5 0 {pop} setscreen"), "ok");
  const SCREEN& c = cell(1);
  for (int i = 0; i + 1 < 16; ++i) EXPECT_LT(c.thresholds[i], c.thresholds[i + 1]);
  // 265 x 265 = 70225 pixels: every threshold halved.
  ASSERT_EQ(ps_error_here("72 265 div 0 {pop} setscreen"), "ok");
  const SCREEN& big = cell(2);
  EXPECT_EQ(big.size, 70225);
  EXPECT_EQ(big.levels, 35113);
  EXPECT_EQ(*std::max_element(big.thresholds.begin(), big.thresholds.end()), 35112);
}

TEST_F(HalftoneTest, ReduceLevelsKeepsSmallCountsAndDividesLargeOnes) {
  std::vector<std::int32_t> small = iota_vector(65279);
  EXPECT_EQ(screen_reduce_levels(65279, small), 65279);
  EXPECT_EQ(small.back(), 65278);
  std::vector<std::int32_t> big = iota_vector(200000);
  EXPECT_EQ(screen_reduce_levels(200000, big), 50000);  // divisor 4
  EXPECT_EQ(big.back(), 49999);
}

TEST_F(HalftoneTest, ThresholdArrayLayouts) {
  // Type 3: byte - 1, with 0 kept.
  ASSERT_EQ(ps_error_here("<< /HalftoneType 3 /Width 2 /Height 2 /Thresholds <000102FF> >> sethalftone"), "ok");
  EXPECT_EQ(cell().thresholds, (std::vector<std::int32_t>{0, 0, 1, 254}));
  EXPECT_EQ(cell().width, 2);
  EXPECT_EQ(cell().levels, 255);
  // Type 10 with squares of 2 and 1: a 5 x 1 cell with shift 3; the Y row
  // lands at column 4, the X rows at columns 2 and 0.
  ASSERT_EQ(ps_error_here("<< /HalftoneType 10 /Xsquare 2 /Ysquare 1 /Thresholds <0A0B0C0D14> >> sethalftone"), "ok");
  const SCREEN& t10 = cell(1);
  EXPECT_EQ(shape(t10), "5 5 3 255");
  EXPECT_EQ(t10.thresholds, (std::vector<std::int32_t>{12, 13, 10, 11, 20}));
  // Larger squares fill every cell position exactly once.
  for (auto [x, y] : {std::pair{3, 2}, {4, 2}, {5, 0}, {3, 3}, {7, 4}}) {
    const int n = x * x + y * y;
    std::string hex;
    for (int i = 0; i < n; ++i) hex += "0123456789ABCDEF"[(i + 1) >> 4], hex += "0123456789ABCDEF"[(i + 1) & 15];
    fresh();
    ASSERT_EQ(ps_error_here("<< /HalftoneType 10 /Xsquare " + std::to_string(x) + " /Ysquare " + std::to_string(y) +
                            " /Thresholds <" + hex + "> >> sethalftone"),
              "ok")
        << x << " " << y;
    std::vector<std::int32_t> want(n);
    std::iota(want.begin(), want.end(), 1);
    EXPECT_EQ(sorted(cell().thresholds), want) << x << " " << y;
    EXPECT_EQ(cell().size % cell().width, 0);
  }
}

TEST_F(HalftoneTest, TypeSixReadsItsFileOnceAndKeepsTheData) {
  ASSERT_EQ(ps_error_here("/h << /HalftoneType 6 /Width 3 /Height 2 /Thresholds (01020304>) /ASCIIHexDecode filter >> "
                          "def h sethalftone h sethalftone h /Thresholds get read pop h /Thresholds get read pop"),
            "2");
  ASSERT_EQ(device.cells.size(), 2u);
  // Bytes past the end of the data count as 0.
  const std::vector<std::int32_t> want{0, 1, 2, 3, 0, 0};
  EXPECT_EQ(cell(0).thresholds, want);
  EXPECT_EQ(cell(1).thresholds, want) << "the second setting reads the same data";
  // A read-only dictionary is replaced by a writable copy.
  EXPECT_EQ(run("<< /HalftoneType 6 /Width 1 /Height 1 /Thresholds (05>) /ASCIIHexDecode filter >> readonly "
                "sethalftone currenthalftone /Thresholds get read pop"),
            "5");
}

TEST_F(HalftoneTest, ColourAndCompositeHalftonesReachEachColorant) {
  const std::string spot = "{pop}";
  std::string type2 = "<< /HalftoneType 2";
  for (const char* c : {"Red", "Green", "Blue", "Gray"})
    type2 += std::string(" /") + c + "Frequency 72 /" + c + "Angle 0 /" + c + "SpotFunction " + spot;
  ASSERT_EQ(ps_error_here(type2 + " >> sethalftone"), "ok");
  const int cyan = system_name_index("Cyan"), magenta = system_name_index("Magenta"),
            yellow = system_name_index("Yellow"), black = system_name_index("Black");
  ASSERT_EQ(device.cells.size(), 4u);
  EXPECT_EQ(device.cells[0].first, cyan);
  EXPECT_EQ(device.cells[3].first, black);

  std::string type4 = "<< /HalftoneType 4";
  for (const char* c : {"Red", "Green", "Blue", "Gray"})
    type4 += std::string(" /") + c + "Width 1 /" + c + "Height 1 /" + c + "Thresholds <05>";
  fresh();
  ASSERT_EQ(ps_error_here(type4 + " >> sethalftone"), "ok");
  ASSERT_EQ(device.cells.size(), 4u);
  EXPECT_EQ(device.cells[1].first, magenta);
  EXPECT_EQ(device.cells[2].first, yellow);
  EXPECT_EQ(cell(2).thresholds, (std::vector<std::int32_t>{4}));

  // Type 5: one screen per colorant, each with its own transfer function.
  fresh();
  ASSERT_EQ(ps_error_here("<< /HalftoneType 5 /Cyan << /HalftoneType 3 /Width 1 /Height 1 /Thresholds <09> "
                          "/TransferFunction {1 exch sub} >> /Spot << /HalftoneType 1 /Frequency 72 /Angle 0 "
                          "/SpotFunction {pop} >> /Default 7 >> sethalftone"),
            "ok");
  ASSERT_EQ(device.cells.size(), 2u);
  std::vector<int> colorants{device.cells[0].first, device.cells[1].first};
  std::sort(colorants.begin(), colorants.end());
  const int spot_name = name_lookup_or_add("Spot")->index;
  EXPECT_EQ(colorants, (std::vector<int>{std::min(cyan, spot_name), std::max(cyan, spot_name)}));
  ASSERT_TRUE(gstate.ht_transfers);
  ASSERT_EQ(gstate.ht_transfers->nodes.size(), 1u);
  EXPECT_EQ(gstate.ht_transfers->nodes[0].colorant, cyan);
  EXPECT_NEAR(gstate.ht_transfers->nodes[0].table->lookup(0.25), 0.75, 1e-6);
}

TEST_F(HalftoneTest, UnknownTypesAreTakenWithoutAScreen) {
  ASSERT_EQ(ps_error_here("<< /HalftoneType 16 /Width 4 >> sethalftone currenthalftone /HalftoneType get"), "16");
  EXPECT_EQ(device.text(), "new_halftone; halftone_id");
  EXPECT_TRUE(device.cells.empty());
  ASSERT_TRUE(gstate.ht_transfers);
  EXPECT_TRUE(gstate.ht_transfers->nodes.empty());
}

TEST_F(HalftoneTest, BadHalftonesRaiseTheirErrorsAndLeaveTheState) {
  const StackCase cases[] = {
      {"0 0 {pop} setscreen", "/rangecheck"},
      {"-5 0 {pop} setscreen", "/rangecheck"},
      {"72 0 (x) setscreen", "/typecheck"},
      {"72 (a) {pop} setscreen", "/typecheck"},
      {"72 0 {pop pop 1.2} setscreen", "/rangecheck"},
      {"72 0 {pop pop -1.11} setscreen", "/rangecheck"},
      {"72 0 {pop pop} setscreen", "/typecheck"},
      {"72 0 {pop pop (a)} setscreen", "/typecheck"},
      {"72 0 {pop pop nonesuch} setscreen", "/undefined"},
      {"0.072 0 {pop} setscreen", "/limitcheck"},
      // A spot function that sets a screen of its own, down and down.
      {"72 0 {60 0 {erasepage add 2 div} setscreen add 2 div} setscreen", "/limitcheck"},
      {"72 0 {<< /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction {pop} >> sethalftone pop} setscreen",
       "/limitcheck"},
      {"1e-30 0 {pop} setscreen", "/rangecheck"},
      {"72 0 {pop} 72 0 {pop} 72 0 {pop} 0.000001 0 {pop} setcolorscreen", "/rangecheck"},
      {"72 0 {pop} 72 0 {pop} 72 0 5 0 0 {pop} setcolorscreen", "/typecheck"},
      {"1 sethalftone", "/typecheck"},
      {"<< >> sethalftone", "/undefined"},
      {"<< /HalftoneType 1 /Frequency 72 /Angle 0 >> sethalftone", "/undefined"},
      {"<< /HalftoneType 3 /Width 2 /Height 2 /Thresholds <010203> >> sethalftone", "/rangecheck"},
      {"<< /HalftoneType 3 /Width 0 /Height 2 /Thresholds <> >> sethalftone", "/rangecheck"},
      // 65536 x 65536 wraps to 0 in 32 bits, which an empty string would match.
      {"<< /HalftoneType 3 /Width 65536 /Height 65536 /Thresholds <> >> sethalftone", "/limitcheck"},
      {"<< /HalftoneType 10 /Xsquare 65536 /Ysquare 0 /Thresholds <> >> sethalftone", "/limitcheck"},
      {"<< /HalftoneType 10 /Xsquare 0 /Ysquare 0 /Thresholds <> >> sethalftone", "/rangecheck"},
      {"<< /HalftoneType 10 /Xsquare -1 /Ysquare 2 /Thresholds <00> >> sethalftone", "/rangecheck"},
      {"<< /HalftoneType 6 /Width 0 /Height 1 /Thresholds (a) /NullEncode filter >> sethalftone", "/rangecheck"},
      {"<< /HalftoneType 6 /Width 1 /Height 1 /Thresholds (a) >> sethalftone", "/typecheck"},
      // Past the documented cap: nothing is read or allocated.
      {"<< /HalftoneType 6 /Width 65536 /Height 65536 /Thresholds (a) /NullEncode filter >> sethalftone",
       "/limitcheck"},
      {"<< /HalftoneType 5 /Black << /HalftoneType 2 >> >> sethalftone", "/rangecheck"},
      {"<< /HalftoneType 1 /Frequency 72 /Angle 0 /SpotFunction {pop} /TransferFunction 3 >> sethalftone",
       "/typecheck"},
  };
  for (const StackCase& c : cases) {
    fresh();
    ASSERT_EQ(ps_error_here("60 0 {pop} setscreen"), "ok");
    EXPECT_EQ(ps_error_here(c.program), c.stack) << c.program;
    // The halftone object is still the one set first.
    EXPECT_EQ(ps_error_here("currentscreen pop pop 60 eq"), "true") << c.program;
  }
}

// Ctrl+C while the spot function runs ends setscreen there: the cell,
// half sampled, never reaches the device, and the job goes no further.
// Each sample sets a one-pixel threshold screen of its own, which the
// device sees: at the fifth, the device sets Ctrl+C.
TEST_F(HalftoneTest, CtrlCInTheSpotFunctionEndsTheOperator) {
  const std::string program =
      "8 0 { << /HalftoneType 3 /Width 1 /Height 1 /Thresholds <80> >> sethalftone pop pop 0 } setscreen";
  device.interrupt_at = 5;
  eval(program);
  const bool still_set = interrupt_flags.load() & kInterruptCtrlC;
  clear_interrupt(kInterruptCtrlC);
  EXPECT_TRUE(still_set);
  EXPECT_EQ(device.cells.size(), 5u);
  for (const auto& [colorant, cell] : device.cells) EXPECT_EQ(cell->size, 1);
  // Uninterrupted, the same screen samples its whole cell (9 x 9 pixels at
  // 72 pixels an inch) and the cell reaches the device, doubled.
  fresh();
  eval(program);
  ASSERT_EQ(device.cells.size(), 82u);
  EXPECT_EQ(device.cells.back().second->size, 4 * 81);
}

TEST_F(HalftoneTest, CurrentOperatorsGiveTheHalftoneBack) {
  const StackCase cases[] = {
      {"72 15 {pop} setscreen currentscreen", "72 15 {pop}"},
      {"10 1 {pop} 20 2 {exch pop} 30 3 {pop pop 0} 40 4 {add 2 div} setcolorscreen currentscreen", "40 4 {add 2 div}"},
      {"10 1 {pop} 20 2 {exch pop} 30 3 {pop pop 0} 40 4 {add 2 div} setcolorscreen currentcolorscreen",
       "10 1 {pop} 20 2 {exch pop} 30 3 {pop pop 0} 40 4 {add 2 div}"},
      {"72 15 {pop} setscreen currentcolorscreen", "72 15 {pop} 72 15 {pop} 72 15 {pop} 72 15 {pop}"},
      {"72 15 {pop} setscreen currenthalftone dup /HalftoneType get exch dup /Frequency get exch "
       "dup /SpotFunction get exch /AccurateScreens get",
       "1 72 {pop} false"},
      {"10 1 {pop} 20 2 {exch pop} 30 3 {pop pop 0} 40 4 {add 2 div} setcolorscreen currenthalftone dup /HalftoneType get exch "
       "/BlueSpotFunction get",
       "2 {pop pop 0}"},
      {"<< /HalftoneType 1 /Frequency 50 /Angle 30 /SpotFunction {pop} >> sethalftone currentscreen", "50 30 {pop}"},
      {"<< /HalftoneType 3 /Width 1 /Height 1 /Thresholds <01> >> sethalftone currentscreen "
       "exch pop exch pop /HalftoneType get",
       "3"},
      {"<< /HalftoneType 1 /Frequency 50 /Angle 30 /SpotFunction {pop} >> 80 45 3 -1 roll setscreen "
       "currenthalftone dup /Frequency get exch /Angle get",
       "80 45"},
  };
  for (const StackCase& c : cases) {
    fresh();
    EXPECT_EQ(eval(c.program), 0) << c.program;
    EXPECT_EQ(stack_text(), c.stack) << c.program;
  }
  // Ghostscript agrees where the language fixes the answer (numbers as
  // integers, procedures by their length). For a type 1 dictionary it
  // gives the dictionary in place of the spot function; ours gives the
  // SpotFunction, so that case is ours alone.
  const std::string norm =
      " count array astore { dup type dup /realtype eq exch /integertype eq or { round cvi } if"
      " dup type /arraytype eq { length } if } forall";
  std::vector<std::string> programs;
  for (int i : {0, 1, 2, 3, 8}) programs.push_back(cases[i].program + norm);
  std::vector<StackCase> gs_cases;
  std::vector<std::string> want;
  for (const std::string& p : programs) {
    fresh();
    EXPECT_EQ(eval(p), 0) << p;
    want.push_back(stack_text());
  }
  for (std::size_t i = 0; i < programs.size(); ++i) gs_cases.push_back({programs[i].c_str(), want[i].c_str()});
  expect_ghostscript_stacks(gs_cases);
}

TEST_F(HalftoneTest, SettingAHalftoneRenewsTheColourId) {
  const std::int32_t before = dcolor_id(gstate.color);
  ASSERT_EQ(ps_error_here("72 0 {pop} setscreen"), "ok");
  EXPECT_NE(dcolor_id(gstate.color), before);
}

}  // namespace
}  // namespace q5::testing
