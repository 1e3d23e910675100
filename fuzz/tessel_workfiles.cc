// Work-file loading on arbitrary bytes: open through the registry, then
// use what was loaded the way documents and views do (previews decoded,
// colours, boxes, a document's record), and a summary load.
#include <cstdint>
#include <cstdio>
#include <string>

#include "pdfio/Stack.h"
#include "platform/TempFolder.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/WorkFile.h"

namespace {

void UsePages(tessel::CWorkFile& file) {
  for (auto* list : {&file.workPages, &file.separationPages})
    for (const tessel::WorkPageRef& page : *list) {
      tessel::CPlateColor color;
      page->GetPlateColor(color, nullptr);
      page->GetLogicalBox();
      if (tessel::CWorkPagePreview* preview = page->GetPreview(8, 8)) preview->GetPixels();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = platform::MakeTempFile("fuzz-workfile", ".pdf").string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  tessel::CWorkFile* file = nullptr;
  if (tessel::OpenWorkFile(path, file) == 0) {
    UsePages(*file);
    // The record takes over the registry's reference and gives it back.
    tessel::DocWorkFileRef record(new tessel::CDocWorkFile(file, 1, 1));
    for (std::size_t i = 0; i < record->PageCount(); ++i) record->Page(i)->GetDisplayName();
  }
  tessel::CWorkFile summary;
  summary.Open(tessel::CWorkFile::kSummaryOnly | tessel::CWorkFile::kCloseAfterReading, path);
  if (!tessel::RegisteredWorkFilePaths().empty() || PDFIO::StackCount() != 0) __builtin_trap();
  return 0;
}
