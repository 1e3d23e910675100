// Writing: a new file of N small objects and M megabytes of content streams
// (deflated), and a sheet that imports the resources of P pages of a work
// file whose pages share their fonts. Each runs at two sizes, so that the
// figures show whether time grows linearly.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "pdfio/Document.h"
#include "pdfio/Stack.h"
#include "pdfio/Writer.h"
#include "platform/TempFolder.h"

using namespace PDFIO;

namespace {

// MakeTempFile yields a unique name; removing the file leaves only the name for the writer to
// create.
std::string TempPath(const char* name) {
  auto path = platform::MakeTempFile(name, ".pdf");
  std::filesystem::remove(path);
  return path.string();
}

// AddObject with a null Object reserves a number first, then AttachStreamData joins the dict and
// the memory stream holding data to that reference.
Object Stream(Document* d, const std::string& data) {
  Object reference;
  d->AddObject(reference, Object());
  Object dict = Object::NewDict(2);
  auto* memory = new MemoryStream();
  memory->Write(data.data(), static_cast<std::int64_t>(data.size()));
  AttachStreamData(reference, dict, memory, 1);
  return reference;
}

// Content of a printed page: many small path operators (deflates about 4:1).
std::string Content(std::size_t bytes, int seed) {
  // One line is at most "599 799 49 10 re f\n", 19 bytes, so the extra 64 covers the last line's
  // overshoot.
  std::string text;
  text.reserve(bytes + 64);
  // With seed 1, i = 0 gives "1 0 0 10 re f" and i = 1 gives "8 13 1 10 re f"; seed shifts only
  // the first number.
  for (int i = 0; text.size() < bytes; ++i)
    text += std::to_string((i * 7 + seed) % 600) + " " + std::to_string((i * 13) % 800) + " " +
            std::to_string(i % 50) + " 10 re f\n";
  return text;
}

void BM_WriteNewFile(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  const std::size_t megabytes = static_cast<std::size_t>(state.range(1));
  // One 1,048,576-byte page, made before timing and reused for every megabyte of streams.
  const std::string page = Content(1 << 20, 1);
  const std::string path = TempPath("write");
  for (auto _ : state) {
    std::unique_ptr<Document> d(Document::Create(path.c_str()));
    Object kids = Object::NewArray(0);
    // Each object is a dict added as an indirect object; its reference goes into kids, which the
    // catalog holds.
    for (int i = 0; i < objects; ++i) {
      Object dict = Object::NewDict(4);
      dict.SetKey(InternName("Index"), Object::Int(i));
      dict.SetKey(InternName("Box"), Object::NewArray(4));
      dict.SetKey(InternName("Title"), Object::NewString("object " + std::to_string(i)));
      Object reference;
      d->AddObject(reference, dict);
      kids.ArrayValue()->items.push_back(reference);
    }
    Object contents = Object::NewArray(0);
    // One stream per megabyte, so 25 or 50 streams of the same text.
    for (std::size_t m = 0; m < megabytes; ++m) contents.ArrayValue()->items.push_back(Stream(d.get(), page));
    Object catalog = Object::NewDict(3);
    catalog.SetKey(Atom(NameId::kType), Object::NameObject(Atom(NameId::kCatalog)));
    catalog.SetKey(InternName("Objects"), kids);
    catalog.SetKey(InternName("Data"), contents);
    // The catalog is added last, into rootReference, after every object it refers to exists.
    d->AddObject(d->rootReference, catalog);
    d->Save(d->fileStream);
    // Runs before d is destroyed at the end of the loop body, each iteration.
    ClearStack();
  }
  // megabytes << 20 gives 26,214,400 bytes per iteration for 25.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(megabytes << 20));
  // kIsIterationInvariantRate multiplies by iterations and divides by time, giving objects per
  // second.
  state.counters["objects_per_s"] =
      benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsIterationInvariantRate);
  std::filesystem::remove(path);
}
// The second pair doubles both counts, so linear growth shows as doubled time.
BENCHMARK(BM_WriteNewFile)->Args({5000, 25})->Args({10000, 50})->Unit(benchmark::kMillisecond);

// A work file of `pages` pages: each has its own content and form, and uses
// three of twenty shared fonts.
std::string SourceFile(int pages) {
  // Built once per benchmark size, outside timing, and removed after the runs.
  const std::string path = TempPath("source");
  std::unique_ptr<Document> d(Document::Create(path.c_str()));
  std::vector<Object> fonts;
  for (int f = 0; f < 20; ++f) {
    Object font = Object::NewDict(4);
    font.SetKey(Atom(NameId::kType), Object::NameObject(Atom(NameId::kFont)));
    font.SetKey(InternName("BaseFont"), Object::NameObject(InternName("Font" + std::to_string(f))));
    Object reference;
    d->AddObject(reference, font);
    fonts.push_back(reference);
  }
  Object kids = Object::NewArray(0);
  for (int p = 0; p < pages; ++p) {
    Object fontDict = Object::NewDict(3);
    // Page p uses fonts p, p+7 and p+14 modulo 20; page 15 gets 15, 2 and 9. With 250 pages that
    // is 750 uses, 37.5 per font on average.
    for (int k = 0; k < 3; ++k) fontDict.SetKey(InternName("F" + std::to_string(k)), fonts[(p + k * 7) % 20]);
    Object resources = Object::NewDict(2);
    resources.SetKey(Atom(NameId::kFont), fontDict);
    Object xobjects = Object::NewDict(1);
    // The form and content streams are seeded with p, so every page's streams differ.
    xobjects.SetKey(InternName("Fm0"), Stream(d.get(), Content(2000, p)));
    resources.SetKey(Atom(NameId::kXObject), xobjects);
    Object page = Object::NewDict(4);
    page.SetKey(Atom(NameId::kType), Object::NameObject(Atom(NameId::kPage)));
    page.SetKey(Atom(NameId::kResources), resources);
    page.SetKey(Atom(NameId::kContents), Stream(d.get(), Content(4000, p)));
    Object reference;
    d->AddObject(reference, page);
    kids.ArrayValue()->items.push_back(reference);
  }
  Object catalog = Object::NewDict(2);
  // The catalog holds Kids directly, with no page tree; the importer looks Kids up from root.
  catalog.SetKey(InternName("Kids"), kids);
  d->AddObject(d->rootReference, catalog);
  d->Save(d->fileStream);
  ClearStack();
  return path;
}

void BM_ImportPageResources(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string source = SourceFile(pages);
  const std::string path = TempPath("sheet");
  for (auto _ : state) {
    // The source is opened again and a new sheet is created on every iteration, so opening is
    // timed too.
    std::unique_ptr<Document> in(Document::Open(source.c_str(), 0, nullptr));
    std::unique_ptr<Document> out(Document::Create(path.c_str()));
    Object kids;
    in->root.Lookup(kids, InternName("Kids"));
    Object::Resolve(kids);
    Object placed = Object::NewArray(0);
    for (int p = 0; p < pages; ++p) {
      Object page, resources;
      kids.GetAt(page, p);
      // kids holds references, so each page is resolved before its Resources is looked up.
      Object::Resolve(page);
      page.Lookup(resources, Atom(NameId::kResources));
      // Only each page's resources go into the sheet, not the page itself.
      placed.ArrayValue()->items.push_back(resources);
    }
    Object catalog = Object::NewDict(2);
    catalog.SetKey(InternName("Placed"), placed);
    out->AddObject(out->rootReference, catalog);
    out->Save(out->fileStream);
    // Runs before in and out are destroyed at the end of the body.
    ClearStack();
  }
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
  std::filesystem::remove(path);
  std::filesystem::remove(source);
}
BENCHMARK(BM_ImportPageResources)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
