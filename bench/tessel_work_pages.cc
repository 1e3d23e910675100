// The Work Files pane's refresh after one placement changed: the rewrite of
// the changed counters in place against a rebuild of every row, for ten
// work files of 50, 500 and 5,000 pages (about 500, 5,000 and 50,000 rows).
// Prints the growth of each per tenfold rows (a rewrite that visits only
// the rows a change touches costs the same at every size; a rebuild grows
// with the rows), then the time ratio per size. Runs on the offscreen
// platform in a private XDG folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/GuiBenchMain.h"
#include "bench/PaneProgram.h"
#include "platform/TempFolder.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/panes/bars/FramePanes.h"
#include "tessel/panes/bars/WorkPagesBar.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

namespace fs = std::filesystem;

// Copy i of a work file of `pages` pages; the first is written once per
// size, the others are copies of it.
std::string WorkFilePath(int pages, int i) {
  static std::map<int, fs::path> written;
  const fs::path folder = platform::PrivateTempFolder();
  auto it = written.find(pages);
  if (it == written.end()) {
    workfile_fixtures::WorkFile file;
    file.pages.resize(static_cast<std::size_t>(pages));
    for (int p = 0; p < pages; ++p) {
      file.pages[static_cast<std::size_t>(p)].sourcePage = p + 1;
      file.pages[static_cast<std::size_t>(p)].content = "0 g 10 10 20 20 re f";
    }
    const fs::path first = folder / ("pages-" + std::to_string(pages) + ".pdf");
    workfile_fixtures::WriteWorkFile(first.string(), file);
    it = written.emplace(pages, first).first;
  }
  const fs::path copy = folder / ("pages-" + std::to_string(pages) + "-" + std::to_string(i) + ".pdf");
  if (!fs::exists(copy)) fs::copy_file(it->second, copy);
  return copy.string();
}

void Refresh(benchmark::State& state, int rebuild) {
  bench::PaneProgram program(tessel::cmd::kNewManualJob);
  tessel::CPageLayoutSet& set = program.Document().GetLayoutSet();
  const int files = static_cast<int>(state.range(0)), pages = static_cast<int>(state.range(1));
  for (int i = 0; i < files; ++i) {
    if (!set.AddWorkFile(WorkFilePath(pages, i), 7000 + i, 0)) {
      state.SkipWithError("work file not added");
      return;
    }
  }
  // The pane shown, as the operator sees it.
  program.Frame().PaneTabs()->setCurrentIndex(static_cast<int>(tessel::Pane::kWorkPages));
  QApplication::processEvents();
  tessel::WorkPagesBar& pane = *program.Panes().WorkPages();
  pane.UpdateFileList(1);
  tessel::CDocWorkPage& placed = *set.WorkFiles()[files / 2]->Page(static_cast<std::size_t>(pages / 2));
  bool on = false;
  for (auto _ : state) {
    if (on)
      placed.RemovePlacement();
    else
      placed.AddPlacement();
    on = !on;
    pane.UpdateFileList(rebuild);
    // The list repaints what changed.
    QApplication::processEvents();
  }
  if (on) placed.RemovePlacement();
  benchmark::DoNotOptimize(pane.Model()->rowCount());
}

void WorkPages_Rewrite(benchmark::State& state) { Refresh(state, 0); }
void WorkPages_Rebuild(benchmark::State& state) { Refresh(state, 1); }

BENCHMARK(WorkPages_Rewrite)->Args({10, 50})->Args({10, 500})->Args({10, 5000})->Unit(benchmark::kMicrosecond);
BENCHMARK(WorkPages_Rebuild)->Args({10, 50})->Args({10, 500})->Args({10, 5000})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("XDG_CONFIG_HOME", (platform::PrivateTempFolder() / "bench-work-pages").c_str(), 1);
  return bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    for (const char* name : {"WorkPages_Rewrite", "WorkPages_Rebuild"})
      reporter.print_real_growth(name, {"10/50", "10/500", "10/5000"});
    reporter.print_real_ratios("rebuild / rewrite after one placement, %7s work files/pages", "WorkPages_Rebuild",
                               "WorkPages_Rewrite", {"10/50", "10/500", "10/5000"});
  });
}
