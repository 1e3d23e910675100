// ImpositionJob::Rebuild against cloning the same signature instances
// alone. A rebuild checks first, and the checks build a scratch tree, so it
// clones every instance twice and numbers one tree: a ratio near two or
// three is the expected cost. Perfect binding, one 16-page
// signature, 1,000 and 10,000 blank run pages; the ratios and the growth
// from the small run list to the large (also for one saddle-stitched
// chain) are printed after the table.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/TemplateSheet.h"

namespace {

using namespace tessel;

// A job of `pages` blank run pages and one Sheetwise Turn signature of 16
// pages on four sheets of one row and two columns.
struct Fixture {
  explicit Fixture(int pages) : job(nullptr) {
    ImpositionTemplate& tpl = job.Template();
    signature = SignatureRef(new Signature(&tpl));
    signature->SetName("Signature1");
    int number = 1;
    for (int k = 0; k < 4; ++k) {
      auto sheet = std::make_unique<TemplateSheet>(signature.get());
      sheet->SetPendingDimensions(kSheetwiseTurn, 1, 2);
      sheet->ApplyDimensions(true);
      for (int i = 0; i < sheet->CellCount(); ++i) {
        sheet->SetPageNumber(i, kFront, number++);
        sheet->SetPageNumber(i, kBack, number++);
      }
      signature->AddSheet(std::move(sheet));
    }
    tpl.InsertSignature(signature, -1);
    job.InsertBlankRunPages(-1, pages);
    if (job.Rebuild() != 1 || job.Tree().size() != static_cast<std::size_t>((pages + 15) / 16)) std::abort();
  }
  ImpositionJob job;
  SignatureRef signature;
};

void Rebuild(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.job.Rebuild());
}

// One saddle-stitched chain as deep as the run list is long in signatures:
// numbering must stay linear in it.
void RebuildSaddleChain(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  f.job.SetBinding(kSaddleStitched, false, 2, 0, false);
  for (auto _ : state) benchmark::DoNotOptimize(f.job.Rebuild());
}

void CloneInstances(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  const std::size_t instances = f.job.Tree().size();
  for (auto _ : state) {
    std::vector<SignatureRef> clones;
    clones.reserve(instances);
    for (std::size_t i = 0; i < instances; ++i) clones.push_back(f.signature->Clone(&f.job.Template()));
    benchmark::DoNotOptimize(clones.data());
  }
}

BENCHMARK(Rebuild)->Arg(1000)->Arg(10000);
BENCHMARK(RebuildSaddleChain)->Arg(1000)->Arg(10000);
BENCHMARK(CloneInstances)->Arg(1000)->Arg(10000);

}  // namespace

int main(int argc, char** argv) {
  // The allocator keeps freed memory: otherwise every rebuild of the large
  // run list gives its trees back to the system and faults them in again,
  // and the figures measure the allocator's trimming, not the build.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("Rebuild of %5s run pages against cloning its instances", "Rebuild", "CloneInstances",
                            {"1000", "10000"});
  // Cloning alone is linear code; its growth past tenfold is what the
  // caches cost once the instances outgrow them, and the rebuild's growth
  // is to be read against it.
  for (const char* name : {"Rebuild", "RebuildSaddleChain", "CloneInstances"}) {
    const std::string small = std::string(name) + "/1000", large = std::string(name) + "/10000";
    if (reporter.cpu_times.count(small) && reporter.cpu_times.count(large))
      std::printf("%s growth from 1,000 to 10,000 run pages: %.1fx\n", name,
                  reporter.cpu_times[large] / reporter.cpu_times[small]);
  }
  benchmark::Shutdown();
  return 0;
}
