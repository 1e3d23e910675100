/*
 * Reads converter preset files into CConverterPreset and finds the "default.set" that applies to
 * an input. ReadFrom drives the parse through ReadPresetKeyword: the first line must be the header
 * keyword, lines up to BeginPreset are skipped, and each later keyword line is dispatched until
 * EndPreset. ValueReader, Quoted, ReadFontLine and ReadList parse the values and throw
 * PresetSyntaxError carrying the line number. Read and LoadForInput parse into a separate preset
 * and assign it only after the whole file was read, so a failure leaves the preset as it was.
 */
#include "tessel/output/ConverterPreset.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "tessel/model/PathUtils.h"

namespace fs = std::filesystem;

namespace tessel::output {
namespace {

// In code order; a trailing blank is part of the keyword.
const char* const kPresetKeywords[] = {
    "Q5Preset",           "Fit2Ext ",          "Fit2Content ",     "BeginFitInfo",
    "EndFitInfo",         "PageSize ",         "Rotation ",        "CustomFile ",
    "EmulsionUp ",        "PageNumStart ",     "UsePSColorNames ", "AutoColorNames ",
    "BeginColorList",     "Color ",            "EndColorList",     "PreviewResolution ",
    "PreviewSmoothing ",  "RelativeScaling ",  "Scaling ",         "OutputFolder",
    "OutputFile",         "CreateAllFiles ",   "EnableFonts ",     "BeginFontList",
    "Font ",              "EndFontList",       "OtherParameters ", "InputFileAction ",
    "InputFileActionError ", "BeginScript",    "BeginPreset",      "EndPreset",
};
// The index of a string is its keyword code, so this table and the PresetKeyword enum must grow
// together. The trailing blanks keep prefixes apart: "InputFileAction " does not match
// "InputFileActionError 1", because the blank differs from 'E'.
static_assert(std::size(kPresetKeywords) == kPresetEndPreset + 1);

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Passes a regular file owned by the effective user or by root, with neither the group nor the
// other write bit set; stat follows symbolic links, so the link's target is what gets checked.
bool TrustedPresetStat(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsTrustedPreset(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && TrustedPresetStat(st);
}

// Every value a number line needs, else an error at the line.
class ValueReader {
public:
  // The reader keeps a position in the value text, so successive Int and Double calls take
  // successive numbers from one line; it holds references, so text and file must outlive it.
  ValueReader(const std::string& text, const PresetFile& file) : text_(text), file_(file) {}
  std::int32_t Int() {
    std::int32_t v = 0;
    if (!ScanPresetInt(text_, pos_, v)) throw PresetSyntaxError(file_.Line());
    return v;
  }
  double Double() {
    double v = 0;
    if (!ScanPresetDouble(text_, pos_, v)) throw PresetSyntaxError(file_.Line());
    return v;
  }

private:
  const std::string& text_;
  const PresetFile& file_;
  std::size_t pos_ = 0;
};

std::string Quoted(const std::string& value, std::size_t maxLength, const PresetFile& file) {
  std::string out;
  if (!ReadQuotedText(value, out, maxLength)) throw PresetSyntaxError(file.Line());
  return out;
}

// Expects name,"text": for Helv,"abc" the first quote is at 5 with the comma at 4, giving the name
// "Helv" and the text "abc" up to the last quote. An empty name (quote < 2) or a single quote is
// an error.
FontRecord ReadFontLine(const std::string& value, const PresetFile& file) {
  const std::size_t quote = value.find('"');
  const std::size_t last = value.rfind('"');
  if (quote == std::string::npos || quote < 2 || value[quote - 1] != ',' || last == quote)
    throw PresetSyntaxError(file.Line());
  FontRecord font{value.substr(0, quote - 1), value.substr(quote + 1, last - quote - 1)};
  if (font.name.size() > FontRecord::kMaxName || font.text.size() > FontRecord::kMaxText)
    throw PresetSyntaxError(file.Line());
  return font;
}

// The lines of a list up to its end keyword: each must be an item line.
template <typename AddItem>
void ReadList(PresetFile& file, int itemCode, int endCode, AddItem add) {
  // End of file inside a list is thrown by ReadPresetKeyword, so an unterminated list reports the
  // line after the last one.
  std::string value;
  for (;;) {
    const int code = ReadPresetKeyword(file, value);
    if (code == endCode) return;
    if (code != itemCode) throw PresetSyntaxError(file.Line());
    add(value);
  }
}

}  // namespace

// The first table entry that prefixes the line wins: "Rotation 90" gives kPresetRotation with
// value "90", while a bare "Rotation" matches nothing and throws.
int ReadPresetKeyword(PresetFile& file, std::string& value) {
  std::string line;
  if (!file.NextLine(line)) throw PresetSyntaxError(file.Line() + 1);
  for (int code = 0; code <= kPresetEndPreset; ++code) {
    const std::string_view keyword = kPresetKeywords[code];
    if (line.compare(0, keyword.size(), keyword) == 0) {
      // When only blanks follow the keyword, the value is empty.
      const std::size_t start = line.find_first_not_of(" \t", keyword.size());
      value = start == std::string::npos ? std::string() : line.substr(start);
      return code;
    }
  }
  throw PresetSyntaxError(file.Line());
}

// Inner quotes are kept: for x "a"b" the result is a"b; one quote or none gives false.
bool ReadQuotedText(std::string_view line, std::string& out, std::size_t maxLength) {
  const std::size_t first = line.find('"');
  const std::size_t last = line.rfind('"');
  if (first == std::string_view::npos || first == last || last - first - 1 > maxLength) return false;
  out.assign(line.substr(first + 1, last - first - 1));
  return true;
}

// The walk starts at the input's own folder; if making the path absolute fails, the walk is
// skipped and only the Presets folder is tried.
bool FindDefaultPreset(const std::string& input, std::string& found) {
  std::error_code ec;
  fs::path folder = fs::absolute(fs::path(input), ec).lexically_normal().parent_path();
  while (!ec && !folder.empty()) {
    const fs::path candidate = folder / "default.set";
    if (IsTrustedPreset(candidate)) {
      found = candidate.string();
      return true;
    }
    // The parent of the root is the root itself, so without this break the loop would never end.
    if (folder == folder.root_path()) break;
    folder = folder.parent_path();
  }
  const fs::path own = GetPresetsFolder() / "default.set";
  if (IsTrustedPreset(own)) {
    found = own.string();
    return true;
  }
  return false;
}

CConverterPreset::CConverterPreset() { SetDefaults(); }

// The path is computed before the assignment; Fresh is needed because the default constructor
// calls SetDefaults, and constructing a default preset here would recurse.
void CConverterPreset::SetDefaults() {
  std::string defaultPath = (GetPresetsFolder() / "default.set").string();
  *this = CConverterPreset(Fresh{});
  presetPath = std::move(defaultPath);
}

void CConverterPreset::LoadForInput(const std::string& input) {
  SetDefaults();
  std::string found;
  // Without a preset that passes the check, the defaults stay.
  if (!FindDefaultPreset(input, found)) return;
  // The file actually opened is checked again, so one swapped in after
  // the search is refused too.
  FilePtr f(OpenRegularFile(found, TrustedPresetStat));
  if (!f) return;
  // Parsing starts from the defaults just set; ReadFrom replaces presetPath with the found file's
  // name.
  CConverterPreset read(*this);
  try {
    read.ReadFrom(f.get(), found);
    *this = std::move(read);
  } catch (const PresetSyntaxError&) {
    // A damaged preset counts as none: the defaults stay.
  }
}

int CConverterPreset::Read(const std::string& file) {
  // Unlike LoadForInput, this open passes no owner or permission check.
  FilePtr f(OpenRegularFile(file));
  if (!f) return -1;
  // Fields the file does not name take the Fresh defaults, not the values this preset had before.
  CConverterPreset read(Fresh{});
  read.presetPath = presetPath;
  try {
    read.ReadFrom(f.get(), file);
  } catch (const PresetSyntaxError& e) {
    // The line number of the first error; this preset is left untouched.
    return e.line;
  }
  *this = std::move(read);
  return 0;
}

void CConverterPreset::ReadFrom(std::FILE* f, const std::string& name) {
  PresetFile file(f);
  std::string value;
  if (ReadPresetKeyword(file, value) != kPresetQ5Preset) throw PresetSyntaxError(file.Line());
  presetPath = name;
  // Lines before BeginPreset only have to begin with a keyword; their values are ignored, and a
  // file without BeginPreset throws at its end.
  while (ReadPresetKeyword(file, value) != kPresetBeginPreset) {
  }
  for (;;) {
    const int code = ReadPresetKeyword(file, value);
    ValueReader number(value, file);
    switch (code) {
      case kPresetEndPreset: return;
      // "PageSize 0" reads one number; "PageSize 1 210 297 5 5" also sets width 210, height 297
      // and both margins to 5.
      case kPresetPageSize:
        fit = number.Int();
        if (fit != 0) {
          pageWidth = number.Double();
          pageHeight = number.Double();
          xMargin = number.Double();
          yMargin = number.Double();
        }
        break;
      case kPresetRotation: rotation = number.Int(); break;
      case kPresetCustomFile: customFile = Quoted(value, kMaxPresetPath, file); break;
      case kPresetEmulsionUp: emulsionUp = number.Int(); break;
      case kPresetPageNumStart:
        // "auto" anywhere in the value selects automatic numbering from page 1, and no number is
        // read.
        if (value.find("auto") != std::string::npos) {
          autoStartPage = 1;
          startPage = 1;
        } else {
          startPage = number.Int();
          autoStartPage = 0;
        }
        break;
      case kPresetAutoColorNames: autoColorNames = number.Int(); break;
      case kPresetBeginColorList:
        ReadList(file, kPresetColor, kPresetEndColorList,
                 [&](const std::string& v) { colors.push_back(Quoted(v, kMaxPresetLine, file)); });
        break;
      case kPresetPreviewResolution: previewResolution = number.Int(); break;
      // One factor is used for both axes, and scaling mode 0.
      case kPresetRelativeScaling:
        xScale = yScale = number.Double();
        scaling = 0;
        break;
      // The order is x factor, y factor, then the mode.
      case kPresetScaling:
        xScale = number.Double();
        yScale = number.Double();
        scaling = number.Int();
        break;
      case kPresetOutputFolder: outputFolder = Quoted(value, kMaxPresetPath, file); break;
      case kPresetOutputFile: outputFile = Quoted(value, kMaxPresetPath, file); break;
      case kPresetCreateAllFiles: createAllFiles = number.Int(); break;
      case kPresetEnableFonts: enableFonts = number.Int(); break;
      case kPresetBeginFontList:
        ReadList(file, kPresetFont, kPresetEndFontList,
                 [&](const std::string& v) { fonts.push_back(ReadFontLine(v, file)); });
        break;
      case kPresetInputFileAction: inputFileAction = number.Int(); break;
      case kPresetInputFileActionError: inputFileActionError = number.Int(); break;
      case kPresetBeginScript: {
        CScript script;
        // The script is kept only when ReadPresetBlock returns true.
        if (script.ReadPresetBlock(file)) scripts.push_back(std::move(script));
        break;
      }
      // Keyword lines such as Fit2Ext, PreviewSmoothing or OtherParameters, and a Color line
      // outside a colour list, are accepted and their values ignored.
      default: break;  // keywords that carry nothing for the converter
    }
  }
}

std::string CConverterPreset::GetOutputFolder(int mode, const std::string& input) const {
  // In modes 4 to 6 the preset's output folder is ignored.
  if (!outputFolder.empty() && !(mode >= 4 && mode <= 6)) return AddTrailingBackslash(outputFolder);
  const std::string folder = SplitPath(input, kPathDrive | kPathFolder);
  if (mode < 1 || mode > 6) return folder;
  static const char* const kSubfolders[] = {"_working", "_success", "_error"};
  // Modes 1 and 4 append "_working", 2 and 5 "_success", 3 and 6 "_error" straight onto the
  // input's folder text; for example mode 5 gives that folder plus "_success" and a separator.
  return AddTrailingBackslash(folder + kSubfolders[(mode - 1) % 3]);
}

}  // namespace tessel::output
