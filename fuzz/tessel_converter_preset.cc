// Converter preset files on arbitrary bytes. The input is a script, a line
// "%%%%" and a preset whose "$S" stands for that script's path, so script
// blocks reach a real header. A preset that fails is left unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/TempFolder.h"
#include "tessel/output/ConverterPreset.h"

using tessel::output::CConverterPreset;

namespace {

bool Save(const std::string& path, std::string_view bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string script = platform::MakeTempFile("fuzz-preset", ".pre").string();
  static const std::string preset = platform::MakeTempFile("fuzz-preset", ".set").string();
  // The user's Presets folder goes to the private temp folder too.
  static const bool env = setenv("XDG_DATA_HOME", platform::PrivateTempFolder().c_str(), 1) == 0;
  (void)env;

  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t split = all.find("\n%%%%\n");
  std::string text(split == std::string_view::npos ? all : all.substr(split + 6));
  if (!Save(script, split == std::string_view::npos ? std::string_view() : all.substr(0, split))) return 0;
  for (std::size_t at = text.find("$S"); at != std::string::npos; at = text.find("$S", at + script.size()))
    text.replace(at, 2, script);
  if (!Save(preset, text)) return 0;

  CConverterPreset p;
  p.rotation = 12345;
  const int result = p.Read(preset);
  if (result != 0) {
    if (p.rotation != 12345 || !p.scripts.empty() || !p.colors.empty()) std::abort();
    return 0;
  }
  if (p.presetPath != preset) std::abort();
  const CConverterPreset copy = p;
  for (const auto& s : copy.scripts) {
    std::string body;
    s.Instantiate([&body](std::string_view bytes) { body.append(bytes); });
  }
  return 0;
}
