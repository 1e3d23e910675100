#include "tessel/imposition/SheetImageMark.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "tessel/imposition/MarkRecord.h"
#include "tessel/model/ImageMarkElement.h"
#include "tessel/model/KeywordReader.h"
#include "tessel/model/KeywordWriter.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/UniqueIds.h"

namespace tessel {

SheetImageMark::SheetImageMark(TemplateSheet* sheet)
    : SheetBlockMark(sheet, MarkKind::Image),
      imageId_(NextUniqueId()),
      browseAllView_(settings::FileBrowser_AllpageView.Get()) {}

common::Ref<SheetMark> SheetImageMark::Clone(TemplateSheet* sheet) const {
  common::Ref<SheetImageMark> copy(new SheetImageMark(sheet));
  copy->CopyValues(*this);
  copy->path_ = path_;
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
  if (rotation % 2 != 0) std::swap(width, height);
}

int SheetImageMark::GetMissingFile(std::string& path) const {
  std::error_code error;
  if (!path_.empty() && std::filesystem::is_regular_file(path_, error)) return 0;
  path = path_;
  return 1;
}

void SheetImageMark::GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                                      CElementRefList& list) const {
  const DRect* r = PlacedRect(side);
  if (!r || !AppliesToSheetSide(side)) return;
  list.Add(new CImageMarkElement(layout.GetOwner(), path_, imageId_, browseAllView_, pageIndex_, r->x0 + dx,
                                 r->y0 + dy, ((rotation % 4) + 4) % 4, sizeType_, 0, 1));
}

void SheetImageMark::SetImage(std::string_view path, int browseAllView, int pageIndex, int sizeType,
                              double fullWidth, double fullHeight, double bboxWidth, double bboxHeight) {
  if (QuoteKeywordText(path).size() > kMaxEscapedText + 2)
    throw ImpositionValueError("image path", std::to_string(path.size()) + " bytes long",
                               "at most " + std::to_string(kMaxEscapedText) + " bytes as written");
  CheckRange("image page index", pageIndex, 0, INT32_MAX);
  CheckRange("image size type", sizeType, 0, 1);
  for (double size : {fullWidth, fullHeight, bboxWidth, bboxHeight}) {
    CheckFinite("image size", size);
    if (size < 0) throw ImpositionValueError("image size", DescribeValue(size), "must not be negative");
  }
  path_ = path;
  browseAllView_ = browseAllView;
  pageIndex_ = pageIndex;
  sizeType_ = sizeType;
  fullWidth_ = fullWidth;
  fullHeight_ = fullHeight;
  bboxWidth_ = bboxWidth;
  bboxHeight_ = bboxHeight;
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
  fullWidth_ = fullHeight_ = bboxWidth_ = bboxHeight_ = 0;
}

}  // namespace tessel
