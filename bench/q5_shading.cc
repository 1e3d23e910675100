// Functions and shading meshes against plain code doing the least the same
// work needs:
//  - evaluations of a 2-in 3-out sampled function (8-bit samples, 16 x 16
//    grid) against the same bilinear formula written plainly over the bytes;
//  - a free-form mesh of N triangles (a strip, 8-bit flags, coordinates and
//    gray, read from a file) handed to a device that counts them, against
//    reading the file's bytes through the same stream.
// Sizes grow tenfold; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Q5GraphicsBench.h"
#include "bench/RatioReporter.h"
#include "q5/core/filters/Filter.h"
#include "q5/graphics/paint/Function.h"
#include "q5/graphics/paint/Shading.h"

namespace {

using namespace q5;

constexpr int kGrid = 16;

std::vector<std::uint8_t> samples() {
  std::vector<std::uint8_t> s(kGrid * kGrid * 3);
  std::mt19937 rng(5);
  for (auto& b : s) b = static_cast<std::uint8_t>(rng());
  return s;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string s = "<";
  char two[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    s += two;
  }
  return s + ">";
}

// The function's dictionary on the operand stack of a fresh interpreter.
OBJ sampled_function_dict() {
  bench::start_graphics_interpreter();
  const std::string program = "4 dict begin /FunctionType 0 def /Domain [0 1 0 1] def /Range [0 1 0 1 0 1] def "
                              "/Size [16 16] def /BitsPerSample 8 def /DataSource " + hex(samples()) +
                              " def currentdict end";
  run_framed([&] { interpret(bench::program_text(program)); });
  return *opnd(1);
}

void BM_SampledFunction(benchmark::State& state) {
  const OBJ dict = sampled_function_dict();
  const std::int64_t n = state.range(0);
  double sum = 0;
  for (auto _ : state) {
    run_framed([&] {
      std::unique_ptr<FUNCTION> f = function_create(dict);
      double in[2], out[3];
      for (std::int64_t k = 0; k < n; ++k) {
        in[0] = static_cast<double>(k % 1000) / 999;
        in[1] = static_cast<double>(k % 997) / 996;
        f->eval(in, out);
        sum += out[0] + out[1] + out[2];
      }
    });
  }
  benchmark::DoNotOptimize(sum);
}

void BM_PlainFormula(benchmark::State& state) {
  const std::vector<std::uint8_t> s = samples();
  const std::int64_t n = state.range(0);
  double sum = 0;
  for (auto _ : state) {
    for (std::int64_t k = 0; k < n; ++k) {
      const double x = static_cast<double>(k % 1000) / 999 * (kGrid - 1);
      const double y = static_cast<double>(k % 997) / 996 * (kGrid - 1);
      const int i = std::min(static_cast<int>(x), kGrid - 2), j = std::min(static_cast<int>(y), kGrid - 2);
      const double fx = x - i, fy = y - j;
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int a, int b) { return s[(b * kGrid + a) * 3 + c]; };
        const double v = (at(i, j) * (1 - fx) + at(i + 1, j) * fx) * (1 - fy) +
                         (at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx) * fy;
        sum += v / 255;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
}

// ---- meshes ----

class CountingDevice : public NULLDEVICE {
public:
  int paint_shading(SHADING*) override { return ++triangles, 0; }
  std::int64_t triangles = 0;
};

// A strip of n triangles: 4 bytes a vertex (flag, x, y, gray).
std::filesystem::path mesh_file(std::int64_t n) {
  const auto path = std::filesystem::temp_directory_path() / ("q5_bench_mesh_" + std::to_string(n));
  if (std::filesystem::exists(path)) return path;
  std::ofstream f(path, std::ios::binary);
  std::mt19937 rng(9);
  for (std::int64_t k = 0; k < n + 2; ++k) {
    const char v[4] = {static_cast<char>(k < 3 ? 0 : 1), static_cast<char>(rng()), static_cast<char>(rng()),
                       static_cast<char>(rng())};
    f.write(v, 4);
  }
  return path;
}

// The file opened on the operand stack of a fresh interpreter.
void open_mesh_file(std::int64_t n, CountingDevice& device) {
  bench::start_graphics_interpreter();
  gstate.outdev = &device;
  run_framed([&] { interpret(bench::program_text("(" + mesh_file(n).string() + ") (r) file")); });
}

void BM_MeshDecode(benchmark::State& state) {
  CountingDevice device;
  for (auto _ : state) {
    state.PauseTiming();
    open_mesh_file(state.range(0), device);
    const std::string dict = "6 dict begin /ShadingType 4 def /ColorSpace /DeviceGray def /BitsPerCoordinate 8 def "
                             "/BitsPerComponent 8 def /BitsPerFlag 8 def /Decode [0 612 0 792 0 1] def "
                             "/DataSource exch def currentdict end";
    run_framed([&] { interpret(bench::program_text(dict)); });
    const OBJ shading = *opnd(1);
    device.triangles = 0;
    state.ResumeTiming();
    const int status = run_framed([&] { shading_shfill(shading); });
    if (status != 0 || device.triangles != state.range(0)) {
      state.SkipWithError("the mesh did not decode into its triangles");
      break;
    }
  }
}

void BM_MeshBytes(benchmark::State& state) {
  CountingDevice device;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    open_mesh_file(state.range(0), device);
    FILTER* stream = file_stream(*opnd(1));
    state.ResumeTiming();
    for (int c; (c = stream->getc()) >= 0;) bytes += c;
  }
  benchmark::DoNotOptimize(bytes);
}

BENCHMARK(BM_SampledFunction)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFormula)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshDecode)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshBytes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("sampled function, %7s evaluations, over the plain formula", "BM_SampledFunction",
                            "BM_PlainFormula", {"10000", "100000", "1000000"});
  reporter.print_cpu_ratios("mesh of %6s triangles decoded, over reading its bytes", "BM_MeshDecode", "BM_MeshBytes",
                            {"1000", "10000", "100000"});
  benchmark::Shutdown();
  return 0;
}
