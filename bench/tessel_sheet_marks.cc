// Laying out the crop, folding and registration marks of a sheet against
// computing the same sheet's cells without marks: the sheet runs both at
// every edit of its grid, gutters or trim size, so the marks should cost a
// small multiple of the cells. Square grids of 6, 20 and 63 cells a side
// (36, 400 and 3969 cells) show that the layout grows with the cells; the
// ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/RatioReporter.h"
#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/SheetFoldingMark.h"
#include "tessel/imposition/SheetRegistrationMark.h"

namespace {

using namespace tessel;

// One Sheetwise Turn sheet of n x n cells with gutters of 3 + 3 mm.
struct Fixture {
  explicit Fixture(int n) : tpl(new ImpositionTemplate) {
    signature = SignatureRef(new Signature(tpl.get()));
    tpl->InsertSignature(signature, -1);
    auto owned = std::make_unique<TemplateSheet>(signature.get());
    owned->SetPendingDimensions(kSheetwiseTurn, n, n);
    owned->SetInitialGutters(true, 6, true, 6);
    owned->ApplyDimensions(true);
    sheet = owned.get();
    signature->AddSheet(std::move(owned));
  }
  ImpositionTemplateRef tpl;
  SignatureRef signature;
  TemplateSheet* sheet;
};

void MarksLayout(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  const SheetMarkList marks{SheetMarkRef(new SheetCropMark(f.sheet)), SheetMarkRef(new SheetFoldingMark(f.sheet)),
                            SheetMarkRef(new SheetRegistrationMark(f.sheet))};
  for (auto _ : state) {
    for (const auto& mark : marks) mark->Layout();
    benchmark::ClobberMemory();
  }
}

void CellsWithoutMarks(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  for (auto _ : state) {
    f.sheet->ComputeCells();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(MarksLayout)->Arg(6)->Arg(20)->Arg(63);
BENCHMARK(CellsWithoutMarks)->Arg(6)->Arg(20)->Arg(63);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("Layout of crop, folding and registration marks on n x n cells, n = %3s, over ComputeCells",
                            "MarksLayout", "CellsWithoutMarks", {"6", "20", "63"});
  benchmark::Shutdown();
  return 0;
}
