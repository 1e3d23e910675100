// Saving a sheet PDF through the atomic writer (a temporary beside the
// target, flushed to disk, renamed over it, its name held for the signal
// handler) against a plain write of the same bytes into the target with
// the same flush to disk, at 1, 10 and 100 MB, replacing an existing file
// each time. The writer is handed 4 KB at a time, as the PDF writer's
// stream hands its buffer on, and gathers them into blocks of 64 KB; the
// plain write writes blocks of 64 KB. The ratio of wall-clock times is
// printed per size.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/ProcessBench.h"
#include "bench/RatioReporter.h"
#include "platform/AtomicFile.h"

namespace {

constexpr std::size_t kChunk = 4096;
constexpr std::size_t kBlock = 1 << 16;

const std::vector<char>& Chunk() {
  static const std::vector<char> bytes = [] {
    std::vector<char> b(kChunk);
    for (std::size_t i = 0; i < kChunk; ++i) b[i] = static_cast<char>("%PDF q Q re f\n"[i % 14]);
    return b;
  }();
  return bytes;
}

std::string Target(const char* kind) { return (bench::work_folder("atomic-bench") / kind).string(); }

void BM_AtomicWriter(benchmark::State& state) {
  const std::size_t chunks = static_cast<std::size_t>(state.range(0)) * (1 << 20) / kChunk;
  const std::string target = Target("atomic.pdf");
  for (auto _ : state) {
    platform::AtomicFileWriter writer(target);
    for (std::size_t i = 0; i < chunks; ++i) writer.Write(Chunk().data(), kChunk);
    writer.Commit();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunks * kChunk));
}

void BM_PlainWrite(benchmark::State& state) {
  const std::size_t chunks = static_cast<std::size_t>(state.range(0)) * (1 << 20) / kChunk;
  const std::string target = Target("plain.pdf");
  for (auto _ : state) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      state.SkipWithError("cannot create the plain file");
      return;
    }
    static const std::vector<char> block = [] {
      std::vector<char> b;
      for (std::size_t i = 0; i < kBlock / kChunk; ++i) b.insert(b.end(), Chunk().begin(), Chunk().end());
      return b;
    }();
    bool ok = true;
    for (std::size_t i = 0; i < chunks * kChunk / kBlock && ok; ++i)
      ok = ::write(fd, block.data(), kBlock) == static_cast<ssize_t>(kBlock);
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunks * kChunk));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (auto* b : {benchmark::RegisterBenchmark("AtomicWriter", BM_AtomicWriter),
                  benchmark::RegisterBenchmark("PlainWrite", BM_PlainWrite)})
    b->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\nWall-clock time of the atomic writer over a plain write of the same file:\n");
  for (const char* n : {"1", "10", "100"}) {
    const auto a = reporter.real_times.find(std::string("AtomicWriter/") + n + "/real_time");
    const auto b = reporter.real_times.find(std::string("PlainWrite/") + n + "/real_time");
    if (a != reporter.real_times.end() && b != reporter.real_times.end())
      std::printf("  %3s MB: %6.3fx\n", n, a->second / b->second);
  }
  return 0;
}
