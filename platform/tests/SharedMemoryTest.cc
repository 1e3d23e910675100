/*
 * Checks that a SharedMemory block is created exclusively with owner-only access and removed by
 * its owning object. It also checks that a child opens a block only at the right size and that
 * every field access stays within bounds. The child is the helper program run through RunHelper.
 * It reports through its exit status, its output and the block itself.
 */
#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "platform/tests/HelperProcess.h"

using platform::SharedMemory;
using platform_test::Exited;
using platform_test::RunHelper;

namespace {

// Names unique to this test process, so parallel test runs never meet.
std::string UniqueName(const std::string& what) { return "platform_test_" + what + "_" + std::to_string(getpid()); }

// Opens the named object read-only to stat it. On failure the stat is all zero and *err holds
// errno; otherwise *err is 0.
struct stat StatObject(const std::string& name, int* err) {
  struct stat st {};
  *err = 0;
  int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  if (fd < 0) {
    *err = errno;
    return st;
  }
  fstat(fd, &st);
  close(fd);
  return st;
}

}  // namespace

TEST(SharedMemory, CreatedExclusivelyForThisUserAndRemovedWithItsOwner) {
  std::string name = UniqueName("create");
  {
    auto block = SharedMemory::Create(name, 2136);
    EXPECT_EQ(block.Size(), 2136u);
    // 2132 is the last four-byte slot of the 2136-byte block.
    EXPECT_EQ(block.LoadInt32(2132), 0) << "a new block is zero-filled";
    int err;
    struct stat st = StatObject(name, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 2136);
    try {
      // The second Create throws, and the first block keeps the name, as the stat after the move
      // shows.
      SharedMemory::Create(name, 2136);
      FAIL() << "a taken name was created again";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), EEXIST);
    }
    // Moving hands the name on; the moved-from object removes nothing.
    SharedMemory moved = std::move(block);
    EXPECT_FALSE(block.IsOpen());
    StatObject(name, &err);
    EXPECT_EQ(err, 0);
  }
  // The owning object's destruction unlinks the name, so after the scope the name is gone.
  int err;
  StatObject(name, &err);
  EXPECT_EQ(err, ENOENT);
}

TEST(SharedMemory, ChildMapsTheBlockOnlyWhenItsSizeIsRight) {
  std::string name = UniqueName("child");
  auto block = SharedMemory::Create(name, 2136);
  // The child opens the block only when its 2136 bytes lie within min and max. It then prints the
  // size and stores 0x5A5A at offset 0; otherwise it exits with 3.
  struct Case {
    std::string min, max;
    bool opens;
  } cases[] = {
      {"2136", "2136", true},
      {"2128", "1000000", true},
      {"2137", "2137", false},  // the block is too small for what the child expects
      {"2135", "2135", false},
      {"3000", "4000", false},
      {"0", "100", false},
  };
  for (const auto& c : cases) {
    // Cleared before each case so that a store from an earlier child cannot pass a later case.
    block.StoreInt32(0, 0);
    auto run = RunHelper({"shm", name, c.min, c.max});
    if (c.opens) {
      EXPECT_EQ(run.end, Exited(0)) << run.err;
      EXPECT_EQ(run.out, "2136\n");
      EXPECT_EQ(block.LoadInt32(0), 0x5A5A) << "the child's store is seen by the host";
    } else {
      EXPECT_EQ(run.end, Exited(3));
      EXPECT_NE(run.err.find("has the wrong size: 2136 bytes"), std::string::npos) << run.err;
      EXPECT_EQ(block.LoadInt32(0), 0);
    }
  }
  auto missing = RunHelper({"shm", UniqueName("missing"), "1", "10"});
  EXPECT_EQ(missing.end, Exited(3));
  // A name that does not exist fails the same way, with the system's no-such-file message.
  EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
}

TEST(SharedMemory, OpenRefusesABlockOthersCanReach) {
  std::string name = UniqueName("open");
  int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  // fchmod sets 0644 exactly, which a creation mode could not promise under a umask.
  ASSERT_EQ(fchmod(fd, 0644), 0);
  close(fd);
  try {
    SharedMemory::Open(name, 4096);
    ADD_FAILURE() << "opened a block that other users can read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("open to other users"), std::string::npos) << e.what();
  }
  // The object was made directly with shm_open, so the test unlinks it itself.
  shm_unlink(("/" + name).c_str());
}

TEST(SharedMemory, NamesArePlain) {
  // Empty and dot names, slashes, spaces, tabs and non-ASCII bytes are all refused, and so is a
  // zero size.
  for (const char* bad : {"", "a/b", "/lead", "..", ".", "with space", "tab\t", "\xC3\xA9"})
    EXPECT_THROW(SharedMemory::Create(bad, 16), std::invalid_argument) << bad;
  EXPECT_THROW(SharedMemory::Create(UniqueName("empty"), 0), std::invalid_argument);
  EXPECT_THROW(SharedMemory::Open("a/b", 16), std::invalid_argument);
}

TEST(SharedMemory, FieldsStayInsideTheBlock) {
  auto block = SharedMemory::Create(UniqueName("fields"), 64);
  block.StoreInt32(60, -1);
  EXPECT_EQ(block.LoadInt32(60), -1);
  EXPECT_THROW(block.LoadInt32(61), std::out_of_range);  // unaligned
  EXPECT_THROW(block.LoadInt32(64), std::out_of_range);
  // An offset near the top of size_t, where adding four would wrap around, is still refused.
  EXPECT_THROW(block.StoreInt32(static_cast<std::size_t>(-4), 1), std::out_of_range);

  // The exchange happens only when the slot holds the expected value, here -1.
  EXPECT_FALSE(block.CompareExchangeInt32(60, 0, 7));
  EXPECT_TRUE(block.CompareExchangeInt32(60, -1, 0));
  EXPECT_EQ(block.LoadInt32(60), 0);

  // Text fields: the terminator must fit; too long or embedded zeros refused.
  EXPECT_TRUE(block.WriteString(8, 8, "seven77"));
  EXPECT_EQ(block.ReadString(8, 8), "seven77");
  EXPECT_FALSE(block.WriteString(8, 8, "eight888"));
  EXPECT_FALSE(block.WriteString(8, 8, std::string("a\0b", 3)));
  EXPECT_EQ(block.ReadString(8, 8), "seven77") << "a refused write leaves the field alone";
  // A field that runs past the end of the block throws. A text that does not fit a field only
  // returns false.
  EXPECT_THROW(block.WriteString(60, 8, "x"), std::out_of_range);

  // A field the peer filled without a terminator is read to its end only.
  for (std::size_t i = 16; i < 24; ++i) block.Bytes()[i] = std::byte{'k'};
  block.Bytes()[24] = std::byte{'!'};
  // Reading stops at the field's eighth byte and does not reach the '!' beyond it.
  EXPECT_EQ(block.ReadString(16, 8), "kkkkkkkk");
}
