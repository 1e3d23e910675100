// Registered settings: integer and string variables that the settings file
// mirrors. At start-up the file's non-empty values replace the defaults and
// every key that is missing or empty is written back with the value in force,
// so the file always lists every setting. A word "//Name=value" (or
// "//Name#value") changes a setting for one run without touching the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace q5 {

// The variable's value at registration is its default. Names are
// case-sensitive for overrides and must outlive the program (literals).
void register_int_setting(std::int32_t* variable, const char* name);
void register_str_setting(std::string* variable, const char* name);
// Forgets every registration (for tests).
void clear_settings();

// $XDG_CONFIG_HOME/Nordquill/Q5/<program name>.ini: the program's file name
// with its extension, if any, replaced by ".ini" ("q5" gives "q5.ini").
std::filesystem::path settings_file_path();

inline constexpr std::string_view kSettingsSection = "Settings";

// With load: reads the file's values into the variables, then writes back
// (atomically) the keys that were missing or empty. Without load: writes
// every current value. A file that cannot be read or written is no error:
// the values in force simply stay.
void sync_settings_file(const std::filesystem::path& file, bool load);

// For a word beginning with "//": every setting named exactly (same bytes,
// same length) by the text up to the first '=' (or, with none, the first
// '#') takes the value after it. True when a setting took it.
bool apply_setting_override(std::string_view word);

// The leading decimal number of a setting's text: optional blanks and sign,
// then digits; 0 when there is none. Values beyond 32 bits saturate.
std::int32_t leading_int(std::string_view text);

// The settings of the program, with their defaults. They live here, in one
// place, so that the settings file lists them all whatever parts of the
// interpreter use them.
struct ProgramSettings {
  std::int32_t LCaseNames = 1;          // lower-case names of finished page files
  std::int32_t roundcoords = 0;         // kept for the file; nothing reads it
  std::int32_t DeflatePDF = 1;          // Flate compression in written PDF
  std::int32_t MinMIPDim = 64;          // smallest preview image in written PDF
  std::int32_t PassJPEG = 1;            // JPEG data passed through unchanged
  std::int32_t BinImages = 1;           // binary image data in written PostScript
  std::int32_t Fix1pix = 1;             // one-pixel image fix of the writers
  std::int32_t SetupSpace = 20000;      // page-setup reserve of the PostScript writer
  std::int32_t LORESX = 640;            // kept for the file; nothing reads it
  std::int32_t LORESY = 480;            // kept for the file; nothing reads it
  std::int32_t MAXPVBITMAP = 0;         // raised at run time by the preview writer
  std::string default_parameters;       // words added before the command line's
  std::string UpgradeDigests;           // MD5 digests of the upgrades installupgrade may run
  std::int32_t JobPassword = 0;         // checkpassword, exitserver (negative: none)
  // Folders searched for font files, separated by ':'; relative ones lie in
  // the program's folder.
  std::string FontResourcePath = "Resource/Font/:/usr/share/fonts/type1/urw-base35/";
  // Folders searched for CMap files (each also through its subfolders, one
  // per character collection) and for CIDFont files, as FontResourcePath.
  std::string CMapResourcePath = "Resource/CMap/:/usr/share/poppler/cMap/";
  std::string CIDFontResourcePath = "Resource/CIDFont/";
};
extern ProgramSettings program_settings;

// Registers the fields of program_settings (called from the module list).
void register_program_settings();

}  // namespace q5
