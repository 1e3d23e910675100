// DCT decoding of a 20-megapixel JPEG through the interpreter's filter,
// against djpeg decoding the same file in the same run (the ratio of the two
// wall-clock times is printed at the end), and Group 4 fax decoding of a
// page. The JPEG is made with cjpeg when the benchmark starts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/filters/CcittFax.h"
#include "q5/core/filters/DctDecode.h"
#include "q5/core/filters/tests/AppendTarget.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Vm.h"

namespace {

using namespace q5;
namespace fs = std::filesystem;

// Width and height in pixels: 5472 x 3648 = 19,961,856 pixels, and BM_Djpeg's byte count is that
// product times three.
constexpr int kWidth = 5472, kHeight = 3648;  // 20 megapixels

// The test JPEG, built once: its path for djpeg, its bytes for the in-process filter, and ok false
// when cjpeg could not make it.
struct JpegFile {
  fs::path path;
  std::string bytes;
  bool ok = false;
};

const JpegFile& Jpeg() {
  // A function-local static, so the image is made once on first use by whichever benchmark asks
  // first; the folder name carries the process id so runs at the same time do not share files.
  static const JpegFile file = [] {
    JpegFile f;
    fs::path dir = fs::temp_directory_path() / ("q5-bench-jpeg-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path ppm = dir / "in.ppm";
    f.path = dir / "in.jpg";
    {
      std::ofstream out(ppm, std::ios::binary);
      // Binary PPM header with width, height and maximum sample 255; the raw rows follow.
      out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
      std::vector<char> row(std::size_t(kWidth) * 3);
      unsigned noise = 12345;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          noise = noise * 1103515245u + 12345u;
          // The fixed seed gives the same image every run: each pixel adds 0 to 15 of noise to
          // gradients that step every 8 or 16 pixels, e.g. at x=80 with n=3 the red sample is
          // 80/8+3 = 13.
          int n = static_cast<int>((noise >> 16) & 15);
          row[x * 3] = static_cast<char>((x / 8 + n) & 0xFF);
          row[x * 3 + 1] = static_cast<char>((y / 8 + n) & 0xFF);
          row[x * 3 + 2] = static_cast<char>(((x + y) / 16 + n) & 0xFF);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
      }
    }
    std::string command = "cjpeg -quality 85 -outfile " + f.path.string() + " " + ppm.string();
    // ok is true only when cjpeg exits with status 0; the PPM is removed either way.
    f.ok = std::system(command.c_str()) == 0;
    fs::remove(ppm);
    if (!f.ok) std::fprintf(stderr, "cjpeg failed: install the Debian package libjpeg-turbo-progs\n");
    // If cjpeg failed the file may be missing and bytes stays empty; both benchmarks check ok
    // before using it.
    std::ifstream in(f.path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    return f;
  }();
  return file;
}

// Wraps bytes without copying, and put_ptr at buf_end counts the whole string as already buffered;
// the stream points into bytes, so they must outlive it, and both callers pass static strings.
STRINGSOURCE* SourceOver(const std::string& bytes) {
  auto* s = new_stream<STRINGSOURCE>(false);
  s->set_buffer(const_cast<char*>(bytes.data()), bytes.size());
  s->put_ptr = s->buf_end;
  return s;
}

void BM_DctDecodeFilter(benchmark::State& state) {
  const JpegFile& jpeg = Jpeg();
  if (!jpeg.ok) return state.SkipWithError("no JPEG");
  std::vector<char> buf(1 << 16);
  std::size_t total = 0;
  for (auto _ : state) {
    // Each run starts from a reset VM, and total counts one decode only.
    vm_reset();
    total = 0;
    int status = run_framed([&] {
      FILTER* f = new_stream<DCTDECODE>(false, SourceOver(jpeg.bytes), false);
      // Reads in 64 KB chunks until read returns 0.
      for (std::size_t n; (n = f->read(buf.data(), buf.size())) > 0;) total += n;
      f->close();
    });
    // A nonzero status from run_framed means the decode raised an error, and the run is reported
    // as skipped.
    if (status != 0) return state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(total);
  }
  // Every run decodes the same bytes, so the last run's total times the iteration count stands for
  // all runs.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
// Iterations(5) and UseRealTime make the run name that main looks up; changing either means
// changing that name too.
BENCHMARK(BM_DctDecodeFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Djpeg(benchmark::State& state) {
  const JpegFile& jpeg = Jpeg();
  if (!jpeg.ok) return state.SkipWithError("no JPEG");
  // Each run starts a djpeg process, so its start-up is inside the time.
  std::string command = "djpeg -outfile /dev/null " + jpeg.path.string();
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("djpeg failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A letter-size page at 200 dpi of text-like strokes, coded with our own
// Group 4 encoder.
const std::string& FaxPage() {
  // Rows of 1728 pixels packed 8 to a byte (216 bytes each), 2200 rows, all bits set, then stroke
  // pixels cleared most significant bit first; only even 40-row bands get strokes, so a match at
  // x=10 on row 0 clears 0x80>>2 in byte 1.
  static const std::string coded = [] {
    constexpr int w = 1728, h = 2200, rb = w / 8;
    std::string rows(std::size_t(rb) * h, '\xFF');
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((y / 40) % 2 == 0 && ((x / 9 + y / 13) % 5 == 0 || (x * 7 + y) % 97 < 3))
          rows[std::size_t(y) * rb + x / 8] = static_cast<char>(rows[std::size_t(y) * rb + x / 8] & ~(0x80 >> (x % 8)));
    std::string out;
    vm_reset();
    using SINK = testing::APPEND_TARGET<4096>;
    CCITT_PARAMS p;
    // K=-1 selects pure two-dimensional (Group 4) coding; the decoder must use the same K and
    // Columns.
    p.K = -1;
    p.Columns = w;
    run_framed([&] {
      FILTER* e = new_stream<CCITTFAXENCODE>(false, new_stream<SINK>(false, &out), false, p);
      e->write(rows.data(), rows.size());
      // close finishes the encoder's output into out.
      e->close();
    });
    return out;
  }();
  return coded;
}

void BM_CcittG4DecodePage(benchmark::State& state) {
  const std::string& coded = FaxPage();
  CCITT_PARAMS p;
  p.K = -1;
  p.Columns = 1728;
  std::vector<char> buf(1 << 16);
  std::size_t total = 0;
  for (auto _ : state) {
    vm_reset();
    total = 0;
    run_framed([&] {
      FILTER* f = new_stream<CCITTFAXDECODE>(false, SourceOver(coded), false, p);
      for (std::size_t n; (n = f->read(buf.data(), buf.size())) > 0;) total += n;
      f->close();
    });
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_CcittG4DecodePage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The names the library gives these two runs under their settings; a ratio above 1 means the
  // filter took longer than djpeg.
  const std::string ours = "BM_DctDecodeFilter/iterations:5/real_time", theirs = "BM_Djpeg/iterations:5/real_time";
  // Prints only when both runs reported, so a filter that runs just one of them prints nothing.
  if (reporter.real_times.count(ours) && reporter.real_times.count(theirs))
    std::printf("DCTDecode filter: %.2fx the wall-clock time of djpeg on the same 20-megapixel file\n",
                reporter.real_times[ours] / reporter.real_times[theirs]);
  const JpegFile& jpeg = Jpeg();
  std::error_code ec;
  // Removes the per-process folder; the error_code overload reports failure instead of throwing.
  fs::remove_all(jpeg.path.parent_path(), ec);
  benchmark::Shutdown();
  return 0;
}
