/*
 * Implements typed settings kept in a settings store. Every CRegSetting links itself into a list
 * headed by g_settings when constructed and unlinks itself when destroyed. OpenSettingsKey chooses
 * the key and store that all settings share. A setting loads on its first Get, through
 * EnsureLoaded, and each Set updates the value in memory and writes it to the store at once when
 * there is one. ResetSettings walks the list so the next Get reads again from whatever store is
 * open by then.
 */
#include "tessel/model/RegSettings.h"

#include <cmath>
#include <memory>

#include "common/Numbers.h"
#include "platform/SettingsStore.h"
#include "tessel/model/NumberPrefix.h"

namespace tessel {
namespace {

// Constant-initialised, so settings constructed during static
// initialisation can link themselves in whatever order they come.
CRegSetting* g_settings = nullptr;

// The function-local static is built on first use, so a call made during any static initialisation
// still finds it constructed.
struct Access {
  std::unique_ptr<platform::SettingsStore> store;
  std::string key;
};
Access& GetAccess() {
  static Access access;
  return access;
}

platform::SettingsStore* Store() { return GetAccess().store.get(); }
const std::string& Key() { return GetAccess().key; }

// Only `s` is folded to lower case (ORing 0x20 turns 'N' into 'n'), so `word` must be given in
// lower case.
bool StartsNoCase(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if ((s[i] | 0x20) != word[i]) return false;
  return true;
}

// The C library's reading of a stored number: leading blanks, then the
// longest number; "inf" and "nan" are numbers too; anything else is 0.0.
double ReadStoredDouble(std::string_view text) {
  while (!text.empty() && (text[0] == ' ' || (text[0] >= '\t' && text[0] <= '\r'))) text.remove_prefix(1);
  std::string_view body = text;
  // The sign is noted before it is stripped, so "-inf" reads as -HUGE_VAL. A sign before "nan"
  // makes no difference.
  const bool negative = !body.empty() && body[0] == '-';
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
  if (StartsNoCase(body, "nan")) return std::nan("");
  if (StartsNoCase(body, "inf")) return negative ? -HUGE_VAL : HUGE_VAL;
  double value = 0.0;
  // ParseDecimalPrefix gets the text with its sign, not the stripped body.
  ParseDecimalPrefix(text, value);
  return value;
}

// ListName("PredefinedSize", 3) is "PredefinedSize3"; the list numbers from 1.
std::string ListName(const std::string& name, std::size_t n) { return name + common::FormatInt(static_cast<std::int64_t>(n)); }

}  // namespace

void OpenSettingsKey(std::string_view keyPath) { OpenSettingsKey(keyPath, platform::SettingsStore::DefaultFile()); }

// The key is kept even when it is not valid, but then no store is opened. Settings already loaded
// keep their values, because loaded_ is not cleared here.
void OpenSettingsKey(std::string_view keyPath, const std::filesystem::path& storeFile) {
  Access& a = GetAccess();
  a.key = std::string(keyPath);
  a.store.reset();
  if (platform::SettingsStore::ValidKey(keyPath)) a.store = std::make_unique<platform::SettingsStore>(storeFile);
}

void ResetSettings() {
  GetAccess().store.reset();
  GetAccess().key.clear();
  // Clearing loaded_ makes the next Get call Load again.
  for (CRegSetting* s = g_settings; s; s = s->next_) {
    s->Restore();
    s->loaded_ = false;
  }
}

platform::SettingsStore* SettingsStoreInUse() { return Store(); }

// Each new setting is put at the head, so the list runs newest first.
CRegSetting::CRegSetting(const char* name) : name_(name), next_(g_settings) { g_settings = this; }

CRegSetting::~CRegSetting() {
  // Walking pointers to links lets the head and inner links be unlinked the same way.
  for (CRegSetting** p = &g_settings; *p; p = &(*p)->next_) {
    if (*p == this) {
      *p = next_;
      break;
    }
  }
}

void CRegIntSetting::Load() {
  auto stored = Store() ? Store()->ReadDword(Key(), name_) : std::nullopt;
  // The stored DWORD is read as signed: 0xFFFFFFFF becomes -1. For LayoutDefaultRotation (0..3), a
  // stored 5 or -1 reads as the default 0.
  const auto v = stored ? static_cast<std::int32_t>(*stored) : default_;
  value_ = (v < min_ || v > max_) ? default_ : v;
}

void CRegIntSetting::Set(std::int32_t value) {
  value_ = value;
  // The value is written unchecked; an out-of-range value written here falls back to the default
  // on the next Load.
  if (Store()) Store()->WriteDword(Key(), name_, static_cast<std::uint32_t>(value));
}

void CRegDoubleSetting::Load() {
  auto stored = Store() ? Store()->ReadString(Key(), name_) : std::nullopt;
  if (!stored) {
    value_ = default_;
    return;
  }
  // By the rule above, "abc" reads as 0.0. That is kept for LayoutDefaultGutter, whose minimum is
  // 0, but LayoutDefaultScalingX (minimum 0.01) falls back to 1.0.
  const double v = ReadStoredDouble(*stored);
  // NaN fails both comparisons' complement: it counts as below the minimum.
  value_ = (!(v >= min_) || v > max_) ? default_ : v;
}

void CRegDoubleSetting::Set(double value) {
  value_ = value;
  // Without a store, the value lives only in memory until ResetSettings.
  if (!Store()) return;
  std::string text;
  try {
    // The text has decimals_ digits, 2 for every setting below, so 5.004 is stored as "5.00".
    text = common::FormatFixed(value, decimals_);
  } catch (const common::NumberFormatError&) {
    text = std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";  // reads back as out of range
  }
  Store()->WriteString(Key(), name_, text);
}

void CRegStringSetting::Load() {
  // A missing value leaves the current one, which is the default unless Set changed it.
  if (auto stored = Store() ? Store()->ReadString(Key(), name_) : std::nullopt) value_ = std::move(*stored);
}

void CRegStringSetting::Set(std::string_view value) {
  value_ = std::string(value);
  if (Store()) Store()->WriteString(Key(), name_, value);
}

void CRegValueSetting::Load() {
  if (auto stored = Store() ? Store()->ReadDword(Key(), name_) : std::nullopt)
    value_ = static_cast<std::int32_t>(*stored);
}

void CRegValueSetting::Set(std::int32_t value) {
  value_ = value;
  if (Store()) Store()->WriteDword(Key(), name_, static_cast<std::uint32_t>(value));
}

void CRegStringListSetting::Load() {
  value_.clear();
  if (!Store()) return;
  // Reading stops at the first missing name: with name1, name2 and name4 stored, name4 is never
  // read.
  for (std::size_t n = 1;; ++n) {
    auto item = Store()->ReadString(Key(), ListName(name_, n));
    if (!item) break;
    value_.push_back(std::move(*item));
  }
}

void CRegStringListSetting::Set(const std::vector<std::string>& value) {
  value_ = value;
  if (!Store()) return;
  // One write for the whole list: the elements, then the stale tail of a
  // longer earlier list, up to the first name that is not there.
  Store()->Change(Key(), [&](platform::SettingsStore::Values& values) {
    for (std::size_t i = 0; i < value_.size(); ++i) values[ListName(name_, i + 1)] = value_[i];
    for (std::size_t n = value_.size() + 1; values.erase(ListName(name_, n)) == 1; ++n) {
    }
    return true;
  });
}

namespace settings {
// Each object registers itself by construction. The double settings store 2 decimals; the int
// settings range as shown; the value settings take any number.
CRegDoubleSetting DefaultLayoutWidth("DefaultLayoutWidth", 0.0, 999999.99, 2, 1000.0);
CRegDoubleSetting DefaultLayoutHeight("DefaultLayoutHeight", 0.0, 999999.99, 2, 1000.0);
CRegStringListSetting PredefinedSize("PredefinedSize");
CRegValueSetting PredefinedApplyCurrent("PredefinedApplyCurrent", 1);
CRegDoubleSetting LayoutDefaultGutter("LayoutDefaultGutter", 0.0, 999999.99, 2, 5.0);
CRegIntSetting LayoutDefaultRotation("LayoutDefaultRotation", 0, 3, 0);
CRegValueSetting LayoutDefaultXmirroring("LayoutDefaultXmirroring", 0);
CRegValueSetting LayoutDefaultYmirroring("LayoutDefaultYmirroring", 0);
CRegValueSetting LayoutDefaultInverting("LayoutDefaultInverting", 0);
CRegValueSetting LayoutDefaultTransparency("LayoutDefaultTransparency", 0);
CRegIntSetting LayoutDefaultSizeType("LayoutDefaultSizeType", 0, 4, 0);
CRegDoubleSetting LayoutDefaultSizeCorrection("LayoutDefaultSizeCorrection", -999999.99, 999999.99, 2, 0.0);
CRegDoubleSetting LayoutDefaultScalingX("LayoutDefaultScalingX", 0.01, 999999.99, 2, 1.0);
CRegDoubleSetting LayoutDefaultScalingY("LayoutDefaultScalingY", 0.01, 999999.99, 2, 1.0);
CRegValueSetting FilmView_DrawPageFrame("FilmView_DrawPageFrame", 0);
CRegValueSetting FilmView_DrawPageName("FilmView_DrawPageName", 1);
CRegValueSetting FileBrowser_AllpageView("FileBrowser_AllpageView", 0);
}  // namespace settings

}  // namespace tessel
