// Drops on the layout view apart from the window, at two sizes ten times
// apart. A drag of 2 and of 20 one-page work files coming in (each opened
// in a set of its own and its page measured) against opening the same
// files with CWorkFile alone; and placing 20 and 200 pages in one drop
// (the undo step, a free place sought for each page, the elements made)
// against as many free-place searches alone over the same growing layout.
// Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "bench/TesselBenchModel.h"
#include "tessel/app/layoutview/DropPlacement.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/WorkFile.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

namespace fs = std::filesystem;

const fs::path& BenchFolder() {
  static const fs::path folder = fs::temp_directory_path() / ("tessel-bench-drops-" + std::to_string(::getpid()));
  return folder;
}

// n one-page work files.
std::vector<std::string> WorkFiles(int n) {
  std::vector<std::string> paths;
  const fs::path folder = BenchFolder() / ("work" + std::to_string(n));
  fs::create_directories(folder);
  for (const auto& [name, file] : workfile_fixtures::StandardFixtures()) {
    if (name != "composite") continue;
    for (int i = 0; i < n; ++i) {
      paths.push_back((folder / ("page" + std::to_string(i) + ".pdf")).string());
      if (!fs::exists(paths.back())) workfile_fixtures::WriteWorkFile(paths.back(), file);
    }
  }
  return paths;
}

void Enter_Files(benchmark::State& state) {
  const std::vector<std::string> paths = WorkFiles(static_cast<int>(state.range(0)));
  tessel::CPageLayoutSet defaults;
  for (auto _ : state) {
    const tessel::DroppedFiles files = tessel::MeasureDroppedFiles(paths, 0, defaults);
    if (files.paths.size() != paths.size()) state.SkipWithError("a file did not open");
    benchmark::DoNotOptimize(files.pages);
  }
}

void Open_Files(benchmark::State& state) {
  const std::vector<std::string> paths = WorkFiles(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& path : paths) {
      tessel::CWorkFile file;
      if (file.Open(0, path) != 0) state.SkipWithError("a file did not open");
    }
  }
}

// A document with one work file whose layout takes n of its pages, ten
// in a row, with the gutter between them.
struct Board {
  bench::NullSink sink;
  tessel::CDocumentTESSEL doc{sink};
  std::uint32_t id = 77;
  explicit Board(int n) {
    doc.OnNewDocument(tessel::CDocumentTESSEL::kManualJob);
    tessel::CPageLayoutSet& set = doc.GetLayoutSet();
    set.gutter = 5;
    set.AddWorkFile(WorkFiles(1)[0], id, 0);
    double w = 0, h = 0;
    tessel::MeasureWorkPage(set, id, 0, set, w, h);
    set.GetCurrentLayout()->SetSize(10 * (w + 2 * set.gutter), (n / 10 + 1) * (h + 2 * set.gutter));
  }
};

// The timing pauses while the last board goes and a new one is made.
Board& NewBoard(benchmark::State& state, std::unique_ptr<Board>& board) {
  state.PauseTiming();
  board.reset();
  board = std::make_unique<Board>(static_cast<int>(state.range(0)));
  return *board;
}

void Drop_Pages(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<Board> board;
  bool all = true;
  for (auto _ : state) {
    NewBoard(state, board);
    tessel::DropRequest request;
    request.pages.assign(static_cast<std::size_t>(n), tessel::DraggedWorkPage{board->id, 0});
    state.ResumeTiming();
    all = all && tessel::ExecuteDrop(board->doc, request, [] { return 0; }).placed == n;
  }
  if (!all) state.SkipWithError("not every page was placed");
}

void FindFreePlace_Pages(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::unique_ptr<Board> board;
  bool all = true;
  for (auto _ : state) {
    NewBoard(state, board);
    tessel::CPageLayoutSet& set = board->doc.GetLayoutSet();
    tessel::CPageLayout& layout = *set.GetCurrentLayout();
    double w = 0, h = 0;
    tessel::MeasureWorkPage(set, board->id, 0, set, w, h);
    // The same layout growing as the drop's: each place found is taken by
    // a box element (not timed).
    for (int i = 0; i < n; ++i) {
      double dx = 0, dy = 0;
      state.ResumeTiming();
      all = layout.FindFreePlace({0, 0, w, h}, 0, set.gutter, dx, dy, 1) && all;
      state.PauseTiming();
      auto* box = new bench::BoxElement(1000 + i, w, h);
      box->Move(dx, dy);
      set.AddElementToCurrent(tessel::ElementRef(box));
    }
    state.ResumeTiming();
  }
  if (!all) state.SkipWithError("no place");
}

BENCHMARK(Enter_Files)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(Open_Files)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(Drop_Pages)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(FindFreePlace_Pages)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("drag enter / CWorkFile open alone, %5s files", "Enter_Files", "Open_Files", {"2", "20"});
  reporter.print_cpu_ratios("one drop / FindFreePlace alone, %5s pages", "Drop_Pages", "FindFreePlace_Pages", {"20", "200"});
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(BenchFolder(), ignored);
  return 0;
}
