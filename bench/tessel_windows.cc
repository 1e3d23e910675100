// Opening a layout document into a window of the running program (its
// child frame, tab container and views made, the panes told, the window
// painted) and closing it, against the model's open and close of the same
// file alone; documents of 100, 1,000 and 10,000 mark elements on two
// layouts. Prints the time ratios at the end. Runs on the offscreen
// platform in a private XDG folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/RatioReporter.h"
#include "bench/TesselBenchModel.h"
#include "platform/TempFolder.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/frame/DocumentWindows.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/model/CropMarkElement.h"
#include "tessel/model/FoldMarkElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegMarkElement.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"
#include "tessel/model/TextMarkElement.h"

namespace {

using namespace tessel;

// Times opening a generated layout document into a full application window and closing it, against
// opening and closing the same file through the document model alone. Folder makes one private
// folder per process, emptied once and with the config home pointed into it; DocumentFile writes
// each size's document there once and reuses it. Open_Window starts the application once, outside
// the timed loop. main must pick the platform and call Folder before the GUI application is made,
// so the config path is in place first.
std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    auto f = platform::PrivateTempFolder() / "windows-bench";
    std::filesystem::remove_all(f);
    std::filesystem::create_directories(f);
    setenv("XDG_CONFIG_HOME", (f / "config").c_str(), 1);
    return f;
  }();
  return folder;
}

// The document file of `elements` marks.
std::string DocumentFile(int elements) {
  const std::string path = (Folder() / ("doc-" + std::to_string(elements) + ".tsl")).string();
  // Reuse is safe within a process because Folder emptied the folder when it was first called.
  if (std::filesystem::exists(path)) return path;
  CPageLayoutSet set;
  CPageLayout* layouts[] = {set.InsertLayout(0, 1000, 700, nullptr), set.InsertLayout(1, 1000, 700, nullptr)};
  for (int i = 0; i < elements; ++i) {
    // Positions stay in 0..899 by 0..599, inside the 1000 x 700 layouts; for example i = 200 gives
    // x = 1400 % 900 = 500 and y = 2600 % 600 = 200.
    const double x = (i * 7) % 900, y = (i * 13) % 600;
    const int id = 100 + i;
    ElementRef e;
    // The four kinds cycle, a quarter each; since layouts[i % 2] follows, crop and registration
    // marks (even i) land on the first layout, folding and text marks on the second.
    switch (i % 4) {
      case 0:
        e = ElementRef(new CCropMarkElement(&set, id, {.x = x, .y = y, .length = 5, .lineWidth = 0.1,
                                                       .direction = LineDirection(i % 2), .trimEdge = TrimEdge(i % 4),
                                                       .names = {"Black"}}));
        break;
      case 1: e = ElementRef(new CFoldMarkElement(&set, id, x, y, 7.5, 0.1, 0, 0, 0, {})); break;
      case 2: e = ElementRef(new CRegMarkElement(&set, id, x, y, 10, 0.1, 4, 0, 0, {})); break;
      default: e = ElementRef(new CTextMarkElement(&set, id, x, y, 0, "$job $sheet", 8, 0, 0, 0, 0, {})); break;
    }
    layouts[i % 2]->InsertElement(e, false, -1);
  }
  std::string text;
  set.Write(text);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void Open_Window(benchmark::State& state) {
  const std::string path = DocumentFile(int(state.range(0)));
  ResetSettings();
  CTesselApp app;
  app.InitInstance();
  QApplication::processEvents();
  DocumentWindows& windows = *app.Documents();
  for (auto _ : state) {
    CDocumentTESSEL* document = windows.OpenDocumentFile(path);
    // A failed open returns null, and the close below would then dereference it, so the run stops.
    if (!document) std::abort();
    // Processing events here counts the window's creation and painting, queued by the open, inside
    // the timed iteration.
    QApplication::processEvents();
    windows.Documents().CloseDocument(*document);
  }
  ResetSettings();
  TextCatalog::Instance().Reset();
}

void Open_ModelOnly(benchmark::State& state) {
  const std::string path = DocumentFile(int(state.range(0)));
  bench::NullSink sink;
  for (auto _ : state) {
    // A fresh document per iteration with a null sink, so no window or pane takes part.
    CDocumentTESSEL document(sink);
    if (!document.OnOpenDocument(path)) std::abort();
    document.OnCloseDocument();
  }
}

BENCHMARK(Open_Window)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Open_ModelOnly)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Only set when unset, so a platform already chosen in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  Folder();
  const auto app = platform::CreateGuiApplication(argc, argv);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Real time, since window work is waited on through the event loop.
  reporter.print_real_ratios("open into a window / the model's open, %5s elements", "Open_Window", "Open_ModelOnly",
                             {"100", "1000", "10000"});
  benchmark::Shutdown();
}
