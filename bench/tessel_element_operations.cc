// Element operations and the free-area search against the least work that
// could do the same job:
// - CPageLayout::FindFreePlace on layouts of 30, 300 and 3,000 scattered
//   elements: the time of one search and the size of the free-rectangle
//   list it builds (counter "free"), with the ratios between the sizes;
// - "Bring to front" of every other element of a layout, scattered, applied
//   and undone through the document, against std::stable_partition of the
//   same list there and back; 200 to 20,000 elements;
// - "Change sizetype" of every element, applied and undone through the
//   document, against SetSizeType called on each directly there and back;
//   200 to 20,000 elements.
// The ratios against the anchors must stay flat as the sizes grow tenfold.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <memory>
#include <random>
#include <vector>

#include "bench/RatioReporter.h"
#include "bench/TesselBenchModel.h"
#include "tessel/model/ElementOperations.h"
#include "tessel/model/FreeAreaList.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/SizeOperations.h"

namespace {

using bench::BoxElement;
using tessel::CDocumentTESSEL;
using tessel::CPageLayoutSet;
using tessel::DRect;
using tessel::ElementRef;

// `n` boxes of 20 to 60 mm scattered over a layout whose area grows with n,
// so that the layout stays about as crowded at every size.
std::vector<DRect> Scattered(int n) {
  std::mt19937 random(n);
  const double side = 60 * std::sqrt(4.0 * n);
  std::uniform_real_distribution<double> at(0, side), size(20, 60);
  std::vector<DRect> boxes;
  for (int k = 0; k < n; ++k) {
    const double x = at(random), y = at(random);
    boxes.push_back({x, y, x + size(random), y + size(random)});
  }
  return boxes;
}

// The free rectangles left on that layout by its n boxes.
std::size_t FreeListSize(int n) {
  const double side = 60 * std::sqrt(4.0 * n);
  tessel::FreeAreaList list;
  list.Reset(0, 0, side, side);
  for (const DRect& b : Scattered(n)) list.Occupy(b);
  return list.Rects().size();
}

void BM_FindFreePlace(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<DRect> boxes = Scattered(n);
  const double side = 60 * std::sqrt(4.0 * n);
  CPageLayoutSet set;
  set.InsertLayout(0, side, side, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  int id = 1;
  for (const DRect& b : boxes) {
    auto* e = new BoxElement(id++, b.Width(), b.Height());
    e->Move(b.x0, b.y0);
    set.GetCurrentLayout()->InsertElement(ElementRef(e), false, -1);
  }
  const DRect drop{side / 2, side / 2, side / 2 + 50, side / 2 + 70};
  for (auto _ : state) {
    double dx = 0, dy = 0;
    benchmark::DoNotOptimize(set.GetCurrentLayout()->FindFreePlace(drop, 0, 5, dx, dy, 0));
    benchmark::DoNotOptimize(dx + dy);
  }
  state.counters["free"] = static_cast<double>(FreeListSize(n));
}

// A document whose one layout holds n boxes, every other one selected.
struct Stack {
  bench::NullSink sink;
  CDocumentTESSEL doc{sink};
  explicit Stack(int n, bool sizeTypes = false) {
    CPageLayoutSet& set = doc.GetLayoutSet();
    set.InsertLayout(0, 100000, 100000, nullptr);
    set.SetCurrentLayout(0, nullptr, 1);
    for (int k = 0; k < n; ++k) {
      auto* e = new BoxElement(k + 1);
      e->Move(10 + (k % 100) * 100, 10 + (k / 100) * 60);
      e->selected = k % 2 == 0 || sizeTypes;
      e->hasSizeType = sizeTypes;
      set.GetCurrentLayout()->InsertElement(ElementRef(e), false, -1);
    }
    set.UpdateSelection();
  }
};

void BM_BringToFront(benchmark::State& state) {
  Stack s(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    s.doc.Execute(std::make_unique<tessel::COpBringForward>(&s.doc.GetLayoutSet(), 1));
    s.doc.OnEditUndo(0);
  }
}

void BM_StablePartition(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<ElementRef> list;
  for (int k = 0; k < n; ++k) {
    list.emplace_back(new BoxElement(k + 1));
    list.back()->selected = k % 2 == 0;
  }
  for (auto _ : state) {
    std::stable_partition(list.begin(), list.end(), [](const ElementRef& e) { return !e->selected; });
    // Back: the selected ones to their old places, every other one.
    std::vector<ElementRef> back(list.size());
    std::size_t unselected = 0, selected = list.size() / 2;
    for (std::size_t k = 0; k < back.size(); ++k) back[k] = list[k % 2 == 0 ? selected++ : unselected++];
    list.swap(back);
    benchmark::DoNotOptimize(list.data());
  }
}

void BM_ChangeSizeType(benchmark::State& state) {
  Stack s(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    s.doc.Execute(std::make_unique<tessel::COpChangeSizeType>(&s.doc.GetLayoutSet(), tessel::kSizeTrimBox));
    s.doc.OnEditUndo(0);
  }
}

void BM_SetSizeTypeDirectly(benchmark::State& state) {
  Stack s(static_cast<int>(state.range(0)), true);
  const auto& elements = s.doc.GetLayoutSet().GetCurrentLayout()->OwnElements();
  for (auto _ : state) {
    for (const ElementRef& e : elements) e->SetSizeType(tessel::kSizeTrimBox, true);
    for (const ElementRef& e : elements) e->SetSizeType(tessel::kSizeWhole, true);
  }
}

BENCHMARK(BM_FindFreePlace)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BringToFront)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StablePartition)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeSizeType)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetSizeTypeDirectly)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto sizes = {"200", "2000", "20000"};
  reporter.print_cpu_ratios("\"Bring to front\" and undo, %5s elements, against stable_partition there and back",
                            "BM_BringToFront", "BM_StablePartition", sizes);
  reporter.print_cpu_ratios("\"Change sizetype\" and undo, %5s elements, against SetSizeType there and back",
                            "BM_ChangeSizeType", "BM_SetSizeTypeDirectly", sizes);
  // Tenfold elements: how the search time and the free list grow.
  const auto& t = reporter.cpu_times;
  for (const auto& [small, large] : {std::pair{30, 300}, std::pair{300, 3000}}) {
    const auto a = t.find("BM_FindFreePlace/" + std::to_string(small));
    const auto b = t.find("BM_FindFreePlace/" + std::to_string(large));
    if (a == t.end() || b == t.end()) continue;
    std::printf("FindFreePlace, %4d against %2d elements: time %6.1fx, free rectangles %zu against %zu (%.1fx)\n",
                large, small, b->second / a->second, FreeListSize(large), FreeListSize(small),
                static_cast<double>(FreeListSize(large)) / static_cast<double>(FreeListSize(small)));
  }
  benchmark::Shutdown();
  return 0;
}
