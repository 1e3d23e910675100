/*
 * Tests ChildProcess by starting the helper program as real children. It checks that the end is
 * reported on another thread as well as by Wait and End. The child runs in its own session and
 * process group with default signal handling. KillGroup and the handle's destructor end the whole
 * family. A program that cannot start is an error, and only the descriptors handed on reach the
 * child.
 */
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <future>
#include <set>
#include <sstream>

#include "platform/Channel.h"
#include "platform/SharedMemory.h"
#include "platform/tests/HelperProcess.h"

using platform::ChildOptions;
using platform::ChildProcess;
using platform::ProcessEnd;
using platform_test::Exited;
using platform_test::HelperPath;
using platform_test::Pipe;
using platform_test::RunHelper;

TEST(ChildProcess, EndIsReportedFromTheWaitingThread) {
  for (int code : {0, 5, 255}) {
    // The promise carries the end together with the calling thread, so the test can check that the
    // callback ran elsewhere.
    std::promise<std::pair<ProcessEnd, std::thread::id>> reported;
    ChildProcess child({HelperPath(), {"exit", std::to_string(code)}, {}}, [&](const ProcessEnd& end) {
      reported.set_value({end, std::this_thread::get_id()});
    });
    auto [end, thread] = reported.get_future().get();
    EXPECT_EQ(end, Exited(code));
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(child.Wait(), end);
    EXPECT_EQ(child.End(), end);
    EXPECT_EQ(end.Succeeded(), code == 0);
    EXPECT_FALSE(child.SignalGroup(SIGTERM)) << "an ended child's group must not be signalled";
  }
}

TEST(ChildProcess, RunsDetachedWithDefaultSignalHandling) {
  // The host may ignore SIGPIPE and block signals; the child starts clean.
  struct sigaction ignore {}, oldPipe {};
  ignore.sa_handler = SIG_IGN;
  // SIGPIPE ignored and SIGTERM blocked in this process for the start only; both are restored
  // right after the run.
  sigaction(SIGPIPE, &ignore, &oldPipe);
  sigset_t term, oldMask;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &oldMask);
  auto run = RunHelper({"identity"});
  sigaction(SIGPIPE, &oldPipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);

  ASSERT_EQ(run.end, Exited(0)) << run.err;
  std::istringstream in(run.out);
  int pid = 0, pgid = 0, sid = 0, pipeIgnored = -1, termBlocked = -1;
  in >> pid >> pgid >> sid >> pipeIgnored >> termBlocked;
  // A child leading its own group and session has pgid and sid equal to its pid.
  EXPECT_EQ(pgid, pid) << "own process group";
  EXPECT_EQ(sid, pid) << "own session, no controlling terminal";
  EXPECT_NE(pgid, getpgid(0));
  EXPECT_EQ(pipeIgnored, 0);
  EXPECT_EQ(termBlocked, 0);
}

TEST(ChildProcess, KillGroupEndsTheChildAndItsChildren) {
  // Everyone in the family holds the pipe's write end: the read end sees
  // end-of-file only when all of them are gone.
  Pipe family;
  // The helper and its grandchild each hold a copy of the write end at 3.
  ChildProcess child({HelperPath(), {"hold-family"}, {{family.write, 3}}});
  // The test's own copy is closed, so end of file depends only on the family.
  family.CloseWrite();
  EXPECT_FALSE(child.End());
  EXPECT_TRUE(child.KillGroup());
  EXPECT_EQ(child.Wait(), (ProcessEnd{ProcessEnd::How::Signalled, SIGKILL}));
  EXPECT_EQ(child.Wait().Describe(), "killed by signal 9 (Killed)");
  EXPECT_TRUE(platform_test::ReachesEnd(family.read));
  // Once the child has been waited for, there is no group left to kill and KillGroup returns
  // false.
  EXPECT_FALSE(child.KillGroup());
}

TEST(ChildProcess, DestroyingTheHandleKillsARunningChild) {
  Pipe held;
  {
    ChildProcess child({HelperPath(), {"hold"}, {{held.write, 3}}});
    // The handle is destroyed at the closing brace while the helper still holds the pipe; end of
    // file shows it was killed.
    held.CloseWrite();
  }
  EXPECT_TRUE(platform_test::ReachesEnd(held.read));
}

TEST(ChildProcess, ProgramThatCannotStartIsAnError) {
  try {
    ChildProcess child({"/nonexistent/q5", {}, {}});
    FAIL() << "started a missing program";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
    EXPECT_NE(std::string(e.what()).find("/nonexistent/q5"), std::string::npos);
  }
  // A relative program path is refused with invalid_argument rather than a system error.
  EXPECT_THROW(ChildProcess({"relative/q5", {}, {}}), std::invalid_argument);
}

TEST(ChildProcess, OnlyTheDescriptorsHandedOnReachTheChild) {
  // Descriptors that would leak through a plain exec: one without
  // close-on-exec, plus the channel and the shared block.
  int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  auto [host, childEnd] = platform::Channel::CreatePair();
  auto block = platform::SharedMemory::Create("platform_test_fds_" + std::to_string(getpid()), 64);

  auto run = RunHelper({"fds"}, {{childEnd.Fd(), platform::kChildChannelFd}});
  ::close(stray);
  ASSERT_EQ(run.end, Exited(0)) << run.err;

  struct stat st {};
  ASSERT_EQ(fstat(childEnd.Fd(), &st), 0);
  std::set<int> fds;
  std::istringstream in(run.out);
  int fd;
  std::string target;
  while (in >> fd >> target) {
    fds.insert(fd);
    if (fd == 0) {
      EXPECT_EQ(target, "/dev/null");
    } else if (fd == 3) {
      EXPECT_EQ(target, "socket:[" + std::to_string(st.st_ino) + "]");
    }
  }
  // Exactly 0 to 3: the three standard descriptors and the channel end handed on at 3.
  EXPECT_EQ(fds, (std::set<int>{0, 1, 2, 3})) << run.out;
}
