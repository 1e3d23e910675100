// A layout that puts its items side by side and wraps them into further
// rows when its widget is too narrow for one (ArrangeInRows): a bar of
// controls above a view stays whole at any width its window allows, its
// height following its width. Items keep their size hints.
#pragma once

#include <QLayout>
#include <QList>

namespace tessel {

class FlowLayout final : public QLayout {
public:
  explicit FlowLayout(QWidget* parent = nullptr);
  ~FlowLayout() override;

  // The room between two items of a row and between two rows (the
  // style's spacing when not set).
  void SetRowSpacing(int spacing) { rowSpacing_ = spacing; }

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // All items in one row.
  QSize sizeHint() const override;
  // The widest item alone.
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

private:
  int Spacing() const;
  int RowSpacing() const;
  // Places the items in `rect` (when `place`) and returns the height used,
  // margins included.
  int Arrange(const QRect& rect, bool place) const;

  QList<QLayoutItem*> items_;
  int rowSpacing_ = -1;
};

}  // namespace tessel
