// Reading and writing a template block against tokenising the same text
// with the keyword reader alone: the reader's own pass over the bytes is
// the floor the template records should stay near. Templates of 2, 20 and
// 200 signatures, each of 8 Sheetwise Turn sheets of 8 x 8 cells with a
// crop mark; the ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "bench/KeywordTokens.h"
#include "bench/RatioReporter.h"
#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/MarkList.h"
#include "tessel/model/KeywordReader.h"

namespace {

using namespace tessel;

std::string TemplateText(int signatures) {
  ImpositionTemplateRef tpl(new ImpositionTemplate);
  for (int s = 0; s < signatures; ++s) {
    SignatureRef signature(new Signature(tpl.get()));
    signature->SetName("Signature" + std::to_string(s + 1));
    for (int k = 0; k < 8; ++k) {
      auto sheet = std::make_unique<TemplateSheet>(signature.get());
      sheet->SetPendingDimensions(kSheetwiseTurn, 8, 8);
      sheet->SetInitialGutters(true, 6, true, 4);
      sheet->ApplyDimensions(true);
      for (int i = 0; i < 64; ++i) {
        sheet->SetPageNumber(i, kFront, 128 * k + 2 * i + 1);
        sheet->SetPageNumber(i, kBack, 128 * k + 2 * i + 2);
      }
      sheet->AddMark(CreateMark(MarkKind::Crop, sheet.get()));
      signature->AddSheet(std::move(sheet));
    }
    tpl->InsertSignature(signature, -1);
  }
  for (int s = 0; s < signatures; ++s) tpl->AddTreeNode(tpl->Signatures()[std::size_t(s)]->Id(), s % 2);
  std::string text;
  tpl->Write(text);
  return text;
}

void ReadAndWrite(benchmark::State& state) {
  const std::string text = TemplateText(int(state.range(0)));
  for (auto _ : state) {
    CKeywordReader reader;
    reader.OpenBuffer(text);
    ImpositionTemplateRef tpl(new ImpositionTemplate);
    tpl->Read(reader);
    std::string out;
    tpl->Write(out);
    if (out.size() != text.size()) std::abort();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void TokeniseOnly(benchmark::State& state) {
  const std::string text = TemplateText(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(bench::CountKeywordTokens(text));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

BENCHMARK(ReadAndWrite)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(TokeniseOnly)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each iteration makes and frees the same template; keep the freed
  // memory so the figures measure records, not page faults.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("Reading and writing %3s signatures x 8 sheets x 64 cells, over tokenising their text",
                            "ReadAndWrite", "TokeniseOnly", {"2", "20", "200"});
  benchmark::Shutdown();
  return 0;
}
