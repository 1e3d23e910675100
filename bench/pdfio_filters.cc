// Flate with a PNG predictor through the filter chain, against zlib's own
// inflate of the same data in the same run: the ratio of the two shows what
// the chain costs on top of the library.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdfio/DecodeStream.h"
#include "pdfio/FlateDecoder.h"
#include "pdfio/PredictorDecoder.h"

namespace {

// kRow is the bytes of one row without its filter byte: 1000 columns of 3 colours, so 3000. The
// predictor parameters below must agree with it, or the Up filter would pair bytes of different
// rows.
constexpr int kColumns = 1000, kColors = 3, kRow = kColumns * kColors;
// The uncompressed target is 50 << 20 = 52,428,800 bytes. Rows are added whole, so the data ends
// at the first row boundary at or past it.
constexpr size_t kSize = 50u << 20;

// 50 MB of PNG "Up" rows of a smooth image, deflated.
const std::string& Deflated() {
  // Built once on the first call and shared by both benchmarks, so compression never falls inside
  // a timed loop.
  static const std::string data = [] {
    std::string rows;
    // Each row adds 3001 bytes, a filter byte and kRow data bytes, so one extra byte per row
    // covers the last row's overshoot.
    rows.reserve(kSize + kSize / kRow + 1);
    for (size_t r = 0; rows.size() < kSize; ++r) {
      rows += '\x02';
      for (int i = 0; i < kRow; ++i) rows += char(r == 0 ? i % 7 : (i + int(r)) % 3);
    }
    // compressBound gives the worst-case size; compress2 lowers size to the real length, which
    // resize then keeps.
    uLongf size = compressBound(uLong(rows.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
              uLong(rows.size()), 6);
    out.resize(size);
    return out;
  }();
  return data;
}

void BM_ZlibInflate(benchmark::State& state) {
  const std::string& in = Deflated();
  std::vector<uint8_t> out(1 << 16);
  size_t total = 0;
  for (auto _ : state) {
    // A fresh z_stream each iteration, so every pass inflates the whole input from its start.
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    total = 0;
    int result = Z_OK;
    // The 64 KB buffer is reused on each call and only the bytes written are counted. The loop
    // ends on the first result other than Z_OK, such as Z_STREAM_END.
    while (result == Z_OK) {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      result = inflate(&z, Z_NO_FLUSH);
      total += out.size() - z.avail_out;
    }
    inflateEnd(&z);
    benchmark::DoNotOptimize(total);
  }
  // The last pass's total stands for every pass, since each decodes the same input.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

void BM_FlatePredictorChain(benchmark::State& state) {
  const std::string& in = Deflated();
  // Predictor 12, 3 colours, 8 bits and 1000 columns, matching the rows Deflated builds.
  const auto params = PDFIO::PredictorParams::Make(12, kColors, 8, kColumns);
  std::vector<char> out(1 << 16);
  int64_t total = 0;
  for (auto _ : state) {
    // Raw bytes, then flate over them, then the predictor over flate, each with a 16384-byte
    // buffer; only the outermost stream is held here.
    auto* raw = new PDFIO::Stream(in.data(), int64_t(in.size()));
    auto* flate = new PDFIO::DecodeStream(raw, std::make_unique<PDFIO::FlateDecoder>(), 16384);
    std::unique_ptr<PDFIO::Stream> chain(
        new PDFIO::DecodeStream(flate, std::make_unique<PDFIO::PredictorDecoder>(params), 16384));
    total = 0;
    while (int64_t n = chain->Read(out.data(), int64_t(out.size()))) total += n;
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * total);
}
BENCHMARK(BM_FlatePredictorChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
