/*
 * Measures one line of text in a QFont: the width is the UTF-8 text's horizontal advance and the
 * height is the font's height, taken on the given paint device when there is one.
 */
#include "tessel/app/drawing/QtFontMetrics.h"

#include <QFontMetrics>
#include <QString>

namespace tessel {

ISize QtFontMetrics::TextExtent(Font font, std::string_view text) const { return Extent(FontFor(font), text); }

ISize QtFontMetrics::Extent(const QFont& font, std::string_view text, QPaintDevice* device) {
  const QFontMetrics metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
  const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
  return {metrics.horizontalAdvance(s), metrics.height()};
}

}  // namespace tessel
