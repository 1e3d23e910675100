/*
 * Runs an eexec-encrypted program. The filter reads cipher bytes, either raw or as pairs of hex
 * digits, and decrypts them with a running 16-bit key, one byte per refill. start must run before
 * the first read, to pick the format and consume the four random bytes that advance the key.
 * op_eexec wraps its operand as the source, runs the interpreter on the filter's file with
 * systemdict begun, and on any exit closes the filter.
 */
#include "q5/core/filters/Eexec.h"

#include "q5/core/files/FileObjects.h"
#include "q5/core/filters/FilterOp.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {
const char kEexecName[] = "EEXECFILTER";
constexpr std::uint16_t C1 = 52845;
constexpr std::uint16_t C2 = 22719;
constexpr int RANDOM_BYTES = 4;

bool is_start_space(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
}  // namespace

std::uint8_t EEXECFILTER::decrypt(std::uint8_t cipher) {
  // The key advances with the cipher byte, not the plaintext, so every byte, the dropped random
  // ones included, must pass through here in order. The 32-bit result is cut to 16 bits.
  auto plain = static_cast<std::uint8_t>(cipher ^ (r >> 8));
  r = static_cast<std::uint16_t>((std::uint32_t{cipher} + r) * C1 + C2);  // unsigned: no overflow
  return plain;
}

int EEXECFILTER::next_cipher() {
  if (binary) return source->getc();
  int high = -1;
  for (;;) {
    int c = source->getc();
    if (c < 0) return -1;
    int v = hex_digit_value(c);
    // Any character that is not a hex digit, white space included, is skipped; a lone digit before
    // the end is lost.
    if (v < 0) continue;
    if (high < 0) {
      high = v;
      continue;
    }
    return high << 4 | v;
  }
}

void EEXECFILTER::start() {
  int c[RANDOM_BYTES];
  do c[0] = source->getc();
  while (is_start_space(c[0]));
  for (int i = 1; i < RANDOM_BYTES; ++i) c[i] = source->getc();
  binary = 0;
  for (int x : c) {
    if (x < 0) {  // no program at all
      status = STREAM_AT_END;
      return;
    }
    if (hex_digit_value(x) < 0) binary = 1;
  }
  if (binary) {
    for (int x : c) decrypt(static_cast<std::uint8_t>(x));
    return;
  }
  // Four hex digits are two of the four random bytes.
  decrypt(static_cast<std::uint8_t>(hex_digit_value(c[0]) << 4 | hex_digit_value(c[1])));
  decrypt(static_cast<std::uint8_t>(hex_digit_value(c[2]) << 4 | hex_digit_value(c[3])));
  for (int i = 2; i < RANDOM_BYTES; ++i) {
    int x = next_cipher();
    if (x < 0) {
      status = STREAM_AT_END;
      return;
    }
    decrypt(static_cast<std::uint8_t>(x));
  }
}

void EEXECFILTER::fill() {
  get_ptr = put_ptr = buf_start;
  int c = next_cipher();
  if (c < 0) {
    close();
    return;
  }
  *put_ptr++ = decrypt(static_cast<std::uint8_t>(c));
}

const char* EEXECFILTER::name() const { return kEexecName; }

void op_eexec(OBJ*) {
  check_data_source(1);
  OBJ* operand = opnd(1);
  // A string or procedure source is closed with the filter; a file operand is closed with it only
  // in close_sources_mode.
  bool close_source = operand->objtype() != PSFILE || close_sources_mode;
  FILTER* source = make_source(*operand);
  const std::uint16_t depth = depth_over(source);
  auto* filter = new_stream<EEXECFILTER>(false, source, close_source);
  filter->chain_depth = depth;
  OBJ file = make_obj(EXEC_READONLY_FILE_TYPE, vm_ref(filter), 0, current_alloc_vm_byte());
  register_open_stream(filter);
  STACKOBJECT hold(file);
  op_pop(1);
  ps_push(roots.systemdict);
  op_begin(nullptr);
  // However the program ends, the filter is closed and systemdict leaves
  // the dictionary stack (when the program left it on top).
  auto finish = [&] {
    check_stream(file)->close();
    OBJ* top = current_dict();
    // systemdict is ended only while it is still on top and above the permanent dictionaries, so a
    // program that left something else on top keeps its stack.
    if (top && top->objtype() == DICT && top->value == roots.systemdict.value && dictstack_count() > PERMANENT_DICTS) op_end(nullptr);
  };
  try {
    filter->start();
    interpret(file);
  } catch (const PS_UNWIND&) {
    finish();
    throw;
  }
  finish();
}

}  // namespace q5
