// The File Browser pane: showing a folder of 1,000 and of 10,000 files in
// the file list (read, filtered, sorted and handed to the list view)
// against reading the same folder with directory_iterator and stat alone;
// and stepping the focus over 50 work files (their properties shown)
// against opening each with the summary flags alone. Prints the ratios at
// the end. Runs on the offscreen platform.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/GuiBenchMain.h"
#include "tessel/model/WorkFile.h"
#include "tessel/panes/bars/FileBrowserBar.h"
#include "tessel/panes/bars/WorkFileProperties.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

namespace fs = std::filesystem;

const fs::path& BenchFolder() {
  static const fs::path folder =
      fs::temp_directory_path() / ("tessel-bench-browser-" + std::to_string(::getpid()));
  return folder;
}

// A folder of n files: three in four listed (pdf, ps, eps), the rest not.
const fs::path& FilesFolder(int n) {
  static std::map<int, fs::path> made;
  fs::path& folder = made[n];
  if (folder.empty()) {
    folder = BenchFolder() / ("files" + std::to_string(n));
    fs::create_directories(folder);
    static const char* kExtensions[] = {".pdf", ".ps", ".eps", ".txt"};
    for (int i = 0; i < n; ++i)
      std::ofstream(folder / ("file" + std::to_string(i * 7919 % n) + kExtensions[i % 4])) << i;
  }
  return folder;
}

// 50 one-page work files.
const std::vector<std::string>& WorkFiles() {
  static std::vector<std::string> paths;
  if (paths.empty()) {
    const fs::path folder = BenchFolder() / "work";
    fs::create_directories(folder);
    for (const auto& [name, file] : workfile_fixtures::StandardFixtures()) {
      if (name != "separated") continue;
      for (int i = 0; i < 50; ++i) {
        paths.push_back((folder / ("work" + std::to_string(i) + ".pdf")).string());
        workfile_fixtures::WriteWorkFile(paths.back(), file);
      }
    }
  }
  return paths;
}

void Show_Folder(benchmark::State& state) {
  const fs::path& folder = FilesFolder(static_cast<int>(state.range(0)));
  tessel::BrowserListModel model;
  QTableView view;
  view.setModel(&model);
  view.resize(300, 400);
  std::error_code error;
  for (auto _ : state) {
    if (!model.ShowFolder(folder, error)) state.SkipWithError("the folder is not shown");
    benchmark::DoNotOptimize(model.rowCount());
  }
}

void Stat_Folder(benchmark::State& state) {
  const fs::path& folder = FilesFolder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t n = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      struct stat status {};
      n += ::stat(entry.path().c_str(), &status) == 0;
    }
    benchmark::DoNotOptimize(n);
  }
}

void Focus_WorkFiles(benchmark::State& state) {
  const auto& paths = WorkFiles();
  tessel::LonePaneHost host;
  tessel::FileBrowserBar bar(host);
  bar.resize(300, 600);
  for (auto _ : state)
    for (const std::string& path : paths) bar.ShowFileInfo(path);
}

void Open_WorkFiles(benchmark::State& state) {
  const auto& paths = WorkFiles();
  for (auto _ : state) {
    for (const std::string& path : paths) {
      tessel::CWorkFile file;
      benchmark::DoNotOptimize(file.Open(tessel::kSummaryFlags, path));
    }
  }
}

BENCHMARK(Show_Folder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Stat_Folder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Focus_WorkFiles)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(Open_WorkFiles)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_cpu_ratios("showing a folder / directory_iterator and stat, %5s files", "Show_Folder",
                              "Stat_Folder", {"1000", "10000"});
    reporter.print_cpu_ratios("focus with properties / summary open alone, %5s work files", "Focus_WorkFiles",
                              "Open_WorkFiles", {"50"});
  });
  std::error_code ignored;
  fs::remove_all(BenchFolder(), ignored);
  return status;
}
