// Throughput of the digest and ciphers that document reading and writing use.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pdfio/crypto/AESDecryptor.h"
#include "pdfio/crypto/MD5.h"
#include "pdfio/crypto/RC4.h"

// Each iteration runs a whole Init, Update and Final on `range(0)` bytes of 0x5a. At 64 bytes the
// fixed start and finish costs dominate; at 1 << 20 the per-block rate does.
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

static void BM_AES128Decrypt(benchmark::State& state) {
  std::vector<uint8_t> data(1 << 20, 0x5a);
  // Aggregate initialisation sets the first three bytes and zeroes the other thirteen. All 16
  // bytes are passed.
  const uint8_t key[16] = {1, 2, 3};
  PDFIO::AESDecryptor aes;
  for (auto _ : state) {
    // The key is set inside the loop, so the key setup is timed on every iteration. Decryption
    // runs in place over the same 1 MiB buffer.
    aes.SetKey(key, 16);
    aes.DecryptBlocks(data.data(), data.data() + data.size());
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_AES128Decrypt);

static void BM_RC4(benchmark::State& state) {
  std::vector<uint8_t> data(1 << 20, 0x5a);
  const uint8_t key[16] = {1, 2, 3};
  PDFIO::RC4 rc4;
  for (auto _ : state) {
    // Setting the key again restarts the keystream on each iteration. The 1 MiB is encrypted in
    // place, so each pass works on the previous pass's output.
    rc4.SetKey(key, 16);
    rc4.Crypt(data.data(), data.data() + data.size());
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_RC4);

BENCHMARK_MAIN();
