// Registration marks: symbols (a cross in a circle, `lineLength` mm across)
// beside page corners and the middles of page edges, printed on every
// plate so that the plates can be aligned. A symbol is placed only where
// its whole size and `distance` fit into the free distance.
#pragma once

#include "tessel/imposition/SheetLineMark.h"

namespace tessel {

// The centre of a registration symbol in sheet millimetres.
struct MarkPoint {
  double x = 0, y = 0;
  friend bool operator==(const MarkPoint&, const MarkPoint&) = default;
};

class SheetRegistrationMark final : public SheetLineMark {
public:
  explicit SheetRegistrationMark(TemplateSheet* sheet);

  common::Ref<SheetMark> Clone(TemplateSheet* sheet) const override;
  // Every page corner and every middle of a page edge, from the last
  // column and row position down to the first.
  void ResetPositions() override;
  std::string GetKindName() const override;
  // One registration mark element per symbol, its top-left corner half the
  // symbol's size up and left of the centre.
  void GenerateElements(int side, const CPageLayout& layout, double dx, double dy,
                        CElementRefList& list) const override;

  // The line mark record followed by the shape.
  void Write(std::string& out) const override;
  void Read(CKeywordReader& reader) override;

  // The symbols in view pixels: a radius of half the size, and the centres.
  void LayoutForView(double scale) override;
  // Each symbol as a cross in a circle with the current pen and the hollow
  // brush; the white brush is left selected.
  void Draw(DrawingContext& dc, const std::array<IRect, 2>& clips) const override;
  int ViewRadius() const { return viewRadius_; }
  const std::vector<IPoint>& ViewCentres(int side) const { return viewCentres_[SideIndex(side)]; }

  const std::vector<MarkPoint>& Centres(int side) const { return centres_[SideIndex(side)]; }

  // The symbol's shape number; kept and handed on, every shape prints alike.
  int shape = 0;

protected:
  void ClearSide(int side) override;
  void AddCorner(int side, const GridCorner& corner) override;

private:
  std::array<std::vector<MarkPoint>, 2> centres_;
  int viewRadius_ = 0;
  std::array<std::vector<IPoint>, 2> viewCentres_;
};

}  // namespace tessel
