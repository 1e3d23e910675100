// PDFIO::Object: the tagged value of everything the PDF library reads,
// builds or writes. Scalars live inline; arrays, strings and dictionaries
// (a dictionary with stream data is a stream) are shared, counted payloads.
//
// Payloads are shared and mutable: writing into an array or dictionary
// through one Object is seen by every Object that shares it, including the
// value a document keeps for a loaded object. Take a ShallowCopy before
// changing a dictionary that came from a document you do not mean to edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/RefCounted.h"
#include "pdfio/Error.h"
#include "pdfio/Name.h"

enum PDFIO_OBJECT_TYPE : std::uint8_t {
  PDFOBJ_NULL = 0,
  PDFOBJ_BOOL = 1,
  PDFOBJ_INT = 2,
  PDFOBJ_REAL = 3,
  PDFOBJ_REF = 4,
  PDFOBJ_KEYWORD = 5,
  PDFOBJ_NAME = 6,
  PDFOBJ_ARRAY = 7,
  PDFOBJ_STRING = 8,
  PDFOBJ_DICT = 9,
  PDFOBJ_MARK = 10,
  PDFOBJ_XREF_ENTRY = 11,  // a cross-reference slot whose object is not loaded
};

namespace PDFIO {

class Document;
class Stream;
struct ArrayData;
struct StringData;
struct DictData;

class Object {
public:
  Object() noexcept { u_.ref = {0, 0, nullptr}; }
  Object(const Object& other) noexcept : u_(other.u_), type_(other.type_) { AddPayloadRef(); }
  Object(Object&& other) noexcept : u_(other.u_), type_(other.type_) { other.type_ = PDFOBJ_NULL; }
  Object& operator=(const Object& other) noexcept;
  Object& operator=(Object&& other) noexcept;
  ~Object() {
    if (IsCounted()) ReleasePayload();
  }

  // Scalars and new payloads.
  static Object Int(std::int32_t value);
  static Object Real(double value);
  static Object Bool(bool value);
  static Object Ref(std::int32_t number, std::int32_t generation, Document* document);
  static Object Mark();
  static Object XrefEntry(std::int32_t kind);
  static Object NameObject(Name* atom);
  static Object Keyword(Name* atom);
  static Object NewArray(std::size_t count);                        // count nulls
  static Object NewString(const void* bytes, std::size_t length);  // a copy
  static Object NewString(std::string_view bytes) { return NewString(bytes.data(), bytes.size()); }
  static Object NewDict(std::size_t slots);                         // empty slots

  PDFIO_OBJECT_TYPE Type() const { return type_; }
  bool IsNull() const { return type_ == PDFOBJ_NULL; }

  // The raw payload; the caller has checked the type. No resolution.
  std::int32_t IntValue() const { return u_.i; }  // bool, int, xref-entry kind
  double RealValue() const { return u_.r; }
  std::int32_t RefNumber() const { return u_.ref.number; }
  std::int32_t RefGeneration() const { return u_.ref.generation; }
  Document* RefDocument() const { return u_.ref.document; }
  Name* AtomValue() const { return u_.name; }  // name or keyword
  ArrayData* ArrayValue() const { return u_.array; }
  StringData* StringValue() const { return u_.string; }
  DictData* DictValue() const { return u_.dict; }
  // Bytes of a string (empty for anything else).
  std::string_view StringBytes() const;

  // Releases the payload; the Object becomes null.
  void Clear() noexcept;
  void SetName(Name* atom);
  void SetString(const char* text);

  // Replaces a reference in place by the value it refers to, following
  // chains; a reference to nothing becomes null. Raises PDFIO_ERR_INVALID
  // when a chain needs more than 4,095 loads.
  static PDFIO_OBJECT_TYPE Resolve(Object& object);

  // Reading accessors (see the class comment on in-place resolution).
  std::int32_t GetInt();
  double GetNumber();
  char* GetString(char* buffer, std::size_t size);
  DictData* GetDictData() const;
  Object& Lookup(Object& out, Name* atom) const;
  Object& GetByKey(Object& out, const Object& key);
  Object& GetAt(Object& out, int index);
  int GetCount() const;
  int GetNameIndex() const;
  bool IsName(Name* atom);
  std::int32_t GetIntValue(Name* key, std::int32_t defaultValue) const;
  Object& GetTyped(Object& out, Name* key, PDFIO_OBJECT_TYPE type) const;

  // Writing accessors.
  void SetKey(Name* atom, const Object& value);
  void Put(const Object& key, const Object& value);

  // A new array or dictionary with the same entries (no stream data); other
  // values are returned as they are. Uses the operand stack.
  Object& ShallowCopy(Object& out) const;

  // Copies `key` into `page` from its nearest ancestor (through /Parent)
  // when the page itself has no value for it.
  static void InheritKey(Object& page, Name* key);

  // Opens a stream's data: decoded through its filters when `decode` is
  // non-zero, else raw (decrypted) and limited to /Length. The caller owns
  // the result; deleting it releases the whole chain.
  static Stream* OpenStream(Object& object, int decode);

private:
  bool IsCounted() const { return type_ >= PDFOBJ_KEYWORD && type_ <= PDFOBJ_DICT; }
  void AddPayloadRef() const noexcept;
  void ReleasePayload() noexcept;

  union Payload {
    struct {
      std::int32_t number;
      std::int32_t generation;
      Document* document;
    } ref;
    std::int32_t i;
    double r;
    Name* name;
    ArrayData* array;
    StringData* string;
    DictData* dict;
  } u_;
  PDFIO_OBJECT_TYPE type_ = PDFOBJ_NULL;
};

static_assert(sizeof(Object) == 24, "an Object is a 16-byte payload and a tag");

struct ArrayData : common::RefCounted {
  std::vector<Object> items;
};

struct StringData : common::RefCounted {
  std::string bytes;
};

// Where a stream's data lives. A negative offset means the record owns an
// in-memory source that is read from its start; a copy of the record shares
// that source without owning it (its offset becomes 0).
struct StreamInfo {
  Stream* source = nullptr;
  std::int64_t offset = 0;
  std::int32_t number = 0;
  std::int32_t generation = 0;
  Document* document = nullptr;

  StreamInfo() = default;
  StreamInfo(const StreamInfo& other) { *this = other; }
  StreamInfo& operator=(const StreamInfo& other);
  ~StreamInfo();
};

struct DictSlot {
  Name* key = nullptr;  // holds one reference; null for an empty slot
  Object value;
};

struct DictData : common::RefCounted {
  std::vector<DictSlot> slots;  // the capacity; empty slots have no key
  std::unique_ptr<StreamInfo> stream;

  ~DictData() override;
  // The first slot with this key, or null.
  DictSlot* Find(const Name* atom);
  int UsedSlots() const;
};

}  // namespace PDFIO
