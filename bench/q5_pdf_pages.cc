// PDF pages to previews: generated path-heavy documents of 5, 50 and 500
// pages run with "q5 /pdf /pv" against Ghostscript rendering the same file
// to pgmraw at 72 dpi, each as a process of its own; prints the ratios.
// The time per page should stay flat as the documents grow tenfold.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "q5/pdf/tests/PdfFromObjects.h"
#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"

namespace {

namespace fs = std::filesystem;

fs::path work_folder() {
  static const fs::path dir = bench::work_folder("pdf-pages-bench");
  return dir;
}

// One page: a grid of stroked and filled shapes in changing colours, with
// curves, clips and graphics-state changes, about 6 KB of content.
std::string page_content(int page) {
  std::string c = "1 w ";
  char buf[512];
  for (int row = 0; row < 12; ++row) {
    for (int col = 0; col < 8; ++col) {
      const double x = 30 + col * 68, y = 40 + row * 64;
      const int k = (page + row * 8 + col) % 10;
      std::snprintf(buf, sizeof buf,
                    "q %.1f %.1f 0.%d rg 0 0 0 %0.1f K %g %g m %g %g l %g %g %g %g %g %g c h B "
                    "%g %g 20 20 re W n 0.%d g %g %g m %g %g l S Q\n",
                    k / 10.0, 1 - k / 10.0, k, k / 10.0, x, y, x + 50, y, x + 60, y + 20, x + 30, y + 60, x, y + 40,
                    x + 10, y + 10, 9 - k, x, y, x + 40, y + 40);
      c += buf;
    }
  }
  return c;
}

fs::path document(int pages) {
  const fs::path file = work_folder() / ("paths-" + std::to_string(pages) + ".pdf");
  if (fs::exists(file)) return file;
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    const std::size_t n = objs.size() + 1;
    kids += std::to_string(n) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(n + 1) +
                   " 0 R >>");
    const std::string data = page_content(p);
    objs.push_back("<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  std::ofstream(file, std::ios::binary) << q5::testing::pdf_from_objects(objs);
  return file;
}

void run_timed(benchmark::State& state, const std::string& command) {
  bench::run_timed(state, command);
  state.counters["pages"] = static_cast<double>(state.range(0));
}

void BM_Q5PdfPreviews(benchmark::State& state) {
  const fs::path file = document(static_cast<int>(state.range(0)));
  run_timed(state, "cd '" + work_folder().string() + "' && " + Q5_BINARY + " /pdf /pv /pvr=72 '" + file.string() +
                       "' </dev/null >/dev/null 2>&1");
}

void BM_GhostscriptPdfPgm(benchmark::State& state) {
  const fs::path file = document(static_cast<int>(state.range(0)));
  run_timed(state, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r72 -dGraphicsAlphaBits=1 -sOutputFile='" +
                       (work_folder() / "gs-%d.pgm").string() + "' '" + file.string() + "' >/dev/null 2>&1");
}

}  // namespace

BENCHMARK(BM_Q5PdfPreviews)->Arg(5)->Arg(50)->Arg(500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GhostscriptPdfPgm)->Arg(5)->Arg(50)->Arg(500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_real_ratios("%-40s q5 /pdf /pv over gs pgmraw", "BM_Q5PdfPreviews", "BM_GhostscriptPdfPgm",
                             {"5/iterations:1/manual_time", "50/iterations:1/manual_time",
                              "500/iterations:1/manual_time"});
  return 0;
}
