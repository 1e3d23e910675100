// The PDF reader: opening a generated file of 2,000, 20,000 and 200,000
// objects and loading every object, against `qpdf --check` of the same file
// (one run each); and the same files with one object in twenty missing from
// the cross-reference table (found through the whole-file search), against
// the intact files. Both ratios are printed after the table: the work must
// grow with the file, never faster.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/RatioReporter.h"
#include "tools/q5-pdf-load/LoadAll.h"

namespace fs = std::filesystem;

namespace {

fs::path work_dir() {
  static fs::path dir = [] {
    std::string t = (fs::temp_directory_path() / "q5pdf-bench-XXXXXX").string();
    return fs::path(mkdtemp(t.data()));
  }();
  return dir;
}

// n objects after a catalog; with `missing`, every twentieth is a free
// line of the table (offset 0) though its object is in the file.
std::string generated(int n, bool missing) {
  std::string name = "objects-" + std::to_string(n) + (missing ? "-missing" : "") + ".pdf";
  fs::path p = work_dir() / name;
  if (fs::exists(p)) return p.string();
  std::string text = "%PDF-1.4\n";
  std::vector<std::size_t> offsets(static_cast<std::size_t>(n) + 2);
  offsets[1] = text.size();
  text += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  offsets[2] = text.size();
  text += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  for (int i = 3; i <= n + 1; ++i) {
    offsets[static_cast<std::size_t>(i)] = text.size();
    text += std::to_string(i) + " 0 obj\n<< /Index " + std::to_string(i) + " /Name /Object" + std::to_string(i % 100) +
            " /Array [1 2.5 (text) 1 0 R] >>\nendobj\n";
  }
  std::size_t xref = text.size();
  text += "xref\n0 " + std::to_string(n + 2) + "\n0000000000 65535 f \n";
  char line[32];
  for (int i = 1; i <= n + 1; ++i) {
    bool gone = missing && i > 2 && i % 20 == 0;
    std::snprintf(line, sizeof line, "%010zu 00000 %c \n", gone ? 0 : offsets[static_cast<std::size_t>(i)],
                  gone ? 'f' : 'n');
    text += line;
  }
  text += "trailer\n<< /Size " + std::to_string(n + 2) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
          "\n%%EOF\n";
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

void load_all(benchmark::State& state, bool missing) {
  int n = static_cast<int>(state.range(0));
  std::string path = generated(n, missing);
  for (auto _ : state) {
    q5::pdfload::fresh_reader_interpreter();
    q5::PDFREADER r;
    r.set_input_path(path.c_str());
    q5::curpdf = &r;
    int loaded = 0;
    int status = q5::run_framed([&] {
      r.open();
      for (int i = 1; i <= n + 1; ++i) {
        q5::OBJ ref = q5::make_obj(q5::PDFREF, static_cast<std::uint32_t>(i), 0);
        if (r.load_object(&ref)->objtype() == q5::DICT) ++loaded;
      }
    });
    if (status || loaded != n + 1) state.SkipWithError("not every object loaded");
    r.close();
    q5::curpdf = nullptr;
  }
}

void BM_OpenAndLoadAll(benchmark::State& state) { load_all(state, false); }
void BM_OpenAndLoadAllWithMissing(benchmark::State& state) { load_all(state, true); }

void BM_QpdfCheck(benchmark::State& state) {
  std::string path = generated(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    if (std::system(("qpdf --check '" + path + "' >/dev/null 2>&1").c_str()) != 0)
      state.SkipWithError("qpdf --check failed (is the package qpdf installed?)");
  }
}

BENCHMARK(BM_OpenAndLoadAll)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_QpdfCheck)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_OpenAndLoadAllWithMissing)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto t = [&](const char* name, int n) {
    std::string key = std::string(name) + "/" + std::to_string(n) + "/iterations:1/real_time";
    return reporter.real_times.count(key) ? reporter.real_times[key] : 0.0;
  };
  for (int n : {2000, 20000, 200000}) {
    double ours = t("BM_OpenAndLoadAll", n), qpdf = t("BM_QpdfCheck", n), missing = t("BM_OpenAndLoadAllWithMissing", n);
    if (ours > 0 && qpdf > 0)
      std::printf("%d objects: open and load all %.2fx the wall-clock time of qpdf --check\n", n, ours / qpdf);
    if (ours > 0 && missing > 0)
      std::printf("%d objects: with %d missing from the table %.2fx the time of the intact file\n", n, n / 20,
                  missing / ours);
  }
  std::error_code ec;
  fs::remove_all(work_dir(), ec);
  benchmark::Shutdown();
  return 0;
}
