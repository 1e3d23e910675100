#include "q5/core/language/Md5Ops.h"

#include <cstring>

#include "pdfio/crypto/MD5.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/OpStack.h"

namespace q5 {

namespace {

constexpr std::uint16_t kContextBytes = sizeof(PDFIO::MD5Context);
static_assert(kContextBytes == 88, "the context string is 88 bytes");

// The context inside a string operand. Its access is none by design (the
// program cannot read the half-done digest), so only the type and the
// length are checked. The bytes are copied: strings are only byte-aligned.
OBJ* context_operand(int depth) {
  OBJ* o = check_operand_type(depth, STRING);
  if (o->size != kContextBytes) raise_typecheck();
  return o;
}

PDFIO::MD5Context load_context(const OBJ& s) {
  PDFIO::MD5Context c;
  std::memcpy(&c, string_bytes(s), sizeof c);
  return c;
}

void store_context(const OBJ& s, const PDFIO::MD5Context& c) { std::memcpy(string_bytes(s), &c, sizeof c); }

}  // namespace

void op_md5_new(OBJ*) {
  check_room(1);
  OBJ s = make_string(kContextBytes);
  PDFIO::MD5Context c;
  PDFIO::MD5Init(&c);
  store_context(s, c);
  s.set_access(ACCESS_NONE);
  ps_push(s);
}

void op_md5_update(OBJ*) {
  check_stack_count(2);
  OBJ* ctx = context_operand(2);
  OBJ* data = check_operand_type(1, STRING);
  check_object_access(data, NEED_READ);
  PDFIO::MD5Context c = load_context(*ctx);
  PDFIO::MD5Update(&c, string_bytes(*data), data->size);
  store_context(*ctx, c);
  op_pop(1);
}

void op_md5_final(OBJ*) {
  check_stack_count(2);
  OBJ* out = check_operand_type(2, STRING);
  check_object_access(out, NEED_WRITE);
  OBJ* ctx = context_operand(1);
  if (out->size != 16) raise_rangecheck();
  PDFIO::MD5Context c = load_context(*ctx);
  PDFIO::MD5Final(string_bytes(*out), &c);
  store_context(*ctx, c);
  op_pop(1);
}

namespace {
const OPENTRY md5_ops[] = {
    {"mdinit", op_md5_new},
    {"mdupdate", op_md5_update},
    {"mdfinal", op_md5_final},
};
}  // namespace

void register_md5_operators() { register_operators(OPDICT::internal, md5_ops); }

}  // namespace q5
