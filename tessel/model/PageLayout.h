// One layout of a layout document: one side of a press sheet, a rectangle
// of width x height millimetres on which elements are placed. The layout
// holds its own elements in stacking order (the first lies lowest and is
// drawn and written first), keeps the plate colours they use, draws itself
// into the layout view and writes itself as one page of a sheet PDF.
//
// Layouts belong to a CPageLayoutSet, whose pasteboard (the elements
// outside the current layout) is shown with whichever layout is current.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tessel/model/DRect.h"
#include "tessel/model/DeviceRect.h"
#include "tessel/model/DrawingTypes.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/PlateColor.h"

namespace PDFIO {
class Document;
}

namespace tessel {

class DrawingContext;
class CKeywordReader;
class CPageLayoutSet;
class ScreenBuffer;
class CSheetPageWriter;
class ViewMapper;

class CPageLayout {
public:
  // Element groups of GetElements and CountElements; they combine.
  enum ElementFlags : int { kOwnElements = 1, kPasteboardElements = 2, kSourceSheetElements = 4 };

  // The view's colours: the pasteboard, the layout's area, the guides.
  static constexpr Rgb kPasteboardColor{192, 192, 192};
  static constexpr Rgb kLayoutColor{152, 152, 152};
  static constexpr Rgb kGuideColor{152, 152, 152};

  // An empty layout of the set; its size comes later (the document reader).
  explicit CPageLayout(CPageLayoutSet* set);
  CPageLayout(double width, double height, CPageLayout* sourceSheet, CPageLayoutSet* set);
  // Releases the element references without telling the elements.
  ~CPageLayout();
  CPageLayout(const CPageLayout&) = delete;
  CPageLayout& operator=(const CPageLayout&) = delete;

  double GetWidth() const { return width_; }
  double GetHeight() const { return height_; }
  CPageLayoutSet* GetOwner() const { return owner_; }
  CPageLayout* GetSourceSheet() const { return sourceSheet_; }
  const CElementRefList& OwnElements() const { return elements_; }

  // Stores the size; for the current layout between the set's Begin and
  // EndLayoutChange, so that pasteboard elements keep their place relative
  // to the layout's edges. Own elements do not move. Returns 0.
  int SetSize(double width, double height);

  // Empties `list`, then appends the own elements (flag 1), the set's
  // pasteboard elements (2) and the source sheet's own elements (4), each
  // in order.
  void GetElements(CElementRefList& list, int flags) const;
  int CountElements(int flags) const;

  // Inserts into the set's pasteboard (toPasteboard) or the own list,
  // before the element at `position`; a negative position or one past the
  // end appends. An element put into the own list is told so. Then the
  // plate colours are brought up to date.
  void InsertElement(const ElementRef& element, bool toPasteboard, long position);

  // Reads one layout entry of a document after its keyword "Layout": the
  // version (its integer part must be 1), the size, the name and the
  // element records, which all go to the own list wherever they lie.
  // Returns 1, or 0 at a fault (the reader's line is the fault's); the
  // plate colours are brought up to date in both cases.
  int Read(CKeywordReader& reader);

  // The lowest group number k >= 1 that no own and no pasteboard element uses.
  int NextFreeGroup() const;

  // Recomputes the composite colour (all colours of the own elements that
  // count for the layout) and the separated colour (what they show for the
  // plates they are set to); both are "Black" when no element counts.
  void UpdatePlateColors();
  // Appends the names of the composite colour, through the set's aliases
  // when asked; duplicates are left to the caller.
  void CollectPlateColors(std::vector<std::string>& names, bool useAliases) const;
  // A copy of the composite or the separated colour, through the set's
  // aliases when asked.
  void GetPlateColor(CPlateColor& out, bool useAliases, bool composite) const;
  // Sets the plate name of every own element (the print path shows one
  // plate at a time; empty shows each element's own colours again).
  void SetElementsName(const std::string& text);

  // Paints the layout into the view. `clientArea` is the window's client
  // area and `clipBox` the part to repaint (client pixels); drawing stays in
  // their intersection. The drawing context draws into `pixels`, the
  // view's off-screen picture, which elements also write into directly;
  // at the end the repainted part is transferred to the window.
  void Draw(const ViewMapper& mapper, DrawingContext& dc, ScreenBuffer& pixels, const IRect& clientArea,
            const IRect& clipBox) const;

  // Writes the layout as one page of `document` through `writer`: the
  // page's size in points, then every own element that has something to
  // show for its plate, in stacking order. An empty plate name is a
  // composite page. The pasteboard is never written. Errors of the writer
  // (PDFIO errors) reach the caller; those met in placing a work page, as
  // a DamagedPageError that names its file and page.
  void WritePdf(CSheetPageWriter& writer, PDFIO::Document* document, int layoutNumber,
                const std::string& plateName) const;

  // Where a dropped box (bounds box at the drop position) can go without
  // covering the layout's own elements (selected ones left out with
  // skipSelected, while they are the ones being moved), keeping `margin`
  // free around it. Mode 0 takes the nearest place, mode 1 the top-most,
  // then left-most. Sets (dx, dy), the move to add to the drop position,
  // and returns 1; returns 1 with no move for a box wholly off the layout,
  // 0 with no move when no free place is large enough (or the box or the
  // margin is not finite).
  int FindFreePlace(const DRect& box, int skipSelected, double margin, double& dx, double& dy, int mode) const;

  // Moves every run of selected own elements `places` places up the
  // stacking order (down for a negative count), each past as many
  // unselected elements; runs keep their inner order and the unselected
  // elements theirs. The caller makes sure every run has that many
  // unselected elements above (below) it.
  void ShiftSelectedRuns(long places);

  std::string name;

private:
  // The set moves elements between the own list and its pasteboard, and
  // removes them, telling them itself.
  friend class CPageLayoutSet;

  // Merges one element's colours into the records; false when the element
  // does not count for the layout's colours.
  bool MergeElementColors(const CLayoutElement& element);

  double width_ = 0;
  double height_ = 0;
  CElementRefList elements_;
  CPageLayout* sourceSheet_ = nullptr;
  CPageLayoutSet* owner_;
  CPlateColor composite_;
  CPlateColor separated_;
  // How many own elements took part in the records; 0 means both are "Black".
  int colorElements_ = 0;
};

}  // namespace tessel
