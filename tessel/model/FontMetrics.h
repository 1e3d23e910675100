// Text measurement without a window: the template layout asks how large
// label texts are before anything is drawn, so it measures through this
// interface. The application installs metrics over its window's fonts;
// without them (tests, tools) fixed metrics answer, so that laying out or
// constructing a template never needs a window.
#pragma once

#include <string_view>

#include "tessel/model/DeviceRect.h"
#include "tessel/model/DrawingTypes.h"

namespace tessel {

class FontMetrics {
public:
  virtual ~FontMetrics() = default;
  // The size of one line of `text` in `font`, in pixels.
  virtual ISize TextExtent(Font font, std::string_view text) const = 0;
};

// Every byte the same cell: charWidth x charHeight pixels in the default
// font, labelWidth x labelHeight in the label font.
class FixedFontMetrics final : public FontMetrics {
public:
  constexpr FixedFontMetrics(int charWidth = 6, int charHeight = 10, int labelWidth = 7, int labelHeight = 12)
      : charWidth_(charWidth), charHeight_(charHeight), labelWidth_(labelWidth), labelHeight_(labelHeight) {}
  ISize TextExtent(Font font, std::string_view text) const override;

private:
  int charWidth_, charHeight_, labelWidth_, labelHeight_;
};

// The metrics of the program's main window: the installed ones, or fixed
// metrics while none are installed. Install null to go back to the fixed
// ones; the caller keeps the installed object alive.
const FontMetrics& ProgramFontMetrics();
void InstallProgramFontMetrics(const FontMetrics* metrics);

}  // namespace tessel
