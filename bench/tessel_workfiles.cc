// Loading the metadata of generated work files of 100, 1,000 and 10,000
// pages: a full load through the registry (pages, separations, screens
// collected from every page's resources) of a separated job and of a
// composite one in spot colours (their alternates computed from the tint
// transforms), and the summary load the panes use.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "pdfio/Stack.h"
#include "platform/TempFolder.h"
#include "tessel/model/WorkFile.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

// A separated job of `pages` plates, four to a printed page; written once a
// size.
const std::string& WorkFileOf(int pages) {
  static std::map<int, std::string> paths;
  if (auto found = paths.find(pages); found != paths.end()) return found->second;
  const std::string& path = paths[pages] = [pages] {
    workfile_fixtures::WorkFile file;
    const char* plates[] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (int i = 0; i < pages; ++i) {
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

// A composite job of `pages` pages, each drawn in two spot colours whose
// tint transforms are calculator functions: every page's colour spaces are
// read and their alternates computed on loading.
const std::string& SpotWorkFileOf(int pages) {
  static std::map<int, std::string> paths;
  if (auto found = paths.find(pages); found != paths.end()) return found->second;
  const std::string& path = paths[pages] = [pages] {
    workfile_fixtures::WorkFile file;
    for (int i = 0; i < pages; ++i) {
      workfile_fixtures::Page page;
      page.sourcePage = i + 1;
      page.usedSeparations = {"Gold", "Reflex Blue"};
      page.spotColors = {{"CS0", "Gold", "{dup 0.1 mul exch dup 0.3 mul exch 0.9 mul 0}"},
                         {"CS1", "Reflex Blue", "{dup 1 exch dup 0.73 mul exch 0.02 mul 0 4 1 roll pop}"}};
      page.content = "/CS0 cs 1 scn 10 10 100 100 re f /CS1 cs 0.5 scn 20 20 50 50 re f";
      file.pages.push_back(page);
    }
    std::string p = platform::MakeTempFile("bench-spot-workfile", ".pdf").string();
    workfile_fixtures::WriteWorkFile(p, file);
    PDFIO::ClearStack();
    return p;
  }();
  return path;
}

void BM_OpenWorkFile(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string& path = WorkFileOf(pages);
  for (auto _ : state) {
    tessel::CWorkFile* file = nullptr;
    if (tessel::OpenWorkFile(path, file) != 0 || file->workPages.size() != static_cast<std::size_t>(pages)) {
      state.SkipWithError("the work file did not load");
      break;
    }
    tessel::ReleaseWorkFile(file);
  }
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenWorkFile)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenSpotWorkFile(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string& path = SpotWorkFileOf(pages);
  for (auto _ : state) {
    tessel::CWorkFile* file = nullptr;
    if (tessel::OpenWorkFile(path, file) != 0 || file->plateAlternates.count("Gold") != 1) {
      state.SkipWithError("the work file did not load with its alternates");
      break;
    }
    tessel::ReleaseWorkFile(file);
  }
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenSpotWorkFile)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SummaryLoad(benchmark::State& state) {
  const std::string& path = WorkFileOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    tessel::CWorkFile file;
    if (file.Open(tessel::CWorkFile::kSummaryOnly | tessel::CWorkFile::kCloseAfterReading, path) != 0) {
      state.SkipWithError("the work file did not load");
      break;
    }
  }
}
BENCHMARK(BM_SummaryLoad)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
