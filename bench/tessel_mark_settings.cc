// Loading a mark set in the Mark Settings dialog: a file of 100 and 1,000
// marks (crop, registration, text and collation marks in turn) read
// through the dialog (the marks taken by its working sheet, the list filled
// and the first mark shown on its page), against reading the same file into
// a list with LoadMarkSetFile alone. Prints the ratio per size at the end.
// Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/GuiBenchMain.h"
#include "platform/TempFolder.h"
#include "tessel/imposition/MarkList.h"
#include "tessel/imposition/MarkSetFile.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/model/UiSink.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"

namespace {

using namespace tessel;

// A sink for a run nobody watches: a failure ends the benchmark.
class AbortingSink final : public ViewlessUiSink {
public:
  int ShowMessage(const std::string&, const std::string& text, const std::string&, int, int, int) override {
    Fail(text);
  }
  void Beep() override {}
  void ReportFileError(const std::filesystem::path&, const std::string& what) override { Fail(what); }
  void Warning(const std::string&) override {}

private:
  [[noreturn]] static void Fail(const std::string& text) {
    std::fprintf(stderr, "mark set not read: %s\n", text.c_str());
    std::abort();
  }
};

struct MarkSet {
  explicit MarkSet(int count) : fixture(false) {
    sheet = &fixture.AddSheet(kSheetwiseTurn, 2, 2, 3);
    const MarkKind kinds[] = {MarkKind::Crop, MarkKind::Registration, MarkKind::Text, MarkKind::Collation};
    SheetMarkList marks;
    for (int i = 0; i < count; ++i) marks.push_back(CreateMark(kinds[i % 4], sheet));
    std::string text;
    WriteMarkList(text, marks);
    path = platform::PrivateTempFolder() / ("bench-" + std::to_string(count) + ".mrk");
    std::ofstream(path, std::ios::binary) << text;
  }
  ~MarkSet() { std::filesystem::remove(path); }
  testing::TemplateFixture fixture;
  TemplateSheet* sheet;
  std::filesystem::path path;
};

void Load_ThroughDialog(benchmark::State& state) {
  MarkSet set(static_cast<int>(state.range(0)));
  AbortingSink sink;
  CDlgMarkSettings dialog(*set.sheet, sink);
  for (auto _ : state) {
    dialog.LoadMarkSet(set.path, false);
    benchmark::DoNotOptimize(dialog.MarkListBox()->count());
  }
  if (dialog.MarkListBox()->count() != state.range(0)) state.SkipWithError("the list lacks marks");
}

void Load_FileAlone(benchmark::State& state) {
  MarkSet set(static_cast<int>(state.range(0)));
  AbortingSink sink;
  for (auto _ : state) {
    SheetMarkList marks;
    if (!LoadMarkSetFile(set.path, set.sheet, marks, sink)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(marks.data());
  }
}

BENCHMARK(Load_ThroughDialog)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Load_FileAlone)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_cpu_ratios("mark set loaded through the dialog / LoadMarkSetFile alone, %5s marks",
                              "Load_ThroughDialog", "Load_FileAlone", {"100", "1000"});
  });
}
