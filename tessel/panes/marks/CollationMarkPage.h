#pragma once

#include <QPixmap>
#include <utility>
#include <vector>

#include "tessel/panes/marks/MarkPage.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace tessel {

class SheetCollationMark;

// The pictures of the collation page's text orientation: icons 219 .. 223
// for a place on a vertical gutter and 224 .. 228 for one on a horizontal
// gutter, each for "none", 0°, 90°, 180° and 270° in that order. The bar
// lies along its gutter; a letter F beside it turns as the numbers do
// (counter-clockwise), and "none" shows the bar alone. A null pixmap for
// other ids.
QPixmap CollationIcon(int id);

// Collation marks: the bar's segments, its numbering text and where on the
// sheet's gutters it stands (the picker's collation places).
class CCollationMarkPage final : public CMarkPage {
public:
  enum : int {
    kSegmentWidth = 1267,
    kSegmentLength = 1268,
    kStepDistance = 1266,
    kZigzag = 1265,
    kEmptyArea = 1269,
    kOrientation = 1264,
    kOrientationIcon = 1272,
    kStart = 1275,
    kStep = 1276,
  };
  static constexpr int kFirstIcon = 219;
  static constexpr int kFirstHorizontalIcon = 224;
  explicit CCollationMarkPage(CDlgMarkSettings& dialog);
  void SetMark(SheetMark* mark) override;
  // The picker's pick (1289) becomes the mark's place.
  void OnControlNotify(int id, int code) override;
  // The icon shown, 0 when none.
  int IconId() const { return iconId_; }

private:
  // The icon, and the numbering controls by the orientation chosen.
  void RefreshOrientation();

  QComboBox* orientation_;
  QLabel* icon_;
  QLabel* numberingLabels_[2];
  UnitEdit* start_;
  UnitEdit* step_;
  QCheckBox* zigzag_;
  std::vector<std::pair<UnitEdit*, double SheetCollationMark::*>> lengths_;
  int iconId_ = 0;
};

}  // namespace tessel
