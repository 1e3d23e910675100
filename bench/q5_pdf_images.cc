// Images in the PDF writer ("/opdf"), q5 timed as a process (one run each):
//   - a gray image of 1, 10 and 100 megapixels clipped to one corner (a
//     hundredth of its area) against the same image written whole: only
//     the visible window is written, so the cropped run costs the reading
//     of the data, not its compression;
//   - a PDF page with one JPEG image of 0.12, 1.2 and 12 megapixels
//     converted with "/jpeg" (the DCT data passed through) against
//     "/nojpeg" (decoded and compressed again as Flate samples).
// Prints both ratios per size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"

namespace {

namespace fs = std::filesystem;

fs::path work_folder() { return bench::work_folder("pdf-images-bench"); }

// A square gray image of `megapixels` million samples drawn on the page,
// clipped to its lower left hundredth or not at all.
fs::path big_image_program(int megapixels, bool cropped) {
  const int side = static_cast<int>(std::lround(std::sqrt(megapixels * 1e6)));
  const fs::path file = work_folder() / ("big" + std::to_string(megapixels) + (cropped ? "c" : "w") + ".ps");
  if (fs::exists(file)) return file;
  std::ofstream out(file);
  out << "/n " << side << " def /row n string def 0 1 n 1 sub { row exch dup 7 mul 251 mod put } for\n"
      << (cropped ? "50 50 50 50 rectclip\n" : "") << "50 50 translate 500 500 scale\n"
      << "n n 8 [n 0 0 n neg 0 n] { row } image showpage\n";
  return file;
}

// A PDF page with one RGB JPEG image of about `tenths` tenths of a megapixel.
fs::path jpeg_page(int tenths) {
  const int w = static_cast<int>(std::lround(std::sqrt(tenths * 1e5 * 4 / 3))), h = w * 3 / 4;
  const fs::path file = work_folder() / ("jpeg" + std::to_string(tenths) + ".in");
  if (fs::exists(file)) return file;
  const fs::path ppm = work_folder() / "in.ppm", jpg = work_folder() / "in.jpg";
  {
    std::ofstream p(ppm, std::ios::binary);
    p << "P6\n" << w << " " << h << "\n255\n";
    std::string row(static_cast<std::size_t>(w) * 3, '\0');
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        row[3 * x] = static_cast<char>(x * 255 / w);
        row[3 * x + 1] = static_cast<char>(y * 255 / h);
        row[3 * x + 2] = static_cast<char>((x ^ y) & 255);
      }
      p << row;
    }
  }
  if (std::system(("cjpeg -quality 85 '" + ppm.string() + "' > '" + jpg.string() + "'").c_str()) != 0) return {};
  std::ifstream in(jpg, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string content = "q 500 0 0 375 50 50 cm /Im0 Do Q";
  const std::string objs[] = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 500] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
          " /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode /Length " + std::to_string(data.size()) +
          " >>\nstream\n" + data + "\nendstream"};
  std::string pdf = "%PDF-1.4\n";
  std::string xref = "xref\n0 6\n0000000000 65535 f \n";
  for (int i = 0; i < 5; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", pdf.size());
    xref += line;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const std::size_t at = pdf.size();
  pdf += xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  std::ofstream(file, std::ios::binary) << pdf;
  return file;
}

std::string q5_command(const std::string& words, const fs::path& file) {
  return "cd '" + work_folder().string() + "' && " + Q5_BINARY + " " + words + " '" + file.string() +
         "' </dev/null >/dev/null 2>&1";
}

void BM_Cropped(benchmark::State& state) {
  bench::run_timed(state, q5_command("/opdf", big_image_program(static_cast<int>(state.range(0)), true)));
}
void BM_Whole(benchmark::State& state) {
  bench::run_timed(state, q5_command("/opdf", big_image_program(static_cast<int>(state.range(0)), false)));
}
void BM_JpegPassThrough(benchmark::State& state) {
  const fs::path file = jpeg_page(static_cast<int>(state.range(0)));
  if (file.empty()) return state.SkipWithError("cjpeg failed: install libjpeg-turbo-progs");
  bench::run_timed(state, q5_command("/pdf /opdf /jpeg", file));
}
void BM_JpegDecodedToFlate(benchmark::State& state) {
  const fs::path file = jpeg_page(static_cast<int>(state.range(0)));
  if (file.empty()) return state.SkipWithError("cjpeg failed: install libjpeg-turbo-progs");
  bench::run_timed(state, q5_command("/pdf /opdf /nojpeg", file));
}

}  // namespace

BENCHMARK(BM_Cropped)->Arg(1)->Arg(10)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Whole)->Arg(1)->Arg(10)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegPassThrough)->Arg(1)->Arg(12)->Arg(120)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecodedToFlate)->Arg(1)->Arg(12)->Arg(120)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_real_ratios("%-40s megapixels, cropped to a corner over written whole", "BM_Cropped", "BM_Whole",
                             {"1/iterations:1/manual_time", "10/iterations:1/manual_time", "100/iterations:1/manual_time"});
  reporter.print_real_ratios("%-40s tenths of a megapixel, JPEG passed through over decoded to Flate", "BM_JpegPassThrough",
                             "BM_JpegDecodedToFlate",
                             {"1/iterations:1/manual_time", "12/iterations:1/manual_time", "120/iterations:1/manual_time"});
  return 0;
}
