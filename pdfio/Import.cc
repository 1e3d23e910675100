// Importing: before a save, every object of another open document that the
// new objects reach is copied into this document once, and references to
// scalars are replaced by their values, so that the written file stands on
// its own. CheckImport walks the same way ahead of the save and copies
// nothing.
#include "pdfio/Document.h"
#include "pdfio/Limits.h"

namespace PDFIO {
namespace {

// One pass per import; a slot whose mark equals it has been walked.
std::uint32_t gImportPass = 0;

// References followed in one walk before it is refused. Real files chain a
// few hundred at most (outline items linked by /Next); the bound keeps the
// recursion off the end of the C stack.
constexpr int kMaxImportDepth = 4096;

// A copy of a foreign document's value whose arrays and dictionaries are
// its own, so that inlining references to scalars in the copy leaves the
// source's loaded objects as they were. Strings and stream data stay shared
// (the import never changes them); a stream whose data lives in memory keeps
// its dictionary shared too, since only that dictionary owns the data.
Object CopyContainers(const Object& value, int depth) {
  if (depth > kMaxImportDepth) ThrowLimitError();
  switch (value.Type()) {
    case PDFOBJ_ARRAY: {
      const std::vector<Object>& items = value.ArrayValue()->items;
      Object copy = Object::NewArray(items.size());
      std::vector<Object>& target = copy.ArrayValue()->items;
      for (std::size_t i = 0; i < items.size(); ++i) target[i] = CopyContainers(items[i], depth + 1);
      return copy;
    }
    case PDFOBJ_DICT: {
      const DictData* dict = value.DictValue();
      if (dict->stream && dict->stream->offset < 0) return value;
      Object copy = Object::NewDict(dict->slots.size());
      DictData* target = copy.DictValue();
      for (std::size_t i = 0; i < dict->slots.size(); ++i) {
        const DictSlot& slot = dict->slots[i];
        if (!slot.key) continue;
        slot.key->AddRef();
        target->slots[i].key = slot.key;
        target->slots[i].value = CopyContainers(slot.value, depth + 1);
      }
      if (dict->stream) target->stream = std::make_unique<StreamInfo>(*dict->stream);
      return copy;
    }
    default:
      return value;
  }
}

bool IsScalar(PDFIO_OBJECT_TYPE type) {
  return type == PDFOBJ_NULL || type == PDFOBJ_BOOL || type == PDFOBJ_INT || type == PDFOBJ_REAL ||
         type == PDFOBJ_KEYWORD || type == PDFOBJ_NAME;
}

}  // namespace

void Document::ImportAll() {
  ++gImportPass;
  ImportObject(rootReference);
  ImportObject(extraTrailer);
}

bool Document::ImportObject(Object& object) { return ImportObject(object, 0); }

bool Document::ImportObject(Object& object, int depth) {
  if (depth > kMaxImportDepth) ThrowLimitError();
  switch (object.Type()) {
    case PDFOBJ_ARRAY: {
      bool reaches = false;
      for (Object& item : object.ArrayValue()->items) reaches |= ImportObject(item, depth + 1);
      return reaches;
    }
    case PDFOBJ_DICT: {
      bool reaches = false;
      for (DictSlot& slot : object.DictValue()->slots)
        if (slot.key) reaches |= ImportObject(slot.value, depth + 1);
      return reaches;
    }
    case PDFOBJ_REF:
      break;
    default:
      return false;
  }

  Document* owner = nullptr;
  const Object* loaded = LoadForImport(object, owner);
  const std::int32_t number = object.RefNumber();
  const std::int32_t generation = object.RefGeneration();

  Object candidate;
  const bool imported = LookupImported(object, candidate);
  if (!imported) candidate = owner == this ? *loaded : CopyContainers(*loaded, depth);
  const bool isNew = owner == this && number >= size;

  if (!(importOptions & 1)) {
    Object value = candidate;
    Object::Resolve(value);
    if (IsScalar(value.Type())) {
      object = value;
      return false;
    }
  }

  // The value reaches a new object of this document: an imported one, or
  // one made since the last save.
  bool reaches = imported || isNew;
  XrefSlot* slot = owner->FindXrefSlot(number, generation);
  if (!slot || slot->passMark == gImportPass) return reaches;
  slot->passMark = gImportPass;
  reaches = ImportObject(candidate, depth + 1) || reaches;

  // Objects of other documents are copied; so are old objects of this one
  // that now lead to new objects (the updated copies replace them through
  // the map when references are written).
  if (!imported && (owner != this || (number < size && reaches))) {
    std::int32_t fresh;
    XrefSlot* target = NewObjectSlot(fresh);
    target->value = owner == this ? *loaded : candidate;
    Object ignored;
    RecordImported(object, fresh, ignored);
    if (owner != this && owner->minorVersion > minorVersion && owner->majorVersion == 1)
      minorVersion = owner->minorVersion;
    reaches = true;
  }
  return reaches;
}

// Follows `reference` for a copy: a chain of references collapses into its
// last link, which `reference` becomes, and `owner` its document. Returns
// the loaded value.
const Object* Document::LoadForImport(Object& reference, Document*& owner) {
  auto checked = [this](const Object& link) {
    Document* document = link.RefDocument();
    // A new number that was never given out names nothing that can be written.
    if (!document || (document == this && link.RefNumber() >= size && link.RefNumber() >= nextObjectNumber))
      ThrowInvalid();
    return document;
  };
  owner = checked(reference);
  // A source closed before the save has nothing left to copy.
  if (owner != this && !owner->fileStream) ThrowInvalid();
  const Object* loaded = owner->LoadObject(reference);
  for (int links = 0; loaded->Type() == PDFOBJ_REF; ++links) {
    if (links >= kMaxResolveLoads) ThrowInvalid();
    reference = Object(*loaded);
    owner = checked(reference);
    loaded = owner->LoadObject(reference);
  }
  return loaded;
}

void Document::CheckImport(const Object& value) {
  // A failed walk may have passed objects it had only begun: none counts.
  try {
    CheckImport(value, 0);
  } catch (...) {
    checkedImports.clear();
    throw;
  }
}

// As ImportObject walks, to the same depth.
void Document::CheckImport(const Object& value, int depth) {
  if (depth > kMaxImportDepth) ThrowLimitError();
  switch (value.Type()) {
    case PDFOBJ_ARRAY:
      for (const Object& item : value.ArrayValue()->items) CheckImport(item, depth + 1);
      return;
    case PDFOBJ_DICT: {
      const DictData* dict = value.DictValue();
      // The save writes a file's stream data as long as its /Length says.
      if (dict->stream && dict->stream->offset >= 0) {
        Object length;
        value.Lookup(length, Atom(NameId::kLength));
        Document* owner = nullptr;
        if (length.Type() == PDFOBJ_REF) length = *LoadForImport(length, owner);
        if (length.Type() != PDFOBJ_INT) ThrowTypeError();
      }
      for (const DictSlot& slot : dict->slots)
        if (slot.key) CheckImport(slot.value, depth + 1);
      return;
    }
    case PDFOBJ_REF:
      break;
    default:
      return;
  }
  // This document's own objects are the writer's, made as they are.
  if (value.RefDocument() == this) return;
  const auto first = std::make_tuple(value.RefDocument(), value.RefNumber(), value.RefGeneration());
  if (checkedImports.count(first)) return;
  Object link = value;
  Document* owner = nullptr;
  const Object* loaded = LoadForImport(link, owner);
  if (owner == this) return;
  // The chain's last link is walked once, whichever chain leads there.
  const bool fresh = checkedImports.insert({owner, link.RefNumber(), link.RefGeneration()}).second;
  checkedImports.insert(first);
  if (fresh) CheckImport(*loaded, depth + 1);
}

bool Document::LookupImported(const Object& reference, Object& out) const {
  const std::int32_t number =
      importMap.Lookup(reference.RefNumber(), reference.RefGeneration(), reference.RefDocument());
  if (number < 0) return false;
  out = Object::Ref(number, 0, const_cast<Document*>(this));
  return true;
}

void Document::RecordImported(const Object& reference, std::int32_t number, Object& out) {
  importMap.Insert(reference.RefNumber(), reference.RefGeneration(), reference.RefDocument(), number);
  out = Object::Ref(number, 0, this);
}

}  // namespace PDFIO
