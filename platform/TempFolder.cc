/*
 * On first use, one folder per process is made with mkdtemp, the creating process id is recorded,
 * and its removal is registered with atexit. MakeTempFile makes random names inside that folder
 * and creates each with O_EXCL, trying again while a name is taken.
 */
#include "platform/TempFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

fs::path* g_folder = nullptr;
pid_t g_owner = 0;

void RemoveTempFolder() {
  // A forked child that exits without exec must not take its parent's folder with it.
  if (!g_folder || getpid() != g_owner) return;
  std::error_code ec;
  fs::remove_all(*g_folder, ec);
}

fs::path CreateTempFolder() {
  fs::path base = "/tmp";
  // TMPDIR is used only when it is set, non-empty and absolute; otherwise the folder goes in /tmp.
  if (const char* t = std::getenv("TMPDIR"); t && *t && fs::path(t).is_absolute()) base = t;
  std::string pattern = (base / "nordquill-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder in " + base.string());
  return pattern;
}

}  // namespace

const fs::path& PrivateTempFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_folder = new fs::path(CreateTempFolder());
    g_owner = getpid();
    std::atexit(RemoveTempFolder);
  });
  return *g_folder;
}

fs::path MakeTempFile(std::string_view prefix, std::string_view suffix) {
  thread_local std::mt19937 rng(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tag[16];
    // "%08x" gives eight hex digits, so prefix "shot-" and suffix ".png" make a name like "shot-"
    // + eight digits + ".png".
    auto n = std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(rng()));
    fs::path p = PrivateTempFolder() / (std::string(prefix) + std::string(tag, static_cast<size_t>(n)) + std::string(suffix));
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return p;
    }
    // Only a taken name leads to another try; any other error throws at once, and 100 taken names
    // in a row give up.
    if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), "cannot create " + p.string());
  }
  throw std::system_error(EEXIST, std::generic_category(), "no free temporary file name");
}

}  // namespace platform
