// The program's fonts and their measures: the window's default font, and
// the label font once the main window has made one (until then the label
// font is the default font, as the drawing context expects). Installed as
// the program's font metrics at start, so the template layout measures
// label texts in the fonts the views draw them with.
#pragma once

#include <QFont>
#include <optional>
#include <string_view>

#include "tessel/model/FontMetrics.h"

class QPaintDevice;

namespace tessel {

class QtFontMetrics final : public FontMetrics {
public:
  explicit QtFontMetrics(const QFont& normal, std::optional<QFont> label = std::nullopt)
      : normal_(normal), label_(std::move(label)) {}

  // The font a Font value stands for: the label font falls back to the
  // default one while there is none.
  const QFont& FontFor(Font font) const { return font == Font::kLabel && label_ ? *label_ : normal_; }
  bool HasLabelFont() const { return label_.has_value(); }
  void SetLabelFont(const QFont& font) { label_ = font; }

  // One line's advance width and the font's height (ascent + descent).
  ISize TextExtent(Font font, std::string_view text) const override;
  // The same on a particular device (a printer measures at its resolution).
  static ISize Extent(const QFont& font, std::string_view text, QPaintDevice* device = nullptr);

private:
  QFont normal_;
  std::optional<QFont> label_;
};

}  // namespace tessel
