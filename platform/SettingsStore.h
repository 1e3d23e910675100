// The per-user settings store: typed values (32-bit numbers and strings) by
// name, grouped under key paths such as "Software\Nordquill\Tessel", kept in
// one text file in the user's config folder.
//
// Every change is written at once, through a temporary file renamed over
// the old one, so a crash never leaves half a settings file. Changes are
// made under an advisory lock on a lock file beside it, after re-reading
// the file, so two running programs do not undo each other's changes to
// different values (for the same value, the last writer wins).
//
// A value of the other type reads as missing. A store without a file keeps
// its values in memory only.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

class SettingsStore {
public:
  using Value = std::variant<std::uint32_t, std::string>;
  using Values = std::map<std::string, Value, std::less<>>;

  // The store file of this user: <config folder>/settings.conf.
  static std::filesystem::path DefaultFile();

  // Reads the file when it exists; an empty path makes a memory-only store.
  explicit SettingsStore(std::filesystem::path file);

  // False for a key path that cannot be stored (a line break or ']' in it).
  static bool ValidKey(std::string_view key);

  std::optional<std::uint32_t> ReadDword(std::string_view key, std::string_view name);
  std::optional<std::string> ReadString(std::string_view key, std::string_view name);

  // Each returns false when the change could not be stored (the running
  // program still sees it).
  bool WriteDword(std::string_view key, std::string_view name, std::uint32_t value);
  bool WriteString(std::string_view key, std::string_view name, std::string_view value);
  // Whether the value existed; nothing is written when it did not.
  bool DeleteValue(std::string_view key, std::string_view name);

  // Several changes to one key in one write. `change` returns false when it
  // changed nothing, and then nothing is written.
  bool Change(std::string_view key, const std::function<bool(Values&)>& change);

  const std::filesystem::path& File() const { return file_; }

  // The file's text for a set of keys, and back (exposed for tests).
  static std::string Serialize(const std::map<std::string, Values, std::less<>>& keys);
  static std::map<std::string, Values, std::less<>> Parse(std::string_view text);

private:
  void Refresh();
  const Value* Find(std::string_view key, std::string_view name);

  std::filesystem::path file_;
  std::map<std::string, Values, std::less<>> keys_;
  // What the file looked like when last read, to see another writer's change.
  struct Stamp {
    std::uintmax_t size = 0;
    std::timespec mtime{};
    std::uintmax_t inode = 0;
    bool exists = false;
    bool operator==(const Stamp& o) const {
      return size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
             inode == o.inode && exists == o.exists;
    }
  } stamp_;
};

}  // namespace platform
