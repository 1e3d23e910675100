/*
 * Reads a script's header of "%%" keyword lines into parameters, reads and writes preset blocks
 * holding their values, and copies the script's body with each parameter's token replaced by its
 * value. ReadHeader records where the body starts (bodyOffset). Instantiate reopens the file there
 * and streams the body through a Sink in blocks. ReadPresetBlock reads the header anew from the
 * script named in the block and matches each block line against its parameters, so a block is
 * valid only while that header agrees with it.
 */
#include "tessel/output/Script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/AtomicFile.h"

namespace tessel::output {
namespace {

// The deleter closes the stream whenever a ScriptFilePtr goes out of scope, so each early return
// and exception releases the file.
struct ScriptFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using ScriptFilePtr = std::unique_ptr<std::FILE, ScriptFileCloser>;

// CR and LF each end a line, so a CRLF pair also yields an empty line, which both readers skip.
bool IsBreak(int c) { return c == '\r' || c == '\n'; }

bool StartsNoCase(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = line[i];
    // Only the line is upper-cased, and only ASCII letters, so a prefix must be written in
    // capitals to match; the prefixes here all are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

struct HeaderKeyword {
  const char* prefix;
  std::int32_t kind;  // kNone for %%INFO
  bool slider;
};

// In the order they are tried: the first prefix that matches decides.
const HeaderKeyword kHeaderKeywords[] = {
    {"%%INFO ", CScriptParam::kNone, false},          {"%%INT ", CScriptParam::kInt, false},
    {"%%INTSLIDER ", CScriptParam::kInt, true},       {"%%FLOAT ", CScriptParam::kFloat, false},
    {"%%FLOATSLIDER ", CScriptParam::kFloat, true},   {"%%STRING ", CScriptParam::kString, false},
    {"%%STRING_PS ", CScriptParam::kStringPS, false}, {"%%FOLDER ", CScriptParam::kFolder, false},
    {"%%FILE ", CScriptParam::kFile, false},          {"%%BOOL ", CScriptParam::kBool, false},
    {"%%LIST ", CScriptParam::kList, false},          {"%%RADIO ", CScriptParam::kRadio, false},
    {"%%NEWLINE", CScriptParam::kNewLine, false},     {"%%SKIPPIXEL", CScriptParam::kSkipPixel, false},
};

std::string Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  // A text of only blanks and tabs trims to empty.
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

// Adds a RADIO parameter to its group; false when the group rules forbid it.
bool JoinRadioGroup(const std::vector<std::unique_ptr<CScriptParam>>& params, CScriptRadioParam& radio) {
  const CScriptParam* before = params.empty() ? nullptr : params.back().get();
  // A radio starts a new group when nothing precedes it, when the parameter before it is no radio,
  // or when it has a caption of its own.
  if (!before || before->kind != CScriptParam::kRadio || radio.hasCaption) {
    radio.groupStart = true;
    return true;
  }
  // Only a group's first member may carry a control width or an enabling id, and at most one
  // member may be the default; the walk back stops at the group's first member.
  if (radio.controlWidth != 0 || !radio.enablingId.empty()) return false;
  if (radio.defaultSelected) {
    for (auto it = params.rbegin(); it != params.rend(); ++it) {
      const auto& member = static_cast<const CScriptRadioParam&>(**it);
      if (member.defaultSelected) return false;
      if (member.groupStart) break;
    }
  }
  return true;
}

// Every group gets one selected member and one form for all its members.
void SettleRadioGroups(std::vector<std::unique_ptr<CScriptParam>>& params) {
  // A group is a radio followed by the radios after it that do not start a group themselves.
  std::size_t i = 0;
  while (i < params.size()) {
    if (params[i]->kind != CScriptParam::kRadio) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < params.size() && params[end]->kind == CScriptParam::kRadio &&
           !static_cast<CScriptRadioParam&>(*params[end]).groupStart)
      ++end;
    bool anyDefault = false, anyWord = false;
    for (std::size_t k = i; k < end; ++k) {
      const auto& r = static_cast<CScriptRadioParam&>(*params[k]);
      anyDefault = anyDefault || r.defaultSelected;
      anyWord = anyWord || r.wordForm;
    }
    auto& first = static_cast<CScriptRadioParam&>(*params[i]);
    // A group without a default gets its first member as default and selected; one word-form
    // member makes every member word-form.
    if (!anyDefault) first.defaultSelected = first.selected = true;
    for (std::size_t k = i; k < end && anyWord; ++k) static_cast<CScriptRadioParam&>(*params[k]).wordForm = true;
    i = end;
  }
}

// Script block lines, compared case-sensitively in this order.
enum BlockKeyword { kBeginScript, kEndScript, kScriptFileName, kFirstParamKeyword };
struct BlockEntry {
  const char* keyword;
  std::int32_t kind;
};
// The order must match BlockKeyword, since NextBlockLine's index is compared with its values; the
// parameter keywords end in a space and carry the kind they read.
const BlockEntry kBlockKeywords[] = {
    {"BeginScript", CScriptParam::kNone},
    {"EndScript", CScriptParam::kNone},
    {"ScriptFileName ", CScriptParam::kNone},
    {"ScriptIntParam ", CScriptParam::kInt},
    {"ScriptFloatParam ", CScriptParam::kFloat},
    {"ScriptStringParam ", CScriptParam::kString},
    {"ScriptStringPSParam ", CScriptParam::kStringPS},
    {"ScriptBoolParam ", CScriptParam::kBool},
    {"ScriptListParam ", CScriptParam::kList},
    {"ScriptRadioParam ", CScriptParam::kRadio},
    {"ScriptFolderParam ", CScriptParam::kFolder},
    {"ScriptFileParam ", CScriptParam::kFile},
};

// The next block line's keyword index and the text after the keyword.
// Anything else, and the end of the file, is an error at that line.
int NextBlockLine(PresetFile& file, std::string& value) {
  std::string line;
  // Running out of lines is reported at the line after the last one read.
  if (!file.NextLine(line)) throw PresetSyntaxError(file.Line() + 1);
  for (int i = 0; i < static_cast<int>(std::size(kBlockKeywords)); ++i) {
    const std::string_view keyword = kBlockKeywords[i].keyword;
    // The comparison is case-sensitive and checks the prefix only.
    if (line.compare(0, keyword.size(), keyword) == 0) {
      value = line.substr(keyword.size());
      return i;
    }
  }
  throw PresetSyntaxError(file.Line());
}

// Reads one parameter line of a block (or its end) for the header
// parameter `expected`; returns the parameter read when it matches.
// `ended` is set at "EndScript".
std::unique_ptr<CScriptParam> ReadBlockParam(PresetFile& file, const CScriptParam* expected, bool& ended) {
  std::string value;
  const int index = NextBlockLine(file, value);
  if (index == kEndScript) {
    ended = true;
    return nullptr;
  }
  // BeginScript or ScriptFileName inside a block is a syntax error that ends the reading.
  if (index < kFirstParamKeyword) throw PresetSyntaxError(file.Line());
  const std::int32_t kind = kBlockKeywords[index].kind;
  // When the kinds agree, a clone of the header's parameter reads the value, so its definition
  // applies; otherwise a new parameter of the read kind parses the line only for the check below.
  std::unique_ptr<CScriptParam> param =
      expected && expected->kind == kind ? expected->Clone() : MakeScriptParam(kind);
  // A line that fails to parse, or names another kind or token, yields null: the caller marks the
  // block invalid but reads on.
  if (!param->ReadPresetLine(value)) return nullptr;
  if (!expected || param->kind != expected->kind || param->token != expected->token) return nullptr;
  return param;
}

// Copies body lines with the token substitution. One pass over each line:
// only bytes that start some token are tried, against the tokens starting
// with that byte in list order, so the earliest occurrence wins and, at one
// position, the token earlier in the list. The copy is handed on in blocks.
class BodyCopier {
public:
  BodyCopier(const CScript& script, const CScript::Sink& out) : out_(out) {
    for (const auto& p : script.params) {
      std::string text;
      // Parameters without a token or without value text take no part; each kept token is listed
      // under its first byte.
      if (!p->token.empty() && p->GetValueText(text)) {
        byFirst_[static_cast<unsigned char>(p->token[0])].push_back(tokens_.size());
        tokens_.push_back(p->token);
        values_.push_back(std::move(text));
      }
    }
  }

  void Line(std::string_view line) {
    // An empty line is dropped rather than copied as a bare line break.
    if (line.empty()) return;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < line.size();) {
      const auto& candidates = byFirst_[static_cast<unsigned char>(line[at])];
      const std::string* match = nullptr;
      std::size_t which = 0;
      for (std::size_t t : candidates) {
        if (line.compare(at, tokens_[t].size(), tokens_[t]) == 0) {
          match = &tokens_[t];
          which = t;
          break;
        }
      }
      if (!match) {
        ++at;
        continue;
      }
      // With token "%W%" for value 12, "a%W%b%W%" copies "a12b12" and then "\r\n"; bytes that
      // start no token are stepped over one at a time.
      buffer_.append(line.substr(copied, at - copied));
      buffer_.append(values_[which]);
      at += match->size();
      copied = at;
    }
    buffer_.append(line.substr(copied));
    buffer_.append("\r\n");
    // The buffer goes to the sink once it reaches 64 KiB; Flush hands on the rest.
    if (buffer_.size() >= kBlock) Flush();
  }

  void Flush() {
    if (!buffer_.empty()) out_(buffer_);
    buffer_.clear();
  }

private:
  static constexpr std::size_t kBlock = 1 << 16;
  const CScript::Sink& out_;
  std::vector<std::string> tokens_;
  std::vector<std::string> values_;
  // One candidate list per first byte value, holding indexes into tokens_ and values_.
  std::vector<std::size_t> byFirst_[256];
  std::string buffer_;
};

}  // namespace

ScriptFileError::ScriptFileError(std::string file)
    : std::runtime_error("cannot read the script " + file), path(std::move(file)) {}

PresetSyntaxError::PresetSyntaxError(int at)
    : std::runtime_error("converter preset error at line " + std::to_string(at)), line(at) {}

std::FILE* OpenRegularFile(const std::string& path, bool (*check)(const struct stat&)) {
  // O_NONBLOCK keeps the open from waiting on a FIFO; the file type is checked after opening, on
  // the descriptor itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  std::FILE* f = nullptr;
  // Only a regular file within kMaxScriptFileBytes that passes `check`, when given, is wrapped in
  // a stream; the stream then owns the descriptor, otherwise it is closed here.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxScriptFileBytes && (!check || check(st))) f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

// Line breaks before the line are skipped, at most `keep` bytes are kept, and `longer` tells
// whether more were dropped; the result is the offset of the line's first byte, so "\r\nAB\n"
// gives "AB" and offset 2.
long long ReadLine(std::FILE* file, std::string& out, std::size_t keep, bool* longer) {
  out.clear();
  if (longer) *longer = false;
  int c = std::getc(file);
  while (IsBreak(c)) c = std::getc(file);
  // At the end of the file the end offset is returned, so a header that runs to the end leaves an
  // empty body.
  if (c == EOF) return static_cast<long long>(ftello(file));
  const long long start = static_cast<long long>(ftello(file)) - 1;
  while (c != EOF && !IsBreak(c)) {
    if (out.size() < keep) out.push_back(static_cast<char>(c));
    else if (longer) *longer = true;
    c = std::getc(file);
  }
  // The break is put back, to be skipped by the next call.
  if (c != EOF) std::ungetc(c, file);
  return start;
}

bool PresetFile::NextLine(std::string& out) {
  out.clear();
  int c = std::getc(file_);
  if (c == EOF) return false;
  ++line_;
  // Reading stops at the first fault: the line ends the file's reading.
  while (c != EOF && c != '\n') {
    // One byte past the limit is let in while reading, so a line of exactly kMaxPresetLine
    // characters followed by CR still passes once the CR is removed; a NUL byte is an error.
    if (c == 0 || out.size() > kMaxPresetLine) throw PresetSyntaxError(line_);
    out.push_back(static_cast<char>(c));
    c = std::getc(file_);
  }
  // Only '\n' ends a preset line; a CR before it is dropped.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  if (out.size() > kMaxPresetLine) throw PresetSyntaxError(line_);
  return true;
}

std::string QuotePostScriptString(std::string_view text) {
  std::string out = "(";
  for (unsigned char c : text) {
    switch (c) {
      // Control bytes with a PostScript escape use it, and other bytes outside 32..126 become
      // three octal digits: byte 200 becomes \310.
      case 8: out += "\\b"; break;
      case 9: out += "\\t"; break;
      case 10: out += "\\n"; break;
      case 12: out += "\\f"; break;
      case 13: out += "\\r"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c >= 32 && c <= 126) {
          out += static_cast<char>(c);
        } else {
          out += '\\';
          out += static_cast<char>('0' + (c >> 6));
          out += static_cast<char>('0' + ((c >> 3) & 7));
          out += static_cast<char>('0' + (c & 7));
        }
    }
  }
  out += ')';
  return out;
}

CScript::CScript(const CScript& other) : path(other.path), info(other.info), bodyOffset(other.bodyOffset) {
  for (const auto& p : other.params) params.push_back(p->Clone());
}

CScript& CScript::operator=(const CScript& other) {
  if (this != &other) {
    // Building the copy first leaves *this untouched if a Clone throws; the move then replaces the
    // members.
    CScript copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Returns 0 when the header reads fully or the file cannot be opened (then `path` stays empty);
// otherwise it returns the number of the faulty line and keeps no parameters.
int CScript::ReadHeader(const std::string& file) {
  path.clear();
  info.clear();
  bodyOffset = 0;
  params.clear();
  ScriptFilePtr f(OpenRegularFile(file));
  if (!f) return 0;
  path = file;

  std::string line;
  int lineNo = 0;
  for (;;) {
    bool longer = false;
    // Each line's start is kept as bodyOffset, so when a line that is no header keyword ends the
    // loop, the body starts at that line.
    bodyOffset = ReadLine(f.get(), line, kMaxPresetLine, &longer);
    ++lineNo;
    const HeaderKeyword* keyword = nullptr;
    for (const HeaderKeyword& k : kHeaderKeywords) {
      if (StartsNoCase(line, k.prefix)) {
        keyword = &k;
        break;
      }
    }
    if (!keyword) break;  // the first body line (or the end of the file)
    const std::string_view definition = std::string_view(line).substr(std::strlen(keyword->prefix));
    // An over-long line or one holding a NUL byte ends the header as faulty.
    if (longer || line.find('\0') != std::string::npos) {
      params.clear();
      return lineNo;
    }
    if (keyword->kind == CScriptParam::kNone) {
      // A later %%INFO replaces an earlier one.
      info = Trimmed(definition);
      continue;
    }
    std::unique_ptr<CScriptParam> param = MakeScriptParam(keyword->kind);
    try {
      param->Define(definition);
    } catch (const ScriptSyntaxError&) {
      params.clear();
      return lineNo;
    }
    // Only the INTSLIDER and FLOATSLIDER keywords set slider, and their kinds are int and float.
    if (keyword->slider) {
      if (param->kind == CScriptParam::kInt) static_cast<CScriptIntParam&>(*param).slider = true;
      else static_cast<CScriptFloatParam&>(*param).slider = true;
    }
    if (param->kind == CScriptParam::kRadio && !JoinRadioGroup(params, static_cast<CScriptRadioParam&>(*param))) {
      params.clear();
      return lineNo;
    }
    params.push_back(std::move(param));
  }
  // Groups are settled once all radios are read, because a group ends only where the next one
  // begins.
  SettleRadioGroups(params);
  return 0;
}

bool CScript::ReadPresetBlock(PresetFile& file) {
  std::string value;
  // The caller has read BeginScript: the first line read here must be ScriptFileName.
  if (NextBlockLine(file, value) != kScriptFileName) throw PresetSyntaxError(file.Line());
  const std::size_t first = value.find('"');
  const std::size_t last = value.rfind('"');
  // The path lies between the first and the last quote, so quotes inside it survive: "a"b" gives
  // a"b.
  if (first == std::string::npos || first == last) throw PresetSyntaxError(file.Line());

  CScript header;
  // A script that cannot be read or has a faulty header makes the block invalid, but the block's
  // lines are still read through EndScript, so the file is left after the block.
  const bool headerRead = header.ReadHeader(value.substr(first + 1, last - first - 1)) == 0 && !header.path.empty();
  bool valid = headerRead;
  path = header.path;
  info = header.info;
  bodyOffset = header.bodyOffset;
  params.clear();

  bool ended = false;
  for (const auto& expected : header.params) {
    if (ended) break;
    // Layout items have no block line and are taken from the header as they are.
    if (expected->IsLayoutItem()) {
      params.push_back(expected->Clone());
      continue;
    }
    std::unique_ptr<CScriptParam> read = ReadBlockParam(file, expected.get(), ended);
    if (read) params.push_back(std::move(read));
    else valid = false;
  }
  // Lines left after the header's parameters make the block invalid; they are read up to
  // EndScript.
  while (!ended) {
    ReadBlockParam(file, nullptr, ended);
    if (!ended) valid = false;
  }
  return valid;
}

void CScript::WritePresetBlock(std::string& out) const {
  // A quote, CR, LF or NUL in the path would break the quoted ScriptFileName line.
  if (path.find_first_of("\"\r\n", 0) != std::string::npos || path.find('\0') != std::string::npos)
    throw std::invalid_argument("a preset line cannot carry the script path " + path);
  std::string block = "BeginScript\nScriptFileName \"" + path + "\"\n";
  for (const auto& p : params) p->WritePresetLine(block);
  block += "EndScript\n";
  // Every line must fit the preset reader's line length to read back.
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t end = block.find('\n', at);
    if (end - at > kMaxPresetLine) throw std::invalid_argument("a script block line is too long: " + path);
    at = end + 1;
  }
  out += block;
}

void CScript::Instantiate(const Sink& out) const {
  ScriptFilePtr f(OpenRegularFile(path));
  // The body is read from bodyOffset as ReadHeader recorded it; an unopenable file or a failing
  // seek throws ScriptFileError.
  if (!f || fseeko(f.get(), static_cast<off_t>(bodyOffset), SEEK_SET) != 0) throw ScriptFileError(path);
  BodyCopier copier(*this, out);
  std::string line;
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), f.get());
    if (got == 0) break;
    std::size_t start = 0;
    // Lines are split at CR or LF. A line that lies within the chunk goes to the copier straight
    // from it, and a line begun in an earlier chunk is joined in `line` first.
    for (std::size_t i = 0; i < got; ++i) {
      if (!IsBreak(chunk[i])) continue;
      if (line.empty()) {
        copier.Line(std::string_view(chunk.data() + start, i - start));
      } else {
        line.append(chunk.data() + start, i - start);
        copier.Line(line);
        line.clear();
      }
      start = i + 1;
    }
    line.append(chunk.data() + start, got - start);
  }
  if (std::ferror(f.get())) throw ScriptFileError(path);
  // The last line may lack a break; Flush then hands on what is left in the buffer.
  copier.Line(line);
  copier.Flush();
}

void CScript::InstantiateToFile(const std::string& target) const {
  platform::AtomicFileWriter writer(target);
  // Commit runs only once the whole body has been written; an exception from Instantiate skips it.
  Instantiate([&writer](std::string_view bytes) { writer.Write(bytes); });
  writer.Commit();
}

}  // namespace tessel::output
