// The layout document reader on arbitrary bytes, for a document lying in a
// folder beside three small work files ("A.pdf": one page, "b.pdf": four
// pages, "logo.pdf": two separated plates), which stored paths of any
// folder find by name. It must never crash, hang or ask for memory the
// input does not account for. A document that reads and can be written
// reads back from what was written, and writes the same bytes again; when
// the sets are gone, no work file stays open.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "pdfio/Stack.h"
#include "platform/TempFolder.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PageLayoutSet.h"
#include "tessel/model/WorkFile.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

const std::string& DocumentPath() {
  static const std::string path = [] {
    const std::filesystem::path folder = platform::PrivateTempFolder() / "layout-document-fuzz";
    std::filesystem::create_directories(folder);
    workfile_fixtures::WorkFile one, four, plates;
    one.pages.resize(1);
    one.pages[0].halftones = {{"", 150, 45}};
    four.pages.resize(4);
    plates.pages.resize(2);
    plates.pages[0].plate = "Cyan";
    plates.pages[1].plate = "Black";
    workfile_fixtures::WriteWorkFile((folder / "A.pdf").string(), one);
    workfile_fixtures::WriteWorkFile((folder / "b.pdf").string(), four);
    workfile_fixtures::WriteWorkFile((folder / "logo.pdf").string(), plates);
    PDFIO::ClearStack();
    return (folder / "doc.tsl").string();
  }();
  return path;
}

// The text of the document, or empty when it cannot be written.
std::string Written(const tessel::CPageLayoutSet& set) {
  std::string text;
  try {
    set.Write(text);
  } catch (const std::exception&) {
    return {};
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessel;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string& path = DocumentPath();
  {
    CPageLayoutSet set;
    CKeywordReader reader;
    reader.OpenBuffer(bytes);
    if (set.Read(reader, path) != 0) {
      if (set.errorLine <= 0) std::abort();
    } else if (const std::string first = Written(set); !first.empty()) {
      CPageLayoutSet again;
      CKeywordReader second;
      second.OpenBuffer(first);
      if (again.Read(second, path) != 0) std::abort();  // what was written must read
      if (Written(again) != first) std::abort();
    }
  }
  PDFIO::ClearStack();
  if (!RegisteredWorkFilePaths().empty()) std::abort();
  return 0;
}
