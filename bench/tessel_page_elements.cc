// Drawing previewed pages into the layout view's 1920 x 1080 picture
// against memcpy of the same number of bytes: 20, 200 and 2,000 pages
// tiling the picture (200 is a busy press sheet), so every size writes the
// whole picture once. The ratio shows what sampling, turning and the
// per-pixel rules cost over a plain copy; it must stay flat as the number
// of pages grows tenfold (no per-page or per-line work that grows faster).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/PreviewedPage.h"
#include "bench/RatioReporter.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/ScreenBuffer.h"
#include "tessel/model/ViewMapper.h"
#include "tessel/model/tests/RecordingDrawingContext.h"

namespace {

using namespace tessel;

constexpr int kWidth = 1920, kHeight = 1080;

// n pages in a grid of columns x rows that covers the picture; the pages
// are turned in turn through the four quarter turns.
void Grid(int n, int& columns, int& rows) {
  columns = static_cast<int>(std::lround(std::sqrt(n * double(kWidth) / kHeight)));
  rows = (n + columns - 1) / columns;
}

void BM_DrawPages(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CPageLayoutSet set;
  if (!set.AddWorkFile(bench::PreviewedPagePath(), 1, 0)) {
    state.SkipWithError("cannot open the page");
    return;
  }
  int columns, rows;
  Grid(n, columns, rows);
  const double tw = double(kWidth) / columns, th = double(kHeight) / rows;
  std::vector<ElementRef> pages;
  for (int i = 0; i < n; ++i) {
    PageElementValues v;
    v.x = (i % columns) * tw;
    v.y = (i / columns) * th;
    const int o = i % 4;
    const double w = o % 2 ? th : tw, h = o % 2 ? tw : th;
    v.transform.Set(o, 0, 0, w / 210, h / 297, i % 3 == 0);
    v.transparent = i % 2;
    auto* e = new CPageElement(&set, 1, 0, i + 1, v);
    e->bare = 1;
    e->LockPreview();
    pages.emplace_back(e);
  }
  ViewMapper mapper;
  mapper.SetScale(1.0);
  ScreenBuffer buffer(kWidth, kHeight);
  RecordingDrawingContext dc;
  for (auto _ : state) {
    for (const ElementRef& e : pages) e->Draw(mapper, dc, buffer, buffer.Bounds(), buffer.ColumnTable());
    benchmark::DoNotOptimize(buffer.Row(0));
  }
  for (const ElementRef& e : pages) e->UnlockPreview();
  state.SetBytesProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 3);
}

void BM_Memcpy(benchmark::State& state) {
  // The same bytes, in as many pieces as there are page rows drawn.
  const int n = static_cast<int>(state.range(0));
  int columns, rows;
  Grid(n, columns, rows);
  const std::size_t bytes = std::size_t(kWidth) * kHeight * 3;
  std::vector<unsigned char> from(bytes, 7), to(bytes);
  const std::size_t piece = bytes / (std::size_t(kHeight) * columns);
  for (auto _ : state) {
    for (std::size_t at = 0; at + piece <= bytes; at += piece) std::memcpy(to.data() + at, from.data() + at, piece);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}

BENCHMARK(BM_DrawPages)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("%5s previewed pages over 1920 x 1080, against memcpy of as many bytes", "BM_DrawPages",
                            "BM_Memcpy", {"20", "200", "2000"});
  benchmark::Shutdown();
  return 0;
}
