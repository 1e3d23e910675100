// Throughput of the digest and ciphers that document reading and writing use.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pdfio/crypto/MD5.h"

static void BM_MD5(benchmark::State& state) {
  std::vector<uint8_t> data(size_t(state.range(0)), 0x5a);
  uint8_t digest[16];
  for (auto _ : state) {
    PDFIO::MD5Context ctx;
    PDFIO::MD5Init(&ctx);
    PDFIO::MD5Update(&ctx, data.data(), data.size());
    PDFIO::MD5Final(digest, &ctx);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MD5)->Arg(64)->Arg(1 << 20);

BENCHMARK_MAIN();
