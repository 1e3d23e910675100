// Opening a document: the header, "startxref", the chain of cross-reference
// tables and streams, lazy loading of objects (from the file or from object
// streams), and the scan that recovers damaged files.
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "pdfio/AtomicOutputStream.h"
#include "pdfio/Document.h"
#include "pdfio/Limits.h"
#include "pdfio/Stack.h"

namespace PDFIO {
namespace {

constexpr int kFirstSearchWindow = 256;
constexpr int kSearchWindows = 256;
constexpr int kWindowsBeforeRebuild = 64;
constexpr int kTrailerCandidates = 16;

bool IsAlnum(int c) { return c >= 0 && std::isalnum(c); }

// A parse's hold on the stack: the floor is raised to the depth it was made
// at (a parse started while another is in progress, to load an object, must
// not reach the other's entries), and the stack is popped back to that depth
// and the floor restored, whatever happens in between.
class StackDepthGuard {
public:
  StackDepthGuard() : depth_(StackCount()), floor_(StackFloor()) { SetStackFloor(depth_); }
  ~StackDepthGuard() {
    PopTo(depth_);
    SetStackFloor(floor_);
  }
  int Depth() const { return depth_; }

private:
  int depth_;
  int floor_;
};

void DeleteSections(XrefSection* first) {
  while (first) {
    XrefSection* next = first->next;
    delete first;
    first = next;
  }
}

}  // namespace

Document* Document::Open(const char* path, int update, const char* password) {
  Stream* file = Stream::OpenFile(path, update);
  if (!file) return nullptr;
  auto document = std::make_unique<Document>();
  document->path = path;
  if (password) {
    // At most 40 characters are kept, without a terminator when it is that long.
    std::size_t n = std::strlen(password);
    std::memcpy(document->password, password, n < sizeof document->password ? n : sizeof document->password);
  }
  document->fileStream = file;
  file->SetBuffer(nullptr, 16384);
  const int depth = StackCount();
  try {
    document->ReadStructure();
    document->SetupSecurity();
    document->FindRoot();
  } catch (PDFIO_ERROR_CODE) {
    // A failed parse leaves its partial entries: the caller's stack must be
    // as it was.
    PopTo(depth);
    throw;
  }
  // An update is appended to a copy of the file that replaces it only when
  // the save is complete, so a failure half-way never damages the original.
  if (update) document->appendStream = new AtomicOutputStream(document->path, document->fileLength);
  return document.release();
}

void Document::ReadStructure() {
  Stream* s = fileStream;
  struct stat st;
  fileLength = ::fstat(s->Descriptor(), &st) == 0 ? st.st_size : 0;
  // Searching a damaged file may cost a few passes over it, never more:
  // many dangling references must not make opening quadratic. Every search
  // is charged, found or not; only its first window is always examined, so
  // that objects at their offsets are found when the budget is spent.
  searchBudget = 16 * fileLength + (1 << 20);

  // 1. The header, within the first 2,048 bytes: "%PDF-1.x", or "%PDF-2.x"
  // (version 2 files are read like the others).
  s->Seek(0);
  static const char kHeader[] = "%PDF-";
  int matched = 0;
  for (int read = 0;; ++read) {
    if (read >= kHeaderWindow) ThrowSyntaxError();
    int c = s->GetC();
    if (c < 0) ThrowSyntaxError();
    if (kHeader[matched] == 0) {
      int dot = (c == '1' || c == '2') ? s->GetC() : -1;
      if (dot == '.') {
        majorVersion = c - '0';
        break;
      }
      s->Unget(dot);
      matched = c == '%' ? 1 : 0;
    } else if (c == kHeader[matched]) {
      ++matched;
    } else {
      matched = c == '%' ? 1 : 0;
    }
  }
  minorVersion = s->GetC() - '0';

  // 2-5. The file's cross-reference data. When it cannot be used (no
  // "startxref" or one that points nowhere, a damaged table or stream, a
  // trailer without its /Root) the whole file is scanned instead; the
  // library's own limits stay errors.
  try {
    ReadCrossReference();
  } catch (PDFIO_ERROR_CODE code) {
    if (code == PDFIO_ERR_LIMIT) throw;
    if (!ReconstructXref()) throw;
  }
  ReadTrailerKeys();
}

void Document::ReadCrossReference() {
  // "startxref" near the end.
  std::int64_t from = fileLength - 40 > 0 ? fileLength - 40 : 0;
  if (!SearchBackwards(from, "startxref")) ThrowSyntaxError();
  startxref = ReadUnsigned();

  // The chain of sections, each read as a table or a stream by what stands
  // at its offset (an update may append a stream to a table file).
  ReadSectionChain();

  // A trailer whose /Root is a reference.
  if (!sections) ThrowTypeError();
  const Object& trailer = Trailer();
  if (trailer.Type() != PDFOBJ_DICT) ThrowTypeError();
  Object rootValue;
  trailer.Lookup(rootValue, Atom(NameId::kRoot));
  if (rootValue.Type() != PDFOBJ_REF) ThrowTypeError();
}

void Document::ReadTrailerKeys() {
  const Object trailer = Trailer();
  // The flag tells the writer how the newest section was written.
  Object type;
  trailer.Lookup(type, Atom(NameId::kType));
  usesXrefStreams = type.IsName(Atom(NameId::kXRef)) ? 1 : 0;

  // The root reference; the root itself is resolved once strings can be
  // decrypted (FindRoot).
  trailer.Lookup(rootReference, Atom(NameId::kRoot));
  if (rootReference.Type() != PDFOBJ_REF) ThrowTypeError();
  root.Clear();

  // The file identifier.
  trailer.Lookup(fileIdentifier, Atom(NameId::kID));
  if (Object::Resolve(fileIdentifier) == PDFOBJ_ARRAY) {
    if (fileIdentifier.GetCount() < 2) ThrowRangeError();
    for (int i = 0; i < 2; ++i) {
      Object id;
      fileIdentifier.GetAt(id, i);
      if (Object::Resolve(id) != PDFOBJ_STRING) ThrowTypeError();
    }
  }

  nextObjectNumber = size;
}

bool Document::RootResolves(PDFIO_ERROR_CODE& error) {
  const int depth = StackCount();
  root = rootReference;
  try {
    if (Object::Resolve(root) == PDFOBJ_DICT) return true;
  } catch (PDFIO_ERROR_CODE code) {
    PopTo(depth);
    error = code;
  }
  return false;
}

void Document::FindRoot() {
  if (reconstructed) IndexObjectStreams();
  PDFIO_ERROR_CODE error{};
  if (RootResolves(error)) return;
  // The catalog's entry does not lead to it (it fails to load, or nothing
  // is where the entry says): the file is scanned for it, once.
  if (!reconstructed && (error || root.IsNull())) {
    const PDFIO_ERROR_CODE first = error;
    if (ReconstructXref()) {
      ReadTrailerKeys();
      SetupSecurity();
      IndexObjectStreams();
      error = {};
      if (RootResolves(error)) return;
    } else {
      // Nothing better was found: the file's own sections again.
      ResetForReconstruction();
      reconstructed = false;
      ReadCrossReference();
      ReadTrailerKeys();
      SetupSecurity();
      error = first;
    }
  }
  if (error) ThrowError(error);
  // A root that is no dictionary reads as an empty catalog.
  root = Object::NewDict(2);
}

void Document::ReadSectionChain() {
  std::set<std::int64_t> visited;
  std::int64_t entries = 0;
  // Appends at the end of the list as it is now: loading an object while a
  // trailer is parsed may have added a section of its own.
  auto append = [&](XrefSection* batch) {
    XrefSection** link = &sections;
    while (*link) link = &(*link)->next;
    *link = batch;
    for (XrefSection* s = batch; s; s = s->next) entries += s->count;
  };
  for (std::int64_t d = startxref; d > 9;) {
    if (!visited.insert(d).second) ThrowSyntaxError();  // a /Prev cycle
    if (entries > kMaxXrefEntries) ThrowSyntaxError();
    DetectXrefStream(d);
    const bool stream = usesXrefStreams != 0;
    XrefSection* batch = stream ? ReadXrefStream(d) : ReadXrefTable(d);
    const Object trailer = batch->trailer;
    append(batch);
    if (!stream) {
      std::int32_t hybrid = trailer.GetIntValue(Atom(NameId::kXRefStm), 0);
      if (hybrid > 0) append(ReadXrefStream(hybrid));
    }
    std::int64_t prev = trailer.GetIntValue(Atom(NameId::kPrev), 0);
    if (prev == d) break;
    d = prev;
  }
}

// Before a scan replaces them: no section, nothing loaded or expanded, no
// key (the trailer that gives it may change).
void Document::ResetForReconstruction() {
  FreeSections();
  expandedStreams.clear();
  expandingStreams.clear();
  failedStreams.clear();
  foundObjectStreams.clear();
  ResetSecurity();
  size = 0;
}

// The last resort for a file whose cross-reference data cannot be used:
// every "n g obj" that starts a line becomes an entry (the last one of a
// number wins). The trailer is the last dictionary in the file, after
// "trailer" or of a cross-reference stream, whose /Root is a reference.
// Object streams are noted for IndexObjectStreams. False when no trailer
// is found (the sections are then the scan's, without a trailer).
bool Document::ReconstructXref() {
  Stream* s = fileStream;
  lexerStream = fileStream;
  std::map<std::int32_t, std::pair<std::int64_t, std::int32_t>> found;
  // Trailer candidates by position: the offset after "trailer", or minus
  // one more than the number of a cross-reference stream.
  std::map<std::int64_t, std::int64_t> trailers;
  std::vector<std::int32_t> objectStreams;
  std::set<std::int32_t> crossReferenceStreams;
  TextMatcher xrefType("/XRef"), objStmType("/ObjStm");
  std::int32_t current = -1;  // the object whose body the scan is in
  s->Seek(0);
  int previous = '\n';
  for (;;) {
    std::int64_t at = s->Tell();
    int c = s->GetC();
    if (c < 0) break;
    if (previous == '\n' || previous == '\r') {
      if (c >= '0' && c <= '9') {
        s->Unget(c);
        std::int32_t number, generation;
        if (ReadObjectHeader(number, generation)) {
          found[number] = {at, generation};
          current = number;
          previous = 'j';
          continue;
        }
        s->Seek(at + 1);
      } else if (c == 't') {
        char rest[6];
        if (s->Read(rest, 6) == 6 && std::memcmp(rest, "railer", 6) == 0) {
          trailers[at] = at + 7;
          current = -1;
        }
        s->Seek(at + 1);
      }
    }
    // "/XRef" or "/ObjStm" as a whole name in an object's body names its
    // type (checked when the object is read).
    const bool xref = xrefType.Feed(c), objStm = objStmType.Feed(c);
    if ((xref || objStm) && current >= 0) {
      int next = s->GetC();
      s->Unget(next);
      if (!IsAlnum(next)) {
        if (xref && crossReferenceStreams.insert(current).second) trailers[found[current].first] = -1 - current;
        if (objStm) objectStreams.push_back(current);
      }
    }
    previous = c;
  }
  if (trailers.empty()) return false;

  ResetForReconstruction();
  reconstructed = true;
  // One section per run of consecutive numbers, in place before a trailer
  // is parsed (parsing it may load objects).
  XrefSection* head = new XrefSection(0, 0);
  XrefSection* tail = head;
  for (auto it = found.begin(); it != found.end();) {
    auto* section = new XrefSection(it->first, 0);
    for (std::int32_t next = it->first; it != found.end() && it->first == next; ++it, ++next) {
      XrefSlot slot;
      slot.value = Object::XrefEntry(kXrefInUse);
      slot.offset = it->second.first;
      slot.generation = it->second.second;
      section->slots.push_back(std::move(slot));
      ++section->count;
    }
    tail->next = section;
    tail = section;
  }
  sections = head;
  size = found.empty() ? 0 : found.rbegin()->first + 1;
  std::set<std::int32_t> seen;
  for (std::int32_t number : objectStreams)
    if (seen.insert(number).second) foundObjectStreams.emplace_back(number, found[number].second);

  // The newest candidate that parses to a dictionary with a /Root wins.
  // A parse may run to the end of the file: only the newest few are tried,
  // so that a file of many candidates costs a few passes, not one each.
  int tries = 0;
  for (auto it = trailers.rbegin(); it != trailers.rend() && tries < kTrailerCandidates; ++it, ++tries) {
    Object candidate;
    const int depth = StackCount();
    try {
      if (it->second >= 0) {
        StackDepthGuard guard;
        s->Seek(it->second);
        lexerStream = fileStream;
        lenientWords = true;
        ParseDirectObject();
        lenientWords = false;
        if (StackCount() > guard.Depth()) candidate = StackEntry(1);
      } else {
        const std::int32_t number = static_cast<std::int32_t>(-1 - it->second);
        candidate = Object::Ref(number, found[number].second, this);
        Object::Resolve(candidate);
      }
    } catch (PDFIO_ERROR_CODE) {
      lenientWords = false;
      PopTo(depth);
      continue;
    }
    if (candidate.Type() != PDFOBJ_DICT) continue;
    Object rootValue;
    candidate.Lookup(rootValue, Atom(NameId::kRoot));
    if (rootValue.Type() != PDFOBJ_REF) continue;
    head->trailer = candidate;
    return true;
  }
  return false;
}

int Document::SearchBackwards(std::int64_t position, const char* text) {
  lexerStream = fileStream;
  Stream* s = fileStream;
  std::int64_t window = kFirstSearchWindow;
  for (int windows = 0; windows < kSearchWindows; ++windows) {
    s->Seek(position);
    const std::int64_t start = position;
    std::int64_t examined = 0;
    for (;;) {
      SkipWhitespace();
      int j = 0;
      int c = 0;
      bool mismatch = false;
      while (text[j]) {
        c = s->GetC();
        if (c < 0) break;
        if (text[j] == ' ' ? IsWhiteOrComment(c) : c == static_cast<unsigned char>(text[j])) {
          // A blank of the text takes a whole run of white space and comments.
          if (text[j] == ' ') SkipWhitespace();
          ++j;
          continue;
        }
        mismatch = true;
        break;
      }
      if (!text[j]) {
        searchBudget -= s->Tell() - start;
        return 1;
      }
      if (!mismatch) {  // the end of the input
        std::int64_t end = s->Tell();
        if (end < position) position = end;
        if (position == 0) {
          searchBudget -= end - start;
          return 0;
        }
        break;
      }
      examined += j + 1;
      if (IsAlnum(c)) {
        for (;;) {
          int next = s->GetC();
          if (!IsAlnum(next)) {
            s->Unget(next);
            break;
          }
          ++examined;
        }
      }
      if (examined >= window) {
        if (position != 0) break;
        // From the start the search goes on to the end, while the budget lasts.
        if (examined > searchBudget) {
          searchBudget -= s->Tell() - start;
          return 0;
        }
      }
    }
    // The window is exhausted.
    searchBudget -= s->Tell() - start;
    if (++failedWindows == kWindowsBeforeRebuild) RebuildXref();
    if (searchBudget < 0) return 0;
    position = position > window ? position - window : 0;
    window *= 2;
  }
  return 0;
}

std::int64_t Document::ReadUnsigned() {
  lexerStream = fileStream;
  SkipWhitespace();
  Stream* s = fileStream;
  std::int64_t value = 0;
  int c = s->GetC();
  bool digits = false;
  while (c >= '0' && c <= '9') {
    digits = true;
    if (value < (std::int64_t{1} << 50)) value = value * 10 + (c - '0');
    c = s->GetC();
  }
  if (digits && c >= 0 && IsWhiteOrComment(c)) {
    SkipWhitespace();
    return value;
  }
  if (c >= 0) s->Unget(c);
  return -1;
}

void Document::DetectXrefStream(std::int64_t offset) {
  Stream* s = fileStream;
  s->Seek(offset);
  TextMatcher table("xref"), endobj("endobj"), stream("/XRef");
  usesXrefStreams = 0;
  for (int c; (c = s->GetC()) >= 0;) {
    if (table.Feed(c) || endobj.Feed(c)) return;
    if (stream.Feed(c)) {
      usesXrefStreams = 1;
      return;
    }
  }
}

XrefSection* Document::ReadXrefTable(std::int64_t offset) {
  if (!SearchBackwards(offset, "xref")) ThrowSyntaxError();
  Stream* s = fileStream;
  XrefSection* first = nullptr;
  XrefSection* last = nullptr;
  try {
    for (;;) {
      std::int64_t n = ReadUnsigned();
      if (n < 0) break;
      std::int64_t c = ReadUnsigned();
      if (c < 0) ThrowSyntaxError();
      if (c == 0) continue;
      if (n + c > std::int64_t{kMaxObjectNumber} + 1) ThrowLimitError();
      auto* section = new XrefSection(static_cast<std::int32_t>(n), 0);
      if (last)
        last->next = section;
      else
        first = section;
      last = section;
      // Slots are added as entries are read: a count the file does not back
      // with entries fails before it costs memory.
      for (std::int64_t i = 0; i < c; ++i) {
        std::int64_t entryOffset = ReadUnsigned();
        std::int64_t generation = ReadUnsigned();
        int kind = s->GetC();
        XrefSlot slot;
        if (kind == 'n') {
          slot.offset = entryOffset <= 0 ? 1 : entryOffset;
          slot.generation = static_cast<std::int32_t>(generation);
        } else if (kind == 'f') {
          slot.generation = kMaxGeneration;
        } else {
          ThrowSyntaxError();
        }
        section->slots.push_back(std::move(slot));
        ++section->count;
      }
      if (n + c > size) size = static_cast<std::int32_t>(n + c);
    }
    // "trailer"
    for (int c;;) {
      c = s->GetC();
      if (c < 0) ThrowSyntaxError();
      if (c == 't') break;
    }
    char rest[6];
    if (s->Read(rest, 6) != 6 || std::memcmp(rest, "railer", 6) != 0) ThrowSyntaxError();
    StackDepthGuard guard;
    lexerStream = fileStream;
    ParseDirectObject();
    if (StackCount() <= guard.Depth()) ThrowSyntaxError();
    if (!first) first = last = new XrefSection(0, 0);
    PopObject(first->trailer);
  } catch (...) {
    DeleteSections(first);
    throw;
  }
  return first;
}

XrefSection* Document::ReadXrefStream(std::int64_t offset) {
  Object dict;
  {
    StackDepthGuard guard;
    fileStream->Seek(offset);
    lexerStream = fileStream;
    ParseDirectObject();
    if (StackCount() <= guard.Depth()) ThrowSyntaxError();
    dict = StackEntry(1);
  }
  Object value;
  if (!dict.GetTyped(value, Atom(NameId::kType), PDFOBJ_NAME).IsName(Atom(NameId::kXRef))) ThrowSyntaxError();
  int widths[3];
  {
    Object w;
    dict.GetTyped(w, Atom(NameId::kW), PDFOBJ_ARRAY);
    if (w.GetCount() != 3) ThrowRangeError();
    for (int i = 0; i < 3; ++i) {
      Object item;
      w.GetAt(item, i);
      if (Object::Resolve(item) != PDFOBJ_INT || item.IntValue() < 0 || item.IntValue() > 4) ThrowRangeError();
      widths[i] = item.IntValue();
    }
    // Entries of no bytes would be read forever from no data.
    if (widths[0] + widths[1] + widths[2] == 0) ThrowRangeError();
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  Object index;
  dict.Lookup(index, Atom(NameId::kIndex));
  switch (Object::Resolve(index)) {
    case PDFOBJ_NULL: {
      Object sizeValue;
      runs.emplace_back(0, dict.GetTyped(sizeValue, Atom(NameId::kSize), PDFOBJ_INT).IntValue());
      break;
    }
    case PDFOBJ_ARRAY: {
      int count = index.GetCount();
      if (count == 0 || count % 2) ThrowRangeError();
      for (int i = 0; i < count; i += 2) {
        Object a, b;
        index.GetAt(a, i);
        index.GetAt(b, i + 1);
        runs.emplace_back(a.GetInt(), b.GetInt());
      }
      break;
    }
    default:
      ThrowTypeError();
  }
  std::unique_ptr<Stream> data(Object::OpenStream(dict, 1));
  XrefSection* first = nullptr;
  XrefSection* last = nullptr;
  try {
    for (auto [start, count] : runs) {
      if (start < 0 || count < 0) ThrowRangeError();
      if (start + count > std::int64_t{kMaxObjectNumber} + 1) ThrowLimitError();
      auto* section = new XrefSection(static_cast<std::int32_t>(start), 0);
      if (last)
        last->next = section;
      else
        first = section;
      last = section;
      for (std::int64_t i = 0; i < count; ++i) {
        // Entries past the end of the data would all be empty slots: the
        // section ends with the data instead of allocating them.
        int peek = data->GetC();
        if (peek < 0) break;
        data->Unget(peek);
        std::uint32_t type = widths[0] ? data->ReadBigEndian(widths[0]) : 1;
        std::uint32_t field2 = data->ReadBigEndian(widths[1]);
        std::uint32_t field3 = data->ReadBigEndian(widths[2]);
        XrefSlot slot;
        if (type == 1) {
          slot.value = Object::XrefEntry(kXrefInUse);
          slot.offset = field2;
          slot.generation = static_cast<std::int32_t>(field3 & 0x7FFFFFFF);
        } else if (type == 2) {
          slot.value = Object::XrefEntry(kXrefCompressed);
          slot.offset = -static_cast<std::int64_t>(field2);
        }
        section->slots.push_back(std::move(slot));
        ++section->count;
      }
      if (start + count > size) size = static_cast<std::int32_t>(start + count);
    }
    if (!first) first = new XrefSection(0, 0);
    first->trailer = dict;
  } catch (...) {
    DeleteSections(first);
    throw;
  }
  return first;
}

namespace {

// A load can start in the middle of another parse: a reference checked as
// an object number ("8 0 R 0 R") or as a stream's dictionary. The load
// moves the file stream and the lexer; the interrupted parse must go on
// exactly where it stopped, with its own bracket count and terminator.
class LexerStateGuard {
public:
  explicit LexerStateGuard(Document& d)
      : d_(d),
        lexer_(d.lexerStream),
        position_(d.fileStream ? d.fileStream->Tell() : -1),
        nesting_(d.nesting),
        terminator_(d.tokenTerminator) {}
  LexerStateGuard(const LexerStateGuard&) = delete;
  LexerStateGuard& operator=(const LexerStateGuard&) = delete;
  ~LexerStateGuard() {
    if (d_.fileStream && position_ >= 0) d_.fileStream->Seek(position_);
    d_.lexerStream = lexer_;
    d_.nesting = nesting_;
    d_.tokenTerminator = terminator_;
  }

private:
  Document& d_;
  Stream* lexer_;
  std::int64_t position_;
  int nesting_;
  int terminator_;
};

}  // namespace

const Object* Document::LoadObject(const Object& reference) {
  const std::int32_t number = reference.RefNumber();
  const std::int32_t generation = reference.RefGeneration();
  XrefSlot* slot = FindXrefSlot(number, generation);
  const bool listed = slot != nullptr;
  if (!slot) {
    // Not in any section: search for its header from the end of the file,
    // once (the slot remembers what was found) and only while the search
    // budget lasts (it has no offset whose window must be examined).
    slot = &missingObjects[{number, generation}];
    slot->offset = searchBudget > 0 ? fileLength : 0;
    slot->generation = generation;
  }
  if (slot->value.Type() != PDFOBJ_XREF_ENTRY) return &slot->value;
  const std::int32_t kind = slot->value.IntValue();
  if (kind < kXrefTableOrFree || kind > kXrefCompressed) ThrowInvalid();
  // A free entry (a table's "f", a stream's type 0) holds no object: there
  // is nothing to search for.
  if (kind == kXrefTableOrFree && slot->offset <= 0) {
    slot->value.Clear();
    return &slot->value;
  }
  LexerStateGuard lexerState(*this);
  if (kind == kXrefCompressed) {
    LoadObjectStream(static_cast<std::int32_t>(-slot->offset));
    return &slot->value;
  }
  if (!fileStream) {
    slot->value.Clear();
    return &slot->value;
  }
  const std::string header = std::to_string(number) + " " + std::to_string(generation) + " obj";
  if (!SearchBackwards(slot->offset, header.c_str())) {
    if (listed && lostObjectsFail) ThrowSyntaxError();
    slot->value.Clear();
    return &slot->value;
  }
  slot->value = Object::XrefEntry(kXrefLoading);
  StackDepthGuard guard;
  ParseIndirectObject(number, generation);
  // The search may have grown the section list; the slot itself stays put.
  if (StackCount() > guard.Depth())
    PopObject(slot->value);
  else
    slot->value.Clear();
  return &slot->value;
}

namespace {

bool SkipsTo(Stream* s, const char* text) {
  for (; *text; ++text)
    if (s->GetC() != static_cast<unsigned char>(*text)) return false;
  return true;
}

}  // namespace

// A stream's data ends where its /Length says, with "endstream" after it.
bool Document::StreamEndsAtItsLength(const Object& object) {
  if (object.Type() != PDFOBJ_DICT || !object.DictValue()->stream) return true;
  const std::int64_t start = object.DictValue()->stream->offset;
  Object length;
  object.Lookup(length, Atom(NameId::kLength));
  if (Object::Resolve(length) != PDFOBJ_INT || length.IntValue() < 0 || start + length.IntValue() > fileLength) return false;
  fileStream->Seek(start + length.IntValue());
  int c = fileStream->GetC();
  if (c == '\r') c = fileStream->GetC();
  if (c != '\n') fileStream->Unget(c);
  return SkipsTo(fileStream, "endstream");
}

bool Document::NewestUpdateIntact() {
  if (reconstructed || !fileStream) return false;
  LexerStateGuard lexerState(*this);
  struct STRICT {
    bool& flag;
    ~STRICT() { flag = false; }
  } strict{strictObjects};
  strictObjects = true;
  try {
    // The newest update's sections: the first, and those after it up to
    // the next that heads an older update.
    for (XrefSection* section = sections; section; section = section->next) {
      if (section != sections && !section->trailer.IsNull()) break;
      for (std::int32_t i = 0; i < section->count; ++i) {
        const XrefSlot& slot = section->slots[static_cast<std::size_t>(i)];
        if (slot.offset <= 0) continue;  // free, or in an object stream
        std::int32_t number = -1, generation = -1;
        fileStream->Seek(slot.offset);
        if (!ReadObjectHeader(number, generation) || number != section->first + i || generation != slot.generation)
          return false;
        StackDepthGuard guard;
        ParseIndirectObject(number, generation);
        if (StackCount() != guard.Depth() + 1 || StackEntry(1).Type() == PDFOBJ_MARK) return false;
        if (!StreamEndsAtItsLength(StackEntry(1))) return false;
      }
    }
  } catch (PDFIO_ERROR_CODE code) {
    // An object past one of the library's limits (a name longer than 127
    // bytes, say) is whole but cannot be read: that error, not damage.
    if (code == PDFIO_ERR_LIMIT) throw;
    return false;
  }
  return true;
}

void Document::LoadObjectStream(std::int32_t number) {
  if (expandedStreams.count(number)) return;
  // A stream that failed fails again at once: expanding it again for each
  // of its objects would cost its size times their number.
  auto failed = failedStreams.find(number);
  if (failed != failedStreams.end()) ThrowError(failed->second);
  try {
    ExpandObjectStream(number);
  } catch (PDFIO_ERROR_CODE code) {
    failedStreams[number] = code;
    throw;
  }
}

void Document::ExpandObjectStream(std::int32_t number) {
  // An object stream that lists itself, or streams that list each other,
  // would expand forever.
  if (!expandingStreams.insert(number).second) ThrowInvalid();
  struct Unmark {
    std::set<std::int32_t>& set;
    std::int32_t number;
    ~Unmark() { set.erase(number); }
  } unmark{expandingStreams, number};

  if (!FindXrefSlot(number, 0)) return;
  Object stream = Object::Ref(number, 0, this);
  if (Object::Resolve(stream) != PDFOBJ_DICT) ThrowTypeError();
  Object value;
  stream.Lookup(value, Atom(NameId::kType));
  if (!value.IsName(Atom(NameId::kObjStm))) ThrowTypeError();
  const std::int32_t n = stream.GetTyped(value, Atom(NameId::kN), PDFOBJ_INT).IntValue();
  if (n < 0) ThrowRangeError();
  std::unique_ptr<Stream> data(Object::OpenStream(stream, 1));

  StackDepthGuard guard;
  const int base = guard.Depth();
  Stream* savedLexer = lexerStream;
  lexerStream = data.get();
  nesting = 0;
  try {
    while (NextToken()) {
      if (currentToken.Type() != PDFOBJ_KEYWORD) continue;
      int keyword = currentToken.AtomValue()->Index();
      Pop(1);
      if (PushKeywordValue(keyword, true)) continue;
      switch (keyword) {
        case NameId::k_endobj: break;
        case NameId::k_obj: {
          std::int32_t objectNumber, objectGeneration;
          CheckObjectHeader(objectNumber, objectGeneration);
          break;
        }
        default: ThrowSyntaxError();
      }
    }
  } catch (...) {
    lexerStream = savedLexer;
    throw;
  }
  lexerStream = savedLexer;
  if (static_cast<std::int64_t>(StackCount() - base) != 3 * std::int64_t{n}) ThrowRangeError();
  const int top = StackCount();
  for (std::int32_t k = 0; k < n; ++k) {
    Object& objectNumber = StackEntry(top - (base + 2 * k));
    if (objectNumber.Type() != PDFOBJ_INT) ThrowTypeError();
    XrefSlot* slot = FindXrefSlot(objectNumber.IntValue(), 0);
    if (slot && slot->value.Type() == PDFOBJ_XREF_ENTRY && slot->value.IntValue() == kXrefCompressed &&
        slot->offset == -std::int64_t{number})
      slot->value = StackEntry(top - (base + 2 * n + k));
  }
  expandedStreams.insert(number);
}

// The objects of the object streams a reconstruction found: each stream's
// list of object numbers gives entries in it, unless the file holds the
// object itself after the stream (an update wrote it later). A stream that
// cannot be read adds nothing.
void Document::IndexObjectStreams() {
  std::map<std::int32_t, std::int32_t> inStream;  // object number -> stream number
  for (auto [number, generation] : foundObjectStreams) {
    XrefSlot* own = FindXrefSlot(number, generation);
    if (!own || generation != 0) continue;  // entries in streams name generation 0 only
    const std::int64_t streamAt = own->offset;
    LexerStateGuard lexerState(*this);
    StackDepthGuard guard;
    try {
      Object stream = Object::Ref(number, generation, this);
      if (Object::Resolve(stream) != PDFOBJ_DICT) continue;
      Object value;
      stream.Lookup(value, Atom(NameId::kType));
      if (!value.IsName(Atom(NameId::kObjStm))) continue;
      const std::int32_t n = stream.GetTyped(value, Atom(NameId::kN), PDFOBJ_INT).IntValue();
      std::unique_ptr<Stream> data(Object::OpenStream(stream, 1));
      lexerStream = data.get();
      nesting = 0;
      for (std::int32_t k = 0; k < n && NextToken() && currentToken.Type() == PDFOBJ_INT; ++k) {
        const std::int32_t object = currentToken.IntValue();
        if (!NextToken() || currentToken.Type() != PDFOBJ_INT) break;
        if (object <= 0 || object > kMaxObjectNumber || object == number) continue;
        // The object's own header, when the scan found one (a slot made by
        // a search for a missing object is no such header).
        const XrefSlot* itself = FindXrefSlot(object, 0);
        const bool searched = itself && missingObjects.count({object, 0}) && itself == &missingObjects[{object, 0}];
        if (itself && !searched && itself->offset > streamAt) continue;
        inStream[object] = number;
        if (inStream.size() > static_cast<std::size_t>(kMaxXrefEntries)) ThrowLimitError();
      }
    } catch (PDFIO_ERROR_CODE code) {
      if (code == PDFIO_ERR_LIMIT) throw;
    }
  }
  foundObjectStreams.clear();
  if (inStream.empty()) return;
  // Sections of their own, right after the trailer's: they come before the
  // entries of the objects they replace.
  XrefSection* after = sections;
  XrefSection* rest = after->next;
  for (auto it = inStream.begin(); it != inStream.end();) {
    auto* section = new XrefSection(it->first, 0);
    for (std::int32_t next = it->first; it != inStream.end() && it->first == next; ++it, ++next) {
      XrefSlot slot;
      slot.value = Object::XrefEntry(kXrefCompressed);
      slot.offset = -std::int64_t{it->second};
      section->slots.push_back(std::move(slot));
      ++section->count;
    }
    after->next = section;
    after = section;
  }
  after->next = rest;
  if (inStream.rbegin()->first >= size) size = inStream.rbegin()->first + 1;
  nextObjectNumber = size;
}

// "n g obj" at the stream's position, read byte by byte (nothing is pushed
// and nothing can fail): the object number and generation, or false.
bool Document::ReadObjectHeader(std::int32_t& number, std::int32_t& generation) {
  Stream* s = fileStream;
  std::int64_t values[2];
  for (std::int64_t& v : values) {
    int c = s->GetC();
    if (c < '0' || c > '9') return false;
    v = 0;
    for (; c >= '0' && c <= '9'; c = s->GetC())
      if (v <= kMaxObjectNumber) v = v * 10 + (c - '0');
    if (c < 0 || !IsWhiteOrComment(c)) return false;
    s->Unget(c);
    SkipWhitespace();
  }
  if (s->GetC() != 'o' || s->GetC() != 'b' || s->GetC() != 'j') return false;
  int after = s->GetC();
  s->Unget(after);
  if (IsAlnum(after)) return false;
  if (values[0] > kMaxObjectNumber || values[1] > kMaxGeneration) return false;
  number = static_cast<std::int32_t>(values[0]);
  generation = static_cast<std::int32_t>(values[1]);
  return true;
}

void Document::RebuildXref() {
  Stream* s = fileStream;
  lexerStream = fileStream;
  s->Seek(0);
  TextMatcher endobj("endobj");
  for (int c; (c = s->GetC()) >= 0;) {
    if (!endobj.Feed(c)) continue;
    SkipWhitespace();
    std::int64_t p = s->Tell();
    std::int32_t number, generation;
    if (!ReadObjectHeader(number, generation)) continue;
    XrefSlot* slot = FindXrefSlot(number, generation);
    if (slot && slot->value.Type() == PDFOBJ_XREF_ENTRY && slot->value.IntValue() != kXrefLoading) slot->offset = p;
  }
}

}  // namespace PDFIO
