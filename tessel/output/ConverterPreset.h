// Converter presets (".set"): the choices that shape one converter run:
// page size and fitting, rotation, page numbering, colour names, preview
// resolution, scaling, scripts with their values, the output folder and
// file pattern, and downloadable font texts.
//
// A preset file is plain text: "Q5Preset" on the first line, free keyword
// lines up to "BeginPreset", the preset's keyword lines, "EndPreset".
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/output/Script.h"

namespace tessel::output {

// A font to download: its name and the PostScript text that defines it.
struct FontRecord {
  static constexpr std::size_t kMaxName = 127;
  static constexpr std::size_t kMaxText = 259;
  std::string name;
  std::string text;
  bool operator==(const FontRecord&) const = default;
};
using FontRecordList = std::vector<FontRecord>;

// The longest path or text a preset keeps in its fixed fields.
constexpr std::size_t kMaxPresetPath = 259;

// The preset keywords in the order they are tried (the first prefix that
// matches decides); their index is the keyword code.
enum PresetKeyword : int {
  kPresetQ5Preset, kPresetFit2Ext, kPresetFit2Content, kPresetBeginFitInfo, kPresetEndFitInfo,
  kPresetPageSize, kPresetRotation, kPresetCustomFile, kPresetEmulsionUp, kPresetPageNumStart,
  kPresetUsePSColorNames, kPresetAutoColorNames, kPresetBeginColorList, kPresetColor, kPresetEndColorList,
  kPresetPreviewResolution, kPresetPreviewSmoothing, kPresetRelativeScaling, kPresetScaling,
  kPresetOutputFolder, kPresetOutputFile, kPresetCreateAllFiles, kPresetEnableFonts, kPresetBeginFontList,
  kPresetFont, kPresetEndFontList, kPresetOtherParameters, kPresetInputFileAction,
  kPresetInputFileActionError, kPresetBeginScript, kPresetBeginPreset, kPresetEndPreset,
};

// Reads the next line and returns its keyword code with the value text
// (blanks after the keyword skipped). A line that begins with no keyword,
// or the end of the file, throws PresetSyntaxError with its line number.
int ReadPresetKeyword(PresetFile& file, std::string& value);

// The text between the first and the last double quote of `line`; false
// when there are not two of them or the text is longer than `maxLength`.
bool ReadQuotedText(std::string_view line, std::string& out, std::size_t maxLength);

// Finds the "default.set" that applies to `input`: in the input's folder,
// then in each parent folder up to "/", then in the user's Presets folder.
// Only a regular file owned by this user or by root that nobody else may
// write counts: a preset names PostScript scripts, font texts and output
// folders, so one planted by someone else must not steer the converter.
bool FindDefaultPreset(const std::string& input, std::string& found);

class CConverterPreset {
public:
  CConverterPreset();
  CConverterPreset(const CConverterPreset& other) = default;
  CConverterPreset& operator=(const CConverterPreset& other) = default;
  CConverterPreset(CConverterPreset&&) = default;
  CConverterPreset& operator=(CConverterPreset&&) = default;

  void SetDefaults();
  // Defaults, then the "default.set" found for `input` when it reads
  // without error (a damaged one leaves the defaults).
  void LoadForInput(const std::string& input);
  // 0 on success, the number of the first line in error, -1 when the file
  // cannot be opened or is no regular file. On failure the preset is
  // unchanged.
  int Read(const std::string& file);
  // The output folder for `mode` (0 to 6), ending in a separator except in
  // mode 0 when the input has no folder.
  std::string GetOutputFolder(int mode, const std::string& input) const;

  std::string presetPath;
  std::string customFile;
  std::int32_t fit = 0;
  double pageWidth = 210, pageHeight = 297, xMargin = 0, yMargin = 0;
  std::int32_t rotation = 0;
  std::int32_t emulsionUp = 0;
  std::int32_t startPage = 1;
  std::int32_t autoStartPage = 0;
  std::int32_t autoColorNames = 1;
  std::vector<std::string> colors;
  std::int32_t previewResolution = 72;
  double xScale = 100, yScale = 100;
  std::int32_t scaling = 0;
  std::vector<CScript> scripts;
  std::string outputFolder;
  std::string outputFile;
  std::int32_t createAllFiles = 1;
  std::int32_t enableFonts = 0;
  FontRecordList fonts;
  std::int32_t inputFileAction = 0;
  std::int32_t inputFileActionError = 0;

private:
  // The field defaults without the preset path (which needs the user's
  // Presets folder).
  struct Fresh {};
  explicit CConverterPreset(Fresh) {}
  // Reads an open preset file into this preset (already at its defaults);
  // throws PresetSyntaxError.
  void ReadFrom(std::FILE* file, const std::string& name);
};

}  // namespace tessel::output
