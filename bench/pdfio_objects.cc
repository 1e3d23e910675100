// Interning names, parsing content-stream tokens, and reading a file byte
// by byte through a stream against a plain read() loop.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/TempFolder.h"
#include "pdfio/Document.h"
#include "pdfio/Stack.h"

using namespace PDFIO;

static void InternMillionMixedNames(benchmark::State& state) {
  std::vector<std::string> texts;
  // Odd i gives a unique "Name"+i; even i copies the text of predefined atom i % kPredefinedCount.
  for (int i = 0; i < 1000000; ++i) {
    // Half predefined-looking, half unique: a mix like real files.
    texts.push_back(i % 2 ? "Name" + std::to_string(i) : std::string(Atom(i % NameId::kPredefinedCount)->Text()));
  }
  // Only the InternName calls are timed; the million strings are built once above.
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(InternName(t));
  }
  // Items counted as iterations × 1,000,000 names.
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(InternMillionMixedNames)->Unit(benchmark::kMillisecond);

static void ParseContentTokens(benchmark::State& state) {
  std::string text;
  // The two-line sample is repeated until the text reaches at least 10,485,760 bytes.
  while (text.size() < 10 * 1024 * 1024)
    text += "q 1 0 0 1 72.5 144.25 cm /GS1 gs 0.2 0.4 0.6 rg 0 0 m 100 0 l 100 100 l h f "
            "BT /F1 12 Tf (Hello \\(world\\)) Tj [(A) -120 (B)] TJ ET Q\n";
  for (auto _ : state) {
    // A fresh Document each iteration, lexing a Stream over the same text.
    Document document;
    Stream stream(text.data(), static_cast<std::int64_t>(text.size()));
    document.lexerStream = &stream;
    // Every line of the sample ends each run of operands with a keyword such as cm, gs or Tj, so
    // PopTo(0) runs once per operator.
    while (document.NextToken())
      if (document.currentToken.Type() == PDFOBJ_KEYWORD) PopTo(0);
    // stream is destroyed before document at the end of the scope, so the pointer is cleared
    // first.
    document.lexerStream = nullptr;
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(ParseContentTokens)->Unit(benchmark::kMillisecond);

namespace {
const std::string& BigFile() {
  // Written on the first call: 100 blocks of 1 MB of 'x', 104,857,600 bytes. The ofstream closes
  // when the lambda returns, so the bytes are on disk before the path is used.
  static std::string path = [] {
    auto p = platform::MakeTempFile("bench", ".bin").string();
    std::ofstream out(p, std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) out << block;
    return p;
  }();
  return path;
}
}  // namespace

static void ReadByteByByteStream(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<Stream> s(Stream::OpenFile(BigFile().c_str(), 0));
    // 16384 bytes, the same as the plain read buffer below, so both sides fetch blocks of equal
    // size.
    s->SetBuffer(nullptr, 16384);
    long sum = 0;
    for (int c; (c = s->GetC()) >= 0;) sum += c;
    benchmark::DoNotOptimize(sum);
  }
  // Bytes come from the file's known size, 100 × 2^20, not from a count.
  state.SetBytesProcessed(state.iterations() * 100LL * (1 << 20));
}
BENCHMARK(ReadByteByByteStream)->Unit(benchmark::kMillisecond);

static void ReadByteByBytePlainRead(benchmark::State& state) {
  for (auto _ : state) {
    int fd = ::open(BigFile().c_str(), O_RDONLY);
    static unsigned char buffer[16384];
    long sum = 0;
    // Stops on 0 at the end of the file or on a negative result.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      for (ssize_t i = 0; i < n; ++i) sum += buffer[i];
    ::close(fd);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * 100LL * (1 << 20));
}
BENCHMARK(ReadByteByBytePlainRead)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
