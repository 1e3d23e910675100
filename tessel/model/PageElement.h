// A page of one of the document's work files placed on a layout. The
// element shows the page through the work file's previews in the layout
// view, is stored as a PAGE record of the layout document, and puts the
// page's PDF content on the sheet through the sheet-page writer.
//
// Binding: the element names its page by the document work file's unique
// id and the page's position in it. While bound it holds a counted
// reference to that document work file, so the page it points into stays
// alive even after the file left the document's list; the layout set
// detaches the elements of a file it removes and attaches them again when
// the file comes back (undo). An element whose page cannot be found is
// unavailable: it has no size, draws and outputs nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tessel/model/DocWorkFile.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/WorkPagePreview.h"

namespace tessel {

class CKeywordReader;
class CWorkPage;
class CWorkPagePreview;

// The values of a page element that records, clones and the placing
// operations pass on: position, own transform and the display state.
struct PageElementValues {
  double x = 0, y = 0;
  CPlacementTransform transform;
  int transparent = 0;
  int sizeType = 0;
  double sizeCorrection = 0;
  int group = 0;
  int locked = 0;
  DRect crop{0, 0, 0, 0};  // all zero: no crop
};

class CPageElement : public CLayoutElement {
public:
  CPageElement(CPageLayoutSet* owner, std::uint32_t workFileId, int pageIndex, int id,
               const PageElementValues& values);
  // A page in a cell of a press sheet: (x, y) the cell's top-left corner on
  // the layout, width x height its size, cropLeft and cropBottom where the
  // cell's lower-left corner lies on the page (from the page's left and
  // bottom edges, in the page's own unturned axes). The part of the cell
  // beyond the page is cut off on the side where it lies after the turn.
  // The element is locked, of size type 4, unmirrored and unscaled.
  struct Placed {};
  CPageElement(Placed, CPageLayoutSet* owner, std::uint32_t workFileId, int pageIndex, int id, double x, double y,
               double width, double height, double cropLeft, double cropBottom, int orientation);
  ~CPageElement() override;

  ElementRef Clone(int id) const override;
  // Mode 0: the work file's path, 1: its name without folder and extension,
  // 2: nothing; then the page (a separation page's number, a work page's
  // position) and the plate, when the page has one.
  std::string GetSourceName(int mode) const override;
  void CommitTransform() override;
  int IsSeparated() const override;
  int IsComposite() const override;
  int GetPlateColors(CPlateColor& out, bool useAliases, bool ignorePlateName) const override;
  int IsUnavailable() const override;
  void GetSourceBox(int sizeType, DRect& out) const override;
  void SetCrop(const DRect& layoutRect) override;
  void Draw(const ViewMapper& mapper, DrawingContext& dc, ScreenBuffer& pixels, const IRect& update,
            std::span<int> columns) override;
  int AttachSource() override;
  void DetachSource() override;
  void LockPreview() override;
  void UnlockPreview() override;
  void OnAddedToLayout(CPageLayout* layout) override;
  void OnRemovedFromLayout() override;
  // Nothing when the element's file is no longer one of the document's:
  // its record could not name it.
  void Write(std::string& out, int indent) const override;
  void WritePdf(CSheetPageWriter& writer) const override;

  // The page shown for the current plate name (ownPage: the element's own
  // page whatever the plate name), or null.
  CWorkPage* GetShownPage(bool ownPage) const;
  // The preview of the shown page chosen for a device size (cached until
  // another size is asked for); empty pixels when there is none.
  PreviewPixels GetPreview(int deviceWidth, int deviceHeight);

  // True when this element shows a page of the document work file `id`
  // (image marks show files of their own and answer false).
  virtual bool ShowsDocWorkFile(std::uint32_t fileId) const { return workFileId == fileId; }

  // The reader of a PAGE record, after the keyword: the element, or null
  // (KeywordSyntaxError with the line for a malformed record).
  static ElementRef Read(CPageLayoutSet* owner, CKeywordReader& reader);

  CDocWorkPage* GetWorkPage() const { return workPage_; }
  const DRect& GetCropRect() const { return cropRect_; }
  // Puts back a crop state read before a crop: the crop rectangle (in the
  // page's own coordinates), the size type and the position, exactly.
  void RestoreCrop(const DRect& cropRect, int sizeType, double x, double y);

  std::uint32_t workFileId;
  int pageIndex;
  int bare = 0;  // the preview only, without frame and label

protected:
  CPageElement(const CPageElement& other);
  // The values a clone or a record carries.
  PageElementValues Values() const;
  // The property lines (POS to CROP) of the record.
  void WriteProperties(std::string& out, const std::string& ind) const;
  // Reads property lines up to "EndElement" into `values`.
  static void ReadProperties(CKeywordReader& reader, PageElementValues& values);
  // Binds the page of `file` (null: none) and keeps the file; the
  // element's placement (on a layout) and preview locks go with the page.
  int Bind(const DocWorkFileRef& file);
  // Lets go of the page: placement, preview locks and the preview cache.
  void DetachPage();
  void Initialise(const PageElementValues& values);
  // The preview's pixels into the picture; false when the source has no
  // usable size (the caller draws a frame instead).
  bool DrawPreview(const PreviewPixels& preview, const IRect& box, ScreenBuffer& buffer, const IRect& update,
                   std::span<int> columns) const;
  void DrawLabel(DrawingContext& dc, const IRect& box, const IRect& update) const;

  CDocWorkPage* workPage_ = nullptr;
  DocWorkFileRef docFile_;
  CWorkPagePreview* cachedPreview_ = nullptr;
  DRect cropRect_{0, 0, 0, 0};
  int cachedPreviewWidth_ = -1;
  int cachedPreviewHeight_ = -1;
  // Preview locks the views hold through this element. They move with the
  // binding, so a page let go of keeps no lock and a page bound again
  // gets them back: the page's count never goes wrong.
  int previewLocks_ = 0;

private:
  // Places one work page of the element's file; `transparent` leaves what
  // lies under its white out; a plate with an `ink` is drawn in that ink.
  // A PDF library error on the way is damage in that page of the file:
  // it leaves as a DamagedPageError that names them.
  void WritePlacedPage(CSheetPageWriter& writer, CWorkPage* p, bool transparent, const std::string& ink = {}) const;
  void PlaceWorkPage(CSheetPageWriter& writer, CWorkPage* p, bool transparent, const std::string& ink) const;

  // Adds (or takes back) this element's locks on the bound page's previews.
  void ApplyPreviewLocks(bool lock);
};

}  // namespace tessel
