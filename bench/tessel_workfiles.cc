// Loading the metadata of a generated 1,000-page work file: a full load
// through the registry (pages, separations, screens collected from every
// page's resources) and the summary load the panes use.
#include <benchmark/benchmark.h>

#include <string>

#include "pdfio/Stack.h"
#include "platform/TempFolder.h"
#include "tessel/model/WorkFile.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

const std::string& ThousandPages() {
  static const std::string path = [] {
    workfile_fixtures::WorkFile file;
    const char* plates[] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (int i = 0; i < 1000; ++i) {
      workfile_fixtures::Page page;
      page.sourcePage = i / 4 + 1;
      page.plate = plates[i % 4];
      page.halftones = {{"", 150, 15.0 + 30 * (i % 4)}};
      page.content = "0 g 10 10 100 100 re f";
      file.pages.push_back(page);
    }
    std::string p = platform::MakeTempFile("bench-workfile", ".pdf").string();
    workfile_fixtures::WriteWorkFile(p, file);
    PDFIO::ClearStack();
    return p;
  }();
  return path;
}

void BM_OpenWorkFile(benchmark::State& state) {
  const std::string& path = ThousandPages();
  for (auto _ : state) {
    tessel::CWorkFile* file = nullptr;
    if (tessel::OpenWorkFile(path, file) != 0 || file->workPages.size() != 1000) {
      state.SkipWithError("the work file did not load");
      break;
    }
    tessel::ReleaseWorkFile(file);
  }
  state.counters["pages/s"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenWorkFile)->Unit(benchmark::kMillisecond);

void BM_SummaryLoad(benchmark::State& state) {
  const std::string& path = ThousandPages();
  for (auto _ : state) {
    tessel::CWorkFile file;
    if (file.Open(tessel::CWorkFile::kSummaryOnly | tessel::CWorkFile::kCloseAfterReading, path) != 0) {
      state.SkipWithError("the work file did not load");
      break;
    }
  }
}
BENCHMARK(BM_SummaryLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
