// The parameter file of a converter run: the converter's switches, one word
// a line (CR LF), which q5 takes as further command-line words at the place
// of its "/Interface=" word, together with the instantiated copies of the
// scripts it names. Everything is created in the job's private folder with
// O_EXCL, so nothing already there (or planted there) is ever reused.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tessel/output/ConverterPreset.h"

namespace tessel::output {

// Why a run could not be prepared: the "WQ5Caller" text's id and the text
// it names (a path, a folder or a value).
class ConverterStartError : public std::runtime_error {
public:
  enum Text {
    kProgram = 1,          // the converter cannot be started
    kFontScript = 2,       // psfonts.pre missing or of the wrong shape
    kOutputFolder = 3,     // the output folder cannot be made
    kFilenameScript = 4,   // ofngen.pre missing or of the wrong shape
    kParameterFile = 5,    // the parameter file cannot be created
    kBlockName = 6,        // the shared block cannot be created (name taken)
    kCannotTravel = 7,     // a path or value that the converter would misread
  };
  ConverterStartError(int text, std::string argument);
  int text;
  std::string argument;
};

// The longest word q5 takes from a parameter file.
constexpr std::size_t kMaxParameterLine = 16383;

struct ParameterFileSetup {
  std::string input;             // the input file
  bool postScriptMode = false;   // page files instead of preprocessed PDF
  bool quiet = false;            // "/qa"
  int outputMode = 0;            // 0, or 1 for any non-zero value
  const FontRecordList* fonts = nullptr;  // the caller's fonts, after the preset's
  std::filesystem::path folder;  // the job's private folder
  std::string id;                // the process id in lower-case hexadecimal
  std::filesystem::path defaultScripts;  // every "*.pre" here runs first
  // Where ofngen.pre and psfonts.pre are looked for, in this order (the
  // user's own folder, then the ones shipped with the program).
  std::vector<std::filesystem::path> systemScripts;
};

// The parameter file's name in `folder`: "@q5par.<id>.tmp".
std::filesystem::path ParameterFilePath(const std::filesystem::path& folder, const std::string& id);

// True when `name` ends in ".pdf" in any letter case.
bool IsPdfInput(const std::string& name);

// The number that starts at the first digit of the input's file name
// (without folder and extension), leading zeros ignored; false when the
// name has no digit or the number is beyond an int.
bool AutoStartNumber(const std::string& input, int& number);

// Writes the parameter file `file` for `preset` and the script copies it
// names. Throws ConverterStartError; ScriptFileError when a script vanished
// before its copy was made. What was written before an error stays for the
// job's clean-up.
void WriteParameterFile(const CConverterPreset& preset, const ParameterFileSetup& setup,
                        const std::filesystem::path& file);

}  // namespace tessel::output
