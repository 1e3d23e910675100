// The table of the general operators, in the order of the language
// reference's grouping: containers, the stack, attributes and procedures,
// the environment and files.
#include "q5/core/language/GeneralOps.h"

#include "q5/core/language/Operators.h"

namespace q5 {

namespace {

// Name-to-function pairs; "[" and "mark" share op_mark, and "pop" reaches op_pop_top because
// op_pop is the internal operand drop.
const OPENTRY general_ops[] = {
    {"[", op_mark},
    {"mark", op_mark},
    {"]", op_array_from_mark},
    {"array", op_array},
    {"packedarray", op_packedarray},
    {"astore", op_astore},
    {"aload", op_aload},
    {"string", op_string},
    {"length", op_length},
    {"get", op_get},
    {"put", op_put},
    {"getinterval", op_getinterval},
    {"putinterval", op_putinterval},
    {"copy", op_copy},
    {"anchorsearch", op_anchorsearch},
    {"search", op_search},
    {"pop", op_pop_top},
    {"dup", op_dup},
    {"@false", op_push_false},
    {"exch", op_exch},
    {"index", op_index},
    {"roll", op_roll},
    {"clear", op_clear_stack},
    {"cleartomark", op_cleartomark},
    {"count", op_count},
    {"counttomark", op_counttomark},
    {"countexecstack", op_countexecstack},
    {"execstack", op_execstack},
    {"cvlit", op_cvlit},
    {"cvx", op_cvx},
    {"xcheck", op_xcheck},
    {"cvn", op_cvn},
    {"type", op_type},
    {"rcheck", op_rcheck},
    {"wcheck", op_wcheck},
    {"readonly", op_readonly},
    {"executeonly", op_executeonly},
    {"noaccess", op_noaccess},
    {"bind", op_bind},
    {"if", op_if},
    {"ifelse", op_ifelse},
    {"makeoperator", op_makeoperator},
    {"currentpacking", op_currentpacking},
    {"setpacking", op_setpacking},
    {"getenv", op_getenv},
    {"print", op_print},
    {"flush", op_flush},
    {"file", op_file},
    {"read", op_read},
    {"readstring", op_readstring},
    {"readhexstring", op_readhexstring},
    {"bytesavailable", op_bytesavailable},
    {"write", op_write},
    {"writestring", op_writestring},
    {"writehexstring", op_writehexstring},
    {"flushfile", op_flushfile},
    {"resetfile", op_resetfile},
    {"currentfile", op_currentfile},
    {"readline", op_readline},
    {"closefile", op_closefile},
    {"run", op_run},
};

}  // namespace

// Puts every entry of the table above into systemdict, so these operators are found there by name.
void register_general_operators() { register_operators(OPDICT::system, general_ops); }

}  // namespace q5
