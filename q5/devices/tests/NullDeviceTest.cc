#include "q5/devices/NullDevice.h"

#include <gtest/gtest.h>

#include "q5/core/GraphicsLink.h"
#include "q5/core/ResetHooks.h"
#include "q5/graphics/GStateStack.h"

namespace q5 {
namespace {

class NullDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    clear_reset_hooks();
    register_graphics_state();
    register_null_device();
    run_reset_hooks();
    graphics_init();
  }
};

TEST_F(NullDeviceTest, IsTheCurrentDeviceAfterTheResetHooks) {
  EXPECT_EQ(current_output_device(), &null_device());
  EXPECT_STREQ(current_output_device()->devname(), "nulldevice");
}

TEST_F(NullDeviceTest, CountsPagesAndNeverHasMarks) {
  start_output_device();
  EXPECT_EQ(null_device().pages(), 0);
  op_showpage();
  graphics_link.showpage();
  EXPECT_EQ(null_device().pages(), 2);
  EXPECT_FALSE(null_device().has_marks());
  start_output_device();  // a new job starts counting again
  EXPECT_EQ(null_device().pages(), 0);
}

TEST_F(NullDeviceTest, FollowsTheInputFiles) {
  null_device().begin_file(2, "b.ps");
  EXPECT_EQ(null_device().file_index(), 2);
  null_device().begin_file(0, nullptr);
  EXPECT_EQ(null_device().file_index(), 0);
}

}  // namespace
}  // namespace q5
