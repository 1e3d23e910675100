// Signature::Clone against copying the same page cells with std::vector.
// The build clones every signature once per instance, three times per
// rebuild, so the copy of the cells is the floor a clone should stay near.
// Four sheets per signature, 16, 160 and 1600 pages; the ratios are
// printed after the table.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "tessel/imposition/ImpositionTemplate.h"

namespace {

using namespace tessel;

// Four Sheetwise Turn sheets of pages / 16 x 2 cells, numbered 1..pages.
struct Fixture {
  explicit Fixture(int pages) : tpl(new ImpositionTemplate) {
    signature = SignatureRef(new Signature(tpl.get()));
    signature->SetName("Signature1");
    tpl->InsertSignature(signature, -1);
    const int cellsPerSheet = pages / 8;
    int number = 1;
    for (int k = 0; k < 4; ++k) {
      auto sheet = std::make_unique<TemplateSheet>(signature.get());
      sheet->SetPendingDimensions(kSheetwiseTurn, cellsPerSheet / 2, 2);
      sheet->SetInitialGutters(true, 6, true, 6);
      sheet->ApplyDimensions(true);
      for (int i = 0; i < sheet->CellCount(); ++i) {
        sheet->SetPageNumber(i, kFront, number++);
        sheet->SetPageNumber(i, kBack, number++);
      }
      cells.emplace_back();
      for (int i = 0; i < sheet->CellCount(); ++i) cells.back().push_back(sheet->Cell(i));
      signature->AddSheet(std::move(sheet));
    }
    if (signature->PageCount() != pages) std::abort();
  }
  ImpositionTemplateRef tpl;
  SignatureRef signature;
  std::vector<std::vector<PageCell>> cells;
};

void Clone(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  for (auto _ : state) {
    SignatureRef copy = f.signature->Clone(f.tpl.get());
    benchmark::DoNotOptimize(copy.get());
  }
}

void VectorCopy(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  for (auto _ : state) {
    std::vector<std::vector<PageCell>> copy = f.cells;
    benchmark::DoNotOptimize(copy.data());
  }
}

BENCHMARK(Clone)->Arg(16)->Arg(160)->Arg(1600);
BENCHMARK(VectorCopy)->Arg(16)->Arg(160)->Arg(1600);

}  // namespace

int main(int argc, char** argv) {
  // Both sides allocate and free the same amount per iteration; without
  // this, freeing the larger copies hands memory back to the system every
  // time and the figures measure page faults instead of copying.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* pages : {"16", "160", "1600"}) {
    const std::string ours = std::string("Clone/") + pages, anchor = std::string("VectorCopy/") + pages;
    if (reporter.cpu_times.count(ours) && reporter.cpu_times.count(anchor))
      std::printf("Signature::Clone of %4s pages on 4 sheets: %.2fx the time of copying its cells with std::vector\n",
                  pages, reporter.cpu_times[ours] / reporter.cpu_times[anchor]);
  }
  benchmark::Shutdown();
  return 0;
}
