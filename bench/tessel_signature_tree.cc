// The signature tree view over jobs of 10, 100 and 1000 instances: the
// job's build followed by the view's rebuild of its tree against the
// build alone (ratio), and finding the last item by its text. Runs on the
// offscreen platform unless another is asked for.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <memory>

#include "bench/GuiBenchMain.h"
#include "tessel/app/drawing/QtFontMetrics.h"
#include "tessel/app/frame/QtUiSink.h"
#include "tessel/app/templateview/ViewSignatureTree.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/imposition/JobOperation.h"
#include "tessel/model/LayoutDocument.h"

namespace {

// A job with one four-page signature, perfect bound, and n * 4 blank run
// pages: n instances side by side; its view filled once.
struct Fixture {
  tessel::QtUiSink sink;
  tessel::CDocumentTESSEL document{sink};
  tessel::QtFontMetrics fonts{QApplication::font()};
  std::unique_ptr<tessel::CViewSignatureTree> view;
  tessel::ImpositionJob* job = nullptr;

  explicit Fixture(int instances) {
    tessel::RegisterImpositionEngine();
    document.OnNewDocument(tessel::CDocumentTESSEL::kImpositionJob);
    job = tessel::JobOperation::JobOf(&document.GetLayoutSet());
    tessel::SignatureRef signature(new tessel::Signature(&job->Template()));
    signature->SetName("S");
    auto sheet = std::make_unique<tessel::TemplateSheet>(signature.get());
    sheet->SetPendingDimensions(tessel::kSingleSided, 1, 4);
    sheet->ApplyDimensions(true);
    for (int i = 0; i < 4; ++i) sheet->SetPageNumber(i, tessel::kFront, i + 1);
    signature->AddSheet(std::move(sheet));
    job->Template().InsertSignature(signature, -1);
    job->InsertBlankRunPages(0, instances * 4);
    view = std::make_unique<tessel::CViewSignatureTree>(document, fonts);
    view->resize(800, 600);
    view->OnInitialUpdate();
  }
  ~Fixture() {
    view.reset();
    document.OnCloseDocument();
  }
};

void BuildAndRefresh(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  if (f.view->Tree()->topLevelItemCount() != state.range(0)) state.SkipWithError("the job has other instances");
  for (auto _ : state) {
    f.job->Rebuild();
    f.view->Refresh(true);
  }
}

void BuildAlone(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.job->Rebuild());
}

void FindLastItem(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  const QString last = f.view->Tree()->topLevelItem(f.view->Tree()->topLevelItemCount() - 1)->text(0);
  for (auto _ : state) benchmark::DoNotOptimize(f.view->FindItemByText(last));
}

BENCHMARK(BuildAndRefresh)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuildAlone)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindLastItem)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunGuiBenchmarks(argc, argv, [](bench::RatioReporter& reporter) {
    reporter.print_cpu_ratios("build + tree rebuild / build alone, %5s instances", "BuildAndRefresh", "BuildAlone",
                              {"10", "100", "1000"});
  });
}
