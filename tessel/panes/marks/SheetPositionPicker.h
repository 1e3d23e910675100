// The press sheet drawn for picking where a mark is anchored: the page
// cells and gutters, or the sheet, of the sheet being edited, scaled into
// the control, with the positions the current placement type offers and
// the chosen one. A pick is told to the mark page shown: a new point once,
// the chosen point never, a line every time.
//
// The layout, the hit tests and the remembered positions live in
// SheetPickerLayout.h; this control paints them and follows the mouse.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "tessel/imposition/MarkGrid.h"
#include "tessel/panes/marks/SheetPickerLayout.h"

namespace tessel {

class TemplateSheet;

class SheetPositionPicker : public QWidget {
public:
  static constexpr int kControlId = 1289;
  static constexpr int kClickCode = -2;
  // How the mark page is told: the control id and the code.
  using PageNotify = std::function<void(int controlId, int code)>;

  // Draws `sheet` (kept, not owned; its grid must not change while the
  // picker shows it). A null sheet shows nothing.
  explicit SheetPositionPicker(const TemplateSheet* sheet, QWidget* parent = nullptr);
  ~SheetPositionPicker() override;

  // The page told of picks; empty: nothing is sent.
  void SetPage(PageNotify page) { page_ = std::move(page); }

  void Reset();
  int PlacementType() const { return state_.Type(); }
  // Sets the type, repaints and tells the page (the type combo's way in).
  void SetPlacementType(int type);
  void SetPoint(int type, int a, int b);
  void SetLine(int type, int index, int vertical);
  int GetFirstIndex() const { return state_.GetFirstIndex(); }
  int GetSecondIndex() const { return state_.GetSecondIndex(); }
  int GetLineIndex() const { return state_.GetLineIndex(); }
  int GetLineOrientation() const { return state_.GetLineOrientation(); }

  // The cell whose points page points offer, (-1, -1) for none.
  std::pair<int, int> HoveredCell() const { return state_.Hovered(); }
  // The picture at the control's current size.
  const SheetPickerLayout& Layout() const;
  // The cursor over a pickable position.
  static const QCursor& PickCursor();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void TellPage();
  void UpdateCell(std::pair<int, int> cell);
  void SetHovered(std::pair<int, int> cell);

  std::unique_ptr<TemplateSheet> none_;  // stands in for a null sheet
  const TemplateSheet& sheet_;
  MarkGrid grid_;
  SheetPickerState state_;
  PageNotify page_;
  mutable SheetPickerLayout layout_;
  mutable QSize layoutSize_{-1, -1};
};

}  // namespace tessel
