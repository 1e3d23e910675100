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

// The work file of `pages` pages that `build` describes, written once a
// size.
template <class Build>
const std::string& Written(std::map<int, std::string>& paths, int pages, Build build) {
  if (auto found = paths.find(pages); found != paths.end()) return found->second;
  workfile_fixtures::WorkFile file;
  for (int i = 0; i < pages; ++i) file.pages.push_back(build(i));
  std::string& path = paths[pages] = platform::MakeTempFile("bench-workfile", ".pdf").string();
  workfile_fixtures::WriteWorkFile(path, file);
  PDFIO::ClearStack();
  return path;
}

// A separated job of `pages` plates, four to a printed page.
const std::string& WorkFileOf(int pages) {
  static std::map<int, std::string> paths;
  return Written(paths, pages, [](int i) {
    const char* plates[] = {"Cyan", "Magenta", "Yellow", "Black"};
    workfile_fixtures::Page page;
    page.sourcePage = i / 4 + 1;
    page.plate = plates[i % 4];
    page.halftones = {{"", 150, 15.0 + 30 * (i % 4)}};
    page.content = "0 g 10 10 100 100 re f";
    return page;
  });
}

// A composite job of `pages` pages, each drawn in two spot colours whose
// tint transforms are calculator functions: every page's colour spaces are
// read and their alternates computed on loading.
const std::string& SpotWorkFileOf(int pages) {
  static std::map<int, std::string> paths;
  return Written(paths, pages, [](int i) {
    workfile_fixtures::Page page;
    page.sourcePage = i + 1;
    page.usedSeparations = {"Gold", "Reflex Blue"};
    page.spotColors = {{"CS0", "Gold", "{dup 0.1 mul exch dup 0.3 mul exch 0.9 mul 0}"},
                       {"CS1", "Reflex Blue", "{dup 1 exch dup 0.73 mul exch 0.02 mul 0 4 1 roll pop}"}};
    page.content = "/CS0 cs 1 scn 10 10 100 100 re f /CS1 cs 0.5 scn 20 20 50 50 re f";
    return page;
  });
}

// Opens the work file at `path` of `pages` pages again and again; `sound`
// says whether what was loaded is whole.
template <class Sound>
void OpenRepeatedly(benchmark::State& state, const std::string& path, int pages, Sound sound) {
  for (auto _ : state) {
    tessel::CWorkFile* file = nullptr;
    if (tessel::OpenWorkFile(path, file) != 0 || !sound(*file)) {
      state.SkipWithError("the work file did not load whole");
      break;
    }
    tessel::ReleaseWorkFile(file);
  }
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_OpenWorkFile(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  OpenRepeatedly(state, WorkFileOf(pages), pages, [pages](const tessel::CWorkFile& file) {
    return file.workPages.size() == static_cast<std::size_t>(pages);
  });
}
BENCHMARK(BM_OpenWorkFile)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenSpotWorkFile(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  OpenRepeatedly(state, SpotWorkFileOf(pages), pages,
                 [](const tessel::CWorkFile& file) { return file.plateAlternates.count("Gold") == 1; });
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
