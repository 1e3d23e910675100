// The image-mark file browser: stepping its page number through every page
// of a 50- and of a 500-page work file (each page previewed, its number
// range, count and box sizes shown) against showing the same pages in a
// page preview control alone (PagePreviewCtrl::ShowPage). Prints the
// ratios at the end. Runs on the offscreen platform.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "bench/GuiBenchMain.h"
#include "tessel/app/UnitEdit.h"
#include "tessel/model/UiSink.h"
#include "tessel/panes/BrowseImageMarkDlg.h"
#include "tessel/panes/PreviewCtrls.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

namespace fs = std::filesystem;

const fs::path& BenchFolder() {
  static const fs::path folder =
      fs::temp_directory_path() / ("tessel-bench-image-browser-" + std::to_string(::getpid()));
  return folder;
}

// A work file of n A4 pages, each with a small preview.
const std::string& PagesFile(int n) {
  static std::map<int, std::string> made;
  std::string& path = made[n];
  if (path.empty()) {
    fs::create_directories(BenchFolder());
    workfile_fixtures::WorkFile file;
    workfile_fixtures::Page page;
    page.previews.push_back({90, 128, true});
    file.pages.assign(static_cast<std::size_t>(n), page);
    for (int i = 0; i < n; ++i) file.pages[static_cast<std::size_t>(i)].sourcePage = i + 1;
    path = (BenchFolder() / ("pages" + std::to_string(n) + ".pdf")).string();
    workfile_fixtures::WriteWorkFile(path, file);
  }
  return path;
}

class QuietSink final : public tessel::ViewlessUiSink {
public:
  int ShowMessage(const std::string&, const std::string&, const std::string&, int, int, int) override { return 1; }
  void Beep() override {}
  void ReportFileError(const std::filesystem::path&, const std::string&) override {}
  void Warning(const std::string&) override {}
};

// The page edit committed with each page number in turn, as typed.
void Browser_StepPages(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = PagesFile(n);
  QuietSink sink;
  tessel::CDlgBrowseImageMark browser(0, sink);
  browser.resize(700, 450);
  browser.PreviewFile(path);
  if (!browser.Valid()) state.SkipWithError("the file is not shown");
  tessel::UnitEdit& edit = *browser.PageEdit();
  for (auto _ : state) {
    for (int page = 1; page <= n; ++page) {
      edit.SetValue(page);
      Q_EMIT edit.Notified(tessel::UnitEdit::kEnterCommit);
    }
    if (browser.PageNumber() != n || !browser.Valid()) state.SkipWithError("the last page is not shown");
    benchmark::DoNotOptimize(browser.FullWidth());
  }
}

void Preview_ShowPages(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = PagesFile(n);
  tessel::PagePreviewCtrl ctrl;
  ctrl.resize(160, 160);
  for (auto _ : state) {
    for (int page = 0; page < n; ++page) {
      if (ctrl.ShowPage(path, page, 0, 0, 0) != 1) state.SkipWithError("a page is not shown");
    }
    benchmark::DoNotOptimize(&ctrl);
  }
}

BENCHMARK(Browser_StepPages)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(Preview_ShowPages)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_cpu_ratios("Browser stepping its pages / PagePreviewCtrl::ShowPage alone, %5s pages",
                              "Browser_StepPages", "Preview_ShowPages", {"50", "500"});
  });
  std::error_code ignored;
  fs::remove_all(BenchFolder(), ignored);
  return status;
}
