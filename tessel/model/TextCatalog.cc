/*
 * Keeps one process-wide catalog of named sections. Each section maps numeric ids to texts. The
 * catalog is first filled from the built-in registration list; after that a catalog file may
 * replace texts. LoadTextCatalog checks that the path is a regular file of bounded size, decodes
 * its bytes and hands them to Apply. Apply walks the section headers and the `id = "text"` lines,
 * unescapes each text and replaces an entry only when its printf argument signature matches the
 * built-in text's. With writeBack, Serialize then writes the whole catalog back in the same line
 * form. Sections keep their entries in a deque, so the pointers in their order vectors stay valid
 * as entries are added.
 */
#include "tessel/model/TextCatalog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "common/Numbers.h"
#include "common/TextDecode.h"
#include "platform/AtomicFile.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/UiSink.h"

namespace tessel {
namespace {

// A catalog holds a few hundred short texts; anything far larger is not one.
constexpr std::uintmax_t kMaxCatalogFile = 16u << 20;

// Fixed ASCII tests with no locale involved, so bytes above 0x7F in a decoded UTF-8 text are never
// taken for blanks or digits.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsCatalogDigit(char c) { return c >= '0' && c <= '9'; }

// Only A to Z are folded; every other byte, UTF-8 sequences included, must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Lengths are compared first, so "[print]" finds the section "Print", but " Print" with a leading
// blank does not.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Only leading blanks are dropped. Trailing blanks are harmless, because Apply finds the closing
// quote and the closing ']' with rfind.
std::string_view TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

// The catalog file's own escapes: "\\", "\n" and "\r"; any other backslash
// stays as it is (folder paths in texts).
std::string UnescapeCatalogText(std::string_view s) {
  // Worked example: the file bytes `a\\nb` give the text `a\nb` with a literal backslash. The
  // doubled backslash is consumed first, so the following 'n' is not taken as a newline.
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A lone backslash at the very end has no next character and is copied as it is.
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char next = s[i + 1];
      if (next == '\\' || next == 'n' || next == 'r') {
        out.push_back(next == '\\' ? '\\' : next == 'n' ? '\n' : '\r');
        ++i;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Every backslash is doubled, so UnescapeCatalogText gives back exactly this input. Double quotes
// are not escaped: Apply takes the text between the first and the last quote on the line, so inner
// quotes survive.
std::string EscapeCatalogText(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
}

// The argument signature of a printf format: per conversion its '*' fields,
// length modifier and conversion letter. Anything it cannot read makes the
// signature end in '?', which matches only the identical malformed text.
std::string Conversions(std::string_view f) {
  // Worked example: for "%-08.*ld x %%", the flags "-0", the width 8 and the '.' are skipped, and
  // '*' and 'l' are kept with 'd', giving "*ld,". The "%%" adds nothing.
  std::string sig;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    // A '%' at the very end of the format makes the signature end in a bare '?'.
    if (++i >= f.size()) return sig + '?';
    if (f[i] == '%') continue;
    std::string one;
    while (i < f.size() && std::string_view("-+ #0'").find(f[i]) != std::string_view::npos) ++i;
    if (i < f.size() && f[i] == '*') one += '*', ++i;
    while (i < f.size() && IsCatalogDigit(f[i])) ++i;
    if (i < f.size() && f[i] == '.') {
      ++i;
      if (i < f.size() && f[i] == '*') one += '*', ++i;
      while (i < f.size() && IsCatalogDigit(f[i])) ++i;
    }
    while (i < f.size() && std::string_view("hlLqjzt").find(f[i]) != std::string_view::npos) one += f[i++];
    // Example: strftime's "%m/%d/%Y" stops at 'm', giving "?m/%d/%Y". From that letter on, another
    // text must be identical to match. Positional "%2$s" also stops here, at '$'.
    if (i >= f.size() || std::string_view("diouxXeEfFgGaAcspn").find(f[i]) == std::string_view::npos)
      return sig + '?' + std::string(f.substr(i));
    one += f[i];
    sig += one;
    sig += ',';
  }
  return sig;
}

// Reads the leading decimal id; false when it does not fit an int.
bool ParseId(std::string_view s, int& id) {
  // The check runs after each digit, so value never exceeds INT_MAX * 10 + 9, which fits a long
  // long. Apply only calls this after seeing a digit first, so at least one digit is read.
  // "2147483648" is refused.
  long long value = 0;
  std::size_t i = 0;
  while (i < s.size() && IsCatalogDigit(s[i])) {
    value = value * 10 + (s[i] - '0');
    if (value > INT_MAX) return false;
    ++i;
  }
  id = static_cast<int>(value);
  return true;
}

// Right-aligns ids to four columns: 7 gives "   7", and 32837 stays five digits. Apply trims
// leading blanks, so the padding reads back unchanged.
std::string Pad4(int id) {
  std::string digits = common::FormatInt(id);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), ' ');
  return digits;
}

}  // namespace

const CTextCatalogEntry& CTextCatalogSection::Add(int id, const char* builtIn) {
  // A deque's emplace_back never moves earlier elements, so the pointers already stored in order_
  // stay valid.
  CTextCatalogEntry& entry = storage_.emplace_back(id, builtIn);
  if (kind_ == kTable) {
    // upper_bound places a repeated id after the existing ones, so Find's lower_bound still
    // returns the first registered entry.
    auto at = std::upper_bound(order_.begin(), order_.end(), id,
                               [](int v, const CTextCatalogEntry* e) { return v < e->Id(); });
    order_.insert(at, &entry);
  } else if (builtIn) {
    order_.push_back(&entry);
  }
  return entry;
}

CTextCatalogEntry* CTextCatalogSection::Find(int id) {
  if (kind_ == kTable) {
    // Table sections use binary search on the sorted order_; list sections scan it in registration
    // order and stop at the first id that matches.
    auto at = std::lower_bound(order_.begin(), order_.end(), id,
                               [](const CTextCatalogEntry* e, int v) { return e->Id() < v; });
    return at != order_.end() && (*at)->Id() == id ? *at : nullptr;
  }
  for (CTextCatalogEntry* e : order_)
    if (e->Id() == id) return e;
  return nullptr;
}

const char* CTextCatalogSection::GetText(int id) const {
  // Reuses the non-const Find; nothing is modified. A table entry registered with null has no
  // text, so it answers null.
  const CTextCatalogEntry* e = const_cast<CTextCatalogSection*>(this)->Find(id);
  return e && e->HasText() ? e->c_str() : nullptr;
}

TextCatalog& TextCatalog::Instance() {
  // The function-local static is initialised exactly once, even with concurrent first calls. The
  // heap object is never deleted, so the catalog outlives other static objects; Clear empties it
  // at exit.
  static TextCatalog* catalog = [] {
    auto* c = new TextCatalog;
    RegisterBuiltInTexts(*c);
    return c;
  }();
  return *catalog;
}

void TextCatalog::Reset() {
  // Destroys every entry. Any pointer previously returned by GetText or CatalogText no longer
  // points into the catalog afterwards.
  sections_.clear();
  RegisterBuiltInTexts(*this);
}

CTextCatalogSection& TextCatalog::AddSection(std::string name, CTextCatalogSection::Kind kind) {
  // No check for an existing name is made; FindSection would return the earlier section of that
  // name.
  return *sections_.emplace_back(std::make_unique<CTextCatalogSection>(std::move(name), kind));
}

CTextCatalogSection* TextCatalog::FindSection(std::string_view name) {
  for (auto& s : sections_)
    if (EqualNoCase(s->Name(), name)) return s.get();
  return nullptr;
}

void TextCatalog::Apply(std::string_view fileBytes, UiSink* sink) {
  CKeywordReader reader;
  reader.OpenBuffer(fileBytes);
  std::string lineText;
  // Lines count only inside a block, which a '[' header line opens. A section that is not known
  // leaves section null, so its entry lines are skipped.
  bool inBlock = false;
  CTextCatalogSection* section = nullptr;  // null inside an unknown section
  while (reader.ReadLine(lineText)) {
    std::string_view line = TrimLeft(lineText);
    if (inBlock) {
      if (line.empty()) continue;
      // A header ends the current block; control falls through to the header handling below.
      if (line[0] == '[') {
        inBlock = false;  // read again below as a section line
      } else {
        if (!section || !IsCatalogDigit(line[0])) continue;
        int id = 0;
        const std::size_t open = line.find('"');
        const std::size_t close = line.rfind('"');
        // open == close means the line has only one quote, so it has no text.
        if (!ParseId(line, id) || open == std::string_view::npos || open == close) continue;
        CTextCatalogEntry* entry = section->Find(id);
        // Ids that are unknown, and table entries without text, are skipped silently, with no
        // warning.
        if (!entry || !entry->HasText()) continue;
        std::string text = UnescapeCatalogText(line.substr(open + 1, close - open - 1));
        const char* builtIn = entry->BuiltIn() ? entry->BuiltIn() : "";
        // The check is against the built-in text, not the current one, so a second Apply is held
        // to the same signature.
        if (!SameConversions(builtIn, text)) {
          // A changed conversion would hand the caller's arguments to the
          // wrong specifiers: keep the built-in text.
          if (sink)
            sink->Warning("tessel.str: [" + section->Name() + "] " + common::FormatInt(id) +
                          ": the text does not take the same values as the built-in text and is ignored");
          continue;
        }
        entry->Replace(std::move(text));
        continue;
      }
    }
    // Lines outside a block that are not headers, including anything before the first header, are
    // ignored.
    if (line.empty() || line[0] != '[') continue;
    const std::size_t close = line.rfind(']');
    // A '[' line without ']' ends the previous block without opening a new one, so entry lines are
    // ignored until the next valid header.
    if (close == std::string_view::npos) continue;
    section = FindSection(line.substr(1, close - 1));
    inBlock = true;
  }
}

// Every section is written, even an empty one, as a header followed by its Entries in order. Lines
// end in CR LF. Replaced texts are written in place of the built-in ones.
std::string TextCatalog::Serialize() const {
  std::string out;
  for (const auto& s : sections_) {
    out += '[';
    out += s->Name();
    out += "]\r\n";
    for (const CTextCatalogEntry* e : s->Entries()) {
      out += Pad4(e->Id());
      out += " = \"";
      out += EscapeCatalogText(e->Text());
      out += "\"\r\n";
    }
  }
  return out;
}

void LoadTextCatalog(const std::filesystem::path& path, bool writeBack, UiSink* sink) {
  TextCatalog& catalog = TextCatalog::Instance();
  auto fail = [&](const std::string& what) {
    if (!sink) return;
    sink->Beep();
    sink->ReportFileError(path, what);
  };
  std::error_code ec;
  // A missing path gives exists() false. The ifstream below then fails to open, so nothing is
  // reported.
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    // A folder, a pipe or a device: opening it could block or read forever.
    fail("not a regular file");
  } else if (std::ifstream in(path, std::ios::binary); in) {
    // The size is read after opening. If the file is shorter by then, gcount trims the buffer to
    // what was actually read.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxCatalogFile) {
      fail(ec ? ec.message() : "the file is too large for a text catalog");
    } else {
      std::string bytes(static_cast<std::size_t>(size), '\0');
      in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      bytes.resize(static_cast<std::size_t>(in.gcount()));
      // After a reported read error, the bytes read so far are still applied.
      if (in.bad()) fail("read error");
      // A catalog is UTF-8 or, in the older ones, Windows-1252.
      catalog.Apply(common::DecodeText(bytes), sink);
    }
  }
  // The catalog is written even when the file was missing or could not be read, so a missing file
  // is created holding the current texts.
  if (!writeBack) return;
  try {
    platform::WriteFileAtomically(path, catalog.Serialize());
  } catch (const std::system_error& e) {
    // A write failure is reported through the same fail lambda as a read failure.
    fail(e.what());
  }
}

const char* CatalogText(std::string_view section, int id) {
  CTextCatalogSection* s = TextCatalog::Instance().FindSection(section);
  // The pointer refers to the entry's own string. A later Apply that replaces the entry, or Reset
  // or Clear, leaves it pointing at memory that may have been freed or reused.
  return s ? s->GetText(id) : nullptr;
}

// This compares signatures, not the types they take. "%d" against "%i" is refused even though both
// read an int.
bool SameConversions(std::string_view a, std::string_view b) { return Conversions(a) == Conversions(b); }

}  // namespace tessel
