// Translating page content against copying the same bytes through a
// PDFIO::Stream, over 1, 10 and 100 MB. The content is one 1 MB block of
// typical page operators supplied again and again, and the output goes to
// /dev/null, so the peak resident size shows whether the translator's
// memory grows with its input.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/RatioReporter.h"
#include "tessel/output/ContentTranslator.h"

namespace {

using tessel::output::CContentTranslator;
using tessel::output::RenameMap;

// Block builds its text once, on the first call, and every later call returns the same string.
// Whole lines are appended until the size reaches 1 MiB (1u << 20 bytes), so the last line can
// push it slightly past that. Each line carries i % 500 and i, so its numbers and its text differ
// from its neighbours'.
const std::string& Block() {
  static const std::string block = [] {
    std::string s;
    for (int i = 0; s.size() < (1u << 20); ++i)
      s += "q 1 0 0 1 " + std::to_string(i % 500) + " 20 cm /CS0 cs 0.5 sc /F1 12 Tf BT 10 10 Td (Line " +
           std::to_string(i) + ") Tj ET 0 0 m 100 100 l S /GS1 gs /Im1 Do Q\n";
    return s;
  }();
  return block;
}

// ru_maxrss is the process's high-water mark, in kilobytes on Linux, and it never falls. A
// benchmark that runs after a larger one therefore reports the earlier peak.
long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Members are initialised in declaration order, so fd is open before stream takes it. The
// destructor flushes before it closes, so buffered bytes still reach an open descriptor.
struct Sink {
  Sink() : fd(open("/dev/null", O_WRONLY)), stream(fd) {}
  ~Sink() {
    stream.Flush();
    close(fd);
  }
  int fd;
  PDFIO::Stream stream;
};

void BM_Translate(benchmark::State& state) {
  RenameMap map;
  // The map holds one font entry, so the /F1 that the block's Tf operators use has a rename to
  // F1a.
  map.category[tessel::output::kFont] = PDFIO::Object::NewDict(1);
  map.category[tessel::output::kFont].SetKey(PDFIO::InternName("F1"),
                                             PDFIO::Object::NameObject(PDFIO::InternName("F1a")));
  const std::string& block = Block();
  for (auto _ : state) {
    Sink sink;
    // left counts the blocks still to supply. The source gives a fresh stream over the same block
    // on each call and returns nullptr once it is exhausted, which ends the input: Arg(10) gives
    // ten streams, then nullptr.
    std::int64_t left = state.range(0);
    CContentTranslator::StreamSource source = [&]() -> std::unique_ptr<PDFIO::Stream> {
      if (left-- <= 0) return nullptr;
      return std::make_unique<PDFIO::Stream>(block.data(), static_cast<std::int64_t>(block.size()));
    };
    CContentTranslator translator(source, &map, &sink.stream);
    translator.Run();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<std::int64_t>(block.size()));
  // The peak is read after all iterations, so it covers the largest run so far.
  state.counters["peak_MB"] = static_cast<double>(PeakKilobytes()) / 1024;
}

void BM_StreamCopy(benchmark::State& state) {
  const std::string& block = Block();
  char chunk[4096];
  for (auto _ : state) {
    Sink sink;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      PDFIO::Stream in(block.data(), static_cast<std::int64_t>(block.size()));
      // Read returns the bytes it got, and the loop stops once that is zero or less. A 1 MiB block
      // is copied in 256 pieces of 4096 bytes.
      for (std::int64_t n; (n = in.Read(chunk, sizeof chunk)) > 0;) sink.stream.Write(chunk, n);
    }
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<std::int64_t>(block.size()));
}

BENCHMARK(BM_Translate)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamCopy)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These ratios use wall-clock times, and a size is printed only when both of its runs were
  // reported.
  auto& t = reporter.real_times;
  for (const char* n : {"1", "10", "100"}) {
    const std::string s(n);
    if (t.count("BM_Translate/" + s) && t.count("BM_StreamCopy/" + s))
      std::printf("translating %3s MB of content: %5.1fx copying it through a PDFIO::Stream\n", n,
                  t["BM_Translate/" + s] / t["BM_StreamCopy/" + s]);
  }
  benchmark::Shutdown();
  return 0;
}
