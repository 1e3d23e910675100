// Sheet PDF files of placed work-file pages: four pages a sheet at half
// size, over work files of 100, 1,000 and 10,000 pages. The time per placed
// page shows whether placing grows linearly with the number of pages. At
// 1,000 pages the same input also goes through two other imposition tools,
// podofoimpose (libpodofo-utils) and pdfjam --nup 2x2 (texlive-extra-utils,
// texlive-latex-recommended), and the ratios of wall-clock times are
// printed; bench/tessel_placement.sh installs them when missing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "pdfio/Stack.h"
#include "pdfio/Writer.h"
#include "tessel/output/SheetPdf.h"

namespace {

namespace fs = std::filesystem;
using PDFIO::Document;
using PDFIO::Object;

// mkdtemp replaces the XXXXXX in place and creates the directory, and a failure aborts the run.
// Being static, the folder is made once and shared by every benchmark, and main removes it at the
// end.
const fs::path& Folder() {
  static const fs::path folder = [] {
    char pattern[] = "/tmp/bench-placement-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

// PushParsed leaves the parsed value on PDFIO's stack, and PopObject takes it off into the value
// returned.
Object Parse(Document* document, const std::string& text) {
  document->PushParsed(text.c_str());
  Object value;
  PDFIO::PopObject(value);
  return value;
}

// The value becomes an indirect object of the document, and the caller gets the reference to it,
// not the value.
Object Store(Document* document, const Object& value) {
  Object reference;
  document->AddObject(reference, value);
  return reference;
}

// An A4 work file of n pages: text in a shared font, a grey panel, a small
// image of each page's own and a graphics state, much as a converted job
// looks, in a page tree of nodes of at most 100 pages.
std::string WorkFile(int n) {
  // Files are cached by page count, so the 1,000-page file is built once even though three
  // benchmarks ask for it.
  static std::map<int, std::string> made;
  if (made.count(n)) return made[n];
  const std::string path = (Folder() / ("work" + std::to_string(n) + ".pdf")).string();
  std::unique_ptr<Document> document(Document::Create(path.c_str()));
  const Object font = Store(document.get(), Parse(document.get(), "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"));
  // The root is stored empty first so that each node can name it as Parent. SetReferencedObject
  // fills it in once the kids are known.
  const Object root = Store(document.get(), Object());
  Object rootKids = Object::NewArray(0);
  // Pages go into nodes of at most 100: 1,000 pages make 10 nodes and 10,000 make 100, each
  // holding its own Count.
  for (int first = 0; first < n; first += 100) {
    // The node is stored empty, like the root, because its pages need its reference before its
    // dictionary exists.
    const Object node = Store(document.get(), Object());
    Object kids = Object::NewArray(0);
    for (int i = first; i < n && i < first + 100; ++i) {
      Object page = Parse(document.get(), "<</Type/Page/MediaBox[0 0 595.28 841.89]>>");
      page.SetKey(PDFIO::InternName("Parent"), node);
      const std::string content = "q 0.8 g 50 50 495 700 re f Q BT /F1 36 Tf 72 700 Td (Page " + std::to_string(i + 1) +
                                  ") Tj ET /GS1 gs q 200 0 0 200 200 300 cm /Im1 Do Q";
      Object contents = Store(document.get(), Object());
      Object dict = Object::NewDict(2);
      auto* data = new PDFIO::MemoryStream();
      data->WriteString(content.c_str());
      PDFIO::AttachStreamData(contents, dict, data, 0);
      Object image = Store(document.get(), Object());
      Object imageDict = Parse(document.get(),
                               "<</Type/XObject/Subtype/Image/Width 2/Height 2/ColorSpace/DeviceGray/BitsPerComponent 8>>");
      auto* pixels = new PDFIO::MemoryStream();
      // The first byte is the page index cut to unsigned char, so the images differ but repeat
      // every 256 pages.
      const unsigned char bytes[4] = {static_cast<unsigned char>(i), 255, 128, 0};
      pixels->Write(bytes, 4);
      PDFIO::AttachStreamData(image, imageDict, pixels, 0);
      Object resources = Parse(document.get(), "<</ExtGState<</GS1<</LW 2>>>>>>");
      Object fonts = Object::NewDict(1), images = Object::NewDict(1);
      fonts.SetKey(PDFIO::InternName("F1"), font);
      images.SetKey(PDFIO::InternName("Im1"), image);
      resources.SetKey(PDFIO::InternName("Font"), fonts);
      resources.SetKey(PDFIO::InternName("XObject"), images);
      page.SetKey(PDFIO::InternName("Resources"), resources);
      page.SetKey(PDFIO::InternName("Contents"), contents);
      kids.ArrayValue()->items.push_back(Store(document.get(), page));
    }
    Object tree = Parse(document.get(), "<</Type/Pages>>");
    tree.SetKey(PDFIO::InternName("Parent"), root);
    // Count is taken from the kids actually added, which is fewer than 100 only in a last, partial
    // node.
    tree.SetKey(PDFIO::InternName("Count"), Object::Int(static_cast<int>(kids.ArrayValue()->items.size())));
    tree.SetKey(PDFIO::InternName("Kids"), kids);
    PDFIO::SetReferencedObject(node, tree);
    rootKids.ArrayValue()->items.push_back(node);
  }
  Object tree = Parse(document.get(), "<</Type/Pages>>");
  tree.SetKey(PDFIO::InternName("Count"), Object::Int(n));
  tree.SetKey(PDFIO::InternName("Kids"), rootKids);
  PDFIO::SetReferencedObject(root, tree);
  Object catalog = Parse(document.get(), "<</Type/Catalog>>");
  catalog.SetKey(PDFIO::InternName("Pages"), root);
  // Both the catalog's reference and its value are set on the document before Save writes it.
  document->rootReference = Store(document.get(), catalog);
  document->root = catalog;
  document->Save(document->fileStream);
  document.reset();
  PDFIO::ClearStack();
  // The path is cached as well as returned, so later calls skip the build.
  return made[n] = path;
}

// Places all pages of the work file, four to an A4 sheet in a 2 x 2 grid.
void WriteSheets(const std::string& input, const std::string& output, int n) {
  std::unique_ptr<Document> work(Document::Open(input.c_str(), 0, nullptr));
  Document* sheet = tessel::output::CreateOutputPdf(output.c_str());
  const double box[4] = {0, 0, 595.28, 841.89};
  tessel::CPagePlacement placement;
  placement.xScale = placement.yScale = 0.5;
  // Each pass makes one sheet of up to four pages; the last sheet has fewer when n is not a
  // multiple of four.
  for (int first = 0; first < n; first += 4) {
    tessel::output::CSheetPageWriter writer;
    writer.BeginPage(sheet, 595.28, 841.89, first / 4, nullptr);
    for (int i = first; i < n && i < first + 4; ++i) {
      Object page;
      work->GetPage(page, i);
      const int k = i - first;
      // The offsets are half the A4 width and height, and with scale 0.5 each page fills a
      // quarter. k = 0 goes to (0, 420.945), the top left; k = 1 to (297.64, 420.945); k = 2 to
      // (0, 0); and k = 3 to (297.64, 0).
      writer.PlacePage(page, placement, (k % 2) * 297.64, (1 - k / 2) * 420.945, box, nullptr);
    }
    writer.EndPage();
  }
  tessel::output::SaveOutputPdf(sheet);
}

void BM_Tessel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string input = WorkFile(n), output = (Folder() / "tessel.pdf").string();
  for (auto _ : state) WriteSheets(input, output, n);
  // kIsIterationInvariantRate turns n into pages per second over all iterations, and kInvert
  // reports its inverse, seconds per placed page.
  state.counters["per_page"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// command -v is run through the shell with its output silenced, and an exit status of 0 means the
// tool was found on the PATH.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

void Run(benchmark::State& state, const std::string& command) {
  // A nonzero exit status marks the benchmark as an error, with the command that failed in the
  // message.
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

// podofoimpose's plan: four source pages on each A4 sheet, in the same
// places (its records carry no scale, so the pages keep their size).
std::string Plan(int n) {
  const std::string path = (Folder() / ("plan" + std::to_string(n) + ".plan")).string();
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "$PageWidth=595.28\n$PageHeight=841.89\n");
  for (int i = 0; i < n; ++i) {
    const int k = i % 4;
    // Each record places source page i + 1 on sheet i / 4 + 1 at the same corners that WriteSheets
    // uses: k = 1 gives 297.64 and 420.945.
    std::fprintf(f, "%d; %d; 0; %s; %s;\n", i + 1, i / 4 + 1, k % 2 ? "297.64" : "0", k / 2 ? "0" : "420.945");
  }
  std::fclose(f);
  return path;
}

void BM_Podofoimpose(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string input = WorkFile(n), plan = Plan(n), output = (Folder() / "podofo.pdf").string();
  // Each path is quoted so that the shell reads it as a single word.
  for (auto _ : state) Run(state, "podofoimpose '" + input + "' '" + output + "' '" + plan + "' >/dev/null 2>&1");
}

void BM_Pdfjam(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string input = WorkFile(n), output = (Folder() / "pdfjam.pdf").string();
  for (auto _ : state)
    Run(state, "pdfjam --nup 2x2 --a4paper --outfile '" + output + "' '" + input + "' >/dev/null 2>&1");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Tessel runs at three sizes. The other tools run only at 1,000 pages, and only when they are
  // found; pdfjam also needs pdflatex.
  benchmark::RegisterBenchmark("Tessel", BM_Tessel)->Arg(100)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);
  const bool podofo = Have("podofoimpose"), pdfjam = Have("pdfjam") && Have("pdflatex");
  if (podofo)
    benchmark::RegisterBenchmark("Podofoimpose", BM_Podofoimpose)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
  if (pdfjam)
    benchmark::RegisterBenchmark("Pdfjam", BM_Pdfjam)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nTime per placed page (tessel):\n");
  for (const char* n : {"100", "1000", "10000"}) {
    // UseRealTime adds /real_time to the run name, so the key must carry it. The times are in the
    // benchmark's milliseconds, so × 1000 / pages gives microseconds per page: 250 ms over 1,000
    // pages prints 250.0 us.
    const auto t = reporter.real_times.find(std::string("Tessel/") + n + "/real_time");
    if (t != reporter.real_times.end())
      std::printf("  %5s pages: %8.1f us\n", n, t->second * 1000.0 / std::atof(n));
  }
  std::printf("\nWall-clock time of tessel over the anchor's on the same input:\n");
  // The size argument carries the same /real_time suffix as the run names.
  reporter.print_real_ratios("  podofoimpose, 1,000 pages", "Tessel", "Podofoimpose", {"1000/real_time"});
  reporter.print_real_ratios("  pdfjam --nup 2x2, 1,000 pages", "Tessel", "Pdfjam", {"1000/real_time"});
  if (!podofo) std::printf("  podofoimpose not run: missing (Debian package libpodofo-utils)\n");
  if (!pdfjam)
    std::printf("  pdfjam not run: missing (Debian packages texlive-extra-utils texlive-latex-recommended)\n");
  if (!podofo || !pdfjam) std::printf("  bench/tessel_placement.sh installs the anchors that are missing\n");
  // With an error_code, remove_all reports a failure through it instead of throwing at the end of
  // the run.
  std::error_code ignored;
  // Setting the variable to any value keeps the work files, plans and outputs for inspection.
  if (std::getenv("TESSEL_BENCH_KEEP"))
    std::printf("\nfiles kept in %s\n", Folder().c_str());
  else
    fs::remove_all(Folder(), ignored);
  return 0;
}
