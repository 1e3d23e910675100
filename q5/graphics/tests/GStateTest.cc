#include "q5/graphics/GState.h"

#include <gtest/gtest.h>

#include "q5/core/Errors.h"
#include "q5/core/GraphicsLink.h"
#include "q5/core/Operators.h"
#include "q5/core/Save.h"
#include "q5/graphics/PageGeometry.h"

namespace q5 {
namespace {

// Tells the states apart by their device kind.
void set_mark(std::int32_t m) { gstate.devicemode = m; }

class GStateStackTest : public ::testing::Test {
protected:
  void SetUp() override {
    register_graphics_state();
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

}  // namespace
}  // namespace q5
