// Tokenising a generated 20 MB keyword file, from memory and from a file;
// the rate is reported as bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"

namespace {

// Built once per process by the static lambda. The fixed seed 3 gives the same text on every run.
// Element types cycle through 0 to 6, and coordinates fall between -50 and 1200.
const std::string& Document() {
  static const std::string doc = [] {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> mm(-50.0, 1200.0);
    std::string out;
    tessel::KeywordLine().Text("LayoutDocument 3").WriteTo(out);
    // The size test runs only before each element block. The text therefore ends on a whole block,
    // a little past 20 << 20 = 20,971,520 bytes.
    for (int i = 0; out.size() < (20u << 20); ++i) {
      tessel::KeywordLine().Text("  BeginElement ").Int(i % 7).WriteTo(out);
      tessel::KeywordLine()
          .Text("    Box ").Fixed(mm(rng), 3).Text(" ").Fixed(mm(rng), 3).Text(" ").Fixed(mm(rng), 3).Text(" ")
          .Fixed(mm(rng), 3).WriteTo(out);
      tessel::KeywordLine().Text("    Name ").Escaped("page (" + std::to_string(i) + ")").Text(" ")
          .Quoted("C:\\jobs\\book.pdf").WriteTo(out);
      tessel::KeywordLine().Text("  EndElement").WriteTo(out);
      // Each element block is followed by an extra "\r\n", on top of whatever the `WriteTo` calls
      // above append.
      out += "\r\n";
    }
    return out;
  }();
  return doc;
}

// Reads tokens until `kEnd` and returns their count. The caller hands that count to
// `DoNotOptimize`, so the reading cannot be dropped as unused.
std::size_t Drain(tessel::CKeywordReader& r) {
  std::string text;
  double number = 0;
  std::size_t tokens = 0;
  while (r.NextToken(text, number) != tessel::CKeywordReader::kEnd) ++tokens;
  return tokens;
}

void TokeniseBuffer(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    // A new reader on every iteration puts its setup inside the timed cost.
    tessel::CKeywordReader r;
    r.OpenBuffer(doc);
    benchmark::DoNotOptimize(Drain(r));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void TokeniseFile(benchmark::State& state) {
  const std::string& doc = Document();
  // The temporary file is written once, outside the timed loop. Each iteration rewinds it and
  // reads it from the start, so only reading is timed.
  std::FILE* f = std::tmpfile();
  std::fwrite(doc.data(), 1, doc.size(), f);
  for (auto _ : state) {
    std::rewind(f);
    tessel::CKeywordReader r;
    r.OpenFile(f);
    benchmark::DoNotOptimize(Drain(r));
  }
  std::fclose(f);
  // Bytes per iteration times iterations lets the library report bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(TokeniseBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(TokeniseFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
