// Writing documents: new files written whole and incremental updates, the
// object writer, cross-reference tables and streams, and the /ID with the
// work-file stamp.
#include "pdfio/Writer.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>

#include "pdfio/AtomicOutputStream.h"
#include "pdfio/Limits.h"
#include "pdfio/Stack.h"
#include "pdfio/crypto/WorkFileStamp.h"

namespace PDFIO {
namespace {

constexpr std::int32_t kSectionSlots = 4096;
constexpr int kMaxMappingSteps = 4096;
constexpr std::int64_t kMaxStreamOffset = 0xFFFFFFFFLL;  // four bytes in a cross-reference stream

std::string Deflate(const std::uint8_t* data, std::int64_t n) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 12, 8, Z_DEFAULT_STRATEGY) != Z_OK) ThrowInvalid();
  std::string out;
  out.resize(static_cast<std::size_t>(deflateBound(&z, static_cast<uLong>(n))) + 64);
  z.next_in = const_cast<Bytef*>(data);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  std::int64_t left = n;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0 && left > 0) {
      uInt take = left > (1 << 30) ? (1u << 30) : static_cast<uInt>(left);
      z.avail_in = take;
      left -= take;
    }
    if (z.avail_out == 0) {
      std::size_t used = out.size();
      out.resize(used * 2);
      z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      z.avail_out = static_cast<uInt>(out.size() - used);
    }
    status = deflate(&z, left > 0 ? Z_NO_FLUSH : Z_FINISH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      deflateEnd(&z);
      ThrowInvalid();
    }
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The bytes of a stream's data as they are to be written: an in-memory
// source as it stands, a file source decrypted and limited to its /Length.
struct StreamBytes {
  std::string owned;
  std::string_view view;
};

// Fills `bytes` in place: its view may point into its own string.
void ReadStreamBytes(const Object& dictionary, StreamBytes& bytes) {
  const StreamInfo* info = dictionary.DictValue()->stream.get();
  if (auto* memory = dynamic_cast<MemoryStream*>(info->source)) {
    bytes.view = std::string_view(reinterpret_cast<const char*>(memory->Data()),
                                  static_cast<std::size_t>(memory->Length()));
    return;
  }
  Object copy = dictionary;
  std::unique_ptr<Stream> raw(Object::OpenStream(copy, 0));
  char chunk[65536];
  for (;;) {
    std::int64_t n = raw->Read(chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.owned.append(chunk, static_cast<std::size_t>(n));
  }
  bytes.view = bytes.owned;
}

bool IsStreamDict(const Object& object) {
  return object.Type() == PDFOBJ_DICT && object.DictValue()->stream && object.DictValue()->stream->source;
}

}  // namespace

// --- Building -------------------------------------------------------------

Document* Document::Create(const char* path) {
  auto document = std::make_unique<Document>();
  document->path = path;
  try {
    document->fileStream = new AtomicOutputStream(path, 0);
  } catch (PDFIO_ERROR_CODE) {
    return nullptr;
  }
  document->fileStream->SetBuffer(nullptr, 4096);
  // Object 0 heads the free list of the written table.
  std::int32_t number;
  document->NewObjectSlot(number)->generation = 65535;
  return document.release();
}

XrefSlot* Document::NewObjectSlot(std::int32_t& number) {
  DropPageIndex();  // the new object may be a page or a node
  if (!openSection) {
    if (nextObjectNumber > kMaxObjectNumber) ThrowLimitError();
    auto* section = new XrefSection(nextObjectNumber, kSectionSlots);
    for (XrefSlot& slot : section->slots) slot.value.Clear();  // loaded, empty
    // Newest first, as the reader orders sections: a new object is never
    // hidden by an older section that happens to cover its number.
    section->next = sections;
    sections = section;
    newSections.push_back(section);
    openSection = section;
  }
  number = nextObjectNumber++;
  XrefSlot* slot = &openSection->slots[number - openSection->first];
  if (number - openSection->first + 1 == openSection->count) openSection = nullptr;
  return slot;
}

void Document::CloseNewSection() {
  if (!openSection) return;
  openSection->count = nextObjectNumber - openSection->first;
  openSection->slots.resize(openSection->count);
  openSection = nullptr;
}

Object& Document::AddObject(Object& reference, const Object& value) {
  std::int32_t number;
  XrefSlot* slot = NewObjectSlot(number);
  slot->value = value;
  reference = Object::Ref(number, 0, this);
  return reference;
}

void SetReferencedObject(const Object& reference, const Object& value) {
  if (reference.Type() != PDFOBJ_REF || value.Type() == PDFOBJ_REF || !reference.RefDocument()) ThrowTypeError();
  const Object* slot = reference.RefDocument()->LoadObject(reference);
  reference.RefDocument()->DropPageIndex();
  *const_cast<Object*>(slot) = value;
}

void AttachStreamData(const Object& reference, Object& dictionary, MemoryStream* data, int compress) {
  std::unique_ptr<MemoryStream> owned(data);
  if (reference.Type() != PDFOBJ_REF || dictionary.Type() != PDFOBJ_DICT || !owned) ThrowTypeError();
  std::int64_t n = owned->Length();
  Object filter;
  dictionary.Lookup(filter, Atom(NameId::kFilter));
  // Data that already carries a filter of the caller's is left as it is.
  if (compress && n > 20 && filter.IsNull()) {
    std::string packed = Deflate(owned->Data(), n);
    if (static_cast<std::int64_t>(packed.size()) + 20 < n) {
      auto replacement = std::make_unique<MemoryStream>();
      replacement->Write(packed.data(), static_cast<std::int64_t>(packed.size()));
      owned = std::move(replacement);
      n = static_cast<std::int64_t>(packed.size());
      dictionary.SetKey(Atom(NameId::kFilter), Object::NameObject(Atom(NameId::kFlateDecode)));
    }
  }
  if (n > INT32_MAX) ThrowLimitError();
  dictionary.SetKey(Atom(NameId::kLength), Object::Int(static_cast<std::int32_t>(n)));
  auto info = std::make_unique<StreamInfo>();
  info->source = owned.release();
  info->offset = -1;  // owned, read from its start
  info->number = reference.RefNumber();
  info->generation = reference.RefGeneration();
  info->document = reference.RefDocument();
  dictionary.DictValue()->stream = std::move(info);
  SetReferencedObject(reference, dictionary);
}

// --- Saving ---------------------------------------------------------------

void Document::Save(Stream* out) {
  // A document opened read-only has no output.
  if (!out) ThrowIoError();
  // New objects would go out in clear text under the old /Encrypt, which
  // readers would then "decrypt" into garbage: refuse the update.
  Object encrypt;
  if (Trailer().Type() == PDFOBJ_DICT) Trailer().Lookup(encrypt, Atom(NameId::kEncrypt));
  if (stringCrypt.method != kCryptNone || streamCrypt.method != kCryptNone || !encrypt.IsNull()) ThrowInvalid();

  const int depth = StackCount();
  try {
    // An old object of this document that leads to a copied one is copied
    // too, and which is found first depends on the order of the walk: walk
    // again until no further copy is made (each walk is linear).
    std::uint32_t copies;
    do {
      copies = importMap.Count();
      ImportAll();
    } while (importMap.Count() != copies && size > 0);
    CloseNewSection();
    objectsToWrite = 0;
    for (XrefSection* section : newSections) objectsToWrite += section->count;
    objectsWritten = 0;
    const std::int32_t total = objectsToWrite;
    if (progressCallback && progressCallback(0, total) == 0) {
      Discard();
      return;
    }
    if (total != 0) {
      int done = usesXrefStreams ? WriteXrefStream(out) : WriteXrefTableAndTrailer(out);
      if (!done) return;  // cancelled: the document has discarded its output
      out->Flush();
    }
    if (progressCallback && progressCallback(total, total) == 0) {
      Discard();
      return;
    }
    if (auto* atomic = dynamic_cast<AtomicOutputStream*>(out)) atomic->Commit();
  } catch (...) {
    // Nothing of a failed save reaches the file; the new objects stay new,
    // so that a later save writes them again.
    if (auto* atomic = dynamic_cast<AtomicOutputStream*>(out)) atomic->Abandon();
    for (XrefSection* section : newSections)
      for (XrefSlot& slot : section->slots) slot.offset = 0;
    PopTo(depth);
    writerSpace = false;
    throw;
  }
  // Everything written is old now.
  size = nextObjectNumber;
  newSections.clear();
}

void Document::WriteHeader(Stream* out) {
  if (out->Tell() != 0) return;
  out->Printf("%%PDF-1.%d\r\n", minorVersion);
  out->WriteString("%\xC2\x98\xDF\x95\r\n");
}

int Document::WriteNewObjects(Stream* out) {
  CloseNewSection();
  WriteHeader(out);
  for (XrefSection* section : newSections) {
    for (std::int32_t i = 0; i < section->count; ++i) {
      XrefSlot& slot = section->slots[i];
      const PDFIO_OBJECT_TYPE type = slot.value.Type();
      if (type != PDFOBJ_NULL && type != PDFOBJ_MARK && type != PDFOBJ_XREF_ENTRY && slot.offset == 0)
        WriteIndirectObject(slot, section->first + i, out);
      ++objectsWritten;
      if (progressCallback && progressCallback(objectsWritten, objectsToWrite) == 0) {
        Discard();
        return 0;
      }
    }
  }
  return 1;
}

void Document::WriteIndirectObject(XrefSlot& slot, std::int32_t number, Stream* out) {
  if (slot.offset != 0) return;
  if (slot.value.Type() == PDFOBJ_REF) out->Printf("%% ref: %d\n", slot.value.RefNumber());
  slot.offset = out->Tell();
  out->Printf("%d 0 obj\r\n", number);
  writerSpace = false;
  WriteObject(slot.value, out);
  if (!IsStreamDict(slot.value)) out->WriteString("\r\n");
  out->WriteString("endobj\r\n");
}

// The /ID pair: the first string is kept from the document's identifier
// when it has one; the second is the digest of the bytes written so far,
// stamped.
void Document::WriteTrailerId(bool stamped, Stream* out) {
  out->Flush();
  MD5Context context = out->Digest();
  std::uint8_t digest[16];
  MD5Final(digest, &context);
  if (stamped) StampId(digest);
  Object second = Object::NewString(digest, 16);
  Object first = second;
  Object identifier = fileIdentifier;
  if (Object::Resolve(identifier) == PDFOBJ_ARRAY && identifier.GetCount() > 0) {
    Object kept;
    identifier.GetAt(kept, 0);
    if (Object::Resolve(kept) == PDFOBJ_STRING) first = kept;
  }
  PushName(Atom(NameId::kID));
  PushMark();
  PushObject(first);
  PushObject(second);
  MakeArray();
}

namespace {

// The trailer entries every section gets, then the user's extra entries
// (those that the writer sets itself are not taken twice).
void PushTrailerEntries(Document& document) {
  PushName(Atom(NameId::kSize));
  PushInt(document.nextObjectNumber);
  if (!document.rootReference.IsNull()) {
    PushName(Atom(NameId::kRoot));
    PushObject(document.rootReference);
  }
  if (document.extraTrailer.Type() != PDFOBJ_DICT) return;
  static const int kOwn[] = {NameId::kSize, NameId::kRoot, NameId::kID, NameId::kPrev, NameId::kEncrypt,
                             NameId::kType, NameId::kIndex, NameId::kW, NameId::kLength, NameId::kFilter};
  for (DictSlot& slot : document.extraTrailer.DictValue()->slots) {
    if (!slot.key) continue;
    bool own = false;
    for (int id : kOwn) own = own || slot.key == Atom(id);
    if (own) continue;
    PushName(slot.key);
    PushObject(slot.value);
  }
}

// The /Prev entry of an update's trailer or cross-reference stream: the
// previous section's offset, which a PDF integer must be able to hold.
void PushPrevEntry(std::int64_t startxref) {
  if (startxref == 0) return;
  if (startxref > INT32_MAX) ThrowLimitError();
  PushName(Atom(NameId::kPrev));
  PushInt(static_cast<std::int32_t>(startxref));
}

}  // namespace

int Document::WriteXrefTableAndTrailer(Stream* out) {
  if (!WriteNewObjects(out)) return 0;
  const std::int64_t xrefOffset = out->Tell();
  out->WriteString("xref\r\n");
  for (std::size_t i = 0; i < newSections.size();) {
    // Sections that follow each other without a gap make one subsection.
    std::size_t j = i;
    std::int32_t count = 0;
    while (j < newSections.size() && newSections[j]->first == newSections[i]->first + count)
      count += newSections[j++]->count;
    out->Printf("%d %d\r\n", newSections[i]->first, count);
    for (; i < j; ++i)
      for (const XrefSlot& slot : newSections[i]->slots) {
        if (slot.offset != 0)
          out->Printf("%010lld %05d n\r\n", static_cast<long long>(slot.offset), slot.generation);
        else
          out->WriteString("0000000000 65535 f\r\n");
      }
  }
  out->Flush();
  out->WriteString("trailer\r\n");
  PushMark();
  PushTrailerEntries(*this);
  WriteTrailerId(true, out);
  PushPrevEntry(startxref);
  MakeDict(2);
  Object trailer;
  PopObject(trailer);
  newSections.front()->trailer = trailer;
  trailer.Lookup(fileIdentifier, Atom(NameId::kID));
  writerSpace = false;
  WriteObject(trailer, out);
  out->Printf("\r\nstartxref\r\n%lld\r\n%%%%EOF\r\n", static_cast<long long>(xrefOffset));
  startxref = xrefOffset;
  return 1;
}

int Document::WriteXrefStream(Stream* out) {
  Object reference;
  AddObject(reference, Object());
  if (!WriteNewObjects(out)) return 0;
  const std::int32_t number = reference.RefNumber();
  XrefSlot* own = FindXrefSlot(number, 0);
  const std::int64_t offset = out->Tell();
  own->offset = offset;
  out->Printf("%d 0 obj\r\n", number);

  PushMark();
  PushTrailerEntries(*this);
  PushName(Atom(NameId::kType));
  PushName(Atom(NameId::kXRef));
  PushName(Atom(NameId::kIndex));
  PushMark();
  for (XrefSection* section : newSections) {
    PushInt(section->first);
    PushInt(section->count);
  }
  MakeArray();
  PushName(Atom(NameId::kW));
  PushMark();
  PushInt(1);
  PushInt(4);
  PushInt(1);
  MakeArray();
  // Stamped like a table's trailer: every file this library writes carries
  // the stamp, an update of a work file included.
  WriteTrailerId(true, out);
  PushPrevEntry(startxref);
  MakeDict(2);
  Object dictionary;
  PopObject(dictionary);

  // Six bytes an entry: type 1, the offset big-endian, generation 0; a free
  // or unwritten slot is all zeros. The end of line that follows the data
  // is written outside /Length, where readers expect it.
  auto data = std::make_unique<MemoryStream>();
  for (XrefSection* section : newSections)
    for (const XrefSlot& slot : section->slots) {
      std::uint8_t entry[6] = {0, 0, 0, 0, 0, 0};
      if (slot.offset >= 1) {
        if (slot.offset > kMaxStreamOffset) ThrowLimitError();
        entry[0] = 1;
        for (int k = 0; k < 4; ++k) entry[1 + k] = static_cast<std::uint8_t>(slot.offset >> (8 * (3 - k)));
      }
      data->Write(entry, 6);
    }
  AttachStreamData(reference, dictionary, data.release(), 0);
  newSections.front()->trailer = dictionary;
  dictionary.Lookup(fileIdentifier, Atom(NameId::kID));
  writerSpace = false;
  WriteObject(dictionary, out);
  out->Printf("endobj\r\nstartxref\r\n%lld\r\n%%%%EOF\r\n", static_cast<long long>(offset));
  startxref = offset;
  return 1;
}

// --- The object writer ------------------------------------------------------

void Document::WriteObject(const Object& object, Stream* out) { WriteValue(object, out, 0); }

void Document::WriteValue(const Object& object, Stream* out, int depth) {
  if (depth > kMaxNesting) ThrowLimitError();
  auto spaced = [&] {
    if (writerSpace) out->PutC(' ');
    writerSpace = true;
  };
  switch (object.Type()) {
    case PDFOBJ_NULL:
      spaced();
      out->WriteString("null");
      return;
    case PDFOBJ_BOOL:
      spaced();
      out->WriteString(object.IntValue() ? "true" : "false");
      return;
    case PDFOBJ_INT:
      spaced();
      out->Printf("%d", object.IntValue());
      return;
    case PDFOBJ_REAL:
      // Raises PDFIO_ERR_INVALID for NaN and infinities.
      if (writerSpace) out->PutC(' ');
      out->WriteReal(object.RealValue());
      writerSpace = true;
      return;
    case PDFOBJ_REF: {
      Object target = object;
      for (int steps = 0;; ++steps) {
        Object mapped;
        if (!LookupImported(target, mapped)) break;
        if (steps >= kMaxMappingSteps) ThrowInvalid();
        target = mapped;
      }
      // A reference into another document that was never imported cannot
      // be written.
      if (target.RefDocument() != this) ThrowInvalid();
      spaced();
      out->Printf("%d %d R", target.RefNumber(), target.RefGeneration());
      return;
    }
    case PDFOBJ_KEYWORD:
      spaced();
      WriteNameText(object.AtomValue(), out);
      return;
    case PDFOBJ_NAME:
      out->PutC('/');
      WriteNameText(object.AtomValue(), out);
      writerSpace = true;
      return;
    case PDFOBJ_ARRAY:
      out->PutC('[');
      writerSpace = false;
      for (const Object& item : object.ArrayValue()->items) WriteValue(item, out, depth + 1);
      out->PutC(']');
      writerSpace = false;
      return;
    case PDFOBJ_STRING:
      WriteStringObject(object.StringBytes(), out);
      writerSpace = false;
      return;
    case PDFOBJ_DICT: {
      const bool isStream = IsStreamDict(object);
      StreamBytes data;
      if (isStream) ReadStreamBytes(object, data);
      out->WriteString("<<");
      writerSpace = false;
      bool hasLength = false;
      const auto& slots = object.DictValue()->slots;
      for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].key) continue;
        if (i != 0) out->WriteString("\r\n");
        out->PutC('/');
        WriteNameText(slots[i].key, out);
        writerSpace = true;
        if (isStream && slots[i].key == Atom(NameId::kLength)) {
          // The length of what is written, whatever the source claimed.
          hasLength = true;
          WriteValue(Object::Int(static_cast<std::int32_t>(data.view.size())), out, depth + 1);
        } else {
          WriteValue(slots[i].value, out, depth + 1);
        }
      }
      if (isStream && !hasLength) out->Printf("\r\n/Length %d", static_cast<std::int32_t>(data.view.size()));
      out->WriteString(">>");
      writerSpace = false;
      if (isStream) WriteStreamData(data.view, out);
      return;
    }
    case PDFOBJ_MARK:
    case PDFOBJ_XREF_ENTRY:
      out->Printf("%% ? %d\r\n", static_cast<int>(object.Type()));
      ThrowInvalid();
  }
  ThrowInvalid();
}

void Document::WriteNameText(const Name* atom, Stream* out) {
  for (unsigned char c : atom->View()) {
    if (c <= 0x20 || c >= 0x7F || std::strchr("#%()/<>[]{}", c))
      out->Printf("#%02X", c);
    else
      out->PutC(c);
  }
}

void Document::WriteStringObject(std::string_view bytes, Stream* out) {
  std::int64_t literal = 0;
  for (unsigned char c : bytes) {
    literal += 1;
    if (c <= 7 || c == 11 || (c >= 14 && c <= 31) || c >= 127)
      literal += 3;
    else if (c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 40 || c == 41 || c == 92)
      literal += 1;
  }
  if (2 * static_cast<std::int64_t>(bytes.size()) < literal) {
    static const char kHex[] = "0123456789abcdef";
    out->PutC('<');
    for (unsigned char c : bytes) {
      out->PutC(kHex[c >> 4]);
      out->PutC(kHex[c & 15]);
    }
    out->PutC('>');
    return;
  }
  out->PutC('(');
  for (unsigned char c : bytes) {
    switch (c) {
      case 8: out->WriteString("\\b"); break;
      case 9: out->WriteString("\\t"); break;
      case 10: out->WriteString("\\n"); break;
      case 12: out->WriteString("\\f"); break;
      case 13: out->WriteString("\\r"); break;
      case 40: out->WriteString("\\("); break;
      case 41: out->WriteString("\\)"); break;
      case 92: out->WriteString("\\\\"); break;
      default:
        if (c <= 7 || c == 11 || (c >= 14 && c <= 31) || c >= 127)
          out->Printf("\\%03o", c);
        else
          out->PutC(c);
    }
  }
  out->PutC(')');
}

void Document::WriteStreamData(std::string_view data, Stream* out) {
  out->WriteString("\r\nstream\r\n");
  out->Write(data.data(), static_cast<std::int64_t>(data.size()));
  out->WriteString("\r\nendstream\r\n");
}

void Document::WriteStreamBody(const Object& dictionary, Stream* out) {
  if (!IsStreamDict(dictionary)) ThrowTypeError();
  StreamBytes data;
  ReadStreamBytes(dictionary, data);
  WriteStreamData(data.view, out);
}

// --- The stamp ------------------------------------------------------------

bool Document::HasWorkFileStamp() {
  Object identifier = fileIdentifier;
  if (Object::Resolve(identifier) != PDFOBJ_ARRAY || identifier.GetCount() < 2) return false;
  Object second;
  identifier.GetAt(second, 1);
  if (Object::Resolve(second) != PDFOBJ_STRING) return false;
  std::string_view bytes = second.StringBytes();
  return IsStampedId(bytes.data(), bytes.size());
}

}  // namespace PDFIO
