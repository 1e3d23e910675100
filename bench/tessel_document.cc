// The undo engine's cost per step: n moves of one element executed through
// the layout document, all undone, all redone (every operation allocated,
// applied, recorded, flushed, reverted and applied again), against the same
// 3n moves made on the element directly; n from 1,000 to 100,000. The
// ratio must stay flat as n grows tenfold: no step may cost more because
// the undo list is long. (Around 10,000 the allocator's heap trimming, which
// hands the freed operations back and faults them in again on the next
// run, can double the figure; MALLOC_TRIM_THRESHOLD_=100000000 shows the
// engine's own ratio, about 3 at every size.)
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/UiSink.h"

namespace {

using tessel::CDocumentTESSEL;
using tessel::CLayoutElement;
using tessel::CPageLayoutSet;
using tessel::ElementRef;

class BoxElement : public CLayoutElement {
public:
  explicit BoxElement(int id) : CLayoutElement(nullptr, id) {
    sourceWidth_ = 90;
    sourceHeight_ = 50;
    CommitTransform();
    UpdateBoxes();
  }
  ElementRef Clone(int) const override { return nullptr; }
  std::string GetSourceName(int) const override { return {}; }
  int IsUnavailable() const override { return 0; }
  void Write(std::string&, int) const override {}
  void WritePdf(tessel::CSheetPageWriter&) const override {}
};

// The application's side does nothing here: only the engine is measured.
class NullSink : public tessel::UiSink {
public:
  int ShowMessage(const std::string&, const std::string&, const std::string&, int, int, int) override { return 1; }
  void Beep() override {}
  void ReportFileError(const std::filesystem::path&, const std::string&) override {}
  void Warning(const std::string&) override {}
  void UpdateAllViews(const CDocumentTESSEL&, int, long) override {}
  void AddViewTab(const CDocumentTESSEL&, tessel::JobView, const std::string&) override {}
  void SelectViewTab(const CDocumentTESSEL&, int) override {}
  void UpdatePlacerBar() override {}
  void SetNoActiveView() override {}
  void UpdateFileList(int) override {}
  void UpdateScreenList(int) override {}
  void UpdateRunList(int, const std::vector<int>&, int) override {}
  void UpdateParamControls() override {}
  void UpdateBindingFromJob() override {}
};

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

BENCHMARK(BM_EngineMoves)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectMoves)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("%6s moves executed, undone and redone, against as many direct moves", "BM_EngineMoves",
                            "BM_DirectMoves", {"1000", "10000", "100000"});
  benchmark::Shutdown();
  return 0;
}
