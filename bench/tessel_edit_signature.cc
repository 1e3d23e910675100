// "Add sheet" in the Edit Signature dialog (the shown sheet stored, its
// copy appended and shown) against cloning the sheet alone, on a 10 x 10
// and a 99 x 99 sheet with crop and registration marks. Prints the time
// ratio per size. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/GuiBenchMain.h"
#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/MarkList.h"
#include "tessel/model/tests/RecordingUiSink.h"
#include "tessel/panes/dialogs/EditSignatureDlg.h"

namespace {

using namespace tessel;

// A template's signature of one Work & Turn sheet of n x n cells with marks.
struct Sample {
  explicit Sample(int n) : tpl(new ImpositionTemplate(nullptr)), signature(new Signature(tpl.get())) {
    signature->SetName("Bench");
    auto sheet = std::make_unique<TemplateSheet>(signature.get());
    sheet->SetPendingDimensions(kWorkAndTurn, n, n);
    sheet->SetInitialGutters(true, 6, true, 6);
    sheet->ApplyDimensions(true);
    for (MarkKind kind : {MarkKind::Crop, MarkKind::Registration}) sheet->AddMark(CreateMark(kind, sheet.get()));
    signature->AddSheet(std::move(sheet));
  }
  ImpositionTemplateRef tpl;
  SignatureRef signature;
};

void EditSignature_AddSheet(benchmark::State& state) {
  Sample sample(static_cast<int>(state.range(0)));
  test::RecordingUiSink sink;
  CDlgEditSignature dlg(*sample.signature, 0, false, sink);
  for (auto _ : state) {
    dlg.AddSheet();
    state.PauseTiming();
    dlg.DeleteSheet();  // back to the one sheet
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sample.signature->SheetCount());
}

void EditSignature_CloneAlone(benchmark::State& state) {
  Sample sample(static_cast<int>(state.range(0)));
  const TemplateSheet& sheet = sample.signature->Sheet(0);
  for (auto _ : state) {
    auto copy = sheet.Clone(sample.signature.get(), true, true);
    benchmark::DoNotOptimize(copy.get());
  }
}

BENCHMARK(EditSignature_AddSheet)->Arg(10)->Arg(99)->Unit(benchmark::kMicrosecond);
BENCHMARK(EditSignature_CloneAlone)->Arg(10)->Arg(99)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_real_ratios("Add sheet / Clone alone, a square sheet %2s cells wide with marks", "EditSignature_AddSheet",
                               "EditSignature_CloneAlone", {"10", "99"});
  });
}
