// The job section reader on arbitrary bytes, in a set holding two small
// work files (four pages and one page): it must never crash, hang or ask
// for memory the input does not account for. A failed read leaves an empty
// run list; what was read writes, reads back and writes again unchanged;
// every work-page use is given back when the jobs go.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "pdfio/Stack.h"
#include "platform/TempFolder.h"
#include "tessel/imposition/ImpositionJob.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/PageLayoutSet.h"
#include "tools/workfile-fixtures/WorkFileBuilder.h"

namespace {

tessel::CPageLayoutSet& FixtureSet() {
  static tessel::CPageLayoutSet* set = [] {
    const std::filesystem::path folder = platform::PrivateTempFolder() / "job-section-fuzz";
    std::filesystem::create_directories(folder);
    workfile_fixtures::WorkFile four;
    four.pages.resize(4);
    workfile_fixtures::WorkFile one;
    one.pages.resize(1);
    auto* made = new tessel::CPageLayoutSet;
    std::uint32_t id = 71;
    for (const auto* file : {&four, &one}) {
      const std::string path = (folder / ("file" + std::to_string(id) + ".pdf")).string();
      workfile_fixtures::WriteWorkFile(path, *file);
      PDFIO::ClearStack();
      if (!made->AddWorkFile(path, id++, 0)) std::abort();
    }
    return made;
  }();
  return *set;
}

int Uses() {
  int uses = 0;
  for (const auto& file : FixtureSet().WorkFiles()) uses += file->runUses;
  return uses;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessel;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CPageLayoutSet& set = FixtureSet();
  {
    ImpositionJob job(&set);
    CKeywordReader reader;
    reader.OpenBuffer(bytes);
    try {
      job.Read(reader);
    } catch (const KeywordSyntaxError&) {
      if (job.RunPageCount() != 0 || Uses() != 0) std::abort();
      return 0;
    }
    std::string first;
    job.Write(first, 0);
    ImpositionJob again(&set);
    CKeywordReader second;
    second.OpenBuffer(first);
    try {
      again.Read(second);
    } catch (const KeywordSyntaxError&) {
      std::abort();  // what was written must read
    }
    std::string twice;
    again.Write(twice, 0);
    if (twice != first) std::abort();
  }
  if (Uses() != 0) std::abort();
  return 0;
}
