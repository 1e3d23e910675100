#include "q5/devices/NullDevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "q5/core/GraphicsLink.h"
#include "q5/core/Host.h"
#include "q5/core/InterfaceBlock.h"
#include "q5/core/ResetHooks.h"
#include "q5/graphics/GState.h"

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

TEST_F(NullDeviceTest, TellsTheHostOfEachPage) {
  std::string name = "q5-null-device-test-" + std::to_string(::getpid());
  auto block = platform::SharedMemory::Create(name, block::block_bytes(1, 1));
  block.StoreInt32(block::kNotify, 1);
  block.StoreInt32(block::kMessage, WM_CONVERTER_NOTIFY);
  auto [host, child] = platform::Channel::CreatePair();
  attach_host(std::make_unique<HOST>(platform::SharedMemory::Open(name, block::block_bytes(1, 1)), std::move(child), false));
  start_output_device();
  op_showpage();
  EXPECT_EQ(host.Receive(0).record, platform::ChannelRecord::Message(WM_CONVERTER_NOTIFY, HOST_PAGE_DONE));
  EXPECT_EQ(block.LoadInt32(block::kInputPage), 1);
  op_showpage();
  EXPECT_EQ(host.Receive(0).record, platform::ChannelRecord::Message(WM_CONVERTER_NOTIFY, HOST_PAGE_DONE));
  EXPECT_EQ(block.LoadInt32(block::kInputPage), 2);
  EXPECT_EQ(block.LoadInt32(block::kPageDone), 1);
  attach_host(nullptr);
}

}  // namespace
}  // namespace q5
