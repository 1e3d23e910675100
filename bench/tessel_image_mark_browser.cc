// Page previews in files of 50, 500 and 5,000 pages: the image-mark file
// browser committing 50 page numbers spread over the file (each page
// previewed, its number range, count and box sizes shown), the File
// Browser stepping 50 pages with its "next page" button, and a page preview
// control alone showing and painting the same 50 pages
// (PagePreviewCtrl::ShowPage, then a grab that draws the page's preview).
// Each iteration shows 50 pages whatever the file's size, so a preview
// that costs the same in every file gives the same time at every size:
// the growth per tenfold pages is printed at the end. Runs on the
// offscreen platform.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/GuiBenchMain.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/model/UiSink.h"
#include "tessel/panes/bars/FileBrowserBar.h"
#include "tessel/panes/marks/BrowseImageMarkDlg.h"
#include "tessel/panes/marks/PreviewCtrls.h"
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

constexpr int kShown = 50;

// Page k (from 1) of the 50 shown in a file of n pages.
int SpreadPage(int k, int n) { return 1 + static_cast<int>(static_cast<long long>(k - 1) * n / kShown); }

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
    for (int k = 1; k <= kShown; ++k) {
      edit.SetValue(SpreadPage(k, n));
      Q_EMIT edit.Notified(tessel::UnitEdit::kEnterCommit);
    }
    if (browser.PageNumber() != SpreadPage(kShown, n) || !browser.Valid())
      state.SkipWithError("the last page is not shown");
    benchmark::DoNotOptimize(browser.FullWidth());
  }
}

// The File Browser's preview, from page 1 on with the "next page" button.
void FileBrowser_StepPages(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = PagesFile(n);
  tessel::LonePaneHost host;
  tessel::FileBrowserBar bar(host);
  bar.resize(300, 600);
  bar.OnCommand(tessel::cmd::kShowFilePreview);
  bar.ShowFileInfo(path);
  if (!bar.FileOpen()) state.SkipWithError("the file is not shown");
  for (auto _ : state) {
    bar.OnCommand(tessel::cmd::kFirstPreviewPage);
    for (int k = 1; k < kShown; ++k) bar.OnCommand(tessel::cmd::kNextPreviewPage);
    if (!bar.Preview()->WorkFile() || bar.Preview()->PictureRect().IsEmpty())
      state.SkipWithError("the last page is not shown");
  }
}

void Preview_ShowPages(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = PagesFile(n);
  tessel::PagePreviewCtrl ctrl;
  ctrl.resize(160, 160);
  for (auto _ : state) {
    for (int k = 1; k <= kShown; ++k) {
      if (ctrl.ShowPage(path, SpreadPage(k, n) - 1, 0, 0, 0) != 1 || ctrl.PictureRect().IsEmpty())
        state.SkipWithError("a page is not shown");
      benchmark::DoNotOptimize(ctrl.grab());
    }
    benchmark::DoNotOptimize(&ctrl);
  }
}

BENCHMARK(Browser_StepPages)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(FileBrowser_StepPages)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(Preview_ShowPages)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The File Browser stores its mode: never in the user's settings.
  setenv("XDG_CONFIG_HOME", (BenchFolder() / "config").c_str(), 1);
  const int status = bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    // 50 previews at each size over 50 at the size ten times smaller: 1 when
    // a preview costs the same in every file.
    for (const char* name : {"Browser_StepPages", "FileBrowser_StepPages", "Preview_ShowPages"})
      reporter.print_cpu_growth(name, {"50", "500", "5000"});
  });
  std::error_code ignored;
  fs::remove_all(BenchFolder(), ignored);
  return status;
}
