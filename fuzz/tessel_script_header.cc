// Script headers on arbitrary bytes. A header that fails leaves no
// parameters; one that reads gives a copy whose lines all end in CR LF (a
// line is empty only where an empty value replaced it all), and its preset
// block (when its values fit in one) reads back to the same values.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/TempFolder.h"
#include "tessel/output/Script.h"

using tessel::output::PresetFile;
using tessel::output::CScript;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = platform::MakeTempFile("fuzz-script", ".pre").string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);

  CScript script;
  if (script.ReadHeader(path) != 0) {
    if (!script.params.empty()) std::abort();
    return 0;
  }
  std::string copy;
  script.Instantiate([&copy](std::string_view bytes) { copy.append(bytes); });
  for (std::size_t at = 0; at < copy.size();) {
    const std::size_t end = copy.find("\r\n", at);
    if (end == std::string::npos) std::abort();
    if (copy.find_first_of("\r\n", at) != end) std::abort();
    at = end + 2;
  }

  std::string block;
  try {
    script.WritePresetBlock(block);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  block.erase(0, block.find('\n') + 1);  // the reader starts after BeginScript
  std::FILE* in = fmemopen(block.data(), block.size(), "rb");
  if (!in) return 0;
  PresetFile file(in);
  CScript read;
  bool valid = false;
  try {
    valid = read.ReadPresetBlock(file);
  } catch (const std::exception&) {
    std::abort();
  }
  std::fclose(in);
  if (!valid || read.params.size() != script.params.size()) std::abort();
  // Floats travel with six decimals: equal to that precision.
  for (std::size_t i = 0; i < script.params.size(); ++i) {
    const auto& was = *script.params[i];
    const auto& now = *read.params[i];
    if (was.kind == tessel::output::CScriptParam::kFloat) {
      const double a = static_cast<const tessel::output::CScriptFloatParam&>(was).value;
      const double b = static_cast<const tessel::output::CScriptFloatParam&>(now).value;
      if (now.token != was.token || std::fabs(a - b) > 5e-7 * std::fmax(1.0, std::fabs(a))) std::abort();
    } else if (!now.IsEqual(was)) {
      std::abort();
    }
  }
  return 0;
}
