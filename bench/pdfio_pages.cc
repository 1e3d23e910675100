// Walking large documents against qpdf: pdfio-dump's work (open, walk every
// page, read each MediaBox) on flat files of 1,000, 10,000, 16,000 and
// 100,000 pages made with `qpdf --empty --pages`, timed against
// `qpdf --show-npages` on the same file; the ratio of the two is printed per size after the
// table (the goal: at most 0.5, the same at every size). Then resolving
// 100,000 dangling references, and opening (and reading every slot of) a
// file with 100,000 free entries. Before the timings, the 100,000-page files
// (the flat one qpdf wrote, and a nested one of our generator) are checked
// against the oracles as the tests check the smaller sizes: qpdf's pages in
// qpdf's order, pdfinfo's boxes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench/RatioReporter.h"
#include "pdfio/Document.h"
#include "pdfio/Stack.h"
#include "pdfio/tests/PdfBuilder.h"
#include "platform/TempFolder.h"
#include "tools/pdfio-dump/Dump.h"

using namespace PDFIO;
using pdfio_test::PdfBuilder;

namespace {

std::string Write(const std::string& bytes) {
  auto path = platform::MakeTempFile("bench", ".pdf").string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A flat file of `pages` pages written by qpdf from copies of a 1,000-page
// source (a multiple of 1,000).
const std::string& QpdfFlatFile(int pages) {
  static std::map<int, std::string> files;
  auto& path = files[pages];
  if (!path.empty()) return path;
  static const std::string source = Write(pdfio_test::PageTreeFile(1000, false));
  path = platform::MakeTempFile("bench-qpdf", ".pdf").string();
  std::string command = "qpdf --empty --pages";
  for (int i = 0; i < pages / 1000; ++i) command += " '" + source + "' 1-z";
  command += " -- '" + path + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "qpdf could not write the %d-page file (Debian package qpdf)\n", pages);
    std::exit(1);
  }
  return path;
}

void Dump(benchmark::State& state) {
  const std::string& path = QpdfFlatFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::ostringstream out;
    if (pdfio_dump::Dump(path.c_str(), false, out) != 0) state.SkipWithError("pdfio-dump failed");
    benchmark::DoNotOptimize(out);
  }
}

void QpdfShowNpages(benchmark::State& state) {
  const std::string& path = QpdfFlatFile(static_cast<int>(state.range(0)));
  const std::string command = "qpdf --show-npages '" + path + "' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("qpdf failed");
}

void ResolveDanglingReferences(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  std::string refs = "[";
  for (int i = 0; i < count; ++i) refs += std::to_string(1000 + i) + " 0 R ";
  b.Obj(3, refs + "]");
  b.Table("/Size 4 /Root 1 0 R");
  const std::string path = Write(b.data);
  for (auto _ : state) {
    std::unique_ptr<Document> d(Document::Open(path.c_str(), 0, nullptr));
    Object list = Object::Ref(3, 0, d.get());
    Object::Resolve(list);
    for (int i = 0; i < count; ++i) {
      Object item;
      list.GetAt(item, i);
      Object::Resolve(item);
    }
  }
}

void OpenFreeEntries(benchmark::State& state) {
  const int free = static_cast<int>(state.range(0));
  PdfBuilder b;
  b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
  b.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
  std::int64_t at = static_cast<std::int64_t>(b.data.size());
  std::string table = "xref\n0 " + std::to_string(4 + free) + "\n0000000000 65535 f\r\n";
  char line[32];
  for (int n = 1; n <= 3; ++n) {
    std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", static_cast<long long>(b.OffsetOf(n)));
    table += line;
  }
  for (int n = 0; n < free; ++n) table += "0000000000 65535 f\r\n";
  b.data += table + "trailer\n<< /Size " + std::to_string(4 + free) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(at) + "\n%%EOF\n";
  const std::string path = Write(b.data);
  for (auto _ : state) {
    // What pdfio-dump --streams does: every slot is read.
    std::ostringstream out;
    if (pdfio_dump::Dump(path.c_str(), true, out) != 0) state.SkipWithError("pdfio-dump failed");
  }
}

}  // namespace

// Ten runs each: the ratio of one process's time to another's is noisy on a
// busy machine.
BENCHMARK(Dump)->Arg(1000)->Arg(10000)->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(QpdfShowNpages)->Arg(1000)->Arg(10000)->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ResolveDanglingReferences)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenFreeEntries)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

namespace {

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Our pages and boxes against qpdf --show-pages and pdfinfo -box (two
// decimals); false, with the first difference printed, when they differ.
bool AgreesWithOracles(const std::string& path, const char* what) {
  std::unique_ptr<Document> d(Document::Open(path.c_str(), 0, nullptr));
  Object count;
  d->GetPage(count, INT32_MAX);
  const int pages = count.GetInt();
  std::istringstream qpdf(Output("qpdf --show-pages '" + path + "'"));
  std::istringstream pdfinfo(Output("pdfinfo -f 1 -l " + std::to_string(pages) + " -box '" + path + "'"));
  std::string line;
  int seen = 0;
  while (std::getline(qpdf, line)) {
    int page, number, generation;
    if (std::sscanf(line.c_str(), "page %d: %d %d R", &page, &number, &generation) != 3) continue;
    Object ours;
    d->GetPage(ours, seen++);
    if (ours.Type() != PDFOBJ_REF || ours.RefNumber() != number || ours.RefGeneration() != generation) {
      std::printf("%s: page %d is %d %d R in qpdf\n", what, page, number, generation);
      return false;
    }
  }
  if (seen != pages) {
    std::printf("%s: %d pages, qpdf %d\n", what, pages, seen);
    return false;
  }
  seen = 0;
  while (std::getline(pdfinfo, line)) {
    int page;
    char kind[16];
    double v[4];
    if (std::sscanf(line.c_str(), "Page %d %15s %lf %lf %lf %lf", &page, kind, &v[0], &v[1], &v[2], &v[3]) != 6 ||
        std::string(kind) != "MediaBox:")
      continue;
    Object ours, box, item;
    d->GetPage(ours, page - 1);
    Object::Resolve(ours);
    Object::InheritKey(ours, Atom(NameId::kMediaBox));
    ours.Lookup(box, Atom(NameId::kMediaBox));
    for (int i = 0; i < 4; ++i) {
      if (std::abs(box.GetAt(item, i).GetNumber() - v[i]) > 0.0051) {
        std::printf("%s: page %d's MediaBox differs from pdfinfo's\n", what, page);
        return false;
      }
    }
    ++seen;
  }
  if (seen != pages) {
    std::printf("%s: pdfinfo gave %d boxes for %d pages\n", what, seen, pages);
    return false;
  }
  std::printf("%s: %d pages, the same as qpdf's, with pdfinfo's boxes\n", what, pages);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool flat = AgreesWithOracles(QpdfFlatFile(100000), "100,000 pages, flat, written by qpdf");
  const bool nested = AgreesWithOracles(Write(pdfio_test::PageTreeFile(100000, true)), "100,000 pages, nested");
  PopTo(0);
  if (!flat || !nested) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* size : {"1000", "10000", "16000", "100000"}) {
    auto ours = reporter.real_times.find(std::string("Dump/") + size + "/iterations:10");
    auto qpdf = reporter.real_times.find(std::string("QpdfShowNpages/") + size + "/iterations:10");
    if (ours == reporter.real_times.end() || qpdf == reporter.real_times.end() || qpdf->second <= 0) continue;
    std::printf("%6s pages: pdfio-dump / qpdf --show-npages = %.3f\n", size, ours->second / qpdf->second);
  }
  return 0;
}
