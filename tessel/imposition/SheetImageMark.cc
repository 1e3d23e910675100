/*
 * Custom image marks: SetImage and SetSizeType take the mark settings' choice after checking every
 * value. Layout first fills missing sizes from the file's page and then lays out the block.
 * GenerateElements places one image element at the block's top-left corner for each side the mark
 * applies to. Write records the path, the page-browser choice, the page index and the size type,
 * never the sizes. Read therefore clears the sizes and sizesLooked_, so the next Layout looks them
 * up again.
 */
#include "tessel/imposition/SheetImageMark.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "tessel/imposition/MarkRecord.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/ImageMarkElement.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/WorkFile.h"

namespace tessel {

SheetImageMark::SheetImageMark(TemplateSheet* sheet)
    : SheetBlockMark(sheet, MarkKind::Image),
      imageId_(NextUniqueId()),
      browseAllView_(settings::FileBrowser_AllpageView.Get()) {}

common::Ref<SheetMark> SheetImageMark::Clone(TemplateSheet* sheet) const {
  common::Ref<SheetImageMark> copy(new SheetImageMark(sheet));
  copy->CopyValues(*this);
  copy->path_ = path_;
  // The copy keeps the source's image id rather than the fresh one its constructor drew;
  // sizesLooked_ is not copied.
  copy->imageId_ = imageId_;
  copy->browseAllView_ = browseAllView_;
  copy->pageIndex_ = pageIndex_;
  copy->sizeType_ = sizeType_;
  copy->fullWidth_ = fullWidth_;
  copy->fullHeight_ = fullHeight_;
  copy->bboxWidth_ = bboxWidth_;
  copy->bboxHeight_ = bboxHeight_;
  return copy;
}

std::string SheetImageMark::GetKindName() const { return CatalogName(9, "Custom image"); }

void SheetImageMark::GetBlockSize(double& width, double& height) const {
  width = sizeType_ == 0 ? fullWidth_ : bboxWidth_;
  height = sizeType_ == 0 ? fullHeight_ : bboxHeight_;
  // Example: size type 0 with a full size of 210 x 297 and rotation 1 gives 297 x 210. Negative
  // odd rotations swap too, since -1 % 2 is -1.
  if (rotation % 2 != 0) std::swap(width, height);
}

int SheetImageMark::GetMissingFile(std::string& path) const {
  std::error_code error;
  // The error_code overload reports a failed check as false instead of throwing.
  if (!path_.empty() && std::filesystem::is_regular_file(path_, error)) return 0;
  path = path_;
  return 1;
}

void SheetImageMark::GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                                      CElementRefList& list) const {
  const DRect* r = PlacedRect(side);
  if (!r || !AppliesToSheetSide(side)) return;
  // The rotation is brought into 0 to 3: -1 gives 3, and 5 gives 1.
  list.Add(new CImageMarkElement(layout.GetOwner(), path_, imageId_, browseAllView_, pageIndex_, r->x0 + dx,
                                 r->y0 + dy, ((rotation % 4) + 4) % 4, sizeType_, 0, 1));
}

void SheetImageMark::SetImage(std::string_view path, int browseAllView, int pageIndex, int sizeType,
                              double fullWidth, double fullHeight, double bboxWidth, double bboxHeight) {
  // This is the same length test Read applies, so SetImage accepts no path that reading a record
  // would refuse.
  if (QuoteKeywordText(path).size() > kMaxEscapedText + 2)
    throw ImpositionValueError("image path", std::to_string(path.size()) + " bytes long",
                               "at most " + std::to_string(kMaxEscapedText) + " bytes as written");
  CheckRange("image page index", pageIndex, 0, INT32_MAX);
  CheckRange("image size type", sizeType, 0, 1);
  // Every value is checked before any member changes, so a refusal leaves the mark as it was.
  for (double size : {fullWidth, fullHeight, bboxWidth, bboxHeight}) {
    CheckFinite("image size", size);
    if (size < 0) throw ImpositionValueError("image size", DescribeValue(size), "must not be negative");
  }
  path_ = path;
  // A new path may have sizes to look up even where the last one had none.
  sizesLooked_ = false;
  browseAllView_ = browseAllView;
  pageIndex_ = pageIndex;
  sizeType_ = sizeType;
  fullWidth_ = fullWidth;
  fullHeight_ = fullHeight;
  bboxWidth_ = bboxWidth;
  bboxHeight_ = bboxHeight;
}

void SheetImageMark::Layout() {
  TakeSizesFromPage();
  SheetBlockMark::Layout();
}

void SheetImageMark::TakeSizesFromPage() {
  const bool noSizes = fullWidth_ == 0 && fullHeight_ == 0 && bboxWidth_ == 0 && bboxHeight_ == 0;
  if (noSizes && !path_.empty() && !sizesLooked_) {
    // Set before the file is opened, so a file that fails to open or lacks the page is not tried
    // again on every Layout.
    sizesLooked_ = true;
    CWorkFile* file = nullptr;
    if (OpenWorkFile(path_, file) == 0 && file) {
      // The document's view of the file releases the registry's reference.
      const common::Ref<CDocWorkFile> view(new CDocWorkFile(file, 0, browseAllView_));
      // A page index past the page count leaves the sizes at 0.
      if (pageIndex_ >= 0 && static_cast<std::size_t>(pageIndex_) < view->PageCount()) {
        const CDocWorkPage& page = *view->Page(static_cast<std::size_t>(pageIndex_));
        // Sizes as SetImage would take them: finite and not negative.
        auto size = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
        // Without a bounding box both box sizes stay 0, so size type 1 gives a 0 x 0 block.
        const bool box = !page.boundingBox.IsEmpty();
        fullWidth_ = size(page.width);
        fullHeight_ = size(page.height);
        bboxWidth_ = box ? size(page.boundingBox.Width()) : 0;
        bboxHeight_ = box ? size(page.boundingBox.Height()) : 0;
      }
    }
  }
}

void SheetImageMark::SetSizeType(int sizeType) {
  CheckRange("image size type", sizeType, 0, 1);
  sizeType_ = sizeType;
}

void SheetImageMark::Write(std::string& out) const {
  MarkRecordWriter record(out);
  WriteCommon(record);
  WriteBlockValues(record);
  if (path_.empty()) {
    // An empty path is written as an empty pair of quotes with nothing after it; Read then takes
    // the defaults instead of three more numbers.
    record.Text("\"\"");
  } else {
    record.Text(QuoteKeywordText(path_)).Text(" ").Int(browseAllView_).Text(" ").Int(pageIndex_).Text(" ");
    record.Int(sizeType_);
  }
  record.End();
}

void SheetImageMark::Read(CKeywordReader& reader) {
  ReadCommon(reader);
  ReadBlockValues(reader);
  path_ = reader.ReadText();
  sizesLooked_ = false;
  if (QuoteKeywordText(path_).size() > kMaxEscapedText + 2) reader.Fail();
  if (path_.empty()) {
    browseAllView_ = settings::FileBrowser_AllpageView.Get();
    pageIndex_ = 0;
    sizeType_ = 1;
  } else {
    browseAllView_ = reader.ReadInt();
    pageIndex_ = reader.ReadInt();
    sizeType_ = reader.ReadInt();
    if (pageIndex_ < 0 || (sizeType_ != 0 && sizeType_ != 1)) reader.Fail();
  }
  // The record carries no sizes.
  fullWidth_ = fullHeight_ = bboxWidth_ = bboxHeight_ = 0;
}

}  // namespace tessel
