// The template view's paint in the running program: the view of a 1200 x
// 800 main window scrolled to the middle of n signatures (one Work & Turn sheet of
// 2 x 4 cells each, about two of them in sight), against drawing all n
// signatures through the same drawing context. The view leaves out what is
// out of sight, so its time stays flat while drawing them all grows with n:
// the ratio falls tenfold as n grows tenfold (n = 5, 50, 500). Runs on the
// offscreen platform in a private XDG folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/GuiBenchMain.h"
#include "platform/TempFolder.h"
#include "tessel/app/drawing/QtDrawingContext.h"
#include "tessel/app/drawing/QtFontMetrics.h"
#include "tessel/app/frame/ChildFrame.h"
#include "tessel/app/frame/DocumentWindows.h"
#include "tessel/app/frame/MainFrame.h"
#include "tessel/app/frame/TesselApp.h"
#include "tessel/app/templateview/ViewTemplate.h"
#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/TemplateDrawing.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/TextCatalog.h"

namespace {

using namespace tessel;

// A running program with a new job of `signatures` signatures, its template
// view 900 x 600 and scrolled to the middle.
struct Program {
  explicit Program(int signatures) {
    static const std::filesystem::path folder = [] {
      auto f = platform::PrivateTempFolder() / "template-paint-bench";
      std::filesystem::create_directories(f);
      setenv("XDG_CONFIG_HOME", (f / "config").c_str(), 1);
      return f;
    }();
    ResetSettings();
    app = std::make_unique<CTesselApp>();
    app->InitInstance();
    app->Documents()->NewDocument(CDocumentTESSEL::kImpositionJob);
    QApplication::processEvents();
    view = dynamic_cast<CViewTemplate*>(app->Documents()->ActiveFrame()->Container().View(1));
    if (!view) std::abort();
    app->Documents()->ActiveFrame()->Container().setCurrentWidget(view);
    ImpositionTemplate& tpl = *view->Template();
    for (int s = 0; s < signatures; ++s) {
      SignatureRef signature(new Signature(&tpl));
      signature->SetName("Signature");
      auto sheet = std::make_unique<TemplateSheet>(signature.get());
      sheet->SetPendingDimensions(kWorkAndTurn, 2, 4);
      sheet->SetInitialGutters(true, 6, true, 6);
      sheet->ApplyDimensions(false);
      signature->AddSheet(std::move(sheet));
      tpl.InsertSignature(signature, -1);
    }
    tpl.RecomputeSheets();
    app->MainFrame()->resize(1200, 800);
    QApplication::processEvents();
    view->RecalcLayout();
    QScrollBar* bar = view->ScrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
  }
  ~Program() {
    app.reset();
    ResetSettings();
    TextCatalog::Instance().Reset();
  }
  std::unique_ptr<CTesselApp> app;
  CViewTemplate* view = nullptr;
};

void Paint_View(benchmark::State& state) {
  Program program(int(state.range(0)));
  QWidget* client = program.view->Client();
  for (auto _ : state) client->repaint();
  if (program.view->DrawnSignatures() > 3) state.SkipWithError("more than what is in sight was drawn");
}

void Paint_AllSignatures(benchmark::State& state) {
  Program program(int(state.range(0)));
  const QtFontMetrics fonts(QApplication::font());
  QImage picture(900, 600, QImage::Format_RGB32);
  const ImpositionTemplate& tpl = *program.view->Template();
  for (auto _ : state) {
    QPainter painter(&picture);
    // Each signature over the same picture, drawn whole.
    for (const SignatureRef& signature : tpl.Signatures()) {
      const ViewBox& box = signature->GetViewBox();
      painter.resetTransform();
      painter.translate(0, -box.top);
      QtDrawingContext dc(painter, fonts, IRect{box.left, box.top, box.right + 1, box.bottom + 1});
      dc.SetViewportOrigin({0, -box.top});
      DrawTemplateSheet(*signature, dc, true, nullptr, nullptr);
    }
  }
}

BENCHMARK(Paint_View)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(Paint_AllSignatures)->Arg(5)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_real_ratios("the view's paint / drawing all signatures, n = %3s", "Paint_View",
                               "Paint_AllSignatures", {"5", "50", "500"});
  });
}
