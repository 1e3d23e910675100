// Reading and writing a layout document against tokenising the same text
// with the keyword reader alone: the reader's own pass over the bytes is the
// floor the document's records should stay near. Documents of 100, 1,000
// and 10,000 elements on two layouts (a page of a work file every fifth
// element, crop, folding, registration and text marks between); the ratios
// are printed after the table.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/KeywordTokens.h"
#include "bench/RatioReporter.h"
#include "pdfio/Stack.h"
#include "platform/TempFolder.h"
#include "tessel/model/CropMarkElement.h"
#include "tessel/model/FoldMarkElement.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/RegMarkElement.h"
#include "tessel/model/TextMarkElement.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

using namespace tessel;

const std::string& DocumentPath() {
  static const std::string path = [] {
    const std::filesystem::path folder = platform::PrivateTempFolder() / "document-bench";
    std::filesystem::create_directories(folder);
    workfile_fixtures::WorkFile file;
    file.pages.resize(4);
    workfile_fixtures::WriteWorkFile((folder / "pages.pdf").string(), file);
    PDFIO::ClearStack();
    return (folder / "doc.tsl").string();
  }();
  return path;
}

std::string DocumentText(int elements) {
  CPageLayoutSet set;
  const std::string pages = (std::filesystem::path(DocumentPath()).parent_path() / "pages.pdf").string();
  const DocWorkFileRef file = set.AddWorkFile(pages, 1, 0);
  if (!file) std::abort();
  CPageLayout* layouts[] = {set.InsertLayout(0, 1000, 700, nullptr), set.InsertLayout(1, 1000, 700, nullptr)};
  for (int i = 0; i < elements; ++i) {
    CPageLayout* layout = layouts[i % 2];
    const double x = (i * 7) % 900, y = (i * 13) % 600;
    const int id = 100 + i;
    ElementRef e;
    switch (i % 5) {
      case 0: {
        PageElementValues v;
        v.x = x;
        v.y = y;
        e = ElementRef(new CPageElement(&set, file->id, (i / 5) % 4, id, v));
        break;
      }
      case 1:
        e = ElementRef(new CCropMarkElement(&set, id, {.x = x, .y = y, .length = 5, .lineWidth = 0.1,
                                                       .direction = LineDirection(i % 2), .trimEdge = TrimEdge(i % 4),
                                                       .names = {"Cyan", "Black"}}));
        break;
      case 2:
        e = ElementRef(new CFoldMarkElement(&set, id, x, y, 7.5, 0.1, 0, 0, 0, {}));
        break;
      case 3:
        e = ElementRef(new CRegMarkElement(&set, id, x, y, 10, 0.1, 4, 0, 0, {}));
        break;
      default:
        e = ElementRef(new CTextMarkElement(&set, id, x, y, 0, "$job $sheet", 8, 0, 0, 0, 0, {}));
        break;
    }
    layout->InsertElement(e, false, -1);
  }
  std::string text;
  set.Write(text);
  return text;
}

void ReadAndWrite(benchmark::State& state) {
  const std::string text = DocumentText(int(state.range(0)));
  for (auto _ : state) {
    CPageLayoutSet set;
    CKeywordReader reader;
    reader.OpenBuffer(text);
    if (set.Read(reader, DocumentPath()) != 0) std::abort();
    std::string out;
    set.Write(out);
    if (out.size() != text.size()) std::abort();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void TokeniseOnly(benchmark::State& state) {
  const std::string text = DocumentText(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(bench::CountKeywordTokens(text));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

BENCHMARK(ReadAndWrite)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(TokeniseOnly)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each iteration makes and frees the same document; keep the freed
  // memory so the figures measure records, not page faults.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("Reading and writing a document of %5s elements, over tokenising its text", "ReadAndWrite",
                            "TokeniseOnly", {"100", "1000", "10000"});
  benchmark::Shutdown();
  return 0;
}
