// The operators that reach the file system by name (status, deletefile,
// renamefile, filenameforall) and the two positioning operators of open
// files. Every name passes the access policy (AccessPolicy.h) first.
#pragma once

#include <string_view>

#include "q5/core/vm/Obj.h"

namespace q5 {

// File-name patterns: '?' one character, a run of '*' any sequence, a run
// of k spaces at least k spaces, a backslash makes the next character
// literal; letters compare without regard to case.
bool wildcard_match(std::string_view pattern, std::string_view name);

void op_status(OBJ*);
void op_deletefile(OBJ*);
void op_renamefile(OBJ*);
void op_filenameforall(OBJ*);
void op_fileposition(OBJ*);
void op_setfileposition(OBJ*);

// Registers the six operators in systemdict.
void register_file_system_operators();

}  // namespace q5
