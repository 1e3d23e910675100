// How wide a field must be to show a text whole, at the field's own font
// and style: an operator must never read "10.00 mm" where the field holds
// 710 because the leading digits were scrolled out of sight. The widths
// are outer widths, frame and margins included, so layouts and hand-placed
// panes can size the field from the widest value it accepts.
#pragma once

#include <QFontMetricsF>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tessel {

// The width of `edit` that shows the widest of `texts` without scrolling.
int LineEditWidthFor(const QLineEdit& edit, const QStringList& texts);
// The width of a read-only label (frame and indent included) that shows the
// widest of `texts`.
int LabelWidthFor(const QLabel& label, const QStringList& texts);
// The width of `combo` that shows its longest item whole.
int ComboWidthFor(const QComboBox& combo);
// The text width of the widest of `texts` at `font`'s metrics, rounded up.
int WidestTextWidth(const QFontMetricsF& metrics, const QStringList& texts);

}  // namespace tessel
