// System and user parameters, user objects, the ">>" operator, device
// parameters and the job-control operators a printer would have (inert
// here, so that printer-oriented PostScript runs).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "q5/core/vm/Obj.h"

namespace q5 {

// The user parameters but JobName. Part of the save state: the save
// machinery copies this record as plain bytes and puts it back at restore,
// together with its own copies of the values that others keep (operand
// stack limit, collector settings). JobName, text of any length, is kept
// and put back by this module. The comment names who reads each one.
struct USERPARAMS {
  bool AccurateScreens = false;     // halftone screens
  std::int32_t JobTimeout = 0;      // nothing
  std::int32_t MaxDictStack = 530;  // nothing (the stack is fixed)
  std::int32_t MaxExecStack = 10015;  // nothing (the stack is fixed)
  std::int32_t MaxFontItem = 12500;   // the glyph cache
  std::int32_t MaxFormItem = 100000;  // nothing
  std::int32_t MaxLocalVM = 2147483647;  // nothing
  std::int32_t MaxOpStack = 100000;      // the operand stack limit
  std::int32_t MaxPatternItem = 20000;   // nothing
  std::int32_t MaxScreenItem = 262144;   // nothing
  std::int32_t MaxUPathItem = 5000;      // the user-path cache
  std::int32_t MinFontCompress = 1250;   // the glyph cache
  std::int32_t VMReclaim = 0;            // the garbage collector
  std::int32_t VMThreshold = 500000;     // the garbage collector
  std::int32_t WaitTimeout = 300;        // nothing
  bool IdiomRecognition = false;         // bind
};
static_assert(std::is_trivially_copyable_v<USERPARAMS>);
extern USERPARAMS user_params;

// Hands the parameters that others keep in their own state to them: the
// operand stack limit and the collector's threshold and mode.
void apply_user_params();

// Whether the password is the job password of checkpassword and exitserver:
// the setting JobPassword, an integer (a negative setting accepts none).
bool password_matches(const OBJ& password);

// The parameters' reset: system and user parameters to their defaults, the
// allocation mode local, the object format 0.
void params_reset();

void op_currentsystemparams(OBJ*);
void op_setsystemparams(OBJ*);
void op_currentuserparams(OBJ*);
void op_setuserparams(OBJ*);
void op_defineuserobject(OBJ*);
void op_execuserobject(OBJ*);
void op_undefineuserobject(OBJ*);
void op_dict_mark(OBJ*);       // <<
void op_dict_from_mark(OBJ*);  // >>
void op_currentdevparams(OBJ*);
void op_setdevparams(OBJ*);
void op_startjob(OBJ*);
// int -> internaldict, for the password that Type 1 fonts use.
constexpr std::int32_t INTERNALDICT_PASSWORD = 1183615869;
void op_internaldict(OBJ*);
void op_checkpassword(OBJ*);
void op_exitserver(OBJ*);
// statusdict: string -> bool; the host's answer (yes without a host).
void op_messagebox(OBJ*);
void op_readsetting(OBJ*);
void op_writesetting(OBJ*);

// Registers the operators and the reset hook.
void register_params();

}  // namespace q5
