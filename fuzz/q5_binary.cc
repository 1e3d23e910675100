// Arbitrary bytes read as binary tokens and binary object sequences (the
// first byte picks the object format 1-4), and every token read written
// back as a sequence and read again. Reading may end only in the errors
// that malformed tokens raise, writing only in those for objects without a
// binary form; never a crash, a hang or unbounded memory.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "q5/core/files/StringStreams.h"
#include "q5/core/language/BinaryTokens.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"

using namespace q5;

namespace {

OBJ new_dict(int capacity) {
  OBJ d;
  dict_create(&d, capacity, current_alloc_vm_byte());
  return d;
}

// The system names (sequences and tokens 145 and 146 refer to them) and a
// dictionary stack in which the name "a" has a value.
void fresh_interpreter() {
  vm_reset();
  dictionaries_reset();
  names_reset();
  op_clear();
  make_system_names();
  OBJ systemdict = new_dict(10);
  dictstack_set_roots(systemdict, new_dict(2), new_dict(10));
  dictstack_reset();
  dict_put(systemdict, name_obj("a"), int_obj(1), NEED_WRITE);
  scanner_hooks.binary_token = read_binary_token;
}

bool allowed(int status) {
  return status == 0 || status == E_syntaxerror || status == E_limitcheck || status == E_undefined ||
         status == E_typecheck || status == E_invalidaccess;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  fresh_interpreter();
  int format = data[0] % 4 + 1;
  object_format = format;
  OBJ text = make_string_from_bytes(data + 1, size - 1);
  auto* source = new_stream<STRINGSOURCE>(false, text);
  int status = run_framed([&] {
    while (scan_token_from_file(source)) {
      OBJ token = *opnd(1);
      op_clear();
      std::string bytes = build_binary_sequence(token, 0, format);
      if (bytes.size() > 65535) continue;
      // What the writer wrote, the reader must read.
      OBJ again = make_string_from_bytes(bytes.data(), bytes.size());
      auto* reread = new_stream<STRINGSOURCE>(false, again);
      if (run_framed([&] { scan_token_from_file(reread); }) != 0) std::abort();
      op_clear();
      scanner.input = source;
    }
  });
  OBJ offending;
  take_offending_object(&offending);
  object_format = 0;
  if (!allowed(status)) std::abort();
  return 0;
}
