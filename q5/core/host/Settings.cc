/*
 * Settings are registered as (pointer, name) pairs in two static lists, one for int variables and
 * one for string variables. register_program_settings fills these lists from the fields of
 * program_settings. sync_settings_file then either loads each stored non-empty value into its
 * variable or writes the variable's current value into kSettingsSection, and saves only if
 * something changed. apply_setting_override sets variables from command-line words of the form
 * //name=value. The lists hold raw pointers, so registered variables must outlive them until
 * clear_settings.
 */
#include "q5/core/host/Settings.h"

#include <cctype>
#include <limits>
#include <vector>

#include "platform/Folders.h"
#include "q5/core/host/IniFile.h"

namespace q5 {

ProgramSettings program_settings;

namespace {

template <typename T>
struct Setting {
  T* variable;
  const char* name;
};

// A function-local static is built on first use, so registering works whenever it is first called,
// even during static initialisation of other files.
std::vector<Setting<std::int32_t>>& int_settings() {
  static std::vector<Setting<std::int32_t>> list;
  return list;
}

std::vector<Setting<std::string>>& str_settings() {
  static std::vector<Setting<std::string>> list;
  return list;
}

}  // namespace

void register_int_setting(std::int32_t* variable, const char* name) { int_settings().push_back({variable, name}); }
void register_str_setting(std::string* variable, const char* name) { str_settings().push_back({variable, name}); }

void clear_settings() {
  int_settings().clear();
  str_settings().clear();
}

std::filesystem::path settings_file_path() {
  std::filesystem::path name = platform::ProgramPath().filename();
  // A program file named q5 or q5.bin both give q5.ini.
  name.replace_extension(".ini");
  return platform::XdgConfigHome() / "Nordquill" / "Q5" / name;
}

// Reads like atoi but saturates: "  42abc" gives 42, "abc" gives 0, and "-99999999999" gives the
// int32 minimum.
std::int32_t leading_int(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at 2^32 keeps a long digit string from overflowing int64, while the value still lies
    // outside the int32 range for either sign and clamps below.
    if (value > std::int64_t{1} << 32) value = std::int64_t{1} << 32;  // saturate, keep going
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

void sync_settings_file(const std::filesystem::path& file, bool load) {
  IniFile ini = IniFile::load(file);
  bool changed = false;
  auto stored = [&](const char* name) -> std::optional<std::string> {
    // When saving rather than loading, nothing counts as stored, so every variable is written. A
    // stored empty value also counts as absent, so the variable's value replaces it.
    if (!load) return std::nullopt;
    auto value = ini.get(kSettingsSection, name);
    if (!value || value->empty()) return std::nullopt;
    return value;
  };
  auto write = [&](const char* name, const std::string& value) {
    // An empty key of an empty setting stays as it is: no rewrite for nothing.
    if (ini.get(kSettingsSection, name) == value) return;
    ini.set(kSettingsSection, name, value);
    changed = true;
  };
  for (const auto& s : int_settings()) {
    if (auto value = stored(s.name))
      *s.variable = leading_int(*value);
    else
      write(s.name, std::to_string(*s.variable));
  }
  for (const auto& s : str_settings()) {
    if (auto value = stored(s.name))
      *s.variable = *value;
    else
      write(s.name, *s.variable);
  }
  if (!changed) return;
  try {
    platform::EnsureFolder(file.parent_path());
  } catch (const std::exception&) {
    // A folder that cannot be created ends the sync without writing, and the variables keep their
    // values.
    return;
  }
  ini.save(file);
}

bool apply_setting_override(std::string_view word) {
  if (word.size() < 2 || word.substr(0, 2) != "//") return false;
  auto end = word.find('=');
  // '=' is searched first, so "//a#b=c" gives the name "a#b"; '#' separates only when there is no
  // '='.
  if (end == std::string_view::npos) end = word.find('#');
  if (end == std::string_view::npos) return false;
  std::string_view name = word.substr(2, end - 2), value = word.substr(end + 1);
  bool applied = false;
  for (const auto& s : int_settings())
    if (name == s.name) {
      *s.variable = leading_int(value);
      applied = true;
    }
  for (const auto& s : str_settings())
    if (name == s.name) {
      *s.variable = std::string(value);
      applied = true;
    }
  return applied;
}

void register_program_settings() {
  ProgramSettings& p = program_settings;
  // In a new file, the int settings are added first in this order, then the string settings,
  // because sync_settings_file walks the two lists one after the other.
  register_int_setting(&p.LCaseNames, "LCaseNames");
  register_int_setting(&p.roundcoords, "roundcoords");
  register_int_setting(&p.DeflatePDF, "DeflatePDF");
  register_int_setting(&p.MinMIPDim, "MinMIPDim");
  register_int_setting(&p.PassJPEG, "PassJPEG");
  register_int_setting(&p.BinImages, "BinImages");
  register_int_setting(&p.Fix1pix, "Fix1pix");
  register_int_setting(&p.SetupSpace, "SetupSpace");
  register_int_setting(&p.LORESX, "LORESX");
  register_int_setting(&p.LORESY, "LORESY");
  register_int_setting(&p.MAXPVBITMAP, "MAXPVBITMAP");
  register_str_setting(&p.default_parameters, "default_parameters");
  register_str_setting(&p.UpgradeDigests, "UpgradeDigests");
  register_int_setting(&p.JobPassword, "JobPassword");
  register_str_setting(&p.FontResourcePath, "FontResourcePath");
  register_str_setting(&p.CMapResourcePath, "CMapResourcePath");
  register_str_setting(&p.CIDFontResourcePath, "CIDFontResourcePath");
}

}  // namespace q5
