// CID-keyed text, whole processes timed (start-up included on both sides):
// q5-raster against Ghostscript on the same program.
//  - Compiling poppler-data's largest CMap, UniCNS-UCS2-H (326 KB of
//    text), 1, 10 and 100 times over: the file's text repeated in the
//    program, each copy defining the CMap again.
//  - 1,000, 10,000 and 100,000 two-byte characters through composefont
//    with UniJIS-UCS2-H (its text in the program) over a CIDFontType 1
//    font whose cached glyph is a box: decoding and showing, lines of 100
//    characters cycling over the CJK ideographs, at 72 dpi.
// Prints the time ratio per size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"

namespace {

namespace fs = std::filesystem;

// main checks this folder before any benchmark runs.
const fs::path kCMapRoot = "/usr/share/poppler/cMap";

// Computed once and reused by every generator and run.
fs::path work_folder() {
  static const fs::path dir = bench::work_folder("cid-bench");
  return dir;
}

// The whole file is read through rdbuf; a file that cannot be opened yields an empty string.
std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Programs are cached by n in the work folder: an existing file is reused, so remove the folder
// after changing the text.
fs::path compile_program(int n) {
  const fs::path file = work_folder() / ("compile" + std::to_string(n) + ".ps");
  if (!fs::exists(file)) {
    const std::string cmap = file_text(kCMapRoot / "Adobe-CNS1" / "UniCNS-UCS2-H");
    std::ofstream out(file, std::ios::binary);
    // n copies, each defining the CMap again, then one findresource so that the lookup follows
    // every definition.
    for (int i = 0; i < n; ++i) out << cmap << "\n";
    out << "/UniCNS-UCS2-H /CMap findresource pop\n";
  }
  return file;
}

fs::path show_program(int n) {
  const fs::path file = work_folder() / ("show" + std::to_string(n) + ".ps");
  if (!fs::exists(file)) {
    std::ofstream out(file, std::ios::binary);
    out << file_text(kCMapRoot / "Adobe-Japan1" / "UniJIS-UCS2-H") << "\n";
    out << "/Box << /CIDFontType 1 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>"
           " /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] /CIDCount 65536"
           " /BuildGlyph { pop pop 1000 0 100 100 900 900 setcachedevice 100 100 800 800 rectfill } bind >>"
           " /CIDFont defineresource pop\n"
           "/J /UniJIS-UCS2-H [/Box] composefont 7 scalefont setfont\n";
    // y starts at 0 so the first line resets it to 780 and prints at 772.
    int code = 0x4E00, y = 0;
    for (int shown = 0; shown < n; shown += 100) {
      // Lines step down 8 points from 772 to 4, 97 lines, then start again at 772, overprinting.
      if (y <= 10) y = 780;
      y -= 8;
      out << "10 " << y << " moveto <";
      // The i limit stops the last line at n; for the sizes used every line holds 100 codes.
      for (int i = 0; i < 100 && shown + i < n; ++i) {
        char hex[12];
        // Four uppercase hex digits per code, two bytes in the string.
        std::snprintf(hex, sizeof hex, "%04X", code);
        out << hex;
        // Wraps after 0x9FA0 back to 0x4E00, a cycle of 20,897 codes; 100,000 characters go round
        // it a little under five times.
        code = code == 0x9FA0 ? 0x4E00 : code + 1;
      }
      out << "> show\n";
    }
    out << "showpage\n";
  }
  return file;
}

void run_q5(benchmark::State& state, const fs::path& in) {
  // Output goes to the work folder's q5, stdin and all output are discarded, and the command is
  // handed to run_timed whole.
  bench::run_timed(state, std::string(Q5_RASTER) + " -o '" + (work_folder() / "q5").string() +
                              "' /r=72 /x=.612 /y=.792 /nosetpage '" + in.string() + "' </dev/null >/dev/null 2>&1");
}

void run_gs(benchmark::State& state, const fs::path& in) {
  // Ghostscript at 72 dpi on fixed 612 × 792 point media, GraphicsAlphaBits=1 turning off graphics
  // antialiasing, one pgmraw file per page.
  bench::run_timed(state, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r72 -dDEVICEWIDTHPOINTS=612 "
                          "-dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -dGraphicsAlphaBits=1 -sOutputFile='" +
                              (work_folder() / "gs-%d.pgm").string() + "' '" + in.string() + "' >/dev/null 2>&1");
}

// Each pair runs both engines on the same generated file for the same argument.
void BM_Q5CompileCMap(benchmark::State& state) { run_q5(state, compile_program(static_cast<int>(state.range(0)))); }
void BM_GsCompileCMap(benchmark::State& state) { run_gs(state, compile_program(static_cast<int>(state.range(0)))); }
void BM_Q5ShowCID(benchmark::State& state) { run_q5(state, show_program(static_cast<int>(state.range(0)))); }
void BM_GsShowCID(benchmark::State& state) { run_gs(state, show_program(static_cast<int>(state.range(0)))); }

// One run per size with manual time; compile sizes are copies of the CMap, show sizes are
// characters.
BENCHMARK(BM_Q5CompileCMap)->Arg(1)->Arg(10)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsCompileCMap)->Arg(1)->Arg(10)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Q5ShowCID)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GsShowCID)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Checked before Initialize, so missing data ends the program with status 1 before any run.
  if (!fs::is_directory(kCMapRoot)) {
    std::fprintf(stderr, "poppler-data is not installed (scripts/setup installs it)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each ratio pairs a q5 benchmark with its Ghostscript one by the same argument suffix.
  reporter.print_real_ratios("UniCNS-UCS2-H compiled %5s times, q5-raster over Ghostscript", "BM_Q5CompileCMap",
                             "BM_GsCompileCMap",
                             {"1/iterations:1/manual_time", "10/iterations:1/manual_time", "100/iterations:1/manual_time"});
  reporter.print_real_ratios("%-30s characters through UniJIS-UCS2-H, q5-raster over Ghostscript", "BM_Q5ShowCID",
                             "BM_GsShowCID",
                             {"1000/iterations:1/manual_time", "10000/iterations:1/manual_time",
                              "100000/iterations:1/manual_time"});
  // Shutdown follows the ratio printing, which reads the times the reporter collected.
  benchmark::Shutdown();
  return 0;
}
