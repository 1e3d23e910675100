// The page preview control: showing a page of a work file and painting a
// 300 x 300 control once, against drawing the same layout with
// CPageLayout::Draw into an image directly, for pages with 1 and 4
// previews. Prints the ratios at the end. Runs on the offscreen platform.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <string>

#include "bench/GuiBenchMain.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/drawing/QtDrawingContext.h"
#include "tessel/app/drawing/QtFontMetrics.h"
#include "tessel/app/drawing/ScreenPicture.h"
#include "tessel/model/PageLayout.h"
#include "tessel/panes/marks/PreviewCtrls.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

// Both benchmarks use this one side for the control and for the image it is drawn into, so each
// run paints the same number of pixels.
constexpr int kSide = 300;

// An A4 work file whose page has `previews` previews, the largest 512 px high.
const std::string& PagePath(int previews) {
  // Paths are kept per preview count (the benchmarks pass 1 or 4), so each work file is written
  // once per process and reused by both benchmarks and every run.
  static std::string paths[5];
  std::string& path = paths[previews];
  if (path.empty()) {
    // The process id in the folder name keeps two runs at once from writing over each other's
    // files; main removes this folder before exit.
    const auto folder =
        std::filesystem::temp_directory_path() / ("tessel-bench-preview-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    workfile_fixtures::WorkFile file;
    workfile_fixtures::Page page;
    // Each preview halves both values of the one before: with 4 previews the page gets 362x512,
    // 181x256, 90x128 and 45x64.
    for (int i = 0; i < previews; ++i) page.previews.push_back({362 >> i, 512 >> i, true});
    file.pages = {page};
    path = (folder / ("page" + std::to_string(previews) + ".pdf")).string();
    workfile_fixtures::WriteWorkFile(path, file);
  }
  return path;
}

void Show_AndPaint(benchmark::State& state) {
  const std::string& path = PagePath(static_cast<int>(state.range(0)));
  tessel::PagePreviewCtrl ctrl;
  ctrl.resize(kSide, kSide);
  QImage image(kSide, kSide, QImage::Format_RGB32);
  for (auto _ : state) {
    // ShowPage is inside the loop, so each timed iteration loads the page from the file as well as
    // painting it; only a return of 1 counts as shown.
    if (ctrl.ShowPage(path, 0, 0, 0, 0) != 1) state.SkipWithError("the page is not shown");
    ctrl.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void Draw_LayoutOnly(benchmark::State& state) {
  const std::string& path = PagePath(static_cast<int>(state.range(0)));
  tessel::PagePreviewCtrl ctrl;
  ctrl.resize(kSide, kSide);
  // Here the page is shown once, outside the loop, so only the drawing below is timed.
  if (ctrl.ShowPage(path, 0, 0, 0, 0) != 1) state.SkipWithError("the page is not shown");
  const tessel::QtFontMetrics fonts(QApplication::font());
  tessel::ScreenBuffer buffer(kSide, kSide);
  QImage image = tessel::ScreenBufferImage(buffer);
  const tessel::IRect client{0, 0, kSide, kSide};
  for (auto _ : state) {
    // Each iteration gets a fresh painter and drawing context, and the painter is ended before the
    // image's bits are touched.
    QPainter painter(&image);
    tessel::QtDrawingContext dc(painter, fonts, buffer.Bounds(), &buffer);
    // The control's own mapper and picture rectangle are used, so the layout is drawn at the same
    // place and scale as the control's own paint.
    ctrl.Layout().Draw(ctrl.Mapper(), dc, buffer, client, ctrl.PictureRect());
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

BENCHMARK(Show_AndPaint)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(Draw_LayoutOnly)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_cpu_ratios("ShowPage and one paint / CPageLayout::Draw alone, %5s previews", "Show_AndPaint",
                              "Draw_LayoutOnly", {"1", "4"});
  });
  // The error-code overload keeps a failed removal from throwing. If the 1-preview runs were
  // filtered out, PagePath(1) writes that file first, then the whole folder goes.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(PagePath(1)).parent_path(), ignored);
  return status;
}
