/*
 * Finds the running program through the /proc/self/exe link and the per-user configuration and
 * data folders through the XDG variables, falling back to the home folder; EnsureFolder creates a
 * folder chain on demand.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace platform {
namespace {

fs::path HomeFolder() {
  // An empty HOME counts as unset; the password database comes next and "/" last, so some path
  // always comes back.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

fs::path XdgFolder(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value && *value) {
    fs::path p(value);
    if (p.is_absolute()) return p;
  }
  return HomeFolder() / fallback;
}

}  // namespace

fs::path ProgramPath() { return fs::read_symlink("/proc/self/exe"); }

fs::path ProgramFolder() { return ProgramPath().parent_path(); }

fs::path XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
fs::path XdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

fs::path UserConfigFolder() { return XdgConfigHome() / "Nordquill" / "Tessel"; }
fs::path UserDataFolder() { return XdgDataHome() / "Nordquill" / "Tessel"; }

void EnsureFolder(const fs::path& folder) {
  if (fs::is_directory(folder)) return;
  if (folder.has_parent_path() && folder.parent_path() != folder) EnsureFolder(folder.parent_path());
  std::error_code ec;
  if (fs::create_directory(folder, ec)) {
    // Set explicitly so that a new folder is 0700 whatever the umask; folders that already existed
    // keep their mode.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return;
  }
  if (!fs::is_directory(folder)) throw fs::filesystem_error("cannot create folder", folder, ec);
}

}  // namespace platform
