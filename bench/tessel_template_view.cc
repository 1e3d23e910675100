// The template view: laying out and drawing (into the recording drawing
// context) n signatures of 4 Sheetwise sheets of 4 x 8 cells with crop,
// folding and registration marks, against laying them out alone. The view
// runs the layout at every change of the template and draws after it, so
// drawing should cost a small multiple of the layout. n = 5, 50 and 500
// signatures show that both grow with the cells.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/RatioReporter.h"
#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/SheetFoldingMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"
#include "tessel/imposition/TemplateDrawing.h"
#include "tessel/model/FontMetrics.h"
#include "tessel/model/tests/RecordingDrawingContext.h"

namespace {

using namespace tessel;

const FixedFontMetrics kMetrics;

struct Fixture {
  explicit Fixture(int signatures) : tpl(new ImpositionTemplate) {
    for (int s = 0; s < signatures; ++s) {
      SignatureRef signature(new Signature(tpl.get()));
      signature->SetName("Signature");
      for (int i = 0; i < 4; ++i) {
        auto sheet = std::make_unique<TemplateSheet>(signature.get());
        sheet->SetPendingDimensions(kSheetwiseTurn, 4, 8);
        sheet->SetInitialGutters(true, 6, true, 6);
        sheet->ApplyDimensions(false);
        TemplateSheet* raw = sheet.get();
        signature->AddSheet(std::move(sheet));
        raw->AddMarks({SheetMarkRef(new SheetCropMark(raw)), SheetMarkRef(new SheetFoldingMark(raw)),
                       SheetMarkRef(new SheetRegistrationMark(raw))});
      }
      tpl->InsertSignature(signature, -1);
    }
    tpl->RecomputeSheets();
  }
  ImpositionTemplateRef tpl;
};

void LayoutAndDrawing(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  RecordingDrawingContext dc;
  for (auto _ : state) {
    f.tpl->LayoutForView(1200, 800, 16, 16, kMetrics);
    // The rows of one signature at a time, as a view redraws what scrolls in.
    for (const SignatureRef& signature : f.tpl->Signatures()) {
      dc.Clear();
      DrawTemplateSheet(*signature, dc, true, nullptr, nullptr);
      benchmark::DoNotOptimize(dc.Rows().size());
    }
  }
}

void LayoutAlone(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.tpl->LayoutForView(1200, 800, 16, 16, kMetrics));
    benchmark::ClobberMemory();
  }
}

BENCHMARK(LayoutAndDrawing)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(LayoutAlone)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("Layout and recorded drawing of n signatures x 4 sheets x 32 cells, n = %3s, over layout alone",
                            "LayoutAndDrawing", "LayoutAlone", {"5", "50", "500"});
  benchmark::Shutdown();
  return 0;
}
