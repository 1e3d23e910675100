// Conversions: text to numbers (cvi, cvr) and objects to text (cvs, cvrs).
#include <cmath>
#include <cstring>
#include <string>

#include "q5/core/files/StringStreams.h"
#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/RealFormat.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/Names.h"

namespace q5 {

namespace {

// The source through which strings are scanned for a number: one for the
// process, pointed at each string in turn.
STRINGSOURCE* number_source() {
  static STRINGSOURCE* source = new_stream<STRINGSOURCE>(true);
  return source;
}

bool is_number(const OBJ& o) { return o.objtype() == xINT || o.objtype() == REAL; }

// The first token of the string, popped again whatever happens; the scanner
// goes back to the input it was reading.
OBJ scan_number(const OBJ& string) {
  STRINGSOURCE* source = number_source();
  string_source_open(source, string);
  FILTER* input = scanner.input;
  std::int32_t depth = op_count();
  OBJ token = null_obj();
  bool got = false;
  int status = run_framed([&] {
    got = scan_token_from_file(source);
    if (got) token = *opnd(1);
  });
  scanner.input = input;
  op_cut(depth);
  if (status) throw_unwind(status);
  if (!got) raise_syntaxerror();
  if (!is_number(token)) raise_typecheck();
  return token;
}

// A real truncated toward zero; rangecheck outside the integer range.
std::int32_t truncate_to_int(double v) {
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) raise_rangecheck();
  return static_cast<std::int32_t>(v);
}

std::string name_text(const OBJ& name) { return std::string(name_record(name)->view()); }

std::string number_text(const OBJ& n) {
  return n.objtype() == xINT ? std::to_string(n.ivalue()) : format_real(real_value(n));
}

// The common end of cvs and cvrs: the text is copied to the start of the
// string on top, and that substring replaces the n operands.
void put_text_result(int n, const void* text, std::size_t length) {
  OBJ result = *opnd(1);
  if (length > result.size) raise_rangecheck();
  if (length) std::memmove(string_bytes(result), text, length);
  result.size = static_cast<std::uint16_t>(length);
  result.set_access(ACCESS_UNLIMITED);
  replace_operands(n, result);
}

void check_target_string(int n) {
  OBJ* s = check_operand_type(n, STRING);
  check_object_access(s, NEED_WRITE);
}

}  // namespace

OBJ convert_to_number(const OBJ& obj) {
  if (is_number(obj)) return obj;
  if (obj.objtype() != STRING) raise_typecheck();
  check_object_access(&obj, NEED_READ);
  return scan_number(obj);
}

std::string cvs_text(const OBJ& o) {
  switch (o.objtype()) {
    case xBOOL:
      return o.value ? "true" : "false";
    case xINT:
    case REAL:
      return number_text(o);
    case LITNAME:
      return name_text(o);
    case OPERATOR:
      return operator_name_text(static_cast<int>(o.value));
    case OPPROC: {
      const OBJ& name = array_elements(o)[0];
      if (o.size && name.objtype() == LITNAME) return name_text(name);
      break;
    }
    case SAVE:
      return "-SAVE:" + std::to_string(o.value) + "-";
    case FONTID:
      return "-FID:" + std::to_string(o.value & 0xFFFF) + "-";
    case PDFREF:
      return "-R:" + std::to_string(o.value) + ":" + std::to_string(o.size) + "-";
    default:
      break;
  }
  return "--nostringval--";
}

void op_cvi(OBJ*) {
  check_stack_count(1);
  OBJ n = convert_to_number(*opnd(1));
  replace_operands(1, n.objtype() == xINT ? n : int_obj(truncate_to_int(real_value(n))));
}

void op_cvr(OBJ*) {
  check_stack_count(1);
  OBJ n = convert_to_number(*opnd(1));
  replace_operands(1, n.objtype() == REAL ? n : real_obj(n.ivalue()));
}

void op_cvs(OBJ*) {
  check_stack_count(2);
  check_target_string(1);
  const OBJ& any = *opnd(2);
  if (any.objtype() == STRING) {
    check_object_access(&any, NEED_READ);
    put_text_result(2, string_bytes(any), any.size);
  } else {
    std::string text = cvs_text(any);
    put_text_result(2, text.data(), text.size());
  }
}

// Radix 10 writes the number as cvs does; other radixes write the 32 bits of
// the (truncated) integer as an unsigned number, so -1 in radix 16 is
// FFFFFFFF.
void op_cvrs(OBJ*) {
  check_stack_count(3);
  check_target_string(1);
  std::int32_t radix = check_operand_type(2, xINT)->ivalue();
  check_number_operand(3);
  if (radix < 2 || radix > 36) raise_rangecheck();
  const OBJ& n = *opnd(3);
  if (radix == 10) {
    std::string text = number_text(n);
    put_text_result(3, text.data(), text.size());
    return;
  }
  auto v = static_cast<std::uint32_t>(n.objtype() == xINT ? n.ivalue() : truncate_to_int(real_value(n)));
  char digits[32];
  int at = sizeof digits;
  do {
    digits[--at] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % static_cast<std::uint32_t>(radix)];
    v /= static_cast<std::uint32_t>(radix);
  } while (v);
  put_text_result(3, digits + at, sizeof digits - at);
}

}  // namespace q5
