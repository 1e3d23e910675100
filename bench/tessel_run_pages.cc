// Bleed-margin spin steps through the Run Pages pane (the edit's step, the
// operation, its merge into one undo step, the document's flush and the
// pane's refresh) against the same default-parameter operations executed
// directly on a job document without panes; 100 and 1000 steps. Prints the
// time ratios at the end.
#include "bench/TesselBenchModel.h"
#include "bench/TesselPaneBench.h"
#include "tessel/app/RunPageParamFields.h"
#include "tessel/app/UnitEdit.h"
#include "tessel/imposition/TemplateOperations.h"
#include "tessel/panes/RunPagesBar.h"

namespace {

void Bleed_ThroughPane(benchmark::State& state) {
  bench::PaneProgram program;
  tessel::RunPagesBar& pane = *program.Panes().RunPages();
  pane.UpdateParamControls();
  tessel::UnitEdit& bleed = *pane.Edit(tessel::runparams::kBleed);
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) bleed.Step(-1, Qt::NoModifier);
  }
  if (program.Document().GetOperationCount() != 1) state.SkipWithError("the steps did not merge");
}

void Bleed_Direct(benchmark::State& state) {
  bench::NullSink sink;
  tessel::CDocumentTESSEL document(sink);
  document.OnNewDocument(tessel::CDocumentTESSEL::kImpositionJob);
  auto& job = *dynamic_cast<tessel::ImpositionJob*>(document.GetLayoutSet().GetJob());
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) {
      tessel::RunPageParams params = job.DefaultParams();
      params.bleed += 1;
      auto operation = std::make_unique<tessel::COpModifyTemplateSheet>(&document.GetLayoutSet(), params,
                                                                       tessel::runparams::kBleedKind, 8);
      operation->mergeable = 1;
      document.Execute(std::move(operation));
    }
  }
  if (document.GetOperationCount() != 1) state.SkipWithError("the operations did not merge");
  document.OnCloseDocument();
}

BENCHMARK(Bleed_ThroughPane)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Bleed_Direct)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunPaneBenchmarks(argc, argv, "bench-run-pages",
                                  "bleed spin steps through the Run Pages pane / operations executed directly, %5s steps",
                                  "Bleed_ThroughPane", "Bleed_Direct");
}
