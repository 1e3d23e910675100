// The layout document's undo engine and its layout operations, each
// against the least work that could do the same job:
// - n moves of one element executed through the document, all undone, all
//   redone (every operation allocated, applied, recorded, flushed, reverted
//   and applied again), against the same 3n moves made on the element
//   directly; n from 1,000 to 100,000: no step may cost more because the
//   undo list is long;
// - "Rotate all layouts" and "Minimalize all layouts" executed and undone
//   on 10 to 1,000 layouts of 100 elements each, against moving every
//   element there and back directly.
// The ratios must stay flat as the sizes grow tenfold. The allocator keeps
// the memory it is given back (no trimming), so that a run measures the
// engine rather than pages handed to the system and faulted in again.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "bench/TesselBenchModel.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutOperations.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/UiSink.h"

namespace {

using tessel::CDocumentTESSEL;
using tessel::CLayoutElement;
using tessel::CPageLayoutSet;
using tessel::ElementRef;

using bench::BoxElement;
using bench::NullSink;

// Finds its element by id on every run, as operations do.
class MoveOne : public tessel::CPageLayoutOperation {
public:
  MoveOne(CPageLayoutSet* set, int id, double dx, double dy)
      : CPageLayoutOperation(set, tessel::kOpMove, 1), id_(id), dx_(dx), dy_(dy) {}
  int Apply(CDocumentTESSEL& document) override { return Shift(document, dx_, dy_); }
  int Revert(CDocumentTESSEL& document) override { return Shift(document, -dx_, -dy_); }

private:
  int Shift(CDocumentTESSEL& document, double dx, double dy) {
    CLayoutElement* e = set_->FindElement(id_);
    if (!e) return 0;
    e->Move(dx, dy);
    document.RequestRedraw();
    document.RequestPlacerBarUpdate();
    return 1;
  }
  int id_;
  double dx_, dy_;
};

double Step(int i) { return (i % 7) * 0.25 - 0.75; }

void BM_EngineMoves(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  NullSink sink;
  for (auto _ : state) {
    CDocumentTESSEL doc(sink);
    CPageLayoutSet& set = doc.GetLayoutSet();
    set.InsertLayout(0, 100000, 100000, nullptr);
    set.SetCurrentLayout(0, nullptr, 1);
    set.AddElementToCurrent(ElementRef(new BoxElement(1)));
    for (int i = 0; i < n; ++i) doc.Execute(std::make_unique<MoveOne>(&set, 1, Step(i), Step(i + 3)));
    doc.OnEditUndo(n);
    doc.OnEditRedo(n);
    benchmark::DoNotOptimize(set.FindElement(1)->GetX());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_DirectMoves(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    CPageLayoutSet set;
    set.InsertLayout(0, 100000, 100000, nullptr);
    set.SetCurrentLayout(0, nullptr, 1);
    set.AddElementToCurrent(ElementRef(new BoxElement(1)));
    CLayoutElement* e = set.FindElement(1);
    for (int i = 0; i < n; ++i) e->Move(Step(i), Step(i + 3));
    for (int i = n; i-- > 0;) e->Move(-Step(i), -Step(i + 3));
    for (int i = 0; i < n; ++i) e->Move(Step(i), Step(i + 3));
    benchmark::DoNotOptimize(e->GetX());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// A document of `layouts` layouts of 300 x 200 with 100 elements each,
// spread over the layout and not touching its top-left corner.
void FillLayouts(CPageLayoutSet& set, int layouts) {
  int id = 1;
  for (int l = 0; l < layouts; ++l) {
    tessel::CPageLayout* layout = set.InsertLayout(l, 300, 200, nullptr);
    for (int k = 0; k < 100; ++k) {
      auto* e = new BoxElement(id++);
      e->Move(5 + (k % 10) * 20, 7 + (k / 10) * 12);
      layout->InsertElement(ElementRef(e), false, -1);
    }
  }
  set.SetCurrentLayout(0, nullptr, 1);
}

template <class Make>
void ExecuteAndUndo(benchmark::State& state, Make make) {
  const int layouts = static_cast<int>(state.range(0));
  NullSink sink;
  CDocumentTESSEL doc(sink);
  FillLayouts(doc.GetLayoutSet(), layouts);
  for (auto _ : state) {
    doc.Execute(make(doc.GetLayoutSet()));
    doc.OnEditUndo(0);
  }
  state.SetItemsProcessed(state.iterations() * layouts * 100);
}

void BM_RotateAllLayouts(benchmark::State& state) {
  ExecuteAndUndo(state, [](CPageLayoutSet& set) { return std::make_unique<tessel::COpRotateLayout>(&set, -1); });
}

void BM_MinimalizeAllLayouts(benchmark::State& state) {
  ExecuteAndUndo(state, [](CPageLayoutSet& set) { return std::make_unique<tessel::COpResizeLayout>(&set, -1, 0, 0); });
}

void BM_MoveEveryElement(benchmark::State& state) {
  const int layouts = static_cast<int>(state.range(0));
  CPageLayoutSet set;
  FillLayouts(set, layouts);
  for (auto _ : state) {
    for (int l = 0; l < layouts; ++l)
      for (const ElementRef& e : set.GetLayout(l)->OwnElements()) e->Move(-5, -7);
    for (int l = 0; l < layouts; ++l)
      for (const ElementRef& e : set.GetLayout(l)->OwnElements()) e->Move(5, 7);
  }
  state.SetItemsProcessed(state.iterations() * layouts * 100);
}

BENCHMARK(BM_RotateAllLayouts)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MinimalizeAllLayouts)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveEveryElement)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineMoves)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectMoves)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("%6s moves executed, undone and redone, against as many direct moves", "BM_EngineMoves",
                            "BM_DirectMoves", {"1000", "10000", "100000"});
  const auto layouts = {"10", "100", "1000"};
  reporter.print_cpu_ratios(
      "\"Rotate all layouts\" and undo, %4s layouts x 100 elements, against moving them there and back",
      "BM_RotateAllLayouts", "BM_MoveEveryElement", layouts);
  reporter.print_cpu_ratios(
      "\"Minimalize all layouts\" and undo, %4s layouts x 100 elements, against moving them there and back",
      "BM_MinimalizeAllLayouts", "BM_MoveEveryElement", layouts);
  benchmark::Shutdown();
  return 0;
}
