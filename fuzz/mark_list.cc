// The mark-list reader on arbitrary bytes: it must never crash, hang or
// ask for memory the input does not account for; whatever it read must lay
// out on a sheet, and must write, read back and write again unchanged.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "tessel/imposition/ImpositionTemplate.h"
#include "tessel/imposition/MarkList.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"

namespace {

using namespace tessel;

// A 2 x 3 Sheetwise Tumble sheet with uneven gutters, built once.
struct Fixture {
  Fixture() : tpl(new ImpositionTemplate) {
    signature = SignatureRef(new Signature(tpl.get()));
    tpl->InsertSignature(signature, -1);
    auto owned = std::make_unique<TemplateSheet>(signature.get());
    owned->SetPendingDimensions(kSheetwiseTumble, 2, 3);
    owned->ApplyDimensions(true);
    owned->SetGutterArrays({1, 4, 0, 2}, {3, 3});
    sheet = owned.get();
    signature->AddSheet(std::move(owned));
    layout = std::make_unique<CPageLayout>(&set);
  }
  ImpositionTemplateRef tpl;
  SignatureRef signature;
  TemplateSheet* sheet;
  CPageLayoutSet set;
  std::unique_ptr<CPageLayout> layout;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SheetMarkList marks;
  CKeywordReader reader;
  reader.OpenBuffer(bytes);
  try {
    ReadMarkList(reader, marks, f.sheet);
  } catch (const KeywordSyntaxError&) {
    // The marks read before the error stay; they are used below all the same.
  }

  f.sheet->SetMarks(marks);
  f.sheet->ComputeCells();
  for (int side : {kFront, kBack}) {
    volatile double width = f.sheet->Width(side) + f.sheet->Height(side);
    (void)width;
    CElementRefList elements;
    for (const auto& mark : marks) {
      // Image marks would open whatever path the input names.
      if (mark->Kind() != MarkKind::Image) mark->GenerateElements(side, *f.layout, 5, 5, elements);
      std::string missing;
      mark->GetMissingFile(missing);
    }
  }
  f.sheet->ClearMarks();

  std::string first;
  WriteMarkList(first, marks);
  SheetMarkList again;
  CKeywordReader second;
  second.OpenBuffer(first);
  try {
    ReadMarkList(second, again, f.sheet);
  } catch (const KeywordSyntaxError&) {
    std::abort();  // what was written must read
  }
  std::string twice;
  WriteMarkList(twice, again);
  if (twice != first) std::abort();
  return 0;
}
