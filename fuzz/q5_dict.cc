// Dictionary puts, removals, lookups and access changes driven by arbitrary
// bytes, checked against a std::map model: the hash table with its deletion
// marks, their reclaiming and its growth must never lose or invent a key.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/Vm.h"

using namespace q5;

namespace {

struct Input {
  const uint8_t* p;
  size_t n;
  bool more() const { return n > 0; }
  uint8_t next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};

// Keys: small integers (also as equal reals) and a few names (also as
// strings); the model keys them by one canonical text.
OBJ key_for(uint8_t kind, uint8_t k, std::string* canon) {
  switch (kind % 4) {
    case 0:
      *canon = "i" + std::to_string(k);
      return int_obj(k);
    case 1:
      *canon = "i" + std::to_string(k);
      return real_obj(k);
    case 2: {
      std::string t = "n" + std::to_string(k % 37);
      *canon = "s" + t;
      return name_obj(t);
    }
    default: {
      std::string t = "n" + std::to_string(k % 37);
      *canon = "s" + t;
      return make_string_from_bytes(t.data(), t.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vm_reset();
  dictionaries_reset();
  Input in{data, size};
  std::map<std::string, int32_t> model;
  int status = run_framed([&] {
    OBJ d;
    dict_create(&d, in.next() % 40, current_alloc_vm_byte());
    while (in.more()) {
      uint8_t op = in.next();
      std::string canon;
      OBJ key = key_for(op >> 4, in.next(), &canon);
      switch (op % 4) {
        case 0:
        case 1: {
          int32_t v = in.next();
          dict_put(d, key, int_obj(v), NEED_WRITE);
          model[canon] = v;
          break;
        }
        case 2:
          dict_remove(d, key, NEED_WRITE);
          model.erase(canon);
          break;
        default: {
          OBJ* v = dict_get(d, key);
          auto it = model.find(canon);
          if ((v == nullptr) != (it == model.end())) std::abort();
          if (v && v->ivalue() != it->second) std::abort();
        }
      }
      if (dict_header(d)->count != model.size()) std::abort();
    }
    size_t used = 0;
    dict_for_each(d, [&](OBJ*, OBJ*) { ++used; });
    if (used != model.size()) std::abort();
  });
  if (status != 0) std::abort();  // no input can make these operations fail
  return 0;
}
