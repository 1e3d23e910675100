// What the writer's tests share: building small documents object by object,
// running the command-line oracles (qpdf, poppler) and reading renders.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdfio/Document.h"
#include "pdfio/Stack.h"
#include "pdfio/Writer.h"

namespace pdfio_test {

struct CommandResult {
  int status = -1;
  std::string out;
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string Quote(const std::string& path) { return "'" + path + "'"; }

inline bool HaveTool(const char* name) { return RunCommand(std::string("command -v ") + name).status == 0; }

#define REQUIRE_TOOL(tool, package) \
  ASSERT_TRUE(pdfio_test::HaveTool(tool)) << tool " is missing (Debian package " package ")"

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A value from PDF text (references cannot be written this way: set them with SetKey).
inline PDFIO::Object Parse(PDFIO::Document* document, const char* text) {
  document->PushParsed(text);
  PDFIO::Object value;
  PDFIO::PopObject(value);
  return value;
}

inline PDFIO::Name* N(const char* text) { return PDFIO::InternName(text); }

// A stream object of `document` with these dictionary entries and data.
inline PDFIO::Object AddStream(PDFIO::Document* document, const char* dictionary, const std::string& data,
                               int compress = 1) {
  PDFIO::Object reference;
  document->AddObject(reference, PDFIO::Object());
  PDFIO::Object dict = Parse(document, dictionary);
  auto* memory = new PDFIO::MemoryStream();
  memory->Write(data.data(), static_cast<std::int64_t>(data.size()));
  PDFIO::AttachStreamData(reference, dict, memory, compress);
  return reference;
}

// Adds a catalog and a page tree holding `pages` (page dictionaries whose
// /Parent is set here) and makes the catalog the document's root.
inline void AddPageTree(PDFIO::Document* document, std::vector<PDFIO::Object> pages) {
  using PDFIO::Object;
  Object pagesRef, catalogRef;
  document->AddObject(pagesRef, Object());
  Object kids = Object::NewArray(0);
  for (Object& page : pages) {
    page.SetKey(N("Parent"), pagesRef);
    Object pageRef;
    document->AddObject(pageRef, page);
    kids.ArrayValue()->items.push_back(pageRef);
  }
  Object tree = Parse(document, "<</Type/Pages>>");
  tree.SetKey(N("Kids"), kids);
  tree.SetKey(N("Count"), Object::Int(static_cast<std::int32_t>(pages.size())));
  PDFIO::SetReferencedObject(pagesRef, tree);
  Object catalog = Parse(document, "<</Type/Catalog>>");
  catalog.SetKey(N("Pages"), pagesRef);
  document->AddObject(catalogRef, catalog);
  document->root = catalog;
  document->rootReference = catalogRef;
}

// A page of `width` x `height` points drawing `content`, with `resources`.
inline PDFIO::Object MakePage(PDFIO::Document* document, const std::string& content, int width = 200,
                              int height = 100, const PDFIO::Object& resources = PDFIO::Object()) {
  PDFIO::Object page = Parse(document, ("<</Type/Page/MediaBox[0 0 " + std::to_string(width) + " " +
                                        std::to_string(height) + "]>>").c_str());
  page.SetKey(N("Contents"), AddStream(document, "<<>>", content));
  if (!resources.IsNull()) page.SetKey(N("Resources"), resources);
  return page;
}

// An RGB render of one page at 72 dpi (poppler's pdftoppm, PPM form).
struct Render {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

inline Render RenderPage(const std::string& path, int page = 1) {
  Render render;
  std::string base = path + ".render";
  std::string command = "pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                        " -singlefile " + Quote(path) + " " + Quote(base);
  if (RunCommand(command).status != 0) return render;
  std::string data = ReadAll(base + ".ppm");
  std::remove((base + ".ppm").c_str());
  std::istringstream in(data);
  std::string magic;
  int max = 0;
  in >> magic >> render.width >> render.height >> max;
  in.get();
  if (magic != "P6") return render;
  render.rgb.resize(static_cast<std::size_t>(render.width) * render.height * 3);
  in.read(reinterpret_cast<char*>(render.rgb.data()), static_cast<std::streamsize>(render.rgb.size()));
  return render;
}

}  // namespace pdfio_test
