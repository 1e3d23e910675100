// Pages of text in the standard Type 1 fonts at 300 dpi gray: q5-raster
// (the charstring interpreter, sweep and raster test device) against
// Ghostscript's pgmraw device, one run each, whole processes timed
// (start-up included on both sides). Pages of 500, 5,000 and 50,000 glyphs
// in eight fonts at sizes from 6 to 48 points, cycled over the page (the
// largest page shows each line ten times over). Prints the time ratio per
// page, then the glyph cache's captures and hits for the 5,000-glyph page on
// the caching raster device (q5-raster -cache).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"
#include "q5/devices/testing/GhostscriptCompare.h"

namespace {

namespace fs = std::filesystem;

fs::path work_folder() {
  static const fs::path dir = bench::work_folder("type1-bench");
  return dir;
}

// n glyphs: lines of 50 characters, font and size changing every line.
std::string text_page(int n) {
  static const char* fonts[] = {"Times-Roman", "Helvetica",     "Courier",       "Palatino-Italic",
                                "Bookman-Demi", "AvantGarde-Book", "Times-BoldItalic", "NewCenturySchlbk-Roman"};
  static const int sizes[] = {6, 8, 10, 12, 14, 18, 24, 36, 48};
  const std::string text = "The quick brown fox jumps over the lazy dog 012345";
  std::ostringstream s;
  int y = 780, line = 0;
  for (int shown = 0; shown < n; shown += static_cast<int>(text.size()), ++line) {
    const int size = sizes[line % 9];
    if (y - size < 5) y = 780;
    y -= size;
    s << "/" << fonts[line % 8] << " findfont " << size << " scalefont setfont 10 " << y << " moveto ("
      << text.substr(0, std::min<std::size_t>(text.size(), n - shown)) << ") show\n";
  }
  return s.str();
}

fs::path page_file(int n) {
  fs::path file = work_folder() / ("text" + std::to_string(n) + ".ps");
  if (!fs::exists(file)) std::ofstream(file, std::ios::binary) << q5::testing::comparison_program(text_page(n));
  return file;
}

void BM_Q5Raster(benchmark::State& state) {
  const fs::path in = page_file(static_cast<int>(state.range(0)));
  bench::run_timed(state, std::string(Q5_RASTER) + " -o '" + (work_folder() / "q5").string() +
                              "' /r=300 /x=.612 /y=.792 /nosetpage '" + in.string() + "' </dev/null >/dev/null 2>&1");
}

void BM_Ghostscript(benchmark::State& state) {
  const fs::path in = page_file(static_cast<int>(state.range(0)));
  bench::run_timed(state, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r300 -dDEVICEWIDTHPOINTS=612 "
                          "-dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -dGraphicsAlphaBits=1 -sOutputFile='" +
                              (work_folder() / "gs-%d.pgm").string() + "' '" + in.string() + "' >/dev/null 2>&1");
}

BENCHMARK(BM_Q5Raster)->Arg(500)->Arg(5000)->Arg(50000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ghostscript)->Arg(500)->Arg(5000)->Arg(50000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The line q5-raster -cache prints at the end ("glyph cache: ...").
std::string cache_counts(int n) {
  const fs::path in = page_file(n), log = work_folder() / "cache.log";
  const std::string command = std::string(Q5_RASTER) + " -cache -o '" + (work_folder() / "cached").string() +
                              "' /r=300 /x=.612 /y=.792 /nosetpage '" + in.string() + "' </dev/null >/dev/null 2>'" +
                              log.string() + "'";
  if (std::system(command.c_str()) != 0) return "q5-raster -cache failed";
  std::ifstream file(log);
  std::string line, found = "no counts printed";
  while (std::getline(file, line))  // q5's progress line may run into it
    if (const auto at = line.find("glyph cache:"); at != std::string::npos) found = line.substr(at);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_real_ratios("%-40s glyphs, q5-raster over Ghostscript", "BM_Q5Raster", "BM_Ghostscript",
                             {"500/iterations:1/manual_time", "5000/iterations:1/manual_time",
                              "50000/iterations:1/manual_time"});
  std::printf("5000 glyphs at 300 dpi on the caching raster device: %s\n", cache_counts(5000).c_str());
  benchmark::Shutdown();
  return 0;
}
