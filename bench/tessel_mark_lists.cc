// Reading and writing a mark list against tokenising the same text with
// the keyword reader alone: the reader's own pass over the bytes is the
// floor the mark records should stay near. Lists of 10, 100 and 1000 marks
// of all seven kinds on a 2 x 2 sheet; the ratios are printed after the
// table.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/RatioReporter.h"
#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/MarkList.h"
#include "tessel/model/KeywordReader.h"

namespace {

using namespace tessel;

struct Fixture {
  explicit Fixture(int count) : tpl(new ImpositionTemplate) {
    signature = SignatureRef(new Signature(tpl.get()));
    tpl->InsertSignature(signature, -1);
    auto owned = std::make_unique<TemplateSheet>(signature.get());
    owned->SetPendingDimensions(kSheetwiseTurn, 2, 2);
    owned->SetInitialGutters(true, 6, true, 6);
    owned->ApplyDimensions(true);
    sheet = owned.get();
    signature->AddSheet(std::move(owned));
    SheetMarkList marks;
    for (int i = 0; i < count; ++i) marks.push_back(CreateMark(static_cast<MarkKind>(i % 7), sheet));
    WriteMarkList(text, marks);
  }
  ImpositionTemplateRef tpl;
  SignatureRef signature;
  TemplateSheet* sheet;
  std::string text;
};

void ReadAndWrite(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  for (auto _ : state) {
    CKeywordReader reader;
    reader.OpenBuffer(f.text);
    SheetMarkList marks;
    ReadMarkList(reader, marks, f.sheet);
    std::string out;
    WriteMarkList(out, marks);
    if (out.size() != f.text.size()) std::abort();
  }
}

void TokeniseOnly(benchmark::State& state) {
  Fixture f(int(state.range(0)));
  for (auto _ : state) {
    CKeywordReader reader;
    reader.OpenBuffer(f.text);
    std::string token;
    double number = 0;
    std::size_t tokens = 0;
    while (reader.NextToken(token, number) != CKeywordReader::kEnd) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
}

BENCHMARK(ReadAndWrite)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(TokeniseOnly)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

int main(int argc, char** argv) {
  // Each iteration makes and frees the same marks; without this, freeing
  // them hands memory back to the system every time and the figures
  // measure page faults instead of records.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("Reading and writing %4s marks, over tokenising their text", "ReadAndWrite",
                            "TokeniseOnly", {"10", "100", "1000"});
  benchmark::Shutdown();
  return 0;
}
