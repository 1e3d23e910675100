#include "q5/graphics/state/GState.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Save.h"
#include "q5/graphics/state/PageGeometry.h"
#include "q5/graphics/tests/GraphicsHarness.h"

namespace q5 {
namespace {

// Tells the states apart by their device kind.
void set_mark(std::int32_t m) { gstate.devicemode = m; }

class GStateStackTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Once: every registration appends the operator lists again, and the
    // harness's interpreters collect whatever lists there are.
    static const bool registered = (register_graphics_state(), true);
    (void)registered;
    graphics_init();
  }
};

TEST_F(GStateStackTest, StartUpLeavesOnlyTheBaseSaveSlot) {
  EXPECT_EQ(gstack_depth(), 1);
  EXPECT_EQ(gstack[0].saved_by_save, 1);
  EXPECT_EQ(gstate.devicemode, DEVICEMODE_PAGE);
}

TEST_F(GStateStackTest, SixtyTwoGsavesFitAndTheNextIsALimitcheck) {
  for (int i = 0; i < 62; ++i) ASSERT_EQ(run_framed([] { op_gsave(); }), 0) << i;
  EXPECT_EQ(gstack_depth(), GSTACK_MAX_IN_USE);
  EXPECT_EQ(run_framed([] { op_gsave(); }), E_limitcheck);
  EXPECT_EQ(gstack_depth(), GSTACK_MAX_IN_USE);
  // save goes through the same stack and fails the same way, changing nothing.
  EXPECT_EQ(run_framed([] { graphics_link.save_gstate(); }), E_limitcheck);
  EXPECT_EQ(gstack_depth(), GSTACK_MAX_IN_USE);
}

TEST_F(GStateStackTest, GrestoreNeverPopsTheSlotOfASave) {
  set_mark(10);
  graphics_link.save_gstate();
  set_mark(11);
  op_grestore();
  EXPECT_EQ(gstate.devicemode, 10);
  EXPECT_EQ(gstack_depth(), 2);
  set_mark(12);
  op_grestore();  // the same again
  EXPECT_EQ(gstate.devicemode, 10);
  EXPECT_EQ(gstack_depth(), 2);
}

TEST_F(GStateStackTest, GrestoreallReturnsToTheSaveWithItsSlotOnTop) {
  set_mark(10);
  graphics_link.save_gstate();
  for (int m = 20; m < 25; ++m) {
    set_mark(m);
    op_gsave();
  }
  set_mark(99);
  op_grestoreall();
  EXPECT_EQ(gstate.devicemode, 10);
  EXPECT_EQ(gstack_depth(), 2);
  EXPECT_EQ(gstack[1].saved_by_save, 1);
}

TEST_F(GStateStackTest, RestoreOfALevelPopsItsSaveSlot) {
  set_mark(10);
  graphics_link.save_gstate();
  set_mark(20);
  graphics_link.save_gstate();
  set_mark(30);
  op_gsave();
  set_mark(40);
  graphics_link.restore_gstate();
  EXPECT_EQ(gstate.devicemode, 20);
  EXPECT_EQ(gstack_depth(), 2);
  graphics_link.restore_gstate();
  EXPECT_EQ(gstate.devicemode, 10);
  EXPECT_EQ(gstack_depth(), 1);
}

TEST_F(GStateStackTest, GrestoreToStopsAtASaveSlot) {
  set_mark(10);
  op_gsave();
  graphics_link.save_gstate();
  set_mark(20);
  op_gsave();
  op_gsave();
  grestore_to(1);
  EXPECT_EQ(gstack_depth(), 3);
  EXPECT_EQ(gstate.saved_by_save, 1);
}

// The end of the last job restores every open save and then pops the base
// slot too, though save made it; a second end finds nothing to pop.
TEST_F(GStateStackTest, TheEndOfTheLastJobPopsEverySlotWithTheBase) {
  build_fresh_interpreter();
  graphics_init();
  set_mark(10);
  ASSERT_EQ(run_framed([] { op_save(nullptr); }), 0);
  set_mark(20);
  op_gsave();
  ASSERT_EQ(run_framed([] { op_save(nullptr); }), 0);
  set_mark(30);
  ASSERT_EQ(gstack_depth(), 4);
  finish_last_job();
  EXPECT_EQ(save_level(), 0);
  EXPECT_EQ(gstack_depth(), 0);
  EXPECT_EQ(gstate.devicemode, DEVICEMODE_PAGE);
  finish_last_job();
  EXPECT_EQ(gstack_depth(), 0);
}

// ---- through the harness, with the recording device current ----

class GStateHarnessTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::use_graphics_harness();
    testing::fresh_interpreter();
  }
  void TearDown() override {
    use_standin_page_device_hooks();
    set_collect_every_poll(false);
  }
  static std::vector<std::string>& log() { return testing::harness_device().log(); }
};

// Page-device hooks that write into the device's log, so that the order of
// EndPage, the device's own operations and BeginPage shows in one place.
void install_logging_page_device() {
  page_device_hooks.call_endpage = [](int reason) {
    testing::harness_device().log().push_back("EndPage " + std::to_string(reason));
    return reason != 2;
  };
  page_device_hooks.call_beginpage = [] { testing::harness_device().log().push_back("BeginPage"); };
}

TEST_F(GStateHarnessTest, GrestoreBringingBackAnotherPageDeviceEndsAndBeginsPages) {
  install_logging_page_device();
  ASSERT_EQ(testing::eval("gsave 3 3 scale"), 0);
  gstate.devicemode = pagedevice_counter++;  // what setpagedevice does
  ASSERT_EQ(testing::eval("gsave"), 0);
  gstate.devicemode = pagedevice_counter++;
  testing::harness_device().clear();
  ASSERT_EQ(testing::eval("grestore"), 0);
  EXPECT_EQ(testing::harness_device().text(), "EndPage 2; erase_page 1; BeginPage");
  // The page defaults came back: the CTM is the default matrix again.
  EXPECT_EQ(gstate.ctm, page_matrix);

  // A state of the null device, or of the same page device, is no change.
  testing::harness_device().clear();
  ASSERT_EQ(testing::eval("gsave nulldevice gsave grestore grestore gsave 2 2 scale grestore"), 0);
  EXPECT_EQ(testing::harness_device().text(), "");
}

TEST_F(GStateHarnessTest, ErasepageGoesToTheDeviceInEveryMode) {
  ASSERT_EQ(testing::eval("erasepage nulldevice erasepage"), 0);
  EXPECT_EQ(testing::harness_device().text(), "erase_page 1; erase_page 1");
}

TEST_F(GStateHarnessTest, TheCollectorKeepsWhatSavedStatesReferTo) {
  ASSERT_EQ(testing::eval("[7 8] 0 setdash gsave [1 2] 0 setdash gsave [3 4] 0 setdash"), 0);
  garbage_collect();
  // New objects reuse whatever the collection freed.
  ASSERT_EQ(testing::eval("0 1 200 { pop [9 9 9] pop } for grestore grestore currentdash"), 0);
  EXPECT_EQ(testing::stack_text(), "[7 8] 0.0");
}

// Random programs of gsave, grestore, save, restore and state changes, with
// a collection at every poll of the execution loop (run under the
// sanitizers too). At the end every save is restored and the stack is back
// at its base slot.
int collections = 0;

TEST_F(GStateHarnessTest, RandomSaveRestoreProgramsUnderConstantCollection) {
  // Counts the collections through the mark callbacks, which each runs once.
  register_gc_mark_callback(gc_mark_callbacks, [](int) { ++collections; });
  const char* ops[] = {"gsave", "grestore", "grestoreall", "0.5 setgray", "[1 2] 0 setdash",
                       "2 setlinewidth", "0.1 0.2 0.3 sethsbcolor", "initgraphics", "/x [1 2 3] def",
                       "nulldevice", "3 3 scale", "{ gsave } stopped pop", "0 0 0 1 setcmykcolor",
                       "[5 6] 1 setdash gsave [7] 0 setdash"};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    std::string program;
    std::vector<int> saves;
    int next_save = 0;
    for (int step = 0; step < 60; ++step) {
      int pick = static_cast<int>(random() % 18);
      if (pick < 14) {
        program += std::string(ops[pick]) + "\n";
      } else if (pick < 16 && saves.size() < 30) {
        program += "/s" + std::to_string(next_save) + " save def\n";
        saves.push_back(next_save++);
      } else if (!saves.empty()) {
        program += "s" + std::to_string(saves.back()) + " restore\n";
        saves.pop_back();
      }
    }
    while (!saves.empty()) {
      program += "s" + std::to_string(saves.back()) + " restore\n";
      saves.pop_back();
    }
    program += "grestoreall count";
    testing::fresh_interpreter();
    collections = 0;
    set_collect_every_poll(true);
    EXPECT_EQ(testing::eval(testing::stopping_error_handlers(false) + program), 0);
    set_collect_every_poll(false);
    EXPECT_EQ(testing::stack_text(), "0") << "seed " << seed << ":\n" << program;
    EXPECT_GT(collections, 50) << "seed " << seed;
    EXPECT_EQ(gstack_depth(), 1) << "seed " << seed;
  }
}

}  // namespace
}  // namespace q5
