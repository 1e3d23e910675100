// Shadings through q5's writers, whole processes against Ghostscript:
//   - a free-form triangle mesh (ShadingType 4) of 100, 1,000 and 10,000
//     triangles (the data read from a file beside the program) converted
//     by "/opdf" and by `gs -sDEVICE=pdfwrite`: the time ratio and the
//     output size ratio per size;
//   - a page-sized radial shading previewed by "/pv /pvr=" at 30, 95 and
//     300 dpi (about tenfold pixels a step) and rendered by
//     `gs -r<dpi> -sDEVICE=pgmraw`: the time ratio;
//   - one shading used 10, 100 and 1,000 times on a PDF page (an axial
//     shading of a 4,096-sample function in a Separation space whose tint
//     transform is a calculator function), read by "/pdf /opdf" and by
//     "/pdf /pv": the time per use between the sizes, which stays flat
//     when each use costs the same.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "q5/pdf/tests/PdfFromObjects.h"
#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"

namespace {

namespace fs = std::filesystem;

fs::path folder() {
  static const fs::path dir = bench::work_folder("pattern-output-bench");
  return dir;
}

void put16(std::string& out, double v, double lo, double hi) {
  const auto c = static_cast<std::uint32_t>((v - lo) / (hi - lo) * 65535 + 0.5);
  out.push_back(static_cast<char>(c >> 8));
  out.push_back(static_cast<char>(c & 0xFF));
}

// mesh-N.ps and its data mesh-N.bin: N triangles over the page in strips,
// RGB colours varying over it.
fs::path mesh_program(int triangles) {
  const fs::path ps = folder() / ("mesh-" + std::to_string(triangles) + ".ps");
  if (fs::exists(ps)) return ps;
  const fs::path bin = folder() / ("mesh-" + std::to_string(triangles) + ".bin");
  std::string data;
  int columns = 1;
  while (2 * columns * columns < triangles) ++columns;
  const double w = 552.0 / columns, h = 732.0 / columns;
  int made = 0;
  for (int j = 0; j < columns && made < triangles; ++j) {
    for (int i = 0; i < columns && made < triangles; ++i) {
      const double x0 = 30 + i * w, y0 = 30 + j * h;
      const double corners[2][3][2] = {{{x0, y0}, {x0 + w, y0}, {x0, y0 + h}}, {{x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}}};
      for (int t = 0; t < 2 && made < triangles; ++t, ++made) {
        for (const auto& p : corners[t]) {
          data.push_back(0);
          put16(data, p[0], 0, 612);
          put16(data, p[1], 0, 792);
          data.push_back(static_cast<char>(p[0] / 612 * 255));
          data.push_back(static_cast<char>(p[1] / 792 * 255));
          data.push_back(static_cast<char>((i + j) % 2 * 255));
        }
      }
    }
  }
  std::ofstream(bin, std::ios::binary) << data;
  std::ofstream(ps, std::ios::binary)
      << "%!PS\n<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerFlag 8 /BitsPerCoordinate 16 /BitsPerComponent 8\n"
         "   /Decode [0 612 0 792 0 1 0 1 0 1] /DataSource ("
      << bin.string() << ") (r) file >> shfill showpage\n";
  return ps;
}

fs::path radial_program() {
  const fs::path ps = folder() / "radial.ps";
  std::ofstream(ps, std::ios::binary)
      << "%!PS\n<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [250 300 20 320 420 380] /Extend [true true]\n"
         "   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0 0.2 0.6] /N 1.5 >> >> shfill showpage\n";
  return ps;
}

// uses-N.in: a PDF of one page using one shading N times, each in a clip of
// its own (not named .pdf: the work file is written beside it as .pdf).
fs::path shading_uses_pdf(int uses) {
  const fs::path pdf = folder() / ("uses-" + std::to_string(uses) + ".in");
  if (fs::exists(pdf)) return pdf;
  std::string samples;
  for (int i = 0; i < 4096; ++i) samples.push_back(static_cast<char>(255 - i / 16));
  const std::string tint = "{ 1 exch 1 exch 1 exch dup 1 exch sub exch pop }";
  std::string content;
  for (int k = 0; k < uses; ++k) {
    const double x = 20 + (k % 40) * 14, y = 20 + (k / 40 % 50) * 15;
    content += "q " + std::to_string(x) + " " + std::to_string(y) + " 12 12 re W n 12 0 0 12 " + std::to_string(x) +
               " " + std::to_string(y) + " cm /Sh0 sh Q\n";
  }
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Shading << /Sh0 5 0 R >> >> "
      "/Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /ShadingType 2 /ColorSpace [/Separation /Black /DeviceCMYK 6 0 R] /Coords [0 0 1 0] /Extend [true true] "
      "/Function 7 0 R >>",
      "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Length " + std::to_string(tint.size()) +
          " >>\nstream\n" + tint + "\nendstream",
      "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4096] /BitsPerSample 8 /Length 4096 >>\nstream\n" +
          samples + "\nendstream",
  };
  std::ofstream(pdf, std::ios::binary) << q5::testing::pdf_from_objects(objects);
  return pdf;
}

const char* const kQuiet = " </dev/null >/dev/null 2>&1";

// Arguments: the uses, and 0 for "/opdf" or 1 for "/pv".
void BM_Q5ShadingUses(benchmark::State& state) {
  const fs::path pdf = shading_uses_pdf(static_cast<int>(state.range(0)));
  bench::run_timed(state, "cd '" + folder().string() + "' && " + Q5_BINARY + " /pdf " + (state.range(1) ? "/pv" : "/opdf") + " '" +
                              pdf.string() + "'" + kQuiet);
}

void BM_Q5MeshPdf(benchmark::State& state) {
  const fs::path ps = mesh_program(static_cast<int>(state.range(0)));
  bench::run_timed(state, "cd '" + folder().string() + "' && " + Q5_BINARY + " /opdf /x=.612 /y=.792 /nosetpage '" +
                              ps.string() + "'" + kQuiet);
  state.counters["bytes"] = static_cast<double>(fs::file_size(fs::path(ps).replace_extension(".pdf")));
}

void BM_GhostscriptMeshPdf(benchmark::State& state) {
  const fs::path ps = mesh_program(static_cast<int>(state.range(0)));
  const fs::path out = folder() / ("gs-mesh-" + std::to_string(state.range(0)) + ".pdf");
  bench::run_timed(state, "gs -q -dNOPAUSE -dBATCH -dNOSAFER -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=612 "
                          "-dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -sOutputFile='" + out.string() + "' '" + ps.string() +
                              "'" + kQuiet);
  state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}

void BM_Q5RadialPreview(benchmark::State& state) {
  bench::run_timed(state, "cd '" + folder().string() + "' && " + Q5_BINARY + " /pv /pvr=" +
                              std::to_string(state.range(0)) + " /x=.612 /y=.792 /nosetpage '" +
                              radial_program().string() + "'" + kQuiet);
}

void BM_GhostscriptRadial(benchmark::State& state) {
  bench::run_timed(state, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r" + std::to_string(state.range(0)) +
                              " -dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -dGraphicsAlphaBits=1 "
                              "-sOutputFile='" + (folder() / "gs-radial.pgm").string() + "' '" +
                              radial_program().string() + "'" + kQuiet);
}

}  // namespace

BENCHMARK(BM_Q5MeshPdf)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GhostscriptMeshPdf)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Q5RadialPreview)->Arg(30)->Arg(95)->Arg(300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Q5ShadingUses)
    ->ArgsProduct({{10, 100, 1000}, {0, 1}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GhostscriptRadial)->Arg(30)->Arg(95)->Arg(300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_real_ratios("%-40s q5 /opdf time over gs pdfwrite", "BM_Q5MeshPdf", "BM_GhostscriptMeshPdf",
                             {"100/iterations:3/manual_time", "1000/iterations:3/manual_time",
                              "10000/iterations:3/manual_time"});
  for (const int n : {100, 1000, 10000}) {
    const fs::path ours = folder() / ("mesh-" + std::to_string(n) + ".pdf");
    const fs::path theirs = folder() / ("gs-mesh-" + std::to_string(n) + ".pdf");
    if (fs::exists(ours) && fs::exists(theirs))
      std::printf("%-40d q5 /opdf size over gs pdfwrite: %6.3fx (%ju / %ju bytes)\n", n,
                  static_cast<double>(fs::file_size(ours)) / static_cast<double>(fs::file_size(theirs)),
                  static_cast<std::uintmax_t>(fs::file_size(ours)), static_cast<std::uintmax_t>(fs::file_size(theirs)));
  }
  reporter.print_real_ratios("%-40s q5 /pv /pvr= over gs pgmraw", "BM_Q5RadialPreview", "BM_GhostscriptRadial",
                             {"30/iterations:3/manual_time", "95/iterations:3/manual_time",
                              "300/iterations:3/manual_time"});
  // The cost of one more use between the sizes: flat when every use costs
  // the same (start-up and the page's fixed cost drop out).
  for (const int device : {0, 1}) {
    double previous_time = 0;
    int previous_uses = 0;
    for (const int uses : {10, 100, 1000}) {
      const auto t = reporter.real_times.find("BM_Q5ShadingUses/" + std::to_string(uses) + "/" + std::to_string(device) +
                                              "/iterations:3/manual_time");
      if (t == reporter.real_times.end()) break;
      if (previous_uses != 0)
        std::printf("%-40s %s time per use from %d to %d uses: %8.4f ms\n", "shading uses", device ? "/pv  " : "/opdf",
                    previous_uses, uses, (t->second - previous_time) / (uses - previous_uses));
      previous_time = t->second;
      previous_uses = uses;
    }
  }
  return 0;
}
