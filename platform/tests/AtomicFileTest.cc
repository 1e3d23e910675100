#include "platform/AtomicFile.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder holding one file with known content.
fs::path FolderWithOldFile(const std::string& name, const std::string& content) {
  static int n = 0;
  fs::path dir = platform::PrivateTempFolder() / ("atomic" + std::to_string(++n));
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << content;
  return dir;
}

std::size_t EntriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicFile, ReplacesWholeFileAndKeepsPermissions) {
  fs::path dir = FolderWithOldFile("doc.tsl", "old");
  fs::permissions(dir / "doc.tsl", fs::perms(0640), fs::perm_options::replace);
  std::string big(300000, 'x');  // larger than the writer's buffer
  big[123456] = 'y';
  platform::WriteFileAtomically(dir / "doc.tsl", big);
  EXPECT_EQ(ReadAll(dir / "doc.tsl"), big);
  EXPECT_EQ(fs::status(dir / "doc.tsl").permissions(), fs::perms(0640));
  EXPECT_EQ(EntriesIn(dir), 1u);

  platform::WriteFileAtomically(dir / "new.tsl", "fresh");
  EXPECT_EQ(ReadAll(dir / "new.tsl"), "fresh");
}

TEST(AtomicFile, AbandonedWriteLeavesOldFile) {
  fs::path dir = FolderWithOldFile("doc.tsl", "old content\r\n");
  try {
    platform::AtomicFileWriter w(dir / "doc.tsl");
    w.Write("half of the new ");
    EXPECT_TRUE(fs::exists(w.TempPath()));
    throw std::runtime_error("cancelled");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadAll(dir / "doc.tsl"), "old content\r\n");
  EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST(AtomicFile, FailedWriteHalfwayLeavesOldFileByteIdentical) {
  const std::string old = "old\0bytes\xff", name = "out.pdf";
  fs::path dir = FolderWithOldFile(name, old);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The disk "fills up" after 100 KiB: the writer's second flush fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{100 * 1024, 100 * 1024};
    setrlimit(RLIMIT_FSIZE, &lim);
    try {
      platform::AtomicFileWriter w(dir / name);
      for (int i = 0; i < 100; ++i) w.Write(std::string(10000, 'n'));
      w.Commit();
    } catch (const std::system_error& e) {
      _exit(e.code().value() == EFBIG ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the write did not fail as expected";
  EXPECT_EQ(ReadAll(dir / name), old);
  EXPECT_EQ(EntriesIn(dir), 1u) << "a temporary file was left behind";
}

TEST(AtomicFile, UnwritableFolderIsAnError) {
  EXPECT_THROW(platform::WriteFileAtomically("/nonexistent-folder/x.tsl", "x"), std::system_error);
}

// A link is written through (a relative one read from its own folder, a
// dangling one makes its target); a chain that never ends is an error. A
// replaced file keeps its mode whole, 0666 included, whatever the umask.
TEST(AtomicFile, WritesThroughLinksAndKeepsModes) {
  const fs::path dir = FolderWithOldFile("target.pdf", "old");
  fs::permissions(dir / "target.pdf", fs::perms(0666), fs::perm_options::replace);
  fs::create_symlink("target.pdf", dir / "link.pdf");
  fs::create_symlink("made.pdf", dir / "dangling.pdf");
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  const mode_t old = ::umask(022);
  platform::WriteFileAtomically(dir / "link.pdf", "new");
  platform::WriteFileAtomically(dir / "dangling.pdf", "made");
  ::umask(old);
  EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
  EXPECT_EQ(ReadAll(dir / "target.pdf"), "new");
  EXPECT_EQ(fs::status(dir / "target.pdf").permissions(), fs::perms(0666));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.pdf"));
  EXPECT_EQ(ReadAll(dir / "made.pdf"), "made");
  EXPECT_EQ(fs::status(dir / "made.pdf").permissions(), fs::perms(0644));
  EXPECT_THROW(platform::WriteFileAtomically(dir / "loop-a", "x"), std::system_error);
  EXPECT_EQ(EntriesIn(dir), 6u);
}

// An input of the run is never replaced, by its own name or through a
// symbolic or hard link; other files are written as ever.
TEST(AtomicFile, RefusesTheRunsInputs) {
  const fs::path dir = FolderWithOldFile("work.pdf", "input");
  fs::create_symlink(dir / "work.pdf", dir / "link.pdf");
  fs::create_hard_link(dir / "work.pdf", dir / "hard.pdf");
  platform::AddRunInput(dir / "work.pdf");
  platform::AddRunInput(dir / "missing.pdf");  // names no file: nothing to protect
  for (const char* name : {"work.pdf", "link.pdf", "hard.pdf"}) {
    try {
      platform::AtomicFileWriter writer(dir / name);
      ADD_FAILURE() << name << " was not refused";
    } catch (const platform::RefusedTargetError& e) {
      EXPECT_EQ(std::string(e.what()), "\"" + (dir / name).string() + "\" is one of the files this run reads (\"" +
                                           (dir / "work.pdf").string() + "\"); choose another output file");
    }
  }
  EXPECT_EQ(ReadAll(dir / "work.pdf"), "input");
  platform::WriteFileAtomically(dir / "missing.pdf", "out");
  EXPECT_EQ(ReadAll(dir / "missing.pdf"), "out");
  platform::ClearRunInputs();
  platform::WriteFileAtomically(dir / "hard.pdf", "out");
  EXPECT_EQ(ReadAll(dir / "work.pdf"), "input");
  EXPECT_EQ(EntriesIn(dir), 4u);
}

// Targets that are no regular files are refused before a temporary is made,
// and one that becomes such while the file is written is refused at the
// rename: in both cases it stays what it was and no temporary is left.
TEST(AtomicFile, RefusesTargetsThatAreNoFiles) {
  const fs::path dir = FolderWithOldFile("plain", "old");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "fifo", dir / "to-fifo");
  fs::create_symlink("folder", dir / "to-folder");
  for (const char* name : {"fifo", "folder", "to-fifo", "to-folder"}) {
    try {
      platform::AtomicFileWriter writer(dir / name);
      ADD_FAILURE() << name << " was not refused";
    } catch (const platform::TargetNotAFileError& e) {
      EXPECT_EQ(std::string(e.what()), "\"" + (dir / name).string() + "\": it is not a file");
      EXPECT_EQ(platform::WriteFailureReason(e), "it is not a file");
    }
  }
  EXPECT_EQ(platform::TargetNotAFileReason(dir / "plain"), "");
  EXPECT_EQ(platform::TargetNotAFileReason(dir / "absent"), "");
  {
    platform::AtomicFileWriter writer(dir / "late");
    writer.Write("new");
    ASSERT_EQ(::mkfifo((dir / "late").c_str(), 0600), 0);
    EXPECT_THROW(writer.Commit(), platform::TargetNotAFileError);
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir / "late").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(EntriesIn(dir), 6u);  // plain, fifo, folder, two links, late
  // Other failures give the system's own words.
  const std::system_error full(ENOSPC, std::generic_category(), "cannot write x");
  EXPECT_EQ(platform::WriteFailureReason(full), "No space left on device");
}
