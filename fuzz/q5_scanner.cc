// Arbitrary bytes through the token scanner: PostScript syntax with the
// object format 0 or 2 (binary tokens are not readable yet, so their bytes
// are a syntaxerror), and PDF object syntax. Scanning may only end in the
// errors the scanner raises for bad text, never in a crash, a hang or
// unbounded memory. The first byte chooses the syntax.
#include <cstdint>
#include <cstdlib>

#include "q5/core/files/StringStreams.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

using namespace q5;

namespace {

OBJ new_dict(int capacity) {
  OBJ d;
  dict_create(&d, capacity, current_alloc_vm_byte());
  return d;
}

// Three root dictionaries, a value for "//" to find and a structuring
// comment procedure, whose run only takes its string.
void fresh_interpreter() {
  vm_reset();
  dictionaries_reset();
  op_clear();
  OBJ systemdict = new_dict(10);
  OBJ userdict = new_dict(10);
  dictstack_set_roots(systemdict, new_dict(2), userdict);
  dictstack_reset();
  dict_put(systemdict, name_obj("true"), bool_obj(true), NEED_WRITE);
  OBJ dsc = new_dict(4);
  dict_put(dsc, name_obj("%%Title"), int_obj(1), NEED_WRITE);
  dict_put(userdict, name_obj("%%DSCDict"), dsc, NEED_WRITE);
  scanner_hooks.execute = [](const OBJ&) { op_pop(1); };
}

bool allowed(int status, bool pdf) {
  switch (status) {
    case 0:
    case E_syntaxerror:
    case E_limitcheck:
    case E_undefined:
      return true;
    // PDF arrays and dictionaries are built from marks by the scanner.
    case E_rangecheck:
    case E_unmatchedmark:
    case E_typecheck:
      return pdf;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  fresh_interpreter();
  int mode = data[0] % 3;
  bool pdf = mode == 2;
  object_format = mode == 1 ? 2 : 0;
  OBJ text = make_string_from_bytes(data + 1, size - 1);
  auto* source = new_stream<STRINGSOURCE>(false, text);
  scanner.input = source;
  int status = run_framed([&] {
    for (;;) {
      bool got = pdf ? scan_data_token() : scan_token_from_file(source);
      if (!got) break;
      if (!pdf) op_clear();
    }
  });
  OBJ offending;
  take_offending_object(&offending);
  object_format = 0;
  if (!allowed(status, pdf)) std::abort();
  return 0;
}
