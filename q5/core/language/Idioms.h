// Idiom recognition for bind: procedures registered as IdiomSet resource
// instances are found by a digest of their contents and replaced by their
// registered replacement.
#pragma once

#include <string>

#include "q5/core/vm/Obj.h"

namespace q5 {

// The 22-character digest name text of an object: an MD5 over a
// serialisation of an array's elements (1 and 1.0 serialise alike); any
// other object serialises to nothing. Nested arrays are followed ten
// levels deep, so an array that contains itself ends.
std::string object_digest_text(const OBJ& obj);

// bind's step when the user parameter IdiomRecognition is true: the
// procedure on top of the operand stack is replaced by its registered
// replacement, if any.
void idiom_lookup();

void op_arraytoname(OBJ*);
void op_rebuild_idiom_tables(OBJ*);

void register_idioms();

}  // namespace q5
