/*
 * Implements the tagged Object value: factories for scalars and new counted payloads, copy and
 * move that keep the payload reference counts right, resolution of indirect references through
 * their Document, and typed getters and setters that throw on a type or range mismatch. Most
 * readers first call Resolve, which rewrites the Object it is given from a reference into the
 * referred value. Dictionaries are slot vectors searched by Name pointer identity. Arrays and
 * dictionaries are freed through a shared work list, so releasing deeply nested values does not
 * grow the call stack.
 */
#include "pdfio/Object.h"

#include <cstring>

#include "pdfio/Document.h"
#include "pdfio/Limits.h"
#include "pdfio/Stream.h"

namespace PDFIO {
namespace {

// Arrays and dictionaries are released through a work list, so that freeing
// a deeply nested value never recurses: a payload whose destructor releases
// its children only queues them while the outermost release drains the list.
std::vector<common::RefCounted*>& PendingReleases() {
  // Allocated once and never deleted, so the list stays usable even while other statics are being
  // destroyed.
  static auto* pending = new std::vector<common::RefCounted*>;
  return *pending;
}
bool g_draining = false;

void ReleaseComposite(common::RefCounted* payload) noexcept {
  // While other holders remain, Release only drops one count. Just the last reference goes through
  // the work list.
  if (payload->RefCount() > 1) {
    payload->Release();
    return;
  }
  auto& pending = PendingReleases();
  pending.push_back(payload);
  // A nested call comes from a payload's destructor releasing its children. It only queues them,
  // and the outermost loop frees them. For arrays A holding B holding C, releasing A queues B,
  // then the loop frees B and queues C, so the stack depth never grows with nesting.
  if (g_draining) return;
  g_draining = true;
  while (!pending.empty()) {
    common::RefCounted* next = pending.back();
    pending.pop_back();
    next->Release();
  }
  g_draining = false;
}

}  // namespace

// Only counted payloads gain a reference. Scalars, references and marks are plain bits.
void Object::AddPayloadRef() const noexcept {
  switch (type_) {
    case PDFOBJ_KEYWORD:
    case PDFOBJ_NAME: u_.name->AddRef(); break;
    case PDFOBJ_ARRAY: u_.array->AddRef(); break;
    case PDFOBJ_STRING: u_.string->AddRef(); break;
    case PDFOBJ_DICT: u_.dict->AddRef(); break;
    default: break;
  }
}

void Object::ReleasePayload() noexcept {
  switch (type_) {
    case PDFOBJ_KEYWORD:
    case PDFOBJ_NAME: u_.name->Release(); break;
    case PDFOBJ_STRING: u_.string->Release(); break;
    case PDFOBJ_ARRAY: ReleaseComposite(u_.array); break;
    case PDFOBJ_DICT: ReleaseComposite(u_.dict); break;
    default: break;
  }
}

Object& Object::operator=(const Object& other) noexcept {
  // The new payload gains its reference first: self-assignment of the last
  // holder must not free the payload.
  other.AddPayloadRef();
  Payload u = other.u_;
  PDFIO_OBJECT_TYPE t = other.type_;
  // The old payload is released only after the new one has been copied out and counted.
  if (IsCounted()) ReleasePayload();
  u_ = u;
  type_ = t;
  return *this;
}

Object& Object::operator=(Object&& other) noexcept {
  if (this == &other) return *this;
  Payload u = other.u_;
  PDFIO_OBJECT_TYPE t = other.type_;
  // Marking the source null keeps its destructor from releasing the payload that has just moved
  // here.
  other.type_ = PDFOBJ_NULL;
  if (IsCounted()) ReleasePayload();
  u_ = u;
  type_ = t;
  return *this;
}

void Object::Clear() noexcept {
  if (IsCounted()) ReleasePayload();
  type_ = PDFOBJ_NULL;
  // The ref member covers the whole 16-byte payload, so this zeroes all of it.
  u_.ref = {0, 0, nullptr};
}

Object Object::Int(std::int32_t value) {
  Object o;
  o.type_ = PDFOBJ_INT;
  o.u_.i = value;
  return o;
}

Object Object::Real(double value) {
  Object o;
  o.type_ = PDFOBJ_REAL;
  o.u_.r = value;
  return o;
}

Object Object::Bool(bool value) {
  Object o;
  o.type_ = PDFOBJ_BOOL;
  // A bool is stored as 0 or 1 in the int field and read through IntValue.
  o.u_.i = value ? 1 : 0;
  return o;
}

Object Object::Ref(std::int32_t number, std::int32_t generation, Document* document) {
  Object o;
  o.type_ = PDFOBJ_REF;
  o.u_.ref = {number, generation, document};
  return o;
}

Object Object::Mark() {
  Object o;
  o.type_ = PDFOBJ_MARK;
  return o;
}

Object Object::XrefEntry(std::int32_t kind) {
  Object o;
  o.type_ = PDFOBJ_XREF_ENTRY;
  o.u_.i = kind;
  return o;
}

Object Object::NameObject(Name* atom) {
  Object o;
  o.SetName(atom);
  return o;
}

Object Object::Keyword(Name* atom) {
  Object o;
  // The Object takes its own reference, and the caller keeps its own.
  atom->AddRef();
  o.type_ = PDFOBJ_KEYWORD;
  o.u_.name = atom;
  return o;
}

Object Object::NewArray(std::size_t count) {
  auto* data = new ArrayData;
  data->items.resize(count);
  // The returned Object holds the reference taken here.
  data->AddRef();
  Object o;
  o.type_ = PDFOBJ_ARRAY;
  o.u_.array = data;
  return o;
}

Object Object::NewString(const void* bytes, std::size_t length) {
  auto* data = new StringData;
  // Copied by length, so embedded zero bytes are kept.
  data->bytes.assign(static_cast<const char*>(bytes), length);
  data->AddRef();
  Object o;
  o.type_ = PDFOBJ_STRING;
  o.u_.string = data;
  return o;
}

Object Object::NewDict(std::size_t slots) {
  auto* data = new DictData;
  data->slots.resize(slots);
  data->AddRef();
  Object o;
  o.type_ = PDFOBJ_DICT;
  o.u_.dict = data;
  return o;
}

std::string_view Object::StringBytes() const {
  if (type_ != PDFOBJ_STRING) return {};
  return u_.string->bytes;
}

void Object::SetName(Name* atom) {
  // The reference is taken before Clear, so setting the same name again on its only holder cannot
  // free it.
  atom->AddRef();
  Clear();
  type_ = PDFOBJ_NAME;
  u_.name = atom;
}

// The length comes from strlen, so the text ends at its first zero byte.
void Object::SetString(const char* text) { *this = NewString(text, std::strlen(text)); }

// Each step loads one reference and replaces the object with a copy of the loaded value. For
// example, ref 5 0 pointing to ref 7 0, which holds Int 3, takes two loads and leaves Int 3. A
// reference with no document becomes null without any load.
PDFIO_OBJECT_TYPE Object::Resolve(Object& object) {
  int loads = 0;
  while (object.type_ == PDFOBJ_REF) {
    Document* document = object.u_.ref.document;
    if (!document) {
      object.Clear();
      break;
    }
    if (loads == kMaxResolveLoads) ThrowInvalid();
    ++loads;
    const Object* value = document->LoadObject(object);
    // A slot that stays unloaded (an object stream without the object) and
    // a missing object both read as null.
    if (!value || value->type_ == PDFOBJ_XREF_ENTRY)
      object.Clear();
    else
      object = *value;
  }
  return object.type_;
}

std::int32_t Object::GetInt() {
  // Resolves the receiver in place. A reference receiver becomes its value, and a real is
  // rejected.
  if (Resolve(*this) != PDFOBJ_INT) ThrowTypeError();
  return u_.i;
}

double Object::GetNumber() {
  switch (Resolve(*this)) {
    case PDFOBJ_INT: return u_.i;
    case PDFOBJ_REAL: return u_.r;
    default: ThrowTypeError();
  }
}

char* Object::GetString(char* buffer, std::size_t size) {
  if (Resolve(*this) != PDFOBJ_STRING) ThrowTypeError();
  const std::string& bytes = u_.string->bytes;
  // The buffer must hold the bytes plus a terminator: 5 bytes need a size of at least 6.
  if (bytes.size() >= size) ThrowRangeError();
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = 0;
  return buffer;
}

DictData* Object::GetDictData() const {
  if (type_ == PDFOBJ_DICT) return u_.dict;
  if (type_ == PDFOBJ_REF) {
    Object copy(*this);
    if (Resolve(copy) == PDFOBJ_DICT) return copy.u_.dict;  // kept alive by the document
  }
  ThrowTypeError();
}

Object& Object::Lookup(Object& out, Name* atom) const {
  // Throws unless the receiver is, or refers to, a dictionary. The found value is returned
  // unresolved.
  DictSlot* slot = GetDictData()->Find(atom);
  if (slot)
    out = slot->value;
  else
    out.Clear();
  return out;
}

Object& Object::GetByKey(Object& out, const Object& key) {
  switch (Resolve(*this)) {
    case PDFOBJ_ARRAY: {
      // The key is resolved on a copy, so the caller's key keeps its reference form.
      Object index(key);
      Resolve(index);
      if (index.type_ != PDFOBJ_INT || index.u_.i < 0 ||
          static_cast<std::size_t>(index.u_.i) >= u_.array->items.size())
        ThrowRangeError();
      out = u_.array->items[index.u_.i];
      return out;
    }
    case PDFOBJ_DICT: {
      Object name(key);
      if (Resolve(name) != PDFOBJ_NAME) ThrowTypeError();
      return Lookup(out, name.u_.name);
    }
    default: ThrowTypeError();
  }
}

Object& Object::GetAt(Object& out, int index) {
  switch (Resolve(*this)) {
    case PDFOBJ_ARRAY:
      if (index < 0 || static_cast<std::size_t>(index) >= u_.array->items.size()) ThrowRangeError();
      out = u_.array->items[index];
      return out;
    case PDFOBJ_DICT:
      // Indexes raw slots, empty ones included, which read as null. A dictionary with 3 slots and
      // 1 key has a count of 1, yet indexes 1 and 2 are valid.
      if (index < 0 || static_cast<std::size_t>(index) >= u_.dict->slots.size()) ThrowRangeError();
      out = u_.dict->slots[index].value;
      return out;
    default: ThrowTypeError();
  }
}

int Object::GetCount() const {
  Object copy(*this);
  // Resolves a copy, so this const method leaves the receiver as it is. A missing object counts as
  // 0.
  switch (Resolve(copy)) {
    case PDFOBJ_NULL: return 0;
    case PDFOBJ_ARRAY: return static_cast<int>(copy.u_.array->items.size());
    case PDFOBJ_DICT: return copy.u_.dict->UsedSlots();
    default: ThrowTypeError();
  }
}

int Object::GetNameIndex() const {
  if (type_ == PDFOBJ_NAME) return u_.name->Index();
  if (type_ == PDFOBJ_REF) {
    Object copy(*this);
    if (Resolve(copy) == PDFOBJ_NAME) return copy.u_.name->Index();
  }
  // Anything that is not a name gives -1 instead of throwing.
  return -1;
}

// Names are compared as atom pointers, not as text.
bool Object::IsName(Name* atom) { return Resolve(*this) == PDFOBJ_NAME && u_.name == atom; }

std::int32_t Object::GetIntValue(Name* key, std::int32_t defaultValue) const {
  Object value;
  Lookup(value, key);
  switch (Resolve(value)) {
    // Both an absent key and a reference to nothing give the default.
    case PDFOBJ_NULL: return defaultValue;
    case PDFOBJ_INT: return value.u_.i;
    default: ThrowTypeError();
  }
}

Object& Object::GetTyped(Object& out, Name* key, PDFIO_OBJECT_TYPE type) const {
  Lookup(out, key);
  PDFIO_OBJECT_TYPE found = Resolve(out);
  if (found == type) return out;
  // An absent key is reported as unsupported, a present one of another type as a type error.
  if (found == PDFOBJ_NULL) ThrowUnsupported();
  ThrowTypeError();
}

void Object::SetKey(Name* atom, const Object& value) {
  // A null receiver becomes an empty dictionary with 3 slots.
  if (type_ == PDFOBJ_NULL) *this = NewDict(3);
  DictData* dict = GetDictData();
  // The slot keeps its existing key reference; only the value changes.
  if (DictSlot* slot = dict->Find(atom)) {
    slot->value = value;
    return;
  }
  for (DictSlot& slot : dict->slots) {
    if (!slot.key) {
      atom->AddRef();
      slot.key = atom;
      slot.value = value;
      return;
    }
  }
  // When no slot is free the dictionary grows by 8: 3 full slots become 11, and the key goes into
  // slot 3.
  std::size_t first = dict->slots.size();
  dict->slots.resize(first + 8);
  atom->AddRef();
  dict->slots[first].key = atom;
  dict->slots[first].value = value;
}

void Object::Put(const Object& key, const Object& value) {
  PDFIO_OBJECT_TYPE type = Resolve(*this);
  Object k(key);
  PDFIO_OBJECT_TYPE keyType = Resolve(k);
  if ((type == PDFOBJ_NULL || type == PDFOBJ_DICT) && keyType == PDFOBJ_NAME) {
    SetKey(k.u_.name, value);
    return;
  }
  if (type == PDFOBJ_ARRAY && keyType == PDFOBJ_INT) {
    if (k.u_.i < 0 || static_cast<std::size_t>(k.u_.i) >= u_.array->items.size()) ThrowRangeError();
    u_.array->items[k.u_.i] = value;
    return;
  }
  ThrowTypeError();
}

StreamInfo& StreamInfo::operator=(const StreamInfo& other) {
  if (this == &other) return *this;
  source = other.source;
  // The copy shares the raw source pointer, so it is only usable while the original lives. Only
  // the original, with its negative offset, deletes the source.
  offset = other.offset < 0 ? 0 : other.offset;
  number = other.number;
  generation = other.generation;
  document = other.document;
  return *this;
}

StreamInfo::~StreamInfo() {
  if (offset < 0) delete source;
}

DictData::~DictData() {
  // Each key holds one reference. The values are released by their own destructors.
  for (DictSlot& slot : slots)
    if (slot.key) slot.key->Release();
}

DictSlot* DictData::Find(const Name* atom) {
  // Without this check a null atom would match the first empty slot.
  if (!atom) return nullptr;
  for (DictSlot& slot : slots)
    if (slot.key == atom) return &slot;
  return nullptr;
}

int DictData::UsedSlots() const {
  int used = 0;
  // Only keyed slots count, and the slot vector may be larger.
  for (const DictSlot& slot : slots) used += slot.key != nullptr;
  return used;
}

}  // namespace PDFIO
