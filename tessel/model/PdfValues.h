// Reading PDF values of work files without changing the document: every
// helper resolves a copy, so the document's dictionaries keep their
// references (the sheet output relies on that).
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "pdfio/Error.h"
#include "pdfio/Object.h"

namespace tessel::pdf {

inline PDFIO::Object ResolvedCopy(const PDFIO::Object& value) {
  PDFIO::Object copy(value);
  PDFIO::Object::Resolve(copy);
  return copy;
}

// The value of predefined name `key` in a dictionary, resolved; null when absent.
inline PDFIO::Object Resolved(const PDFIO::Object& dictionary, int key) {
  PDFIO::Object value;
  dictionary.Lookup(value, PDFIO::Atom(key));
  PDFIO::Object::Resolve(value);
  return value;
}

// Element i of an array, resolved; PDFIO_ERR_RANGE outside it.
inline PDFIO::Object At(const PDFIO::Object& array, int i) {
  PDFIO::Object copy(array), out;
  copy.GetAt(out, i);
  PDFIO::Object::Resolve(out);
  return out;
}

// A value the metadata requires: absent or of another type is a type error.
inline PDFIO::Object Required(const PDFIO::Object& dictionary, int key, PDFIO_OBJECT_TYPE type) {
  PDFIO::Object value = Resolved(dictionary, key);
  if (value.Type() != type) PDFIO::ThrowTypeError();
  return value;
}

// An optional value: null when absent, else of the given type.
inline PDFIO::Object Optional(const PDFIO::Object& dictionary, int key, PDFIO_OBJECT_TYPE type) {
  PDFIO::Object value = Resolved(dictionary, key);
  if (!value.IsNull() && value.Type() != type) PDFIO::ThrowTypeError();
  return value;
}

// Follows every reference that `value` reaches, as the sheet output does
// when it copies the value: a reference loop, or an object that does not
// parse, raises its PDFIO error here. Objects whose numbers are in
// `followed` are not walked again; those walked are added.
inline void FollowReferences(const PDFIO::Object& value, std::set<std::int32_t>& followed) {
  std::vector<PDFIO::Object> pending{value};
  while (!pending.empty()) {
    PDFIO::Object item = std::move(pending.back());
    pending.pop_back();
    if (item.Type() == PDFOBJ_REF) {
      if (!followed.insert(item.RefNumber()).second) continue;
      PDFIO::Object::Resolve(item);
    }
    if (item.Type() == PDFOBJ_ARRAY) {
      for (const PDFIO::Object& element : item.ArrayValue()->items) pending.push_back(element);
    } else if (item.Type() == PDFOBJ_DICT) {
      for (const PDFIO::DictSlot& slot : item.DictValue()->slots)
        if (slot.key) pending.push_back(slot.value);
    }
  }
}

}  // namespace tessel::pdf
