// Uncached TrueType glyphs against the Type 1 path on the same text: the
// outlines of 1,000, 10,000 and 100,000 glyphs built through charpath (no
// device, no glyph cache) from Liberation Sans as a Type 42 font and from
// its metric twin Nimbus Sans as a Type 1 font, in process. Each TrueType
// glyph reads the table directory and sizes its work area anew, as a
// glyph built once for the cache would. Prints glyphs per second and the
// time ratio, TrueType over Type 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/ProcessBench.h"
#include "bench/Q5GraphicsBench.h"
#include "bench/RatioReporter.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/fonts/FontOps.h"

namespace {

using namespace q5;
namespace fs = std::filesystem;

const fs::path kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const fs::path kNimbus = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const std::string kText = "The quick brown fox jumps over the lazy dog 012345";

// The Type 42 program of Liberation Sans, written once by the tests'
// script (python3-fonttools).
fs::path type42_file() {
  static const fs::path file = [] {
    const fs::path out = bench::work_folder("truetype-bench") / "LiberationSans.t42";
    const char* source = std::getenv("TESSEL_SOURCE_DIR");
    const std::string command = "/usr/bin/python3 '" +
                                (fs::path(source ? source : BENCH_SOURCE_DIR) / "q5/fonts/tests/type42_font.py").string() +
                                "' font '" + kLiberation.string() + "' LiberationSans > '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) return fs::path();
    return out;
  }();
  return file;
}

void start_interpreter() {
  bench::start_graphics_interpreter([] {
    register_fonts();
    // definefont is the acceptance operator itself, in systemdict: a Type 1
    // font's private part runs with systemdict on top.
    static const OPENTRY define[] = {{"definefont", op_dodefinefont}};
    register_operators(OPDICT::system, define);
  });
}

// Loads the font (not timed), then times n glyphs of the text through
// charpath at 12 points.
void time_glyphs(benchmark::State& state, const std::string& load, const std::string& font) {
  start_interpreter();
  // The flex procedure of the start-up world, which Type 1 fonts call.
  const OBJ flex = bench::program_text("{ pop 16 2 roll grestore 14 -2 roll pop pop 12 -6 roll curveto curveto } bind");
  if (run_framed([&] { interpret(flex); }) != 0 || op_count() != 1) {
    state.SkipWithError("no flex procedure");
    return;
  }
  dict_put(roots.internaldict, name_obj(std::string_view("FlxProc")), *opnd(1), NEED_WRITE);
  op_clear();
  if (run_framed([&] { interpret(bench::program_text(load)); }) != 0 || op_count() != 0) {
    state.SkipWithError("the font did not load");
    return;
  }
  op_clear();
  const std::int64_t n = state.range(0);
  const std::string program = "/" + font + " FontDirectory exch get 12 scalefont setfont " +
                              std::to_string(n / static_cast<std::int64_t>(kText.size())) +
                              " { newpath 0 0 moveto (" + kText + ") false charpath } repeat newpath";
  for (auto _ : state) {
    const OBJ text = bench::program_text(program);
    const auto t0 = std::chrono::steady_clock::now();
    const int status = run_framed([&] { interpret(text); });
    if (status != 0 || op_count() != 0) {
      state.SkipWithError(("the program failed: status " + std::to_string(status) + ", " +
                           std::to_string(op_count()) + " operands left")
                              .c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(n / kText.size() * kText.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TrueType(benchmark::State& state) {
  if (type42_file().empty()) {
    state.SkipWithError("the Type 42 font was not written: install python3-fonttools and fonts-liberation2");
    return;
  }
  time_glyphs(state, "(" + type42_file().string() + ") run", "LiberationSans");
}

// The Type 1 font takes the Type 42 font's encoding, so that both show
// the same glyphs for the text.
void BM_Type1(benchmark::State& state) {
  if (type42_file().empty()) {
    state.SkipWithError("the Type 42 font was not written: install python3-fonttools and fonts-liberation2");
    return;
  }
  time_glyphs(state,
              "/StandardEncoding 256 array def 0 1 255 { StandardEncoding exch /.notdef put } for "
              "(" + kNimbus.string() + ") run (" + type42_file().string() + ") run "
              "FontDirectory /NimbusSans-Regular get dup length dict copy dup /Encoding "
              "FontDirectory /LiberationSans get /Encoding get put /Nimbus exch definefont pop",
              "Nimbus");
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}
BENCHMARK(BM_TrueType)->Apply(sizes);
BENCHMARK(BM_Type1)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_real_ratios("%-32s uncached glyphs, TrueType over Type 1", "BM_TrueType", "BM_Type1",
                             {"1000/iterations:3/manual_time", "10000/iterations:3/manual_time",
                              "100000/iterations:3/manual_time"});
  benchmark::Shutdown();
  return 0;
}
