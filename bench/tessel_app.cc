// The layout view's drawing over Qt, on the offscreen platform:
// - a recorded layout of 30 to 3,000 framed, labelled elements with guides,
//   replayed through the Qt drawing context into a 1920 x 1080 picture,
//   against filling the same picture once with QImage::fill (what a
//   repaint cannot undercut);
// - painting the picture's BGR888 view onto a window-like ARGB32 image
//   against painting an RGB32 copy of it, over areas growing tenfold: were
//   the view much dearer (over 2x), a converted copy would be worth keeping;
// - the layout view with 30, 300 and 3,000 previewed pages over a 1920 x
//   1080 client area: a full repaint of the window against the model's
//   drawing alone (what the window adds: the copy and the blit), and a
//   one-pixel scroll against a full repaint (the scroll must repaint only
//   the strip that came into view);
// - the update pass of the layout tab's commands (the placer bar's buttons
//   and the "&Pages" and "&Layout" menus) with 20, 200 and 2,000 elements
//   selected, against summing the selection up once: the pass reads the
//   summary and must not walk the elements;
// - 1,000 steps of dragging a selected page over a view of 50 and 500
//   pages and as many guidelines (half each way), each step snapped and
//   its feedback painted, against one full repaint of the same view: the
//   steps repaint only the feedback, never the layout.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/PreviewedPage.h"
#include "bench/RatioReporter.h"
#include "bench/TesselBenchModel.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/app/commands/CommandIds.h"
#include "tessel/app/commands/CommandRouting.h"
#include "tessel/app/drawing/QtDrawingContext.h"
#include "tessel/app/drawing/QtFontMetrics.h"
#include "tessel/app/drawing/ScreenPicture.h"
#include "tessel/app/layoutview/ViewPlacer.h"
#include "tessel/model/DrawingContext.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/PageElement.h"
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
  void Draw(const ViewMapper& mapper, DrawingContext& dc, ScreenBuffer& pixels, const IRect& update,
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
  ScreenBuffer pixels(kWidth, kHeight);
  RecordingDrawingContext recorder;
  recorder.SetSurface(pixels.Bounds());
  layout->Draw(mapper, recorder, pixels, pixels.Bounds(), pixels.Bounds());
  return recorder.Rows();
}

void BM_DrawRecordedLayout(benchmark::State& state) {
  const std::vector<std::string> rows = RecordLayout(int(state.range(0)));
  ScreenBuffer buffer(kWidth, kHeight);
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
  ScreenBuffer buffer(kWidth, kHeight);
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
  ScreenBuffer buffer(w, h);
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
  ScreenBuffer buffer(kWidth, kHeight);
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

// ---- The layout view ----

// A document of n previewed pages in a grid over a 1000 x 700 mm layout,
// shown in a layout view whose client area is 1920 x 1080.
class ViewBench {
public:
  explicit ViewBench(int n) : fonts_(QApplication::font()) {
    document_.OnNewDocument(CDocumentTESSEL::kManualJob);
    CPageLayoutSet& set = document_.GetLayoutSet();
    set.GetCurrentLayout()->SetSize(1000, 700);
    ok_ = set.AddWorkFile(bench::PreviewedPagePath(), 1, 0) != nullptr;
    const int columns = static_cast<int>(std::lround(std::sqrt(n * 1000.0 / 700))), rows = (n + columns - 1) / columns;
    for (int i = 0; i < n && ok_; ++i) {
      PageElementValues v;
      v.x = (i % columns) * 1000.0 / columns;
      v.y = (i / columns) * 700.0 / rows;
      v.transform.Set(i % 4, 0, 0, 1000.0 / columns / 297, 700.0 / rows / 297, 0);
      set.AddElementToCurrent(ElementRef(new CPageElement(&set, 1, 0, i + 1, v)));
    }
    view_ = std::make_unique<CViewPlacer>(document_, picture_, fonts_);
    view_->resize(kWidth + 60, kHeight + 60);
    view_->show();
    QApplication::processEvents();
    const QSize extra = view_->size() - view_->Client()->size();
    view_->resize(kWidth + extra.width(), kHeight + extra.height());
    view_->OnInitialUpdate();
    QApplication::processEvents();
    ok_ = ok_ && view_->Client()->size() == QSize(kWidth, kHeight);
  }
  ~ViewBench() {
    view_.reset();
    document_.OnCloseDocument();
  }
  bool Ok() const { return ok_; }
  CViewPlacer& View() { return *view_; }
  ScreenPicture& Picture() { return picture_; }
  const QtFontMetrics& Fonts() const { return fonts_; }

private:
  bench::NullSink sink_;
  CDocumentTESSEL document_{sink_};
  ScreenPicture picture_{&sink_};
  QtFontMetrics fonts_;
  std::unique_ptr<CViewPlacer> view_;
  bool ok_ = false;
};

void BM_ViewFullRepaint(benchmark::State& state) {
  ViewBench bench(static_cast<int>(state.range(0)));
  if (!bench.Ok()) return state.SkipWithError("no view of the asked size");
  for (auto _ : state) {
    bench.View().Client()->update();
    QApplication::processEvents();
  }
}

void BM_ViewModelDraw(benchmark::State& state) {
  ViewBench bench(static_cast<int>(state.range(0)));
  if (!bench.Ok() || !bench.Picture().Ensure(kWidth, kHeight)) return state.SkipWithError("no view");
  ScreenBuffer& buffer = *bench.Picture().Buffer();
  const IRect client{0, 0, kWidth, kHeight};
  const CPageLayout& layout = *bench.View().CurrentLayout();
  for (auto _ : state) {
    QPainter painter(&bench.Picture().Image());
    QtDrawingContext dc(painter, bench.Fonts(), buffer.Bounds(), &buffer);
    layout.Draw(bench.View().Mapper(), dc, buffer, client, client);
  }
}

void BM_ViewScrollOnePixel(benchmark::State& state) {
  ViewBench bench(static_cast<int>(state.range(0)));
  if (!bench.Ok()) return state.SkipWithError("no view of the asked size");
  QScrollBar* bar = bench.View().ScrollArea()->verticalScrollBar();
  int step = 1;
  for (auto _ : state) {
    bar->setValue(bar->value() + step);
    step = -step;
    QApplication::processEvents();
  }
}

// Every element of the view selected.
void SelectAll(ViewBench& bench, int n) {
  CPageLayoutSet& set = bench.View().GetDocument().GetLayoutSet();
  for (int id = 1; id <= n; ++id) set.SetElementSelected(id, 1);
  set.UpdateSelection();
}

void BM_CommandUpdatePass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ViewBench bench(n);
  if (!bench.Ok()) return state.SkipWithError("no view of the asked size");
  SelectAll(bench, n);
  static constexpr int kIds[] = {cmd::kRotate, cmd::kMirrorX, cmd::kMirrorY, cmd::kInvert, cmd::kTransparent,
                                 cmd::kLock, cmd::kGroup, cmd::kUngroup, cmd::kDeleteElements, cmd::kSelectAll,
                                 cmd::kGuidelines, cmd::kChangeSize, cmd::kMinimizeLayout, cmd::kMinimizeAllLayouts,
                                 cmd::kRotateLayout, cmd::kRotateAllLayouts, cmd::kFirstLayout, cmd::kPreviousLayout,
                                 cmd::kNextLayout, cmd::kLastLayout, cmd::kDeleteLayout, cmd::kGutter,
                                 cmd::kLayoutIndex, cmd::kSizeType, cmd::kSizeCorrection};
  for (auto _ : state) {
    for (int id : kIds) {
      CommandUpdate update(id);
      bench.View().OnUpdateCommand(update);
      benchmark::DoNotOptimize(update);
    }
  }
}

void BM_UpdateSelection(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ViewBench bench(n);
  if (!bench.Ok()) return state.SkipWithError("no view of the asked size");
  SelectAll(bench, n);
  CPageLayoutSet& set = bench.View().GetDocument().GetLayoutSet();
  for (auto _ : state) set.UpdateSelection();
}

// n pages and n guidelines (n / 2 each way), the first page selected.
void AddGuidesAndSelect(ViewBench& bench, int n) {
  CPageLayoutSet& set = bench.View().GetDocument().GetLayoutSet();
  std::vector<double> vertical, horizontal;
  for (int i = 0; i < n / 2; ++i) {
    vertical.push_back(1000.0 * i / (n / 2) + 3.3);
    horizontal.push_back(700.0 * i / (n / 2) + 2.7);
  }
  set.SetGuidelines(vertical, horizontal);
  set.SetElementSelected(1, 1);
  set.UpdateSelection();
  bench.View().Client()->update();
  QApplication::processEvents();
}

void BM_GuidedFullRepaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ViewBench bench(n);
  if (!bench.Ok()) return state.SkipWithError("no view of the asked size");
  AddGuidesAndSelect(bench, n);
  for (auto _ : state) {
    bench.View().Client()->update();
    QApplication::processEvents();
  }
}

// The same with every page selected: each is framed by a dotted line.
void BM_GuidedSelectedRepaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ViewBench bench(n);
  if (!bench.Ok()) return state.SkipWithError("no view of the asked size");
  AddGuidesAndSelect(bench, n);
  SelectAll(bench, n);
  for (auto _ : state) {
    bench.View().Client()->update();
    QApplication::processEvents();
  }
}

void BM_DragSteps(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ViewBench bench(n);
  if (!bench.Ok()) return state.SkipWithError("no view of the asked size");
  AddGuidesAndSelect(bench, n);
  CViewPlacer& view = bench.View();
  const CLayoutElement* page = view.GetDocument().GetLayoutSet().FindElement(1);
  IRect box;
  page->GetDeviceBox(kBoundsBox, box, view.Mapper());
  box = view.Mapper().ConvertRect(box, ViewMapper::kLayout, ViewMapper::kClient);
  const QPoint start((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  for (auto _ : state) {
    QMouseEvent press(QEvent::MouseButtonPress, start, view.Client()->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.Client(), &press);
    for (int i = 1; i <= 1000; ++i) {
      view.GestureMove(start + QPoint(i % 700, i % 400), Qt::NoModifier);
      QApplication::processEvents();
    }
    view.CancelGesture();
    QApplication::processEvents();
  }
}

BENCHMARK(BM_GuidedFullRepaint)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuidedSelectedRepaint)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragSteps)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandUpdatePass)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateSelection)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewFullRepaint)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewModelDraw)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewScrollOnePixel)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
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
  reporter.print_cpu_ratios("layout view of %5s previewed pages, a full repaint, against the model's drawing alone",
                            "BM_ViewFullRepaint", "BM_ViewModelDraw", {"30", "300", "3000"});
  reporter.print_cpu_ratios("layout view of %5s previewed pages, a one-pixel scroll, against a full repaint",
                            "BM_ViewScrollOnePixel", "BM_ViewFullRepaint", {"30", "300", "3000"});
  reporter.print_cpu_ratios("update pass of the layout tab's commands, %5s elements selected, against one UpdateSelection",
                            "BM_CommandUpdatePass", "BM_UpdateSelection", {"20", "200", "2000"});
  reporter.print_cpu_ratios("1,000 drag steps over %4s pages and as many guidelines, against one full repaint",
                            "BM_DragSteps", "BM_GuidedFullRepaint", {"50", "500"});
  reporter.print_cpu_ratios("repaint of %4s selected pages and as many guidelines, against one page selected",
                            "BM_GuidedSelectedRepaint", "BM_GuidedFullRepaint", {"50", "500"});
  benchmark::Shutdown();
  return 0;
}
