// Typed settings, each bound to a value name with its range and default,
// kept in the per-user settings store under the key that OpenSettingsKey
// names ("Software\Nordquill\Tessel"). A setting reads its stored value the
// first time it is asked for, falls back to its default when the value is
// missing, of another type or out of range, and writes itself back the
// moment it is changed; nothing is saved at exit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class SettingsStore;
}

namespace tessel {

// Opens (creates when missing) the settings key in this user's store file.
// Until it is called, or when the key cannot be used, every setting keeps
// its default and changes are not stored.
void OpenSettingsKey(std::string_view keyPath);
// The same over a store file of the caller's choice (tests, other users).
void OpenSettingsKey(std::string_view keyPath, const std::filesystem::path& storeFile);
// Forgets the store and marks every setting unread with its default value
// (tests; a restart of the program).
void ResetSettings();
// The store in use, or null.
platform::SettingsStore* SettingsStoreInUse();

class CRegSetting {
public:
  explicit CRegSetting(const char* name);
  virtual ~CRegSetting();
  CRegSetting(const CRegSetting&) = delete;
  CRegSetting& operator=(const CRegSetting&) = delete;

  const std::string& Name() const { return name_; }
  bool Loaded() const { return loaded_; }

protected:
  // Reads the stored value into the current value.
  virtual void Load() = 0;
  // Back to the default, unread.
  virtual void Restore() = 0;
  void EnsureLoaded() {
    if (!loaded_) {
      Load();
      loaded_ = true;
    }
  }

  std::string name_;
  bool loaded_ = false;

private:
  friend void ResetSettings();
  CRegSetting* next_ = nullptr;
};

// A 32-bit number with a range; out of range reads as the default.
class CRegIntSetting : public CRegSetting {
public:
  CRegIntSetting(const char* name, std::int32_t min, std::int32_t max, std::int32_t def)
      : CRegSetting(name), min_(min), max_(max), default_(def), value_(def) {}
  std::int32_t Get() {
    EnsureLoaded();
    return value_;
  }
  // Stores at once, without a range check; the value is checked when read.
  void Set(std::int32_t value);

private:
  void Load() override;
  void Restore() override { value_ = default_; }
  std::int32_t min_, max_, default_, value_;
};

// A double stored as text with a fixed number of decimals.
class CRegDoubleSetting : public CRegSetting {
public:
  CRegDoubleSetting(const char* name, double min, double max, int decimals, double def)
      : CRegSetting(name), min_(min), max_(max), default_(def), value_(def), decimals_(decimals) {}
  double Get() {
    EnsureLoaded();
    return value_;
  }
  void Set(double value);

private:
  void Load() override;
  void Restore() override { value_ = default_; }
  double min_, max_, default_, value_;
  int decimals_;
};

class CRegStringSetting : public CRegSetting {
public:
  CRegStringSetting(const char* name, const char* def) : CRegSetting(name), default_(def), value_(def) {}
  const std::string& Get() {
    EnsureLoaded();
    return value_;
  }
  void Set(std::string_view value);

private:
  void Load() override;
  void Restore() override { value_ = default_; }
  std::string default_, value_;
};

// A 32-bit number without a range: on/off flags and small codes.
class CRegValueSetting : public CRegSetting {
public:
  CRegValueSetting(const char* name, std::int32_t def) : CRegSetting(name), default_(def), value_(def) {}
  std::int32_t Get() {
    EnsureLoaded();
    return value_;
  }
  void Set(std::int32_t value);

private:
  void Load() override;
  void Restore() override { value_ = default_; }
  std::int32_t default_, value_;
};

// A list of strings under the names name1, name2, ...
class CRegStringListSetting : public CRegSetting {
public:
  explicit CRegStringListSetting(const char* name) : CRegSetting(name) {}
  const std::vector<std::string>& Get() {
    EnsureLoaded();
    return value_;
  }
  // Writes the elements and removes the stale ones of a longer earlier list.
  void Set(const std::vector<std::string>& value);

private:
  void Load() override;
  void Restore() override { value_.clear(); }
  std::vector<std::string> value_;
};

// The settings of the layout model and the imposition engine.
namespace settings {
extern CRegDoubleSetting DefaultLayoutWidth;
extern CRegDoubleSetting DefaultLayoutHeight;
// The sizes "Resize Page Layout" offers ("width,height,name", PredefinedSizes.h)
// and whether it opens on "current layout" (1) or "all layouts" (0).
extern CRegStringListSetting PredefinedSize;
extern CRegValueSetting PredefinedApplyCurrent;
extern CRegDoubleSetting LayoutDefaultGutter;
extern CRegIntSetting LayoutDefaultRotation;
extern CRegValueSetting LayoutDefaultXmirroring;
extern CRegValueSetting LayoutDefaultYmirroring;
extern CRegValueSetting LayoutDefaultInverting;
extern CRegValueSetting LayoutDefaultTransparency;
extern CRegIntSetting LayoutDefaultSizeType;
extern CRegDoubleSetting LayoutDefaultSizeCorrection;
extern CRegDoubleSetting LayoutDefaultScalingX;
extern CRegDoubleSetting LayoutDefaultScalingY;
extern CRegValueSetting FilmView_DrawPageFrame;
extern CRegValueSetting FilmView_DrawPageName;
extern CRegValueSetting FileBrowser_AllpageView;
}  // namespace settings

}  // namespace tessel
