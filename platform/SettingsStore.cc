/*
 * Keeps named values, 32-bit numbers or strings, grouped under keys in one text file and mirrored
 * in a map. Reads call Refresh, which re-parses only when the file's size, modification time or
 * inode changed. Writes go through Change: it locks a companion ".lock" file, refreshes, applies
 * the caller's edit and rewrites the whole file atomically, so programs sharing the file keep each
 * other's changes. With an empty path the store lives in memory only.
 */
#include "platform/SettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "common/Numbers.h"
#include "common/TextDecode.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::string_view kHeader = "; Settings of Tessel, one value per line. Written by the program on every change.\n";
// A settings file holds a few hundred short values.
constexpr std::uintmax_t kMaxFile = 16u << 20;

// Backslash and quote are escaped and CR and LF become \r and \n, so a value never spans lines.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\', out += c;
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out + '"';
}

// Reads a quoted string at the start of s; the rest goes back in s.
std::optional<std::string> Unquote(std::string_view& s) {
  if (s.empty() || s[0] != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\') {
      // A trailing backslash, an unknown escape or a missing closing quote gives nullopt, and s is
      // left untouched.
      if (++i >= s.size()) return std::nullopt;
      c = s[i];
      if (c == 'n') c = '\n';
      else if (c == 'r') c = '\r';
      else if (c != '\\' && c != '"') return std::nullopt;
    }
    out += c;
  }
  return std::nullopt;
}

// Holds an advisory lock on the store's lock file while a change is made.
class LockFile {
public:
  explicit LockFile(const fs::path& file) {
    const fs::path lock = file.string() + ".lock";
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // Retried while a signal interrupts the wait.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~LockFile() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

private:
  int fd_ = -1;
};

}  // namespace

fs::path SettingsStore::DefaultFile() { return UserConfigFolder() / "settings.conf"; }

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) { Refresh(); }

bool SettingsStore::ValidKey(std::string_view key) {
  return !key.empty() && key.find_first_of("]\r\n") == std::string_view::npos;
}

std::string SettingsStore::Serialize(const std::map<std::string, Values, std::less<>>& keys) {
  std::string out(kHeader);
  for (const auto& [key, values] : keys) {
    out += '[' + key + "]\n";
    for (const auto& [name, value] : values) {
      out += Quote(name) + '=';
      // Each line is the quoted name, '=', then a typed tail: dword: with a number, or sz: with a
      // quoted string.
      if (const auto* n = std::get_if<std::uint32_t>(&value)) out += "dword:" + common::FormatInt(*n);
      else out += "sz:" + Quote(std::get<std::string>(value));
      out += '\n';
    }
  }
  return out;
}

std::map<std::string, SettingsStore::Values, std::less<>> SettingsStore::Parse(std::string_view text) {
  // Lines that do not read are left out: a damaged line loses that value only.
  std::map<std::string, Values, std::less<>> keys;
  Values* current = nullptr;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // A trailing CR is dropped so CRLF files read the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // A malformed header clears current, so the values below it are skipped rather than added to
      // the previous key.
      current = nullptr;
      if (line.size() >= 2 && line.back() == ']') {
        const std::string_view key = line.substr(1, line.size() - 2);
        if (ValidKey(key)) current = &keys[std::string(key)];
      }
      continue;
    }
    if (!current) continue;
    auto name = Unquote(line);
    if (!name || line.empty() || line[0] != '=') continue;
    line.remove_prefix(1);
    if (line.substr(0, 6) == "dword:") {
      auto n = common::ParseInt64(line.substr(6));
      // Only 0 through 4294967295 is kept; a negative or larger number drops the line.
      if (n && *n >= 0 && *n <= 0xFFFFFFFFll) (*current)[*name] = static_cast<std::uint32_t>(*n);
    } else if (line.substr(0, 3) == "sz:") {
      line.remove_prefix(3);
      auto value = Unquote(line);
      // Text after the closing quote makes the whole line invalid.
      if (value && line.empty()) (*current)[*name] = std::move(*value);
    }
  }
  return keys;
}

void SettingsStore::Refresh() {
  if (file_.empty()) return;
  Stamp now;
  struct stat st {};
  if (::stat(file_.c_str(), &st) == 0) {
    now = {static_cast<std::uintmax_t>(st.st_size), st.st_mtim, static_cast<std::uintmax_t>(st.st_ino), true};
  }
  if (now == stamp_) return;
  // The stamp is taken before reading, so a file too large or unreadable is not retried until it
  // changes; keys_ keeps its previous contents.
  stamp_ = now;
  if (!now.exists) return;  // nothing stored yet: keep what this program set
  // Only a regular file of sensible size is read: a pipe could block forever.
  if (!S_ISREG(st.st_mode) || now.size > kMaxFile) return;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  keys_ = Parse(common::DecodeText(bytes.str()));
}

const SettingsStore::Value* SettingsStore::Find(std::string_view key, std::string_view name) {
  Refresh();
  auto k = keys_.find(key);
  if (k == keys_.end()) return nullptr;
  auto v = k->second.find(name);
  return v == k->second.end() ? nullptr : &v->second;
}

std::optional<std::uint32_t> SettingsStore::ReadDword(std::string_view key, std::string_view name) {
  const Value* v = Find(key, name);
  if (const auto* n = v ? std::get_if<std::uint32_t>(v) : nullptr) return *n;
  return std::nullopt;
}

std::optional<std::string> SettingsStore::ReadString(std::string_view key, std::string_view name) {
  const Value* v = Find(key, name);
  if (const auto* s = v ? std::get_if<std::string>(v) : nullptr) return *s;
  return std::nullopt;
}

bool SettingsStore::Change(std::string_view key, const std::function<bool(Values&)>& change) {
  if (!ValidKey(key)) return false;
  if (file_.empty()) {
    // With no file the edit stays in memory and counts as success, whatever the callback returned.
    change(keys_[std::string(key)]);
    return true;
  }
  try {
    if (file_.has_parent_path()) EnsureFolder(file_.parent_path());
  } catch (const fs::filesystem_error&) {
    // The edit is still kept in memory, but false tells the caller it was not saved.
    change(keys_[std::string(key)]);
    return false;
  }
  LockFile lock(file_);
  Refresh();  // take in what another program wrote meanwhile
  // A callback returning false means nothing changed: no write, and true is returned.
  if (!change(keys_[std::string(key)])) return true;
  try {
    WriteFileAtomically(file_, Serialize(keys_));
  } catch (const std::system_error&) {
    return false;
  }
  // Clearing the stamp forces a re-read of the file just written, so keys_ matches what was
  // stored.
  stamp_ = {};
  Refresh();  // our own write is what the file now holds
  return true;
}

bool SettingsStore::WriteDword(std::string_view key, std::string_view name, std::uint32_t value) {
  return Change(key, [&](Values& values) {
    values[std::string(name)] = value;
    return true;
  });
}

bool SettingsStore::WriteString(std::string_view key, std::string_view name, std::string_view value) {
  return Change(key, [&](Values& values) {
    values[std::string(name)] = std::string(value);
    return true;
  });
}

bool SettingsStore::DeleteValue(std::string_view key, std::string_view name) {
  bool existed = false;
  Change(key, [&](Values& values) {
    auto it = values.find(name);
    existed = it != values.end();
    if (existed) values.erase(it);
    // Returning whether the value existed skips the write when there was nothing to delete.
    return existed;
  });
  return existed;
}

}  // namespace platform
