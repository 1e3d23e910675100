/*
 * Writes a converter run's parameter file and the script copies it names, all as new files in the
 * job's folder. WriteParameterFile drives a ParameterWriter, which checks each word, writes it as
 * a CR LF line and hands out names for the copies. The copies are made through InstantiateInto
 * with the same exclusive-create NewFile. The file lists default scripts first, then fixed
 * switches, preset switches, preset script copies, the output folder, the ofngen and psfonts
 * copies, and finally /qa. Any failure throws, and whatever was already created is left in place.
 */
#include "tessel/output/ParameterFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>
#include <system_error>

#include "common/Numbers.h"
#include "tessel/model/PathUtils.h"

namespace fs = std::filesystem;

namespace tessel::output {
namespace {

// A new file that did not exist before (never a link, never someone
// else's), written unbuffered in whole pieces.
class NewFile {
public:
  // O_CREAT|O_EXCL makes the open fail when anything already exists at the path, so no file is
  // reused. O_NOFOLLOW refuses a final symbolic link, and mode 0600 keeps the file to its owner.
  // On failure fd_ stays negative, IsOpen reports it, and errno holds open's error for the caller.
  explicit NewFile(const fs::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) {}
  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  // Loops because write may accept only part of the bytes. An interrupted call is retried, and any
  // other failure throws std::system_error.
  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::system_error(errno, std::generic_category(), "writing a converter file");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // The descriptor is marked closed even when close fails, so the destructor never closes it a
  // second time; a repeated Close does nothing.
  void Close() {
    if (fd_ >= 0 && ::close(fd_) != 0) {
      fd_ = -1;
      throw std::system_error(errno, std::generic_category(), "closing a converter file");
    }
    fd_ = -1;
  }

private:
  int fd_;
};

// Copies a script with its values into a new file of the job's folder.
void InstantiateInto(const CScript& script, const fs::path& target) {
  NewFile out(target);
  if (!out.IsOpen()) throw std::system_error(errno, std::generic_category(), "creating " + target.string());
  script.Instantiate([&out](std::string_view bytes) { out.Write(bytes); });
  out.Close();
}

class ParameterWriter {
public:
  // file_ is opened from the path by the member initializer, so a parameter file name that is
  // already taken makes construction throw kParameterFile.
  ParameterWriter(const ParameterFileSetup& setup, const fs::path& file) : setup_(setup), file_(file) {
    if (!file_.IsOpen()) throw ConverterStartError(ConverterStartError::kParameterFile, file.string());
    // The names of the job's own copies are never taken by a preset script.
    used_ = {"q5par", "ofngen", "psfonts"};
  }

  // One word. q5 cuts its lines at CR, LF and Ctrl+Z and cannot hold a zero
  // byte: a value with one would become other words, so it is refused.
  static void Check(const std::string& word) {
    // The string_view's explicit length of four is what includes the zero byte, which would
    // otherwise end the literal. A word longer than kMaxParameterLine is refused the same way.
    if (word.find_first_of(std::string_view("\r\n\x1A\0", 4)) != std::string::npos || word.size() > kMaxParameterLine)
      throw ConverterStartError(ConverterStartError::kCannotTravel, word);
  }
  void Line(const std::string& word) {
    Check(word);
    file_.Write(word + "\r\n");
  }

  // A preset script's copy in the job's folder, "@<name>.<id>.tmp", with a
  // number added to the name when an earlier copy of this run (or one of
  // the job's own files) has it: two scripts of one name both run.
  fs::path CopyPath(const std::string& name) {
    // For example, the first "crop" keeps its name and later ones become "crop-2", "crop-3" and so
    // on. A preset script named "ofngen" becomes "ofngen-2".
    std::string unique = name;
    for (int n = 2; !used_.insert(unique).second; ++n) unique = name + "-" + std::to_string(n);
    return OwnPath(unique);
  }
  fs::path OwnPath(const std::string& name) const { return setup_.folder / ("@" + name + "." + setup_.id + ".tmp"); }

  void Close() { file_.Close(); }

private:
  const ParameterFileSetup& setup_;
  NewFile file_;
  std::set<std::string> used_;
};

// An error while listing ends the listing quietly, so a missing folder gives no scripts. The
// extension test is case-sensitive, and an entry whose status cannot be read counts as a
// non-directory. Sorting gives a fixed run order.
std::vector<fs::path> DefaultScripts(const fs::path& folder) {
  std::vector<fs::path> scripts;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    std::error_code kind;
    if (p.extension() == ".pre" && !fs::is_directory(it->status(kind))) scripts.push_back(p);
  }
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

// A system script of the expected shape, or ConverterStartError(text).
CScript SystemScript(const std::vector<fs::path>& folders, const char* name, int text,
                     bool (*shapeOk)(const CScript&)) {
  // When no folder holds the script, the first folder's path (or the bare name) is kept, so the
  // error names where the script was expected.
  fs::path file = folders.empty() ? fs::path(name) : folders.front() / name;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    if (fs::exists(folder / name, ec)) {
      file = folder / name;
      break;
    }
  }
  CScript script;
  // A failed header read, an empty script path, or a shape the caller's test rejects each throw
  // `text` with the file.
  if (script.ReadHeader(file.string()) != 0 || script.path.empty() || !shapeOk(script))
    throw ConverterStartError(text, file.string());
  return script;
}

}  // namespace

ConverterStartError::ConverterStartError(int t, std::string arg)
    : std::runtime_error("converter start error " + std::to_string(t) + ": " + arg), text(t), argument(std::move(arg)) {}

fs::path ParameterFilePath(const fs::path& folder, const std::string& id) { return folder / ("@q5par." + id + ".tmp"); }

bool IsPdfInput(const std::string& name) {
  std::string ext = SplitPath(name, kPathExtension);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".pdf";
}

// Example: for the name "scan007b12" the first digit run is "007"; skipping zeros leaves "7", so
// number is 7. A run of only zeros, as in "page000", gives 0. More than ten significant digits
// cannot fit an int and are refused before parsing, and ParseInt32 refuses any other value out of
// range.
bool AutoStartNumber(const std::string& input, int& number) {
  const std::string name = SplitPath(input, kPathName);
  const std::size_t first = name.find_first_of("0123456789");
  if (first == std::string::npos) return false;
  std::size_t end = name.find_first_not_of("0123456789", first);
  if (end == std::string::npos) end = name.size();
  std::size_t start = name.find_first_not_of('0', first);
  if (start == std::string::npos || start > end) start = end;
  if (start == end) {
    number = 0;
    return true;
  }
  if (end - start > 10) return false;
  const auto value = common::ParseInt32(std::string_view(name).substr(start, end - start));
  if (!value) return false;
  number = *value;
  return true;
}

void WriteParameterFile(const CConverterPreset& preset, const ParameterFileSetup& setup, const fs::path& file) {
  ParameterWriter out(setup, file);
  // Default scripts are named first, before any switch.
  for (const fs::path& script : DefaultScripts(setup.defaultScripts)) out.Line(script.string());
  out.Line("/colorseparation");
  out.Line("/r=2540");
  if (setup.postScriptMode) {
    out.Line("/ps");
  } else {
    out.Line("/findtrim");
    if (IsPdfInput(setup.input)) out.Line("/spdf");
    out.Line("/ppdf");
  }
  if (preset.fit != 0) {
    out.Line("/nosetpage");
    out.Line("/xm=" + common::FormatFixed(preset.xMargin, 3));
    out.Line("/ym=" + common::FormatFixed(preset.yMargin, 3));
    out.Line("/x=" + common::FormatFixed(preset.pageWidth, 3));
    out.Line("/y=" + common::FormatFixed(preset.pageHeight, 3));
  }
  // The rotation is widened to 64 bits before the multiplication by 90, so a large value cannot
  // overflow int.
  if (preset.rotation != 0) out.Line("/rot=" + common::FormatInt(std::int64_t{preset.rotation} * 90));
  if (preset.emulsionUp) out.Line("/szita");
  int start = preset.startPage;
  // With autoStartPage on, the number comes from the input's name. When the name has no digits, no
  // /start line is written at all.
  if (!preset.autoStartPage || AutoStartNumber(setup.input, start)) out.Line("/start=" + common::FormatInt(start));
  if (preset.autoColorNames == 0 && !preset.colors.empty()) {
    std::string ext = "/ext=";
    // Example: the colours "Cyan" and "Black" give "/ext=Cyan,Black".
    for (std::size_t i = 0; i < preset.colors.size(); ++i) ext += (i ? "," : "") + preset.colors[i];
    out.Line(ext);
  }
  if (preset.previewResolution > 0) out.Line("/pvr=" + common::FormatInt(preset.previewResolution));
  if (preset.xScale != 100) out.Line("/scalex=" + common::FormatFixed(preset.xScale / 100, 6));
  if (preset.yScale != 100) out.Line("/scaley=" + common::FormatFixed(preset.yScale / 100, 6));

  for (const CScript& script : preset.scripts) {
    // The copy is named in the parameter file before it is created, so if instantiation throws,
    // the file already refers to it.
    const fs::path copy = out.CopyPath(fs::path(script.path).stem().string());
    out.Line(copy.string());
    InstantiateInto(script, copy);
  }

  const std::string folder = preset.GetOutputFolder(setup.outputMode ? 1 : 0, setup.input);
  if (!folder.empty()) {
    const std::string line = "/o=" + AddTrailingBackslash(folder) + "x.x";
    ParameterWriter::Check(line);  // before anything is made of it
    // Only a missing folder is created, and a failure to create the tree throws kOutputFolder with
    // the folder name.
    if (!DirectoryExists(folder) && !CreateDirectoryTree(folder))
      throw ConverterStartError(ConverterStartError::kOutputFolder, folder);
    out.Line(line);
  }

  if (!preset.outputFile.empty()) {
    CScript ofngen = SystemScript(setup.systemScripts, "ofngen.pre", ConverterStartError::kFilenameScript,
                                  [](const CScript& s) {
                                    return s.params.size() >= 2 && s.params.front()->kind == CScriptParam::kInt &&
                                           s.params.back()->kind == CScriptParam::kString;
                                  });
    // These casts rely on the shape test above: at least two parameters, the first an integer and
    // the last a string. The integer is set to 0 and the string receives the preset's output file
    // name.
    static_cast<CScriptIntParam&>(*ofngen.params.front()).value = 0;
    static_cast<ScriptTextParam&>(*ofngen.params.back()).value = preset.outputFile;
    const fs::path copy = out.OwnPath("ofngen");
    InstantiateInto(ofngen, copy);
    out.Line(copy.string());
  }

  // Counts both the preset's fonts and the caller's. The psfonts copy is made only when fonts are
  // enabled and at least one font exists.
  const std::size_t fontCount = preset.fonts.size() + (setup.fonts ? setup.fonts->size() : 0);
  if (preset.enableFonts && fontCount > 0) {
    CScript psfonts = SystemScript(setup.systemScripts, "psfonts.pre", ConverterStartError::kFontScript,
                                   [](const CScript& s) {
                                     return !s.params.empty() && s.params.front()->kind == CScriptParam::kStringPS;
                                   });
    std::string text;
    auto add = [&text](const FontRecordList& fonts) {
      // Each font becomes one line "/<name> <quoted text>", the preset's fonts before the
      // caller's. All the lines go into the script's single PostScript string parameter.
      for (const FontRecord& font : fonts) text += "/" + font.name + " " + QuotePostScriptString(font.text) + "\n";
    };
    add(preset.fonts);
    if (setup.fonts) add(*setup.fonts);
    static_cast<ScriptTextParam&>(*psfonts.params.front()).value = text;
    const fs::path copy = out.OwnPath("psfonts");
    InstantiateInto(psfonts, copy);
    out.Line(copy.string());
  }

  if (setup.quiet) out.Line("/qa");
  // Closing explicitly lets a failed close throw std::system_error. After any earlier throw, the
  // writer's destructor closes the file without checking.
  out.Close();
}

}  // namespace tessel::output
