// Placing the pages of an arbitrary PDF file on a sheet: screens collected,
// the first pages placed turned, mirrored and as a negative with the
// layout's screen, the first once more as a plate in its ink, and the
// sheet saved (which copies the page's objects).
// A damaged file may only raise the PDFIO error; nothing may crash, hang or
// leave entries on the operand stack.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "pdfio/Stack.h"
#include "platform/TempFolder.h"
#include "tessel/model/PageScreens.h"
#include "tessel/output/SheetPdf.h"

namespace {

void PlacePages(PDFIO::Document& work, const std::string& sheet) {
  PDFIO::Document* output = tessel::output::CreateOutputPdf(sheet.c_str());
  if (!output) return;
  try {
    tessel::output::CSheetPageWriter writer;
    writer.BeginPage(output, 200, 200, 0, nullptr);
    for (int i = 0; i < 3; ++i) {
      PDFIO::Object page;
      work.GetPage(page, i);
      if (page.Type() != PDFOBJ_REF) break;
      tessel::ScreenBlockList screens(tessel::CollectPageScreens(page));
      tessel::CScreenBlock* own = tessel::NewScreenBlock(1);
      own->entries[0].frequency = 150;
      own->entries[0].spotFunction = "Round";
      own->next = screens.release();
      screens.reset(own);
      tessel::CPagePlacement placement;
      placement.rotation = -90 * i;
      placement.xMirror = i == 1;
      placement.invert = i != 0;
      placement.transparent = i == 2;
      const double box[4] = {0, 0, 100, 80};
      writer.PlacePage(page, placement, 10, 10, box, screens.get());
      if (i != 0) continue;
      // The first page again as a plate drawn in its ink, as a colour
      // preview draws the plates of a printed page.
      tessel::CPagePlacement plate;
      plate.transparent = true;
      plate.inkName = "Gold";
      plate.inkCmyk = {0, 0.3, 0.9, 0.1};
      writer.PlacePage(page, plate, 10, 10, box, nullptr);
    }
    writer.EndPage();
    tessel::output::SaveOutputPdf(output);
  } catch (PDFIO_ERROR_CODE) {
    if (output) {
      output->Discard();
      delete output;
    }
    PDFIO::ClearStack();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = platform::MakeTempFile("fuzz-placement", ".pdf").string();
  static const std::string sheet = platform::MakeTempFile("fuzz-placement-sheet", ".pdf").string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  try {
    std::unique_ptr<PDFIO::Document> work(PDFIO::Document::Open(path.c_str(), 0, nullptr));
    if (work) PlacePages(*work, sheet);
  } catch (PDFIO_ERROR_CODE) {
    PDFIO::ClearStack();
  }
  if (PDFIO::StackCount() != 0) __builtin_trap();
  return 0;
}
