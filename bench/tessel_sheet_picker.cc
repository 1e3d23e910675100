// The sheet position picker: painting a 12 x 8 and a 100 x 100 sheet with
// gutters for each placement type, against filling the same rectangles
// (cells, points, bands) with QPainter alone; and the hit test of one mouse
// move over a 20 x 20 sheet for each type. Prints the painting ratios per
// size at the end. Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "bench/GuiBenchMain.h"
#include "platform/qt/GuiApplication.h"
#include "tessel/imposition/tests/ImpositionFakes.h"
#include "tessel/panes/marks/SheetPositionPicker.h"

namespace {

using tessel::PixelRect;
using tessel::SheetPickerLayout;

// The six placement types, each a power of two; each is one benchmark argument and one ratio line
// in main.
const int kTypes[] = {1, 2, 4, 8, 16, 32};

// Builds a 40 x 30 trim template with one sheet. n == 12 gives 12 columns by 8 rows on a 617 x 417
// control. Any other n gives n x n cells on 1617 x 1217; for example, n = 100 gives 10,000 cells.
struct Sheet {
  explicit Sheet(int n) : fixture(false) {
    fixture.tpl->SetTrimWidth(40);
    fixture.tpl->SetTrimHeight(30);
    const int columns = n == 12 ? 12 : n, rows = n == 12 ? 8 : n;
    sheet = &fixture.AddSheet(tessel::kSingleSided, rows, columns, 3);
    // A control big enough for pages of several pixels.
    width = n == 12 ? 617 : 1617;
    height = n == 12 ? 417 : 1217;
  }
  tessel::testing::TemplateFixture fixture;
  tessel::TemplateSheet* sheet;
  int width, height;
};

// The rectangles the picture of `type` fills: cells, then the positions.
std::vector<QRect> Rectangles(const SheetPickerLayout& layout, int type) {
  std::vector<QRect> out;
  // Turns the layout's edges into QRect's left, top, width, height: left 10 and right 30 give
  // width 20.
  auto add = [&out](const PixelRect& r) { out.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top); };
  // Types 2 and 16 start from the whole sheet as one rectangle; every other type starts from one
  // rectangle per cell.
  const bool sheet = type == 2 || type == 16;
  if (sheet) {
    add(layout.Sheet());
  } else {
    for (int r = 0; r < layout.Rows(); ++r) {
      for (int c = 0; c < layout.Columns(); ++c) add(layout.CellRect(c, r));
    }
  }
  auto px = [&](int i) { return layout.X()[static_cast<std::size_t>(i)]; };
  auto py = [&](int i) { return layout.Y()[static_cast<std::size_t>(i)]; };
  // A type outside these cases leaves only the starting rectangles.
  switch (type) {
    case 1:
      // Takes the first three entries of X and of Y, a 3 x 3 grid of nine squares.
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) add(SheetPickerLayout::PointSquare(px(i), py(j), 2));
      }
      break;
    case 2:
      for (int x : layout.SheetX()) {
        for (int y : layout.SheetY()) add(SheetPickerLayout::PointSquare(x, y, 2));
      }
      break;
    case 4:
      // Each gutter point is a pair of indexes into X and Y, not a pixel position.
      for (const auto& g : layout.GutterPoints()) add(SheetPickerLayout::PointSquare(px(g.first), py(g.second), 2));
      break;
    case 8:
      for (bool v : {true, false}) {
        for (int i : layout.GutterLines(v)) add(layout.GutterLine(i, v));
      }
      break;
    case 16:
      for (bool v : {true, false}) {
        for (int i = 0; i < 3; ++i) add(layout.SheetLine(i, v));
      }
      break;
    case 32:
      for (const auto& c : layout.CollationPlaces()) add(layout.CollationPlace(c.first, c.second));
      break;
  }
  return out;
}

// range(0) is the placement type and range(1) the sheet size, as Arguments registers them.
void Paint_Picker(benchmark::State& state) {
  Sheet s(static_cast<int>(state.range(1)));
  tessel::SheetPositionPicker picker(s.sheet);
  picker.resize(s.width, s.height);
  picker.SetPoint(static_cast<int>(state.range(0)), 0, 0);
  picker.SetLine(static_cast<int>(state.range(0)), 0, 1);
  QImage image(s.width, s.height, QImage::Format_RGB32);
  picker.render(&image);  // polished and laid out before the timing
  for (auto _ : state) {
    picker.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

// The floor for Paint_Picker: the same layout at the same control size, with its rectangles worked
// out once before timing. Only the fills are timed.
void Paint_FillsOnly(benchmark::State& state) {
  Sheet s(static_cast<int>(state.range(1)));
  const SheetPickerLayout layout(tessel::PickerSheetNumbers::Of(*s.sheet), s.width, s.height);
  const std::vector<QRect> rects = Rectangles(layout, static_cast<int>(state.range(0)));
  QImage image(s.width, s.height, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::lightGray);
    for (const QRect& r : rects) p.fillRect(r, Qt::white);
    // Ends the painter inside the loop, so each iteration's painting is finished before the
    // image's bits are used.
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

// The control is 617 x 417 even though the 20 x 20 sheet's own size is 1617 x 1217.
void Move_HitTest(benchmark::State& state) {
  Sheet s(20);
  tessel::SheetPositionPicker picker(s.sheet);
  picker.resize(617, 417);
  picker.SetPlacementType(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    // Steps of 37 and 53, wrapped by width and height, scatter the moves: i = 1 hits (37, 53), and
    // i = 20 hits (123, 226).
    const QPointF at((i * 37) % 617, (i * 53) % 417);
    QMouseEvent move(QEvent::MouseMove, at, picker.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&picker, &move);
    ++i;
  }
}

// Registers every type at both sizes, twelve runs named type/size. The names in main's ratio lines
// rely on this order.
void Arguments(benchmark::internal::Benchmark* b) {
  for (int size : {12, 100}) {
    for (int type : kTypes) b->Args({type, size});
  }
}

BENCHMARK(Paint_Picker)->Apply(Arguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(Paint_FillsOnly)->Apply(Arguments)->Unit(benchmark::kMicrosecond);
// Hit testing takes only the type; the sheet size is fixed at 20.
BENCHMARK(Move_HitTest)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kNanosecond);

}  // namespace

// For each type, prints the picker's paint time over the plain fills, with each size put into the
// %5s.
int main(int argc, char** argv) {
  return bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    for (int type : kTypes) {
      const std::string label = "picker picture of type " + std::to_string(type) + " / the same rectangles filled, %5s";
      reporter.print_cpu_ratios(label.c_str(), "Paint_Picker/" + std::to_string(type),
                                "Paint_FillsOnly/" + std::to_string(type), {"12", "100"});
    }
  });
}
