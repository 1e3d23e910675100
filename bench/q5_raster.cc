// Rendering a page at 300 dpi RGB: q5-raster (the sweep, clip and raster
// test device) against Ghostscript's ppmraw device, one run each, whole
// processes timed (start-up included on both sides). The pages: generated
// ones of 10^2, 10^3 and 10^4 filled and stroked shapes, tiger.eps when the
// corpus is there, and the whole page filled with a tiling pattern of step
// 20, 6.32 and 2 points (about 10^3, 10^4 and 10^5 cells, each a PaintProc
// run). Prints the time ratio per page.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"
#include "q5/devices/testing/GhostscriptCompare.h"

namespace {

namespace fs = std::filesystem;
using q5::testing::comparison_program;

fs::path work_folder() {
  static const fs::path dir = bench::work_folder("raster-bench");
  return dir;
}

// n shapes: triangles, curved blobs and stroked polylines in random colours.
std::string generated_page(int n) {
  std::mt19937 rng(n);
  std::uniform_real_distribution<double> x(0, 612), y(0, 792), d(-40, 40), c(0, 1);
  std::ostringstream s;
  s.precision(6);
  for (int i = 0; i < n; ++i) {
    double x0 = x(rng), y0 = y(rng);
    s << c(rng) << ' ' << c(rng) << ' ' << c(rng) << " setrgbcolor ";
    switch (i % 3) {
      case 0:
        s << x0 << ' ' << y0 << " moveto " << d(rng) << ' ' << d(rng) << " rlineto " << d(rng) << ' ' << d(rng)
          << " rlineto closepath fill\n";
        break;
      case 1:
        s << x0 << ' ' << y0 << " moveto " << d(rng) << ' ' << d(rng) << ' ' << d(rng) << ' ' << d(rng) << ' '
          << d(rng) << ' ' << d(rng) << " rcurveto closepath eofill\n";
        break;
      default:
        s << c(rng) * 4 << " setlinewidth " << x0 << ' ' << y0 << " moveto " << d(rng) << ' ' << d(rng)
          << " rlineto " << d(rng) << ' ' << d(rng) << " rlineto stroke\n";
        break;
    }
  }
  return s.str();
}

// The page filled with a pattern of this step whose cells paint a square
// of half the step.
std::string pattern_page(const std::string& step) {
  return "/p << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + step + " " + step + "] /XStep " + step +
         " /YStep " + step + " /PaintProc { pop 0.2 0.4 0.8 setrgbcolor 0 0 " + step + " 2 div " + step +
         " 2 div rectfill } >> matrix makepattern def p setpattern 0 0 612 792 rectfill\n";
}

fs::path page_file(const std::string& name) {
  fs::path file = work_folder() / (name + ".ps");
  if (fs::exists(file)) return file;
  std::string source;
  if (name == "tiger") {
    std::ifstream in(q5::testing::corpus_ps_folder() / "tiger.eps", std::ios::binary);
    std::stringstream t;
    t << in.rdbuf();
    source = t.str();
  } else if (name.starts_with("pattern")) {
    source = pattern_page(name.substr(7));
  } else {
    source = generated_page(std::stoi(name.substr(6)));
  }
  std::ofstream(file, std::ios::binary) << comparison_program(source);
  return file;
}

void BM_Q5Raster(benchmark::State& state, const std::string& page) {
  const fs::path in = page_file(page);
  bench::run_timed(state, std::string(Q5_RASTER) + " -o '" + (work_folder() / "q5").string() +
                       "' /r=300 /x=.612 /y=.792 /nosetpage /rgb '" + in.string() + "' </dev/null >/dev/null 2>&1");
}

void BM_Ghostscript(benchmark::State& state, const std::string& page) {
  const fs::path in = page_file(page);
  bench::run_timed(state, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r300 -dDEVICEWIDTHPOINTS=612 "
                   "-dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -dGraphicsAlphaBits=1 -dUseFastColor -sOutputFile='" +
                       (work_folder() / "gs-%d.ppm").string() + "' '" + in.string() + "' >/dev/null 2>&1");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> pages = {"shapes100", "shapes1000", "shapes10000"};
  if (!q5::testing::corpus_ps_folder().empty()) pages.push_back("tiger");
  for (const char* p : {"pattern20", "pattern6.32", "pattern2"}) pages.push_back(p);
  for (const std::string& p : pages) {
    benchmark::RegisterBenchmark(("BM_Q5Raster/" + p).c_str(), BM_Q5Raster, p)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Ghostscript/" + p).c_str(), BM_Ghostscript, p)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_real_ratios("%-40s q5-raster over Ghostscript", "BM_Q5Raster", "BM_Ghostscript",
                             {"shapes100/iterations:1/manual_time", "shapes1000/iterations:1/manual_time",
                              "shapes10000/iterations:1/manual_time", "tiger/iterations:1/manual_time",
                              "pattern20/iterations:1/manual_time", "pattern6.32/iterations:1/manual_time",
                              "pattern2/iterations:1/manual_time"});
  return 0;
}
