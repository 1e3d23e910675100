// The trim-box finder's cost: a page of short black strokes, each fed to
// the finder by the device as the writers do, with the finder on against
// off. The sizes grow tenfold; the ratio on/off is printed per size.
#include "bench/Q5GraphicsBench.h"
#include "q5/devices/page/TrimFinder.h"

namespace {

class TrimBenchDevice : public q5::NULLDEVICE {
public:
  void stroke() override { q5::trim_examine_stroke(); }
};

TrimBenchDevice& device() {
  static TrimBenchDevice d;
  return d;
}

// n strokes of 5 pt, alternately horizontal and vertical, over the page.
std::string program(std::int64_t n) {
  return "{ 0 setgray 0 1 " + std::to_string(n - 1) +
         " { dup 500 mod exch 500 idiv 4 mul 800 mod 20 add 2 copy newpath moveto exch 2 mod 0 eq { 5 0 } { 0 5 } "
         "ifelse rlineto pop stroke } for } stopped { (failed) } if";
}

void BM_Trim(benchmark::State& state, bool on) {
  const std::string text = program(state.range(0));
  bench::start_graphics_interpreter();
  q5::gstate.outdev = &device();
  q5::trim_finder = q5::TRIM_FINDER{};
  q5::trim_finder.search = on;
  for (auto _ : state) {
    const q5::OBJ code = bench::program_text(text);
    auto t0 = std::chrono::steady_clock::now();
    const int status = q5::run_framed([&] { q5::interpret(code); });
    if (status != 0 || q5::op_count() != 0) {
      state.SkipWithError("the program failed");
      break;
    }
    q5::BBOX box;
    benchmark::DoNotOptimize(q5::trim_get_box(box));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_CAPTURE(BM_Trim, on, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Trim, off, false)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* n : {"1000", "10000", "100000"}) {
    const std::string tail = std::string("/") + n + "/iterations:3/manual_time";
    const double on = reporter.real_times["BM_Trim/on" + tail], off = reporter.real_times["BM_Trim/off" + tail];
    if (on > 0 && off > 0) std::printf("finder on / off, %6s strokes: %6.2fx\n", n, on / off);
  }
  benchmark::Shutdown();
  return 0;
}
