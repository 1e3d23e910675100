// Building objects for a document that is going to be saved: storing values
// into its slots and attaching stream data. The document side of writing
// (Create, AddObject, Save, the object writer) is in Document.h.
#pragma once

#include "pdfio/Document.h"

namespace PDFIO {

// Stores a copy of `value` as the object `reference` names. PDFIO_ERR_TYPE
// when `reference` is not a reference or `value` is one.
void SetReferencedObject(const Object& reference, const Object& value);

// Makes `dictionary` a stream whose data is `data` (taken over, also on an
// error) and stores it as the value of `reference`. With `compress`, data
// longer than 20 bytes is deflated when that saves more than 20 bytes and
// the dictionary names no filter of its own yet.
void AttachStreamData(const Object& reference, Object& dictionary, MemoryStream* data, int compress);

}  // namespace PDFIO
