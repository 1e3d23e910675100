// Switch matching and switch number expressions on arbitrary words: no crash,
// no undefined behaviour, and a word always matches itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "q5/core/host/Switches.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view word(reinterpret_cast<const char*>(data), size);
  (void)q5::eval_switch_number(word);
  (void)q5::eval_switch_number(q5::switch_value(word));
  for (std::string_view name : {"/pvr=", "/silent", "/o=", "/x="}) (void)q5::switch_matches(word, name);
  if (!q5::switch_matches(word, word)) std::abort();
  return 0;
}
