// The layout set's passes over all elements, each against the least work
// that could do the same job, over 200 to 20,000 elements (2,000 is a full
// press sheet of small pages with marks):
// - UpdatePasteboard plus UpdateSelection against one plain pass over the
//   elements' boxes (the touch test and the selection's union);
// - building a layout by n colour-counting inserts against one
//   recomputation of its colours over the same n elements.
// Both ratios must stay flat as the sizes grow tenfold.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/PlateColor.h"

namespace {

using tessel::CPageLayout;
using tessel::CPageLayoutSet;
using tessel::CPlateColor;
using tessel::DRect;
using tessel::ElementRef;

// A page-like element: a box, and a plate list as its colours.
class BenchElement : public tessel::CLayoutElement {
public:
  BenchElement(int id, double x, double y, const CPlateColor& c) : CLayoutElement(nullptr, id), colors_(c) {
    x_ = x;
    y_ = y;
    sourceWidth_ = 90;
    sourceHeight_ = 50;
    inLayoutColors = 1;
    CommitTransform();
    UpdateBoxes();
  }
  ElementRef Clone(int) const override { return nullptr; }
  std::string GetSourceName(int) const override { return {}; }
  int IsUnavailable() const override { return 0; }
  void Write(std::string&, int) const override {}
  void WritePdf(tessel::CSheetPageWriter&) const override {}
  int GetPlateColors(CPlateColor& out, bool, bool ignorePlateName) const override {
    out.CopyFrom(colors_);
    return ignorePlateName || plateName.empty() ? 1 : out.SelectPlate(plateName);
  }

private:
  CPlateColor colors_;
};

CPlateColor Palette(int i) {
  static const std::vector<std::vector<std::string>> lists = {
      {"Cyan", "Magenta", "Yellow", "Black"}, {"Black"}, {"PANTONE 185 C", "Black"}, {"Cyan", "Spot 2"}};
  CPlateColor c;
  c.SetPlateList(lists[static_cast<std::size_t>(i) % lists.size()]);
  return c;
}

// Elements spread evenly over a field around a 1,000 x 700 layout, the
// same share of them on it at every size (about two in five).
std::vector<ElementRef> MakeElements(int n) {
  std::vector<ElementRef> out;
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % 10000 / 10000.0;
  };
  for (int i = 0; i < n; ++i) {
    const double x = -600 + 2200 * next(), y = -400 + 1500 * next();
    auto* e = new BenchElement(i + 1, x, y, Palette(i));
    e->selected = i % 7 == 0;
    e->locked = i % 21 == 0;
    out.emplace_back(e);
  }
  return out;
}

void BM_PasteboardAndSelection(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CPageLayoutSet set;
  set.InsertLayout(0, 1000, 700, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  for (const ElementRef& e : MakeElements(n)) set.InsertPasteboardElement(e, -1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(set.UpdatePasteboard());
    set.UpdateSelection();
    benchmark::DoNotOptimize(set.Selection().count);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_PlainBoxPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<DRect> boxes;
  std::vector<char> selected;
  for (const ElementRef& e : MakeElements(n)) {
    DRect b = DRect::Empty();
    e->GetBox(tessel::kBoundsBox, b);
    boxes.push_back(b);
    selected.push_back(static_cast<char>(e->selected));
  }
  for (auto _ : state) {
    int on = 0, count = 0;
    DRect bounds = DRect::Empty();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const DRect& b = boxes[i];
      on += b.x0 <= 1000 && b.x1 >= 0 && b.y0 <= 700 && b.y1 >= 0;
      if (selected[i]) {
        ++count;
        bounds.Union(b);
      }
    }
    benchmark::DoNotOptimize(on);
    benchmark::DoNotOptimize(count);
    benchmark::DoNotOptimize(bounds);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ColourCountingInserts(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<ElementRef> elements = MakeElements(n);
  for (auto _ : state) {
    CPageLayoutSet set;
    CPageLayout* layout = set.InsertLayout(0, 1000, 700, nullptr);
    for (const ElementRef& e : elements) layout->InsertElement(e, false, -1);
    benchmark::DoNotOptimize(layout);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_ColourRecomputation(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CPageLayoutSet set;
  CPageLayout* layout = set.InsertLayout(0, 1000, 700, nullptr);
  for (const ElementRef& e : MakeElements(n)) layout->InsertElement(e, false, -1);
  for (auto _ : state) {
    layout->UpdatePlateColors();
    benchmark::DoNotOptimize(layout);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_PasteboardAndSelection)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBoxPass)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourCountingInserts)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourRecomputation)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto sizes = {"200", "2000", "20000"};
  reporter.print_cpu_ratios("UpdatePasteboard + UpdateSelection, %5s elements, against one plain pass over their boxes",
                            "BM_PasteboardAndSelection", "BM_PlainBoxPass", sizes);
  reporter.print_cpu_ratios("%5s colour-counting inserts, against one recomputation of the layout's colours",
                            "BM_ColourCountingInserts", "BM_ColourRecomputation", sizes);
  benchmark::Shutdown();
  return 0;
}
