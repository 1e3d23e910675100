// Uncached glyphs per second from CFF data against the same glyphs from the
// .t1 font: q5-raster turns the same text into outlines with charpath
// (which never uses the glyph cache) and fills them, in NimbusSans-Regular
// once from its .otf file's CFF data through CFFBuildfont (the data inline
// in the program) and once from the .t1 font (as Helvetica). Every CFF
// glyph reads the header, Top DICT and Private DICT again, so the ratio
// shows what that costs. Whole processes are timed, start-up included on
// both sides. Pages of 1,000, 10,000 and 100,000 glyphs; the ratio CFF
// over Type 1 is printed per size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"
#include "q5/fonts/tests/OpenTypeTables.h"

namespace {

namespace fs = std::filesystem;

const fs::path kOpenType = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

fs::path work_folder() {
  static const fs::path dir = bench::work_folder("cff-bench");
  return dir;
}

// n glyphs, 50 to a charpath, each filled.
std::string glyphs(int n) {
  return std::to_string(n / 50) + " { newpath 20 400 moveto (The quick brown fox jumps over the lazy dog 012345) "
                                  "false charpath fill } repeat showpage\n";
}

fs::path page_file(bool cff, int n) {
  const fs::path file = work_folder() / ((cff ? "cff" : "t1") + std::to_string(n) + ".ps");
  if (fs::exists(file)) return file;
  std::ofstream out(file, std::ios::binary);
  if (cff) {
    const std::string data = q5::testing::otf_cff_table(q5::testing::file_bytes(kOpenType));
    // The data follows the token that reads it, as pieces of up to 60000 bytes.
    out << "%!PS\n/pieces { [ exch { dup 0 le { pop exit } if dup 60000 gt { 60000 } { dup } ifelse "
           "dup string currentfile exch readstring pop 3 1 roll sub } loop ] } def\n"
        << "/NimbusSans-CFF " << data.size() << " pieces " << data
        << "\n1183615869 internaldict /CFFBuildfont get exec definefont 20 scalefont setfont\n";
  } else {
    out << "%!PS\n/Helvetica findfont 20 scalefont setfont\n";
  }
  out << glyphs(n);
  return file;
}

void run(benchmark::State& state, bool cff) {
  if (!fs::exists(kOpenType)) {
    state.SkipWithError("the standard fonts are missing: install the Debian package fonts-urw-base35");
    return;
  }
  const fs::path in = page_file(cff, static_cast<int>(state.range(0)));
  bench::run_timed(state, std::string(Q5_RASTER) + " -o '" + (work_folder() / "q5").string() +
                              "' /r=72 /x=.612 /y=.792 /nosetpage '" + in.string() + "' </dev/null >/dev/null 2>&1");
}

void BM_CFF(benchmark::State& state) { run(state, true); }
void BM_Type1(benchmark::State& state) { run(state, false); }

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CFF)->Apply(sizes);
BENCHMARK(BM_Type1)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_real_ratios("%-40s glyphs, CFF over Type 1", "BM_CFF", "BM_Type1",
                             {"1000/iterations:1/manual_time", "10000/iterations:1/manual_time",
                              "100000/iterations:1/manual_time"});
  benchmark::Shutdown();
  return 0;
}
