// Nesting-limit spin steps through the Binding pane (the edit's step, the
// operation, its merge, the document's flush and the pane's refresh)
// against the same binding operations executed directly on a job document
// without panes; 100 and 1000 steps. Prints the time ratios at the end.
#include "bench/TesselBenchModel.h"
#include "bench/TesselPaneBench.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/imposition/RunListOperations.h"
#include "tessel/panes/bars/BindingBar.h"

namespace {

using tessel::ImpositionJob;

void Binding_ThroughPane(benchmark::State& state) {
  bench::PaneProgram program;
  program.Job().SetBinding(tessel::kSaddleStitched, true, 2, 0, true);
  tessel::BindingBar& pane = *program.Panes().Binding();
  pane.UpdateFromJob();
  tessel::UnitEdit& limit = *pane.NestingLimit();
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) limit.Step(-1, Qt::NoModifier);
  }
  benchmark::DoNotOptimize(program.Document().GetOperationCount());
}

void Binding_Direct(benchmark::State& state) {
  bench::NullSink sink;
  tessel::CDocumentTESSEL document(sink);
  document.OnNewDocument(tessel::CDocumentTESSEL::kImpositionJob);
  auto& job = *dynamic_cast<ImpositionJob*>(document.GetLayoutSet().GetJob());
  job.SetBinding(tessel::kSaddleStitched, true, 2, 0, true);
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) {
      auto operation = std::make_unique<tessel::COpModifyBinding>(&document.GetLayoutSet(), tessel::kSaddleStitched, 1,
                                                                  job.Template().NestingLimit() + 1, 0, 1);
      operation->mergeable = 1;
      document.Execute(std::move(operation));
    }
  }
  benchmark::DoNotOptimize(document.GetOperationCount());
  document.OnCloseDocument();
}

BENCHMARK(Binding_ThroughPane)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Binding_Direct)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunPaneBenchmarks(argc, argv, "bench-binding",
                                  "spin steps through the Binding pane / operations executed directly, %5s steps",
                                  "Binding_ThroughPane", "Binding_Direct");
}
