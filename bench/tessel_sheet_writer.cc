// The sheet PDF writer on one large sheet: 1,000, 10,000 and 100,000
// placed pages whose resource names all clash (each page holds /F1, /GS1
// and /Fm1, as pages from one work file do), and 100, 1,000 and 10,000
// crop marks in four separations. The whole file is written each time.
// Beside them, what an output adds before its first sheet: the look at
// each placed work file on disk, for 10, 100 and 1,000 files.
// The figure that matters is the growth per tenfold step, printed after
// the table: work that grows linearly shows about 10x.
//
// After the runs the largest outputs go through qpdf --check, and the
// 10,000-mark sheet is rendered by pdftoppm; their verdicts are printed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "pdfio/Stack.h"
#include "pdfio/tests/WriterSupport.h"
#include "tessel/model/CropMarkElement.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/SheetPageWriter.h"
#include "tessel/output/LayoutPrintSource.h"
#include "tessel/output/SheetPdf.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace PDFIO;

fs::path Folder() {
  static const fs::path dir = [] {
    fs::path made = fs::temp_directory_path() / ("sheet-writer-bench-" + std::to_string(::getpid()));
    fs::create_directories(made);
    return made;
  }();
  return dir;
}

std::string Output(const char* kind, long n) { return (Folder() / (kind + std::to_string(n) + ".pdf")).string(); }

// A work-file page of 100 x 100 points with a font, a graphics state and
// a form: three names that every placement after the first renames.
struct SourcePage {
  Document* document = nullptr;
  Object page;
  SourcePage() {
    document = Document::Create((Folder() / "source.pdf").c_str());
    Object resources = pdfio_test::Parse(document, "<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>"
                                                   "/ExtGState<</GS1<</CA 1>>>>>>");
    Object forms = Object::NewDict(1);
    forms.SetKey(InternName("Fm1"),
                 pdfio_test::AddStream(document, "<</Type/XObject/Subtype/Form/BBox[0 0 100 100]>>", "0 0 50 50 re f", 0));
    resources.SetKey(InternName("XObject"), forms);
    page = pdfio_test::Parse(document, "<</Type/Page/MediaBox[0 0 100 100]>>");
    page.SetKey(InternName("Contents"),
                pdfio_test::AddStream(document, "<<>>", "q /GS1 gs 0.5 g 10 10 80 80 re f BT /F1 24 Tf 20 40 Td (A) Tj ET "
                                                        "/Fm1 Do Q", 0));
    page.SetKey(InternName("Resources"), resources);
  }
};

SourcePage& Source() {
  static SourcePage source;
  return source;
}

void Save(Document* document) {
  if (!tessel::output::SaveOutputPdf(document)) std::abort();
}

void BM_PagesOnOneSheet(benchmark::State& state) {
  const long n = state.range(0);
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const double box[4] = {0, 0, 100, 100};
  for (auto _ : state) {
    Document* document = tessel::output::CreateOutputPdf(Output("pages", n).c_str());
    tessel::output::CSheetPageWriter writer;
    writer.BeginPage(document, side * 100.0, side * 100.0, 1, nullptr);
    for (long i = 0; i < n; ++i)
      writer.PlacePage(Source().page, tessel::CPagePlacement(), (i % side) * 100.0, (i / side) * 100.0, box, nullptr);
    writer.EndPage();
    Save(document);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_CropMarksOnOneSheet(benchmark::State& state) {
  const long n = state.range(0);
  for (auto _ : state) {
    Document* document = tessel::output::CreateOutputPdf(Output("marks", n).c_str());
    tessel::output::CSheetPageWriter writer;
    writer.BeginPage(document, 3000, 3000, 1, nullptr);
    for (long i = 0; i < n; ++i) {
      tessel::CCropMarkElement mark(nullptr, static_cast<int>(i),
                                    {.x = static_cast<double>(i % 1000), .y = (i / 1000) * 10.0, .length = 5,
                                     .lineWidth = 0.1, .direction = tessel::LineDirection(i % 2),
                                     .names = {"Cyan", "Magenta", "Yellow", "Black"}});
      mark.WritePdf(writer);
    }
    writer.EndPage();
    Save(document);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// One page of each of `n` work files on a layout; the look at the files
// that every output of the layout makes once (one stat a file).
void BM_PlacedFilesLook(benchmark::State& state) {
  const long n = state.range(0);
  workfile_fixtures::WorkFile fixture;
  fixture.pages.emplace_back();
  const fs::path first = Folder() / "work0.pdf";
  workfile_fixtures::WriteWorkFile(first.string(), fixture);
  ClearStack();
  tessel::CPageLayoutSet set;
  set.InsertLayout(0, 1000, 1000, nullptr);
  set.SetCurrentLayout(0, nullptr, 1);
  for (long i = 0; i < n; ++i) {
    const fs::path file = Folder() / ("work" + std::to_string(i) + ".pdf");
    if (i > 0) fs::copy_file(first, file, fs::copy_options::overwrite_existing);
    const auto id = static_cast<std::uint32_t>(i + 1);
    if (!set.AddWorkFile(file.string(), id, 0)) return state.SkipWithError("a work file did not open");
    set.AddElementToCurrent(tessel::ElementRef(new tessel::CPageElement(
        tessel::CPageElement::Placed{}, &set, id, 0, static_cast<int>(n + i + 1), 10, 10, 50, 50, 0, 0, 0)));
  }
  tessel::output::LayoutPrintSource source(set);
  for (auto _ : state)
    if (!source.ChangedWorkFiles({0}).empty()) return state.SkipWithError("a work file changed");
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_PagesOnOneSheet)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CropMarksOnOneSheet)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlacedFilesLook)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

class GrowthReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintGrowth(const char* name, std::initializer_list<long> sizes) const {
    double last = 0;
    long lastSize = 0;
    for (long size : sizes) {
      const std::string key = std::string(name) + "/" + std::to_string(size);
      auto it = times.find(key + "/iterations:1");
      if (it == times.end()) it = times.find(key);
      if (it == times.end()) continue;
      if (last > 0) std::printf("%s %ld -> %ld: %.1fx\n", name, lastSize, size, it->second / last);
      last = it->second;
      lastSize = size;
    }
  }
  std::map<std::string, double> times;
};

void Check(const std::string& label, const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  std::printf("%s: %s\n", label.c_str(), status == 0 ? "passes" : "FAILS");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintGrowth("BM_PagesOnOneSheet", {1000, 10000, 100000});
  reporter.PrintGrowth("BM_CropMarksOnOneSheet", {100, 1000, 10000});
  reporter.PrintGrowth("BM_PlacedFilesLook", {10, 100, 1000});
  for (const auto& [kind, n] : {std::pair<const char*, long>{"pages", 100000}, {"pages", 10000}, {"marks", 10000}}) {
    const std::string path = Output(kind, n);
    if (fs::exists(path)) Check("qpdf --check " + fs::path(path).filename().string(), "qpdf --check '" + path + "'");
  }
  const std::string marks = Output("marks", 10000);
  if (fs::exists(marks))
    Check("pdftoppm -r 10 " + fs::path(marks).filename().string(),
          "pdftoppm -r 10 -png '" + marks + "' '" + (Folder() / "marks").string() + "' && test -s '" +
              (Folder() / "marks-1.png").string() + "'");
  std::error_code ignored;
  fs::remove_all(Folder(), ignored);
  benchmark::Shutdown();
  return 0;
}
