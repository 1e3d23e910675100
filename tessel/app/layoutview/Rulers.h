// The rulers beside the layout view: HorzRuler above it, VertRuler at its
// left (the same ruler with x and y exchanged) and RulerCorner where they
// meet. The rulers show the document coordinates of the visible part of
// the current layout in the current unit, relative to the document origin,
// and a mark line where the pointer is in the view. A press on a ruler
// starts a new guideline (the view takes it from there), a double click
// opens the Guidelines dialog; a press on the corner starts moving the
// document origin, and the corner has no double click.
#pragma once

#include <QWidget>

#include "tessel/app/layoutview/RulerScale.h"
#include "tessel/model/ViewMapper.h"

namespace tessel {

class CViewPlacer;

// The double click is timed by the program's clock (platform/qt/Clock.h).
// A test that sets that clock back forgets the presses still waiting for
// their second click.
void ForgetRulerPresses();

class Ruler : public QWidget, public MapperRuler {
public:
  static constexpr int kThickness = 21;

  Ruler(CViewPlacer& view, bool horizontal, QWidget* parent);

  // Recomputes the spacings; with force 0 only after a change, and then
  // repaints at once when the ruler is shown.
  void UpdateScale(int force);
  // Moves the cursor mark to the screen point's x (y); a point before the
  // ruler's start takes the mark away.
  void DrawMark(QPoint screen);
  void ClearMark();

  void RecomputeForScale() override;
  std::array<double, 3> SpacingsMm() const override;

  const RulerScale& Scale() const { return scale_; }
  RulerView View() const;
  bool Horizontal() const { return horizontal_; }
  // The width of "0" in the ruler's font.
  int DigitWidth() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void UpdateMarkColumn(int position);

  CViewPlacer& view_;
  bool horizontal_;
  QFont font_;
  RulerScale scale_;
};

class HorzRuler final : public Ruler {
public:
  HorzRuler(CViewPlacer& view, QWidget* parent) : Ruler(view, true, parent) {}
};

class VertRuler final : public Ruler {
public:
  VertRuler(CViewPlacer& view, QWidget* parent) : Ruler(view, false, parent) {}
};

class RulerCorner final : public QWidget {
public:
  RulerCorner(CViewPlacer& view, QWidget* parent);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  CViewPlacer& view_;
};

}  // namespace tessel
