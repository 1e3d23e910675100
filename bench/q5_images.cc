// Images: a square RGB image filling a page at 150 dpi, rendered by
// q5-raster (raster test device) against Ghostscript's ppmraw device, one
// run each, whole processes timed (start-up included on both sides); the
// image's samples follow the program raw, or as a baseline JPEG read
// through the DCTDecode filter. Sides 600, 1897 and 6000 pixels (about
// tenfold more samples each step). Then the conversion chain on its own,
// in process: rows of a 2000 x 2000 image through each kind of stage, in
// megabytes of image data a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/ProcessBench.h"
#include "bench/Q5GraphicsBench.h"
#include "q5/core/language/Params.h"
#include "q5/graphics/color/DColor.h"
#include "q5/graphics/paint/Image.h"
#include "q5/graphics/paint/ImageChain.h"

namespace {

namespace fs = std::filesystem;

fs::path work_folder() {
  static const fs::path dir = bench::work_folder("image-bench");
  return dir;
}

// A smooth picture with some detail, so JPEG data has a realistic size.
void write_ppm(const fs::path& file, int side) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << side << ' ' << side << "\n255\n";
  std::string row(static_cast<std::size_t>(side) * 3, '\0');
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      row[3 * x] = static_cast<char>(x * 255 / side);
      row[3 * x + 1] = static_cast<char>(y * 255 / side);
      row[3 * x + 2] = static_cast<char>(((x / 8) ^ (y / 8)) * 37);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
}

// The page: the image over the whole 612 x 792 page, its data after the
// program (raw samples, or JPEG data), then showpage.
fs::path page_file(int side, bool dct) {
  const fs::path file = work_folder() / ((dct ? "dct-" : "raw-") + std::to_string(side) + ".ps");
  if (fs::exists(file)) return file;
  const fs::path ppm = work_folder() / ("image-" + std::to_string(side) + ".ppm");
  if (!fs::exists(ppm)) write_ppm(ppm, side);
  std::string data;
  if (dct) {
    const fs::path jpg = work_folder() / ("image-" + std::to_string(side) + ".jpg");
    if (std::system(("cjpeg -quality 85 -outfile '" + jpg.string() + "' '" + ppm.string() + "'").c_str()) != 0)
      return {};
    std::ifstream in(jpg, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    std::ifstream in(ppm, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), {});
    data.erase(0, data.find("255\n") + 4);
  }
  const std::string s = std::to_string(side);
  std::ofstream out(file, std::ios::binary);
  out << "%!PS\n612 792 scale " << s << ' ' << s << " 8 [" << s << " 0 0 -" << s << " 0 " << s << "] currentfile"
      << (dct ? " /DCTDecode filter" : "") << " false 3 colorimage\n";
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out << "\nshowpage\n";
  return file;
}

void BM_Q5Raster(benchmark::State& state, bool dct) {
  const fs::path in = page_file(static_cast<int>(state.range(0)), dct);
  if (in.empty()) return state.SkipWithError("cjpeg is missing (Debian package libjpeg-turbo-progs)");
  bench::run_timed(state, std::string(Q5_RASTER) + " -o '" + (work_folder() / "q5").string() +
                       "' /r=150 /x=.612 /y=.792 /nosetpage /rgb '" + in.string() + "' </dev/null >/dev/null 2>&1");
}

void BM_Ghostscript(benchmark::State& state, bool dct) {
  const fs::path in = page_file(static_cast<int>(state.range(0)), dct);
  if (in.empty()) return state.SkipWithError("cjpeg is missing (Debian package libjpeg-turbo-progs)");
  bench::run_timed(state, "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r150 -dDEVICEWIDTHPOINTS=612 "
                   "-dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -dGraphicsAlphaBits=1 -sOutputFile='" +
                       (work_folder() / "gs-%d.ppm").string() + "' '" + in.string() + "' >/dev/null 2>&1");
}

void page_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(600)->Arg(1897)->Arg(6000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Q5Raster, raw, false)->Apply(page_sizes);
BENCHMARK_CAPTURE(BM_Ghostscript, raw, false)->Apply(page_sizes);
BENCHMARK_CAPTURE(BM_Q5Raster, dct, true)->Apply(page_sizes);
BENCHMARK_CAPTURE(BM_Ghostscript, dct, true)->Apply(page_sizes);

// ---- the chain alone ----

// Runs every row of the image through the device chain, as the raster
// device does, and paints nothing.
class ChainDevice : public q5::NULLDEVICE {
public:
  void begin_image(q5::IMAGE*) override {
    q5::conversions_setup();
    stages = q5::device_chain().stages.size();
  }
  std::size_t stages = 0;
  void pass_row(int, const unsigned char*) override {
    ++rows;
    benchmark::DoNotOptimize(q5::device_pipeline_run());
  }
  std::int64_t rows = 0;
};

ChainDevice& chain_device() {
  static ChainDevice d;
  return d;
}

struct ChainCase {
  const char* space;  // sets the colour space
  int components;     // of the image data
  int bits;
  int model;          // of the device: 1 gray, 3 RGB, 4 CMYK
};

const ChainCase kChainCases[] = {
    {"/DeviceRGB setcolorspace", 3, 8, 3},  // no stage
    {"/DeviceGray setcolorspace", 1, 8, 3},
    {"/DeviceCMYK setcolorspace", 4, 8, 3},
    {"/DeviceRGB setcolorspace", 3, 8, 4},
    {"/DeviceGray setcolorspace", 1, 4, 3},
    {"[/Indexed /DeviceRGB 255 768 string] setcolorspace", 1, 8, 3},
    {"[/Separation /Spot /DeviceCMYK {dup dup dup}] setcolorspace", 1, 8, 4},
    {"[/DeviceN [/a /b] /DeviceCMYK {0 0}] setcolorspace", 2, 8, 4},
};

void BM_Chain(benchmark::State& state) {
  const ChainCase& c = kChainCases[state.range(0)];
  constexpr int kSide = 2000;
  const std::int64_t row_bytes = (std::int64_t(kSide) * c.components * c.bits + 7) / 8;
  const std::string program = c.space + std::string(" /row ") + std::to_string(row_bytes) +
                              " string def << /ImageType 1 /Width 2000 /Height 2000 /BitsPerComponent " +
                              std::to_string(c.bits) + " /ImageMatrix [2000 0 0 2000 0 0] /DataSource { row } " +
                              "/Decode [" + [&] {
                                std::string d;
                                const int top = c.space[1] == 'I' ? (1 << c.bits) - 1 : 1;
                                for (int i = 0; i < c.components; ++i) d += "0 " + std::to_string(top) + " ";
                                return d;
                              }() + "] >> image";
  static const bool registered = (q5::register_params(), q5::register_image_operators(), true);
  (void)registered;
  bench::start_graphics_interpreter();
  q5::gstate.outdev = &chain_device();
  const q5::COLOR_FAMILIES& f = q5::color_families();
  q5::gstate.process_colormodel = c.model == 1 ? f.gray : c.model == 3 ? f.rgb : f.cmyk;
  chain_device().rows = 0;
  for (auto _ : state) {
    const q5::OBJ text = bench::program_text(program);
    auto t0 = std::chrono::steady_clock::now();
    if (q5::run_framed([&] { q5::interpret(text); }) != 0) {
      state.SkipWithError("the image failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  if (chain_device().rows != state.iterations() * kSide)
    state.SkipWithError(("the device saw " + std::to_string(chain_device().rows) + " rows").c_str());
  state.SetBytesProcessed(state.iterations() * row_bytes * kSide);
  state.SetLabel(std::to_string(chain_device().stages) + " stages: " + std::string(c.space) + " on " + (c.model == 1 ? "gray" : c.model == 3 ? "RGB" : "CMYK") + ", " +
                 std::to_string(c.bits) + "-bit");
}
BENCHMARK(BM_Chain)->DenseRange(0, std::size(kChainCases) - 1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* kind : {"raw", "dct"})
    reporter.print_real_ratios((std::string(kind) + " image, side %-32s q5-raster over Ghostscript").c_str(),
                               std::string("BM_Q5Raster/") + kind, std::string("BM_Ghostscript/") + kind,
                               {"600/iterations:1/manual_time", "1897/iterations:1/manual_time",
                                "6000/iterations:1/manual_time"});
  return 0;
}
