/*
 * Decides which file paths and environment variables a PostScript program may use. The policy is
 * either one set explicitly or one derived afresh on each query from the command line, the
 * settings and the platform folders. The "/trusted" switch clears the enforced flag, and the reset
 * hook turns it back on. Paths are made absolute and their symbolic links resolved before being
 * matched, component by component, against the policy's folders. The file operators reach these
 * checks through the file_access_policy callbacks, and they report the files they create so that
 * the run may later remove them.
 */
#include "q5/core/files/AccessPolicy.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

#include "platform/Folders.h"
#include "platform/TempFolder.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Settings.h"
#include "q5/core/host/Switches.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/GeneralOps.h"

namespace q5 {

namespace fs = std::filesystem;

namespace {

// Set by set_access_policy; while it is empty, the policy is derived on every call.
std::optional<ACCESS_POLICY> explicit_policy;
// Cleared by "/trusted" or set_access_enforced(false), and ANDed with the policy's own flag.
bool enforced = true;
// The files this run created, resolved as for removal.
std::set<fs::path> created_files;

// Folders the standard fonts are installed in.
constexpr const char* kFontFolders[] = {"/usr/share/fonts", "/usr/local/share/fonts"};

// Variables that say nothing about the user or the machine beyond what any
// program may assume; names beginning with "Q5_" are set for PostScript on
// purpose.
constexpr std::string_view kEnvironmentAllowList[] = {"TZ", "LANG", "LC_ALL", "LC_CTYPE", "LC_NUMERIC"};
constexpr std::string_view kEnvironmentPrefix = "Q5_";

// The path with every symbolic link resolved, also for a path whose last
// components do not exist yet; with follow_last false the last component
// itself is not resolved (the link, not its target). Empty when the path
// cannot be resolved.
fs::path resolve(const fs::path& path, bool follow_last) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return {};
  absolute = absolute.lexically_normal();
  // For removal only the parent folder is canonicalized, so a last component that is a link stays
  // the link: /tmp/x pointing to /etc/y is judged as /tmp/x.
  if (!follow_last && absolute.has_filename()) {
    fs::path parent = fs::weakly_canonical(absolute.parent_path(), ec);
    if (ec) return {};
    return parent / absolute.filename();
  }
  // weakly_canonical accepts trailing components that do not exist yet, so a file about to be
  // created still resolves.
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) return {};
  return resolved;
}

fs::path resolve_folder(const fs::path& folder) {
  fs::path r = resolve(folder, true);
  // "/a/b/" and "/a/b" are the same folder.
  if (!r.empty() && !r.has_filename()) r = r.parent_path();
  return r;
}

bool lies_in(const fs::path& path, const fs::path& folder) {
  if (folder.empty() || path.empty()) return false;
  // Paths compare by whole components, so /a/b/c lies in /a/b but /a/bc does not.
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end();
}

bool lies_in_any(const fs::path& path, const std::vector<fs::path>& folders) {
  // Each folder is resolved anew on every check, so links within the policy's folders are followed
  // as well.
  return std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return lies_in(path, resolve_folder(f)); });
}

void add_folder_of(std::vector<fs::path>& folders, const std::string& file) {
  if (file.empty()) return;
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(file), ec);
  if (!ec) folders.push_back(absolute.parent_path());
}

// The folders of a path setting: ':'-separated, relative ones within the
// program's folder.
std::vector<fs::path> setting_folders(const std::string& text) {
  std::vector<fs::path> folders;
  std::size_t start = 0;
  // Empty segments are skipped: "fonts::/opt/f" gives ProgramFolder/fonts and /opt/f. The loop
  // ends once start passes the end of the text.
  while (start <= text.size()) {
    std::size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      fs::path f(text.substr(start, end - start));
      folders.push_back(f.is_absolute() ? f : platform::ProgramFolder() / f);
    }
    start = end + 1;
  }
  return folders;
}

}  // namespace

std::vector<fs::path> font_resource_folders() { return setting_folders(program_settings.FontResourcePath); }
std::vector<fs::path> cmap_resource_folders() { return setting_folders(program_settings.CMapResourcePath); }
std::vector<fs::path> cidfont_resource_folders() { return setting_folders(program_settings.CIDFontResourcePath); }

namespace {

ACCESS_POLICY derived_policy() {
  ACCESS_POLICY p;
  const std::vector<std::string>& inputs = input_arguments();
  // The first entry of input_arguments is skipped; the folder of each later entry becomes
  // readable.
  for (std::size_t i = 1; i < inputs.size(); ++i) add_folder_of(p.read_folders, inputs[i]);
  add_folder_of(p.read_folders, driver_flags.input_file_name);
  p.read_folders.push_back(platform::ProgramFolder());
  for (const char* f : kFontFolders) p.read_folders.emplace_back(f);
  for (const fs::path& f : font_resource_folders()) p.read_folders.push_back(f);
  for (const fs::path& f : cmap_resource_folders()) p.read_folders.push_back(f);
  for (const fs::path& f : cidfont_resource_folders()) p.read_folders.push_back(f);
  const fs::path& temp = platform::PrivateTempFolder();
  add_folder_of(p.write_folders, driver_flags.output_base_name);
  p.write_folders.push_back(temp);
  p.remove_folders.push_back(temp);
  p.protected_files.push_back(settings_file_path());
  return p;
}

bool trusted_switch(std::string_view word, std::string_view) {
  if (!switch_matches(word, "/trusted")) return false;
  enforced = false;
  return true;
}

void access_policy_reset() {
  enforced = true;
  created_files.clear();
}

bool created_by_this_run(const fs::path& resolved) {
  return created_files.count(resolved) != 0;
}

constexpr const char* kTrustedHelp =
    "/trusted  a bemeneti program korlátozás nélkül olvashat és írhat fájlokat\n";

}  // namespace

ACCESS_POLICY current_access_policy() {
  ACCESS_POLICY p = explicit_policy ? *explicit_policy : derived_policy();
  // The limits are lifted if either flag is false.
  p.enforced = p.enforced && enforced;
  return p;
}

void set_access_policy(ACCESS_POLICY policy) { explicit_policy = std::move(policy); }
void reset_access_policy() { explicit_policy.reset(); }
void set_access_enforced(bool on) { enforced = on; }

bool file_access_allowed(std::string_view path, FILE_USE use) {
  if (path.empty()) return false;
  ACCESS_POLICY p = current_access_policy();
  if (!p.enforced) return true;
  // Removal resolves without following the last link, so it judges the link that would be removed.
  // Reading and writing follow the last link.
  fs::path target = resolve(fs::path(path), use != FILE_USE::remove);
  if (target.empty()) return false;
  if (use != FILE_USE::read) {
    // A protected file stays protected under any name that leads to it.
    fs::path followed = resolve(fs::path(path), true);
    for (const fs::path& f : p.protected_files) {
      fs::path protected_path = resolve(f, true);
      if (protected_path == target || protected_path == followed) return false;
    }
  }
  const bool removable =
      lies_in_any(target, p.remove_folders) || (lies_in_any(target, p.write_folders) && created_by_this_run(target));
  if (use == FILE_USE::remove) return removable;
  if (lies_in_any(target, p.write_folders)) {
    std::error_code ec;
    // In a write folder, reading and output always pass. Writing needs a removable file or nothing
    // at the path, and symlink_status makes even a dangling link count as present.
    return use != FILE_USE::write || removable || !fs::exists(fs::symlink_status(target, ec));
  }
  // Outside the write folders only reading passes, and only in a read folder; write and output are
  // refused there.
  return use == FILE_USE::read && lies_in_any(target, p.read_folders);
}

void note_file_created(std::string_view path) {
  // Recorded without following the last link, which is the same form that removal checks against.
  fs::path resolved = resolve(fs::path(path), false);
  if (!resolved.empty()) created_files.insert(resolved);
}

void note_file_removed(std::string_view path) {
  fs::path resolved = resolve(fs::path(path), false);
  created_files.erase(resolved);
}

void check_file_access(std::string_view path, FILE_USE use) {
  if (!file_access_allowed(path, use)) raise_invalidfileaccess();
}

bool environment_variable_allowed(std::string_view name) {
  if (!current_access_policy().enforced) return true;
  // A name must be longer than the prefix: "Q5_X" passes, while "Q5_" alone falls through to the
  // list.
  if (name.size() > kEnvironmentPrefix.size() && name.substr(0, kEnvironmentPrefix.size()) == kEnvironmentPrefix)
    return true;
  return std::find(std::begin(kEnvironmentAllowList), std::end(kEnvironmentAllowList), name) !=
         std::end(kEnvironmentAllowList);
}

void register_access_policy() {
  // The file operators (file, run) and getenv ask here.
  file_access_policy.may_read = [](const char* path) { return file_access_allowed(path, FILE_USE::read); };
  file_access_policy.may_write = [](const char* path) { return file_access_allowed(path, FILE_USE::write); };
  file_access_policy.may_getenv = [](const char* name) { return environment_variable_allowed(name); };
  file_access_policy.created = [](const char* path) { note_file_created(path); };
  register_switch_handler(trusted_switch, 1000, kTrustedHelp);
  register_reset_hook(access_policy_reset, 1000);
}

}  // namespace q5
