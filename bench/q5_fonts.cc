// Text through a Type 3 font (its BuildChar fills a box for every glyph,
// no glyph cache on either side) and makefont over distinct matrices then
// the same matrices again (cache hits), against Ghostscript running the same
// program in one run (its own start-up excluded); sizes grow tenfold and
// the ratios are printed at the end. A third pair shows bytes through a
// two-level composite font.
#include "bench/Q5GraphicsBench.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/fonts/FontOps.h"

namespace {

using namespace q5;

const std::string kFont =
    "/T 10 dict begin /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 1000 1000] def "
    "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for "
    "/BuildChar { pop pop 600 0 setcharwidth 50 0 moveto 500 0 rlineto 0 700 rlineto -500 0 rlineto closepath fill } "
    "def currentdict end definefont /F exch def ";

// n characters, ten per show.
std::string show_program(std::int64_t n) {
  return kFont + "F 10 scalefont setfont " + std::to_string(n / 10) + " { 10 10 moveto (ABCDEFGHIJ) show } repeat";
}
// n bytes through a two-level composite font: an escape-mapped root whose
// descendant 1 is an 8/8 composite over two Type 3 fonts; each show of 100
// bytes escapes once, then 49 two-byte characters.
std::string composite_program(std::int64_t n) {
  std::string text = "<ff01";
  for (int i = 0; i < 49; ++i) text += i % 2 ? "0142" : "0041";
  text += ">";
  return kFont +
         "/t0 { 12 dict begin /FontMatrix [1 0 0 1 0 0] def /FDepVector exch def /Encoding exch def "
         "/FMapType exch def /FontType 0 def currentdict end } def "
         "/N /N 2 [0 1] [F F 2 scalefont] t0 definefont def "
         "/R /R 3 [0 1] [F N] t0 definefont def R 10 scalefont setfont " +
         std::to_string(n / 100) + " { 10 10 moveto " + text + " show } repeat";
}
// n distinct matrices, then the same n again.
std::string makefont_program(std::int64_t n) {
  const std::string loop = "1 1 " + std::to_string(n) + " { F exch [ exch 0 0 1 0 0 ] makefont pop } for ";
  return kFont + loop + loop;
}

void start_font_interpreter() {
  static bool registered = [] {
    register_core_operators();
    register_general_operators();
    register_arithmetic_operators();
    register_save();
    register_collector();
    register_graphics_state();
    register_fonts();
    register_null_device();
    return true;
  }();
  (void)registered;
}

// Our side has no resource categories: definefont is the acceptance
// operator itself.
void time_ours(benchmark::State& state, const std::string& program) {
  start_font_interpreter();
  build_fresh_interpreter();
  geometry_reset();
  gstate.outdev = &null_device();
  graphics_init();
  dict_put(roots.userdict, name_obj(std::string_view("definefont")),
           *dict_get(roots.internaldict, name_obj(std::string_view("dodefinefont"))), NEED_WRITE);
  for (auto _ : state) {
    const OBJ text = bench::program_text(program);
    auto t0 = std::chrono::steady_clock::now();
    const int status = run_framed([&] { interpret(text); });
    if (status != 0 || op_count() != 0) {
      state.SkipWithError(("the program failed: status " + std::to_string(status) + ", " + std::to_string(op_count()) + " operands left, top type " + std::to_string(op_count() ? opnd(1)->objtype() : -1)).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

std::string program_of(int which, std::int64_t n) {
  return which == 0 ? show_program(n) : which == 1 ? makefont_program(n) : composite_program(n);
}
void BM_Ours(benchmark::State& state, int which) { time_ours(state, program_of(which, state.range(0))); }
void BM_Ghostscript(benchmark::State& state, int which) {
  bench::time_ghostscript(state, program_of(which, state.range(0)));
}

void show_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}
void makefont_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_CAPTURE(BM_Ours, type3_show, 0)->Apply(show_sizes);
BENCHMARK_CAPTURE(BM_Ghostscript, type3_show, 0)->Apply(show_sizes);
BENCHMARK_CAPTURE(BM_Ours, makefont_then_hits, 1)->Apply(makefont_sizes);
BENCHMARK_CAPTURE(BM_Ghostscript, makefont_then_hits, 1)->Apply(makefont_sizes);
BENCHMARK_CAPTURE(BM_Ours, composite_bytes, 2)->Apply(show_sizes);
BENCHMARK_CAPTURE(BM_Ghostscript, composite_bytes, 2)->Apply(show_sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bench::print_ratios(reporter, {"type3_show"}, {"1000", "10000", "100000"}, "iterations:3/manual_time");
  bench::print_ratios(reporter, {"makefont_then_hits"}, {"100", "1000", "10000"}, "iterations:3/manual_time");
  bench::print_ratios(reporter, {"composite_bytes"}, {"1000", "10000", "100000"}, "iterations:3/manual_time");
  benchmark::Shutdown();
  return 0;
}
