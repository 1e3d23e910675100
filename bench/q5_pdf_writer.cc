// The PDF writer's document layer: registering objects that merge into one
// (equal bytes) and objects that are all distinct, and writing a content
// stream of growing size against zlib's deflate of the same bytes with the
// writer's parameters (level 6, 4 KB window). Sizes grow tenfold; the
// content ratio ours / zlib is printed per size, and the per-object cost of
// merged and distinct registrations.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/RatioReporter.h"
#include "platform/TempFolder.h"
#include "q5/core/host/Settings.h"
#include "q5/devices/pdfwriter/PdfFile.h"

namespace {

// The folder is created once on the first call and kept. main removes it with everything in it
// when the runs end.
std::filesystem::path folder() {
  static const std::filesystem::path f = [] {
    std::filesystem::path p = platform::PrivateTempFolder() / "bench-pdf-writer";
    std::filesystem::create_directories(p);
    return p;
  }();
  return f;
}

// Lines of path operators, as a page of strokes writes them.
std::string content_bytes(std::size_t size) {
  std::string s;
  s.reserve(size + 64);
  // Each line holds two coordinates. i * 37 % 5951 / 10.0 stays within 0 to 595.0, and i * 91 %
  // 8419 / 10.0 within 0 to 841.8. For i = 1 the line is "3.700000 9.100000 l\r\n", and every
  // fourth line, starting at i = 0, is a move instead.
  for (std::uint64_t i = 0; s.size() < size; ++i) {
    s += std::to_string(i * 37 % 5951 / 10.0) + " " + std::to_string(i * 91 % 8419 / 10.0) + (i % 4 ? " l\r\n" : " m\r\n");
    // A stroke after every 64 lines, as a page of paths would have.
    if (i % 64 == 63) s += "S\r\n";
  }
  // The last line can be cut partway through, so the length is exactly `size`.
  s.resize(size);
  return s;
}

void BM_Register(benchmark::State& state, bool merged) {
  // The global setting is set at the start of both benchmark kinds, so the result does not depend
  // on which runs first.
  q5::program_settings.DeflatePDF = 1;
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    // The timed span includes opening the temporary file and close_catalog, so the per-object
    // figures carry that fixed cost spread over n.
    auto t0 = std::chrono::steady_clock::now();
    q5::PDFFILE file;
    auto temp = q5::create_temp_output(folder());
    if (!temp || !file.open(std::move(*temp), nullptr)) {
      state.SkipWithError("no temporary file");
      break;
    }
    for (std::int64_t i = 0; i < n; ++i) {
      auto o = q5::PDFFILE::new_unnumbered_object();
      o->put("[/Separation/Spot");
      // With `merged`, every object has the same bytes, "[/Separation/Spot0/DeviceCMYK 5 0
      // R]\r\n". Otherwise the number differs in each one.
      o->put(std::to_string(merged ? 0 : i));
      o->put("/DeviceCMYK 5 0 R]\r\n");
      benchmark::DoNotOptimize(file.register_object(std::move(o)));
    }
    file.close_catalog("", folder() / "register.pdf");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void BM_Content(benchmark::State& state, bool ours) {
  q5::program_settings.DeflatePDF = 1;
  // The argument is in tenths of a megabyte: 5 gives 500,000 bytes. The data is built once,
  // outside the timed loop.
  const std::string data = content_bytes(static_cast<std::size_t>(state.range(0)) * 100000);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (ours) {
      q5::PDFFILE file;
      auto temp = q5::create_temp_output(folder());
      if (!temp || !file.open(std::move(*temp), nullptr)) {
        state.SkipWithError("no temporary file");
        break;
      }
      q5::PDFOBJ* content = file.new_stream_object();
      content->put(data);
      file.write_object(content);
      file.close_catalog("", folder() / "content.pdf");
    } else {
      z_stream z{};
      // Level 6, windowBits 12 (a 4 KB window) and memLevel 8 match the parameters named for the
      // writer.
      deflateInit2(&z, 6, Z_DEFLATED, 12, 8, Z_DEFAULT_STRATEGY);
      // deflateBound sizes the buffer for the worst case, so the single Z_FINISH call can finish
      // the whole stream in one pass.
      std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      z.avail_in = static_cast<uInt>(data.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_FINISH);
      benchmark::DoNotOptimize(z.total_out);
      deflateEnd(&z);
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}

void objects(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}
// Tenths of a megabyte: 0.5, 5 and 50 MB.
void megabytes(benchmark::internal::Benchmark* b) {
  b->Arg(5)->Arg(50)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_CAPTURE(BM_Register, merged, true)->Apply(objects);
BENCHMARK_CAPTURE(BM_Register, distinct, false)->Apply(objects);
BENCHMARK_CAPTURE(BM_Content, ours, true)->Apply(megabytes);
BENCHMARK_CAPTURE(BM_Content, zlib, false)->Apply(megabytes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* tail = "/iterations:3/manual_time";
  for (const char* n : {"1000", "10000", "100000"}) {
    // A line is printed only when both times are positive. The time times 1000, divided by the
    // count, is shown per object: 50 for 10,000 objects prints 5.000.
    const double merged = reporter.real_times[std::string("BM_Register/merged/") + n + tail];
    const double distinct = reporter.real_times[std::string("BM_Register/distinct/") + n + tail];
    if (merged > 0 && distinct > 0)
      std::printf("objects %6s: merged %.3f us each, distinct %.3f us each\n", n, merged * 1000 / std::stod(n),
                  distinct * 1000 / std::stod(n));
  }
  for (const char* n : {"5", "50", "500"}) {
    const double ours = reporter.real_times[std::string("BM_Content/ours/") + n + tail];
    const double zlib = reporter.real_times[std::string("BM_Content/zlib/") + n + tail];
    // The argument is divided by 10 to give megabytes, and ours / zlib above 1 means the writer
    // took longer than plain deflate.
    if (ours > 0 && zlib > 0) std::printf("content %4.1f MB, writer / zlib deflate: %6.2fx\n", std::stod(n) / 10, ours / zlib);
  }
  std::filesystem::remove_all(folder());
  benchmark::Shutdown();
  return 0;
}
