// The layout view's drawing over Qt, on the offscreen platform:
// - a recorded layout of 30 to 3,000 framed, labelled elements with guides,
//   replayed through the Qt drawing context into a 1920 x 1080 picture,
//   against filling the same picture once with QImage::fill (what a
//   repaint cannot undercut);
// - painting the picture's BGR888 view onto a window-like ARGB32 image
//   against painting an RGB32 copy of it, over areas growing tenfold: were
//   the view much dearer (over 2x), a converted copy would be worth keeping.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "bench/TesselBenchModel.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/QtDrawingContext.h"
#include "tessel/app/QtFontMetrics.h"
#include "tessel/app/ScreenPicture.h"
#include "tessel/model/DrawingContext.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/tests/DrawingReplay.h"
#include "tessel/model/tests/RecordingDrawingContext.h"

namespace {

using namespace tessel;

constexpr int kWidth = 1920, kHeight = 1080;

// A placed page as the view draws it at a glance: its area filled, the
// frame of the base, its name in a box.
class BenchElement : public bench::BoxElement {
public:
  BenchElement(int id, double x, double y) : BoxElement(id, 60, 40) { Move(x, y); }
  void Draw(const ViewMapper& mapper, CDrawingContext& dc, CScreenBuffer& pixels, const IRect& update,
            std::span<int> columns) override {
    IRect box;
    GetDeviceBox(kBoundsBox, box, mapper);
    box = mapper.ConvertRect(box, ViewMapper::kLayout, ViewMapper::kClient);
    dc.FillRect(box.Intersect(update), {245, 245, 240});
    CLayoutElement::Draw(mapper, dc, pixels, update, columns);
    const std::string name = "page " + std::to_string(id);
    const ISize e = dc.GetTextExtent(name);
    const int x = int((box.left + box.right - e.cx) / 2), y = int((box.top + box.bottom - e.cy) / 2);
    dc.TextOutOpaque(x, y, {x, y, x + e.cx, y + e.cy}, name);
  }
};

std::vector<std::string> RecordLayout(int elements) {
  CPageLayoutSet set;
  CPageLayout* layout = set.InsertLayout(0, 1000, 700, nullptr);
  const int columns = elements <= 30 ? 6 : elements <= 300 ? 20 : 60;
  for (int i = 0; i < elements; ++i) {
    auto* e = new BenchElement(i + 1, 5 + i % columns * (990.0 / columns), 5 + i / columns * (690.0 * columns / elements));
    e->selected = i % 10 == 0;
    layout->InsertElement(ElementRef(e), false, -1);
  }
  set.SetGuidelines({100, 250, 500, 750, 900}, {100, 350, 600});
  ViewMapper mapper;
  mapper.Compute(*layout, false, {kWidth, kHeight}, false, ViewMapper::kFitLayout, 1, 0, 0, nullptr, nullptr);
  CScreenBuffer pixels(kWidth, kHeight);
  CRecordingDrawingContext recorder;
  recorder.SetSurface(pixels.Bounds());
  layout->Draw(mapper, recorder, pixels, pixels.Bounds(), pixels.Bounds());
  return recorder.Rows();
}

void BM_DrawRecordedLayout(benchmark::State& state) {
  const std::vector<std::string> rows = RecordLayout(int(state.range(0)));
  CScreenBuffer buffer(kWidth, kHeight);
  QImage image = ScreenBufferImage(buffer);
  const QtFontMetrics fonts(QApplication::font());
  for (auto _ : state) {
    QPainter painter(&image);
    QtDrawingContext dc(painter, fonts, buffer.Bounds(), &buffer);
    ReplayDrawingRows(rows, dc);
  }
  state.counters["calls"] = double(rows.size());
}

void BM_FillPicture(benchmark::State& state) {
  CScreenBuffer buffer(kWidth, kHeight);
  QImage image = ScreenBufferImage(buffer);
  for (auto _ : state) {
    image.fill(QColor(192, 192, 192));
    benchmark::DoNotOptimize(image.constBits());
  }
}

// Width for an area a tenth or ten times another's, 16:9.
int AreaWidth(int index) { return index == 0 ? 192 : index == 1 ? 607 : 1920; }

void PaintOntoWindow(benchmark::State& state, bool bgrView) {
  const int w = AreaWidth(int(state.range(0))), h = w * 9 / 16;
  CScreenBuffer buffer(w, h);
  buffer.Fill({152, 152, 152});
  const QImage view = ScreenBufferImage(std::as_const(buffer));
  const QImage copy = view.convertToFormat(QImage::Format_RGB32);
  QImage window(w, h, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&window);
    painter.drawImage(0, 0, bgrView ? view : copy);
  }
  state.counters["pixels"] = double(w) * h;
}

void BM_PaintBgrView(benchmark::State& state) { PaintOntoWindow(state, true); }
void BM_PaintRgb32Copy(benchmark::State& state) { PaintOntoWindow(state, false); }

// A repaint of a small part (192 x 108) of a full picture: what an overlay
// update costs.
void PaintPart(benchmark::State& state, bool bgrView) {
  CScreenBuffer buffer(kWidth, kHeight);
  const QImage view = ScreenBufferImage(std::as_const(buffer));
  const QImage copy = view.convertToFormat(QImage::Format_RGB32);
  QImage window(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const QRect part(800, 500, 192, 108);
  for (auto _ : state) {
    QPainter painter(&window);
    painter.drawImage(part, bgrView ? view : copy, part);
  }
}
void BM_PaintBgrViewPart(benchmark::State& state) { PaintPart(state, true); }
void BM_PaintRgb32CopyPart(benchmark::State& state) { PaintPart(state, false); }

BENCHMARK(BM_DrawRecordedLayout)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillPicture)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintBgrView)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintRgb32Copy)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintBgrViewPart)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintRgb32CopyPart)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  benchmark::Initialize(&argc, argv);
  auto app = platform::CreateGuiApplication(argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("recorded layout of %5s elements drawn, against one fill of the 1920 x 1080 picture",
                            "BM_DrawRecordedLayout", "BM_FillPicture", {"30", "300", "3000"});
  reporter.print_cpu_ratios("BGR888 view painted (area %s: 0 = 192 x 108, 1 = 607 x 341, 2 = 1920 x 1080), against an RGB32 copy",
                            "BM_PaintBgrView", "BM_PaintRgb32Copy", {"0", "1", "2"});
  reporter.print_cpu_ratios("a 192 x 108 part of the full BGR888 view painted (%s), against the part of an RGB32 copy",
                            "BM_PaintBgrViewPart", "BM_PaintRgb32CopyPart", {"1"});
  benchmark::Shutdown();
  return 0;
}
