// The q5 side of the host link, in one process: the test creates the block
// and the channel as a host would and plays the host's part on its end.
#include "q5/core/host/Host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "q5/core/host/Exit.h"
#include "q5/core/host/InterfaceBlock.h"
#include "q5/core/host/Interrupts.h"

namespace {

using platform::ChannelRecord;
using platform::ChannelStatus;
using namespace q5::block;

ChannelRecord Note(std::uint32_t code) { return ChannelRecord::Message(q5::WM_CONVERTER_NOTIFY, code); }

struct HostTest : testing::Test {
  std::string name = "q5-host-test-" + std::to_string(::getpid()) + "-" +
                     testing::UnitTest::GetInstance()->current_test_info()->name();
  platform::SharedMemory block = platform::SharedMemory::Create(name, q5::block::block_bytes(20, 10));
  platform::Channel host_end;

  void SetUp() override {
    q5::overwrite_answer = 0;
    q5::page_naming = {};
    block.StoreInt32(kNotify, 1);
    block.StoreInt32(kMessage, q5::WM_CONVERTER_NOTIFY);
    block.StoreInt32(kTextToHost, 1);
    block.StoreInt32(kMaxThumbWidth, 20);
    block.StoreInt32(kMaxThumbHeight, 10);
    block.StoreInt32(kInputPage, -1);
    block.StoreInt32(kPageDone, -1);
  }

  void TearDown() override {
    q5::attach_host(nullptr);
    q5::clear_interrupt(q5::kInterruptCancel);
    q5::overwrite_answer = 0;
  }

  // Opens the q5 side on the block as the fields now stand.
  void open() {
    auto [host, child] = platform::Channel::CreatePair();
    host_end = std::move(host);
    q5::attach_host(std::make_unique<q5::HOST>(platform::SharedMemory::Open(name, kThumbPixels, kMaxBlockBytes),
                                               std::move(child), false));
  }

  std::vector<ChannelRecord> records() {
    std::vector<ChannelRecord> out;
    for (;;) {
      auto r = host_end.Receive(0);
      if (r.status != ChannelStatus::Ok) return out;
      out.push_back(r.record);
    }
  }

  // All text records joined (a record may end inside a line).
  std::string text() {
    std::string out;
    for (const ChannelRecord& r : records()) {
      EXPECT_EQ(r.kind, ChannelRecord::Kind::Text);
      out += r.text;
    }
    return out;
  }

  // Plays the host for one question on its own thread: waits for the
  // question's message, checks that the reply word was cleared, then writes
  // `value` at `offset`.
  std::jthread answer(std::uint32_t code, std::size_t offset, std::int32_t value) {
    return std::jthread([this, code, offset, value] {
      auto r = host_end.Receive(30000);
      ASSERT_EQ(r.status, ChannelStatus::Ok);
      EXPECT_EQ(r.record, Note(code));
      EXPECT_EQ(block.LoadInt32(kReply), 0);
      block.StoreInt32(offset, value);
    });
  }

  // Runs `body` as the run does, so that a cancel ends it with a status.
  static int run(const std::function<void()>& body) {
    return q5::run_protected([&] {
      body();
      return 0;
    });
  }
};

TEST_F(HostTest, ProgressPageAndDoneReachTheHostInOrder) {
  block.WriteString(kPageInfo, 28, "host data before the first");
  open();
  q5::host_progress(250, 1000);
  EXPECT_EQ(block.LoadInt32(kPercent), 25);
  q5::page_naming = {"/out/job.ps", 3, 7, "Cyan"};
  q5::host_page_done(nullptr, 0, 0, 0, 0);
  q5::host_add_bytes_written(1000);
  q5::host_add_bytes_written(24);
  q5::host_done(2);

  std::vector<ChannelRecord> expected = {Note(q5::HOST_PROGRESS), Note(q5::HOST_PAGE_DONE),
                                         ChannelRecord::Text("\r\nDone.\r\n"), Note(q5::HOST_DONE)};
  EXPECT_EQ(records(), expected);
  EXPECT_EQ(block.ReadString(kFileName, kPathBytes), "/out/job.ps");
  EXPECT_EQ(block.LoadInt32(kInputPage), 3);
  EXPECT_EQ(block.LoadInt32(kPageDone), 1);
  EXPECT_EQ(block.LoadInt32(kPageInfo), 0);
  EXPECT_EQ(block.LoadInt32(kOutputPage), 7);
  EXPECT_EQ(block.ReadString(kSeparation, kSeparationBytes), "Cyan");
  EXPECT_EQ(block.LoadInt32(kBytesWritten), 1024);
  EXPECT_EQ(block.LoadInt32(kExitStatusPlusOne), 3);

  // After the end nothing more goes to the host, and text goes to standard output.
  EXPECT_FALSE(q5::host_interface_open());
  EXPECT_EQ(q5::host_link(), nullptr);
  q5::host_progress(500, 1000);
  EXPECT_EQ(block.LoadInt32(kPercent), 25);
  EXPECT_TRUE(records().empty());
}

TEST_F(HostTest, TextArrivesInCrLfLinesAndIsSentAtLineEnds) {
  open();
  q5::HostLink* link = q5::host_link();
  ASSERT_NE(link, nullptr);
  struct Case {
    std::vector<const char*> writes;
    std::string sent;  // what the host has received after the writes
  };
  const Case cases[] = {
      {{"no line end yet"}, ""},
      {{"a\nb\rc\r\nd\n"}, "a\r\nb\r\nc\r\nd\r\n"},
      {{"split CR\r", "\nthen LF\n"}, "split CR\r\nthen LF\r\n"},  // one CR LF, not two
      {{"\n\n"}, "\r\n\r\n"},
      {{"x", "y", "\n"}, "xy\r\n"},
      {{"\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91\n"}, "\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91\r\n"},  // UTF-8 unchanged
  };
  for (const Case& c : cases) {
    for (const char* w : c.writes) link->write_text(w);
    EXPECT_EQ(text(), c.sent) << c.writes.front();
    link->flush_text();
    records();
  }
  // A long text without a line end goes out in buffer-sized pieces.
  link->write_text(std::string(600, 'q'));
  std::vector<ChannelRecord> pieces = records();
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].text.size(), 255u);
  link->flush_text();
  EXPECT_EQ(text(), std::string(90, 'q'));
}

TEST_F(HostTest, TheHostAnswersQuestions) {
  open();
  {
    auto host = answer(q5::HOST_ASK_OVERWRITE, kReply, 'n');
    EXPECT_EQ(q5::ask_overwrite("/out/old.ps"), 'N');
  }
  EXPECT_EQ(block.ReadString(kFileName, kPathBytes), "/out/old.ps");
  {
    auto host = answer(q5::HOST_ASK_OVERWRITE, kReply, 'y');
    EXPECT_EQ(q5::ask_overwrite("/out/old.ps"), 'Y');
  }
  {
    auto host = answer(q5::HOST_MESSAGE_BOX, kReply, 'N');  // any reply is a yes
    EXPECT_EQ(q5::host_message_box("Go on?"), 'Y');
  }
  EXPECT_EQ(block.ReadString(kMessageText, kMessageTextBytes), "Go on?");
  {
    auto host = answer(q5::HOST_MESSAGE_BOX, kCancel, 2);  // the host says no by cancelling
    EXPECT_EQ(q5::host_message_box("Again?"), 'N');
  }
  EXPECT_EQ(block.LoadInt32(kCancel), 0);
  {
    auto host = answer(q5::HOST_ASK_LAST_PAGE, kCancel, 1);
    EXPECT_EQ(q5::ask_convert_last_page(), 'N');
  }
  EXPECT_EQ(block.LoadInt32(kCancel), 0);
  {
    auto host = answer(q5::HOST_ASK_LAST_PAGE, kReply, 'x');
    EXPECT_EQ(q5::ask_convert_last_page(), 'Y');
  }
  // "Always" answers the later questions without asking.
  {
    auto host = answer(q5::HOST_ASK_OVERWRITE, kReply, 'a');
    EXPECT_EQ(q5::ask_overwrite("/out/old.ps"), 'Y');
  }
  EXPECT_EQ(q5::overwrite_answer, 'Y');
  EXPECT_EQ(q5::ask_convert_last_page(), 'Y');
  EXPECT_EQ(q5::ask_overwrite("/out/other.ps"), 'Y');
  EXPECT_TRUE(records().empty());
}

TEST_F(HostTest, CancelEndsTheRunWhereTheHostLooks) {
  open();
  {
    auto host = answer(q5::HOST_ASK_OVERWRITE, kCancel, 1);
    EXPECT_EQ(run([] { q5::ask_overwrite("/out/old.ps"); }), q5::kExitError);
  }
  block.StoreInt32(kCancel, 0);
  EXPECT_EQ(run([] { q5::host_page_done(nullptr, 0, 0, 0, 0); }), 0);
  block.StoreInt32(kCancel, 2);  // a page stops only for 1
  EXPECT_EQ(run([] { q5::host_page_done(nullptr, 0, 0, 0, 0); }), 0);
  EXPECT_EQ(run([] { q5::host_progress(1, 2); }), q5::kExitError);  // progress for any value
  block.StoreInt32(kCancel, 1);
  EXPECT_EQ(run([] { q5::host_page_done(nullptr, 0, 0, 0, 0); }), q5::kExitError);
}

TEST_F(HostTest, WithoutNotificationsQuestionsAreAnsweredYes) {
  block.StoreInt32(kNotify, 0);
  open();
  EXPECT_EQ(q5::ask_overwrite("/out/old.ps"), 'Y');
  EXPECT_EQ(q5::ask_convert_last_page(), 'Y');
  EXPECT_EQ(q5::host_message_box("Sure?"), 'Y');
  // A message box text is cut to its field, never inside a UTF-8 sequence.
  q5::host_message_box(std::string(1022, 'm') + "\xC3\xA9" + "tail");
  EXPECT_EQ(block.ReadString(kMessageText, kMessageTextBytes), std::string(1022, 'm'));
  q5::host_progress(1, 2);
  q5::host_done(0);
  // Text still goes to the host; no message does.
  std::vector<ChannelRecord> expected = {ChannelRecord::Text("\r\nDone.\r\n")};
  EXPECT_EQ(records(), expected);
  EXPECT_EQ(block.LoadInt32(kExitStatusPlusOne), 1);
}

TEST_F(HostTest, TheHostsDeathCountsAsCancel) {
  open();
  std::jthread host([this] {
    auto r = host_end.Receive(30000);
    EXPECT_EQ(r.record, Note(q5::HOST_ASK_OVERWRITE));
    host_end.Close();
  });
  // Nobody answers: the question ends when the host's end closes.
  EXPECT_EQ(run([] { q5::ask_overwrite("/out/old.ps"); }), q5::kExitError);
  host.join();
  // The watch thread tells the execution loop, which is what stops a run
  // that asks nothing.
  for (int i = 0; i < 3000 && !(q5::interrupt_flags.load() & q5::kInterruptCancel); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(q5::interrupt_flags.load() & q5::kInterruptCancel);
  EXPECT_EQ(run([] { q5::host_progress(1, 2); }), q5::kExitError);
}

TEST_F(HostTest, PageRowsMakeTheThumbnail) {
  open();
  // A 40 x 20 grey raster in a 20 x 10 maximum: 20 x 10, stride 60.
  std::vector<std::uint8_t> source(40);
  for (int r = 0; r < 20; ++r) {
    std::fill(source.begin(), source.end(), static_cast<std::uint8_t>(r * 10));
    q5::host_page_done(source.data(), 40, 20, r, 1);
  }
  EXPECT_EQ(block.LoadInt32(kThumbWidth), 20);
  EXPECT_EQ(block.LoadInt32(kThumbHeight), 10);
  EXPECT_EQ(block.LoadInt32(kThumbRows), 10);
  auto pixel = [&](int row) { return static_cast<int>(block.Bytes()[kThumbPixels + std::size_t(row) * 60 + 57]); };
  EXPECT_EQ(pixel(0), 0);    // source row 0
  EXPECT_EQ(pixel(1), 30);   // source row 3: 3 * 9 / 19 is the first to reach row 1
  EXPECT_EQ(pixel(9), 190);  // the last source row
  // One message for the page and one for each later source row that added
  // thumbnail rows (rows 3, 5, ... 19).
  EXPECT_EQ(records().size(), 10u);

  // A raster with no room in the block: no thumbnail, said once.
  block.StoreInt32(kMaxThumbWidth, 200);
  block.StoreInt32(kMaxThumbHeight, 200);
  for (int page = 0; page < 2; ++page) {
    q5::host_page_done(source.data(), 40, 20, 0, 1);
    q5::host_page_done(source.data(), 40, 20, 19, 1);
  }
  EXPECT_EQ(block.LoadInt32(kThumbWidth), 0);
  EXPECT_EQ(block.LoadInt32(kThumbRows), 0);
  EXPECT_EQ(records().size(), 3u);  // the warning and two pages
}

TEST_F(HostTest, NamesLongerThanTheirFieldsEndTheRun) {
  open();
  q5::page_naming.output_file = "/" + std::string(300, 'o');
  EXPECT_EQ(run([] { q5::host_page_done(nullptr, 0, 0, 0, 0); }), q5::kExitError);
  q5::page_naming.output_file = "/out/a.ps";
  q5::page_naming.separation = std::string(252, 's');
  EXPECT_EQ(run([] { q5::host_page_done(nullptr, 0, 0, 0, 0); }), q5::kExitError);
  EXPECT_NE(text().find("The separation name " + std::string(252, 's') + " is longer than the host accepts (251 bytes)"),
            std::string::npos);
}

}  // namespace
