// Moving layout elements (each move recomputes the element's stored boxes)
// against offsetting the same number of plain rectangles in a loop, over
// 1,000 to 100,000 elements. The ratio says what the virtual calls and the
// box upkeep cost over the bare arithmetic; both must grow linearly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "tessel/model/LayoutElement.h"

namespace {

// The smallest complete kind: the base's geometry with a turned, scaled
// transform so that every box computation runs.
class BenchElement : public tessel::CLayoutElement {
public:
  BenchElement(int id, double x, double y) : CLayoutElement(nullptr, id) {
    x_ = x;
    y_ = y;
    sourceWidth_ = 210;
    sourceHeight_ = 297;
    transform_.Set(1, 0, 1, 0.5, 0.75, 0);
    sizeCorrection_ = -3;
    CommitTransform();
    UpdateBoxes();
  }
  tessel::ElementRef Clone(int) const override { return nullptr; }
  std::string GetSourceName(int) const override { return {}; }
  int IsUnavailable() const override { return 0; }
  void Write(std::string&, int) const override {}
  void WritePdf(tessel::CSheetPageWriter&) const override {}
};

void BM_MoveElements(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  tessel::CElementRefList list;
  for (int i = 0; i < n; ++i) list.Add(new BenchElement(i + 1, i % 100 * 3.0, i / 100 * 4.0));
  double step = 0.25;
  for (auto _ : state) {
    for (const tessel::ElementRef& e : list) e->Move(step, -step);
    step = -step;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_OffsetRects(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<tessel::DRect> rects;
  for (int i = 0; i < n; ++i) {
    const double x = i % 100 * 3.0, y = i / 100 * 4.0;
    rects.push_back({x, y, x + 148.5, y + 105});
  }
  double step = 0.25;
  for (auto _ : state) {
    for (tessel::DRect& r : rects) {
      r.x0 += step, r.x1 += step;
      r.y0 -= step, r.y1 -= step;
    }
    step = -step;
    benchmark::DoNotOptimize(rects.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_MoveElements)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OffsetRects)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* n : {"1000", "10000", "100000"}) {
    const std::string ours = std::string("BM_MoveElements/") + n, anchor = std::string("BM_OffsetRects/") + n;
    if (reporter.cpu_times.count(ours) && reporter.cpu_times.count(anchor))
      std::printf("Move of %6s elements: %.2fx the time of offsetting as many rectangles\n", n,
                  reporter.cpu_times[ours] / reporter.cpu_times[anchor]);
  }
  benchmark::Shutdown();
  return 0;
}
