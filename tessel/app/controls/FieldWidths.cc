#include "tessel/app/controls/FieldWidths.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>

namespace tessel {
namespace {

// The line edit keeps this margin on each side of its text inside the
// contents rectangle, and scrolls once the text and the cursor pass it.
constexpr int kLineEditTextMargin = 2;

}  // namespace

int WidestTextWidth(const QFontMetricsF& metrics, const QStringList& texts) {
  qreal widest = 0;
  for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
  return static_cast<int>(std::ceil(widest));
}

int LineEditWidthFor(const QLineEdit& edit, const QStringList& texts) {
  // The text, the cursor after it, the text margins, then whatever the
  // style puts around the contents (frame, padding).
  const QMargins text = edit.textMargins();
  const QMargins contents = edit.contentsMargins();
  const int cursor = edit.style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, &edit);
  const int inner = WidestTextWidth(QFontMetricsF(edit.font()), texts) + std::max(1, cursor) +
                    2 * kLineEditTextMargin + text.left() + text.right() + contents.left() + contents.right();
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = edit.rect();
  option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
  const QSize size = edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                    QSize(inner, edit.fontMetrics().height()), &edit);
  return size.width();
}

int LabelWidthFor(const QLabel& label, const QStringList& texts) {
  const int indent = label.indent() >= 0 ? label.indent() : 0;
  const QMargins contents = label.contentsMargins();
  return WidestTextWidth(QFontMetricsF(label.font()), texts) + 2 * label.frameWidth() + indent + 2 * label.margin() +
         contents.left() + contents.right() + 1;
}

int ComboWidthFor(const QComboBox& combo) {
  QStringList items;
  for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
  // The combo's own hint holds the longest item once it adjusts to its
  // contents; a combo that does not adjust is measured here the same way.
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  option.editable = combo.isEditable();
  const QSize contents(WidestTextWidth(QFontMetricsF(combo.font()), items) + 4, combo.fontMetrics().height());
  return std::max(combo.style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, &combo).width(),
                  combo.minimumSizeHint().width());
}

}  // namespace tessel
