// MD5 digests for PostScript code (internaldict mdinit, mdupdate, mdfinal):
// the context is kept in an 88-byte string, so a digest can be built up
// over several calls and the context copied to take an intermediate one.
#pragma once

#include "q5/core/vm/Obj.h"

namespace q5 {

// -> context: a new 88-byte string with an empty digest, access none.
void op_md5_new(OBJ*);
// context data -> context: adds the bytes of a readable string.
void op_md5_update(OBJ*);
// out context -> out: the 16-byte digest into a writable 16-byte string.
void op_md5_final(OBJ*);

void register_md5_operators();

}  // namespace q5
