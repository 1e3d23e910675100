/*
 * Drives the null page device through the page-device harness. SetUp makes it the current output
 * device and defines naming procedures that echo the page counter. The tests then check its page
 * count, its input file index, and the page-done notice it sends the host together with the echoed
 * name.
 */
#include "q5/devices/page/NullDevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "q5/core/hooks/GraphicsLink.h"
#include "q5/core/host/Host.h"
#include "q5/core/host/InterfaceBlock.h"
#include "q5/devices/tests/PageDeviceHarness.h"
#include "q5/graphics/state/GState.h"

namespace q5 {
namespace {

// Naming procedures that show what they were given: the file name holds
// the page counter and the extension, the separation is handed back.
constexpr const char* kEchoNaming =
    "true setglobal statusdict begin "
    "/generateoutputfilename { (/out/job.) showpagecount 3 string cvs "
    "  dup length 9 add string dup 0 (/out/job.) putinterval dup 9 4 -1 roll putinterval } bind def "
    "/getpagecolorinfo { showpagecount 100 add outputseparationname } bind def "
    "end false setglobal ";

class NullDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    testing::use_page_device_harness();
    // The harness's start is replaced so that starting the interpreter also makes the null device
    // current, after the harness's own start.
    testing::harness_module.start = [] {
      testing::start_page_device_harness();
      gstate.outdev = &null_device();
    };
    testing::fresh_interpreter();
    ASSERT_EQ(testing::eval(std::string(kEchoNaming) + testing::kDefaultPageDevice), 0);
    page_naming = {};
  }
};

TEST_F(NullDeviceTest, CountsSelectedPagesAndNeverHasMarks) {
  start_output_device();
  EXPECT_EQ(null_device().pages(), 0);
  ASSERT_EQ(testing::eval("showpage"), 0);
  // A showpage from the graphics link counts the same as one from PostScript, so there are two
  // pages after both.
  graphics_link.showpage();
  EXPECT_EQ(null_device().pages(), 2);
  EXPECT_FALSE(null_device().has_marks());
  // A page outside the selection is painted and dropped.
  page_selection.skipped = true;
  null_device().showpage(1);
  EXPECT_EQ(null_device().pages(), 2);
  start_output_device();  // a new job starts counting again
  EXPECT_EQ(null_device().pages(), 0);
}

TEST_F(NullDeviceTest, FollowsTheInputFiles) {
  null_device().begin_file(2, "b.ps");
  EXPECT_EQ(null_device().file_index(), 2);
  null_device().begin_file(0, nullptr);
  EXPECT_EQ(null_device().file_index(), 0);
}

TEST_F(NullDeviceTest, TellsTheHostOfEachPageWithItsName) {
  // The pid keeps the shared block's name apart from other runs of this test at the same time.
  std::string name = "q5-null-device-test-" + std::to_string(::getpid());
  auto block = platform::SharedMemory::Create(name, block::block_bytes(1, 1));
  block.StoreInt32(block::kNotify, 1);
  block.StoreInt32(block::kMessage, WM_CONVERTER_NOTIFY);
  // The HOST opens the same block by name and gets the child end of the channel; the test keeps
  // the host end to receive the notices.
  auto [host, child] = platform::Channel::CreatePair();
  attach_host(std::make_unique<HOST>(platform::SharedMemory::Open(name, block::block_bytes(1, 1)), std::move(child), false));
  start_output_device();
  ASSERT_EQ(testing::eval("showpage"), 0);
  EXPECT_EQ(host.Receive(0).record, platform::ChannelRecord::Message(WM_CONVERTER_NOTIFY, HOST_PAGE_DONE));
  EXPECT_EQ(block.LoadInt32(block::kInputPage), 1);
  // 101 comes from the echo getpagecolorinfo adding 100 to showpagecount, which is 1 on the first
  // page; the second page gives 102.
  EXPECT_EQ(block.LoadInt32(block::kOutputPage), 101);
  EXPECT_EQ(block.ReadString(block::kFileName, block::kPathBytes), "/out/job.1");
  ASSERT_EQ(testing::eval("showpage"), 0);
  EXPECT_EQ(host.Receive(0).record, platform::ChannelRecord::Message(WM_CONVERTER_NOTIFY, HOST_PAGE_DONE));
  EXPECT_EQ(block.LoadInt32(block::kInputPage), 2);
  EXPECT_EQ(block.LoadInt32(block::kOutputPage), 102);
  EXPECT_EQ(block.ReadString(block::kFileName, block::kPathBytes), "/out/job.2");
  EXPECT_EQ(block.LoadInt32(block::kPageDone), 1);
  // Detaches the host, so the device stops telling this channel of pages.
  attach_host(nullptr);
}

}  // namespace
}  // namespace q5
