// tessel-impose end to end (open the work file, build the job, create the
// sheet layouts, write the sheet PDF) on work files of 100, 1,000 and
// 10,000 A4 pages, four to a side of a 2 x 2 Sheetwise Turn sheet with
// crop marks. The time per page shows whether the whole road grows
// linearly. At 1,000 pages the same work file also goes through
// pdfjam --nup 2x2 (texlive-extra-utils, texlive-latex-recommended;
// bench/tessel_placement.sh installs them), and the ratio of wall-clock
// times is printed. TesselImposeOneSheet puts 1,024 and 10,000 pages on a
// single sheet with a crop mark at every cell: a sheet's own cost must grow
// linearly with what it carries.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"
#include "pdfio/Stack.h"
#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/SheetCropMark.h"
#include "tessel/imposition/TemplateFile.h"
#include "tessel/imposition/TemplateSheet.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace tessel;

fs::path Folder() {
  static const fs::path dir = bench::work_folder("impose-bench");
  return dir;
}

// An A4 work file of n pages, each with a grey panel and its number in
// rectangles, trim box 10 mm inside.
std::string WorkFile(int n) {
  static std::map<int, std::string> made;
  if (made.count(n)) return made[n];
  workfile_fixtures::WorkFile file;
  file.pages.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string content = "0.8 g 50 50 495 740 re f 0 g";
    for (int k = i + 1, x = 400; k > 0; k /= 10, x -= 60)
      content += " " + std::to_string(x) + " 400 " + std::to_string(10 + 4 * (k % 10)) + " 80 re";
    file.pages[static_cast<std::size_t>(i)].content = content + " f";
  }
  const std::string path = (Folder() / ("work" + std::to_string(n) + ".pdf")).string();
  workfile_fixtures::WriteWorkFile(path, file);
  PDFIO::ClearStack();
  return made[n] = path;
}

// A template of one signature of one sheet, columns x rows cells with
// crop marks, 6 mm gutters and a trim of 190 x 277 mm (the fixture pages'
// trim box); `number` sets each cell's page numbers. Written once.
template <class Numbering>
std::string SheetTemplate(const std::string& file, int style, int columns, int rows, Numbering number) {
  const std::string path = (Folder() / file).string();
  if (fs::exists(path)) return path;
  ImpositionTemplateRef tpl(new ImpositionTemplate());
  tpl->SetTrimWidth(190);
  tpl->SetTrimHeight(277);
  SignatureRef signature(new Signature(tpl.get()));
  signature->SetName("Sheet");
  auto sheet = std::make_unique<TemplateSheet>(signature.get());
  sheet->SetPendingDimensions(style, columns, rows);
  sheet->SetInitialGutters(true, 6, true, 6);
  sheet->AddMark(SheetMarkRef(new SheetCropMark(sheet.get())));
  sheet->ApplyDimensions(true);
  for (int c = 0; c < columns * rows; ++c) number(*sheet, c);
  signature->AddSheet(std::move(sheet));
  tpl->InsertSignature(signature, -1);
  ExportTemplateFile(path, *tpl);
  return path;
}

// Eight pages on one 2 x 2 Sheetwise Turn sheet.
std::string Template() {
  return SheetTemplate("eight.tpl", kSheetwiseTurn, 2, 2, [](TemplateSheet& sheet, int c) {
    const int front[4] = {5, 4, 8, 1}, back[4] = {6, 3, 7, 2};
    sheet.SetPageNumber(c, kFront, front[c]);
    sheet.SetPageNumber(c, kBack, back[c]);
  });
}

// One single-sided sheet of side x side cells numbered 1, 2, ...: every
// page of the job on one sheet.
std::string OneSheetTemplate(int side) {
  return SheetTemplate("one-sheet" + std::to_string(side) + ".tpl", kSingleSided, side, side,
                       [](TemplateSheet& sheet, int c) { sheet.SetPageNumber(c, kFront, c + 1); });
}

// n pages on one sheet (n a square), end to end.
void BM_TesselImposeOneSheet(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int side = static_cast<int>(std::lround(std::sqrt(n)));
  const std::string input = WorkFile(n), tpl = OneSheetTemplate(side), output = (Folder() / "one-sheet.pdf").string();
  const std::string summary = (Folder() / "one-sheet.txt").string();
  bench::run_timed(state, "'" + std::string(TESSEL_IMPOSE) + "' --template '" + tpl + "' -o '" + output + "' '" +
                              input + "' >'" + summary + "'");
  // What the sheet carries: "sheet_1 ... mm, N pages, M marks".
  std::ifstream lines(summary);
  std::string line;
  std::getline(lines, line);
  state.SetLabel(line.substr(line.find(',') + 2));
  state.counters["per_page"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (std::system(("qpdf --check '" + output + "' >/dev/null 2>&1").c_str()) != 0)
    state.SkipWithError("qpdf --check fails on the sheet");
}

void BM_TesselImpose(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string input = WorkFile(n), tpl = Template(), output = (Folder() / "tessel.pdf").string();
  bench::run_timed(state, "'" + std::string(TESSEL_IMPOSE) + "' --template '" + tpl + "' -o '" + output + "' '" +
                              input + "' >/dev/null");
  state.counters["per_page"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Pdfjam(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string input = WorkFile(n), output = (Folder() / "pdfjam.pdf").string();
  bench::run_timed(state, "pdfjam --nup 2x2 --a4paper --outfile '" + output + "' '" + input + "' >/dev/null 2>&1");
}

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("TesselImpose", BM_TesselImpose)
      ->Arg(100)
      ->Arg(1000)
      ->Arg(10000)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("TesselImposeOneSheet", BM_TesselImposeOneSheet)
      ->Arg(1024)
      ->Arg(10000)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  const bool pdfjam = Have("pdfjam") && Have("pdflatex");
  if (pdfjam)
    benchmark::RegisterBenchmark("Pdfjam", BM_Pdfjam)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nTime per page (tessel-impose):\n");
  for (const char* n : {"100", "1000", "10000"}) {
    const auto t = reporter.real_times.find(std::string("TesselImpose/") + n + "/manual_time");
    if (t != reporter.real_times.end()) std::printf("  %5s pages: %8.1f us\n", n, t->second * 1000.0 / std::atof(n));
  }
  std::printf("\nWall-clock time of tessel-impose over pdfjam's on the same input:\n");
  reporter.print_real_ratios("  pdfjam --nup 2x2, 1,000 pages", "TesselImpose", "Pdfjam", {"1000/manual_time"});
  if (!pdfjam)
    std::printf("  pdfjam not run: missing (Debian packages texlive-extra-utils texlive-latex-recommended)\n");
  return 0;
}
