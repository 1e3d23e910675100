// Opening documents: a 2,000-page file walked page by page (with qpdf
// --check on the same file as a yardstick, the ratio printed as a counter),
// and a file of 200,000 objects kept in object streams.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/TempFolder.h"
#include "pdfio/Document.h"
#include "pdfio/Stack.h"
#include "pdfio/tests/PdfBuilder.h"

using namespace PDFIO;
using pdfio_test::PdfBuilder;

namespace {

// Writes the bytes in binary to a fresh temporary file from `MakeTempFile` and returns its path.
std::string Write(const std::string& bytes) {
  auto path = platform::MakeTempFile("bench", ".pdf").string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The page tree has object 2 as root over nodes 3 to 42, each holding 50 pages. Page p is object
// 100 + 2p, and its contents are the next number. For example, page 123 sits under node 3 + 123/50
// = 5, as object 346 with contents 347.
const std::string& ManyPages() {
  static const std::string path = [] {
    const int pages = 2000;
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // 40 nodes of 50 pages each.
    std::string nodes;
    for (int n = 0; n < 40; ++n) nodes += std::to_string(3 + n) + " 0 R ";
    b.Obj(2, "<< /Type /Pages /Kids [" + nodes + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 612 792] >>");
    for (int n = 0; n < 40; ++n) {
      std::string kids;
      // Node n lists pages n*50 through n*50+49. These are the same object numbers the page loop
      // below gives them.
      for (int i = 0; i < 50; ++i) kids += std::to_string(100 + 2 * (n * 50 + i)) + " 0 R ";
      b.Obj(3 + n, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count 50 >>");
    }
    for (int p = 0; p < pages; ++p) {
      int page = 100 + 2 * p;
      b.Obj(page, "<< /Type /Page /Parent " + std::to_string(3 + p / 50) + " 0 R /Contents " +
                      std::to_string(page + 1) + " 0 R >>");
      // A single stroke followed by 2000 spaces gives every page about 2 KB of content stream.
      b.StreamObj(page + 1, "", "0 0 m 100 100 l S " + std::string(2000, ' '));
    }
    // Fill the numbers between 43 and 100 so the table is one run.
    for (int n = 43; n < 100; ++n) b.Obj(n, "null");
    // Size = 100 + 2*2000 = 4100, one more than the highest object number, 4099.
    b.Table("/Size " + std::to_string(100 + 2 * pages) + " /Root 1 0 R");
    return Write(b.data);
  }();
  return path;
}

// Objects 10 to 200009 are packed 100 per object stream into streams 200010 to 202009. The
// cross-reference stream is object 202010, and the Size is 202011.
const std::string& ManyCompressedObjects() {
  static const std::string path = [] {
    const int objects = 200000, perStream = 100;
    PdfBuilder b("%PDF-1.5\n");
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    std::map<int, std::vector<std::uint32_t>> entries;
    // In a cross-reference stream, type 1 entries give a byte offset. Type 2 entries give the
    // object stream number and the index inside it.
    entries[1] = {1, static_cast<std::uint32_t>(b.OffsetOf(1)), 0};
    entries[2] = {1, static_cast<std::uint32_t>(b.OffsetOf(2)), 0};
    const int firstStream = 10 + objects;
    for (int s = 0; s < objects / perStream; ++s) {
      std::vector<std::pair<int, std::string>> body;
      for (int i = 0; i < perStream; ++i) {
        int n = 10 + s * perStream + i;
        body.push_back({n, "<< /N " + std::to_string(n) + " /A [1 2 3] >>"});
        entries[n] = {2, static_cast<std::uint32_t>(firstStream + s), static_cast<std::uint32_t>(i)};
      }
      int number = firstStream + s;
      std::int64_t at = b.ObjStm(number, body);
      entries[number] = {1, static_cast<std::uint32_t>(at), 0};
    }
    b.XrefStream(firstStream + objects / perStream, entries, "/Size " + std::to_string(firstStream + objects / perStream + 1) + " /Root 1 0 R");
    return Write(b.data);
  }();
  return path;
}

// Wall time of one `qpdf --check` process, start-up included. It returns 0 when the command fails
// or qpdf is absent, and the caller treats 0 as no yardstick.
double QpdfCheckSeconds(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  int rc = std::system(("qpdf --check '" + path + "' >/dev/null 2>&1").c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rc == 0 ? seconds : 0;
}

}  // namespace

static void OpenAndWalk2000Pages(benchmark::State& state) {
  const std::string& path = ManyPages();
  // Timing spans the whole loop and is divided by the iteration count, giving seconds per
  // open-and-walk to compare with qpdf's single run.
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The document is opened and destroyed on every iteration, so opening is part of each
    // measurement.
    std::unique_ptr<Document> d(Document::Open(path.c_str(), 0, nullptr));
    Object page;
    for (int i = 0; i < 2000; ++i) {
      d->GetPage(page, i);
      Object::Resolve(page);
      Object::InheritKey(page, Atom(NameId::kMediaBox));
    }
  }
  double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                static_cast<double>(state.iterations());
  double qpdf = QpdfCheckSeconds(path);
  state.counters["qpdf_check_s"] = qpdf;
  // This is qpdf's time over ours, so values above 1 mean ours was faster. For example, qpdf 0.5 s
  // against ours 0.1 s gives 5. It is 0 when qpdf did not run.
  state.counters["qpdf_over_ours"] = qpdf > 0 ? qpdf / ours : 0;
}
// The fixed 5 iterations bound the run time of building and walking the 2,000 pages.
BENCHMARK(OpenAndWalk2000Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

static void Open200000CompressedObjects(benchmark::State& state) {
  const std::string& path = ManyCompressedObjects();
  for (auto _ : state) {
    std::unique_ptr<Document> d(Document::Open(path.c_str(), 0, nullptr));
    Object o;
    // A step of 997 visits 10, 1007, and so on: 201 objects in all. The step is larger than the
    // 100 objects per stream, so consecutive lookups fall in different object streams.
    for (int n = 10; n < 10 + 200000; n += 997) {
      o = Object::Ref(n, 0, d.get());
      Object::Resolve(o);
    }
  }
}
// The fixed 3 iterations bound the run time of this large open.
BENCHMARK(Open200000CompressedObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
