// Arbitrary bytes through one of the interpreter's decoding filters: the
// first byte picks the filter, the second its parameters, the rest is the
// encoded data. Every run must end in data or an error of the language,
// never in a crash, a hang or a leak; every stream is closed at the end.
#include <cstdint>
#include <vector>

#include "q5/core/files/FileObjects.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/filters/Eexec.h"
#include "q5/core/filters/FilterOp.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

using namespace q5;

namespace {

std::vector<FILTER*> opened;

OBJ params(std::initializer_list<std::pair<const char*, std::int32_t>> entries) {
  OBJ d;
  dict_create(&d, 8, current_alloc_vm_byte());
  for (const auto& [key, value] : entries) dict_put(d, name_obj(key), int_obj(value), NEED_WRITE);
  return d;
}

// Pushes the parameters and the name of filter `which`.
void push_filter(int which, std::uint8_t p) {
  static const int predictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
  auto predictor = [&] {
    return params({{"Predictor", predictors[p & 7]},
                   {"Colors", 1 + (p >> 3 & 3)},
                   {"BitsPerComponent", (p >> 5 & 1) ? 8 : 1 << (p >> 6 & 3)},
                   {"Columns", 1 + (p >> 4)}});
  };
  switch (which) {
    case 0: ps_push(name_obj("ASCIIHexDecode")); break;
    case 1: ps_push(name_obj("ASCII85Decode")); break;
    case 2: ps_push(name_obj("RunLengthDecode")); break;
    case 3:
      ps_push(predictor());
      ps_push(name_obj("FlateDecode"));
      break;
    case 4:
      ps_push(params({{"EarlyChange", p & 1}}));
      ps_push(name_obj("LZWDecode"));
      break;
    case 5:
      ps_push(predictor());
      ps_push(name_obj("LZWDecode"));
      break;
    case 6: {
      static const char eod[] = "%%EOFab";
      ps_push(int_obj(p & 3));
      ps_push(make_string_from_bytes(eod, 1 + (p >> 2) % 7));
      ps_push(name_obj("SubFileDecode"));
      break;
    }
    default: ps_push(name_obj("PFBDecode")); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    register_core_operators();
    return true;
  }();
  (void)ready;
  if (size < 2 || size > 65535 + 2) return 0;
  build_fresh_interpreter();
  opened.clear();
  open_stream_registry.record = [](FILTER* s) { opened.push_back(s); };
  OBJ src = make_string_from_bytes(data + 2, size - 2);
  int which = data[0] % 9;
  run_framed([&] {
    FILTER* f;
    if (which == 8) {
      auto* e = new_stream<EEXECFILTER>(false, new_stream<STRINGSOURCE>(false, src), true);
      opened.push_back(e);
      e->start();
      f = e;
    } else {
      ps_push(src);
      push_filter(which, data[1]);
      filter_operator();
      f = file_stream(*opnd(1));
    }
    std::uint8_t buffer[512];
    while (f->read(buffer, sizeof buffer) == sizeof buffer) {
    }
  });
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) run_framed([&] { (*it)->close(); });
  opened.clear();
  open_stream_registry.record = nullptr;
  op_clear();
  return 0;
}
