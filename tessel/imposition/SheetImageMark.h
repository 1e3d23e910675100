// Custom image marks: a page of a PDF file placed as a printer's mark (a
// logo, a colour bar, any artwork), sized by the page's full size or its
// bounding box. The sizes come from the mark settings (SetImage) and are
// not part of the record: a mark read from a file is an empty 0 x 0 block
// until they are set again; the image element takes its own size from the
// page. A missing file is reported to the job (GetMissingFile).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tessel/imposition/SheetBlockMark.h"

namespace tessel {

class SheetImageMark final : public SheetBlockMark {
public:
  // A fresh image id; the page browser's all-pages view choice from the
  // setting "FileBrowser_AllpageView".
  explicit SheetImageMark(TemplateSheet* sheet);

  common::Ref<SheetMark> Clone(TemplateSheet* sheet) const override;
  std::string GetKindName() const override;
  // The full size (sizeType 0) or the bounding box (1); odd rotations swap.
  void GetBlockSize(double& width, double& height) const override;
  // 1 with the path when the path names no regular file (an empty path,
  // a folder and a vanished file alike), else 0.
  int GetMissingFile(std::string& path) const override;
  // A mark with a file but no sizes (as every mark read from a record is)
  // takes them from its page through the work-file registry, once per
  // path; a file that does not open, or lacks the page, leaves 0 x 0.
  void TakeSizesFromPage();
  // TakeSizesFromPage, then as the base.
  void Layout() override;
  // One image mark element at the top-left corner of the side's block.
  void GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                        CElementRefList& list) const override;
  // The path is written quoted, or escaped when a quote or a line break
  // could not stand in quotes; the reader takes either.
  void Write(std::string& out) const override;
  void Read(CKeywordReader& reader) override;

  // What the image page of the mark settings chose. Refuses (with nothing
  // changed) a path longer than a record carries, a page index below 0, a
  // size type other than 0 and 1, and sizes that are negative or not finite.
  void SetImage(std::string_view path, int browseAllView, int pageIndex, int sizeType, double fullWidth,
                double fullHeight, double bboxWidth, double bboxHeight);

  // The choice between the full size and the bounding box alone; refuses
  // values other than 0 and 1.
  void SetSizeType(int sizeType);

  const std::string& Path() const { return path_; }
  std::uint32_t ImageId() const { return imageId_; }
  int BrowseAllView() const { return browseAllView_; }
  int PageIndex() const { return pageIndex_; }
  int SizeType() const { return sizeType_; }

private:
  std::string path_;
  std::uint32_t imageId_;
  int browseAllView_;
  int pageIndex_ = 0;
  int sizeType_ = 1;
  double fullWidth_ = 0, fullHeight_ = 0;
  double bboxWidth_ = 0, bboxHeight_ = 0;
  // The sizes were looked for in the file named by path_ (once per path).
  bool sizesLooked_ = false;
};

}  // namespace tessel
