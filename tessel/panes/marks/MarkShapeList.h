#pragma once

#include <QListWidget>

namespace tessel {

// The registration symbols side by side, each a square as high as the
// list: a cross with an open circle (0) and with a filled circle (1).
class MarkShapeList final : public QListWidget {
public:
  enum : int { kId = 1121 };
  explicit MarkShapeList(QWidget* parent = nullptr);
  // Selects the shape's entry; none for a shape the list does not hold.
  void SetShape(int shape);
  int ItemSide() const;

protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace tessel
