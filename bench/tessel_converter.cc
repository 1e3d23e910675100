// Instantiating a converter script with 20 parameters against copying the
// same file line by line (std::getline, CR LF appended), over bodies of
// 0.1, 1 and 10 MB; both write to /dev/null. Every body line names one or
// two of the tokens, and every 64th line is 20,000 bytes of hex data.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/TempFolder.h"
#include "tessel/output/Script.h"

namespace {

using tessel::output::CScript;

// Builds the script text in memory and writes it once to a fresh temporary file. The header
// declares PARAM0 to PARAM19, and i % 5 picks the kind, so each kind gets four. Body lines are
// added until the text reaches kilobytes * 1024 bytes; 100 gives a target of 102,400. The last
// line can overshoot the target, by up to 20,003 bytes when it is a hex line.
std::string ScriptFile(long kilobytes) {
  const std::string path = platform::MakeTempFile("bench-script", ".pre").string();
  std::string text = "%%INFO benchmark\n";
  for (int i = 0; i < 20; ++i) {
    const std::string token = "PARAM" + std::to_string(i);
    switch (i % 5) {
      case 0: text += "%%INT " + token + " \"Count\" [0,1000] " + std::to_string(i) + "\n"; break;
      case 1: text += "%%FLOAT " + token + " \"Width\" 0.25\n"; break;
      case 2: text += "%%STRING " + token + " \"Name\" \"plate (" + std::to_string(i) + ")\"\n"; break;
      case 3: text += "%%BOOL " + token + " \"Flag\" TRUE\n"; break;
      default: text += "%%LIST " + token + " \"Where\" \"top\" \"bottom\" 1\n"; break;
    }
  }
  std::string hex;
  // The 20,000-byte hex run repeats the sixteen digits, so it has no parameter token for the
  // instantiation to find.
  for (int i = 0; i < 20000; ++i) hex += "0123456789abcdef"[i % 16];
  const std::size_t target = static_cast<std::size_t>(kilobytes) * 1024;
  for (int line = 0; text.size() < target; ++line) {
    if (line % 64 == 63) {
      text += "<" + hex + ">\n";
      continue;
    }
    text += "/mark" + std::to_string(line) + " { PARAM" + std::to_string(line % 20) + " 72 mul 0 moveto (PARAM" +
            std::to_string((line * 7) % 20) + ") show } bind def\n";
  }
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Caches one path per size, so each file is written once per process. 100 uses slot 0, 1000 uses
// slot 1, and any other size shares slot 2.
const std::string& Script(long kilobytes) {
  static std::string paths[3];
  std::string& p = paths[kilobytes == 100 ? 0 : kilobytes == 1000 ? 1 : 2];
  if (p.empty()) p = ScriptFile(kilobytes);
  return p;
}

void BM_Instantiate(benchmark::State& state) {
  CScript script;
  // The run is marked as failed unless the header reads cleanly and yields exactly the 20 declared
  // parameters.
  if (script.ReadHeader(Script(state.range(0))) != 0 || script.params.size() != 20) state.SkipWithError("header");
  std::FILE* null = std::fopen("/dev/null", "wb");
  for (auto _ : state) script.Instantiate([null](std::string_view b) { std::fwrite(b.data(), 1, b.size(), null); });
  std::fclose(null);
  // The byte count uses the nominal size, not the file's actual length, which is slightly larger.
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
}

void BM_LineCopy(benchmark::State& state) {
  const std::string& path = Script(state.range(0));
  std::FILE* null = std::fopen("/dev/null", "wb");
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      // std::getline strips the LF, so each copied line ends in CR LF as the instantiated output
      // does.
      line += "\r\n";
      std::fwrite(line.data(), 1, line.size(), null);
    }
  }
  std::fclose(null);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1024);
}

BENCHMARK(BM_Instantiate)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineCopy)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("instantiating a %5s KB script with 20 parameters against copying it line by line",
                            "BM_Instantiate", "BM_LineCopy", {"100", "1000", "10000"});
  benchmark::Shutdown();
  return 0;
}
