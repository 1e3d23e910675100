/*
 * Works out a ruler's labelled scale from the view mapper. Update picks the major spacing and the
 * span of values for the visible pixels, and Ticks turns the stored start, end and spacings into
 * pixel positions. Values are in the current unit of the view's units, or the program's units when
 * none are set, and are converted to millimetres only for pixel conversions. Ticks relies on
 * Update having run for the same view and returns nothing while the spacing is not positive or the
 * span is not finite.
 */
#include "tessel/app/layoutview/RulerScale.h"

#include <cstdlib>
#include <limits>

#include "tessel/model/MeasureUnits.h"
#include "tessel/model/ViewMapper.h"

namespace tessel {
namespace {

const MeasureUnits& Units(const RulerView& view) { return view.units ? *view.units : MeasureUnits::Program(); }

double ToMm(const RulerView& view, double value) { return Units(view).Convert(value, -1, 0); }

// A length in the current unit as layout pixels ("other" rounding).
int Pixels(const RulerView& view, double value) {
  const double mm = ToMm(view, value);
  return view.horizontal
             ? view.mapper->DocToDeviceX(mm, ViewMapper::kNoDocOrigin, ViewMapper::kLayout, ViewMapper::kPlain)
             : view.mapper->DocToDeviceY(mm, ViewMapper::kNoDocOrigin, ViewMapper::kLayout, ViewMapper::kPlain);
}

long Truncated(double value) {
  // Casting a double outside long's range is undefined, so the value is clamped first. The low end
  // is -max rather than min, so std::labs stays defined.
  constexpr double top = static_cast<double>(std::numeric_limits<long>::max());
  if (std::isnan(value)) return 0;
  if (value >= top) return std::numeric_limits<long>::max();
  if (value <= -top) return -std::numeric_limits<long>::max();
  return static_cast<long>(value);
}

int Digits(double value) { return static_cast<int>(RulerLabel(value).size()); }

}  // namespace

// Labels carry no sign, so -30 and 30 both read 30.
std::string RulerLabel(double value) { return std::to_string(std::labs(Truncated(value))); }

bool RulerScale::Update(int force, const RulerView& view) {
  // Without a mapper nothing is computed and the cached state stays.
  if (!view.mapper) return force == 0;
  const ViewMapper& m = *view.mapper;
  const int scroll = view.horizontal ? m.scrollX : m.scrollY;
  const double docOrigin = view.horizontal ? m.docOriginX : m.docOriginY;
  const bool changed = scroll != lastScroll_ || view.length != lastLength_ || view.layoutSize != lastLayoutSize_ ||
                       docOrigin != lastDocOrigin_;
  if (!changed && force == 0) return false;
  // Only an unforced update records the view it was worked for. A forced one recomputes without
  // touching that record, so the next unforced call still compares with the last recorded state.
  if (force == 0) {
    lastScroll_ = scroll, lastLength_ = view.length;
    lastLayoutSize_ = view.layoutSize, lastDocOrigin_ = docOrigin;
  }
  auto docAt = [&](int pixel) {
    const double mm = view.horizontal ? m.DeviceToDocX(pixel, ViewMapper::kClient, ViewMapper::kWithDocOrigin)
                                      : m.DeviceToDocY(pixel, ViewMapper::kClient, ViewMapper::kWithDocOrigin);
    return Units(view).Convert(mm, 0, -1);
  };
  // The span covers the ruler's client pixels from -offset to length - offset, read in the current
  // unit.
  start = docAt(-view.offset);
  end = docAt(view.length - view.offset);
  const int labelWidth = std::max(Digits(start), Digits(end)) * view.digitWidth + 5;

  // Tenfold until a label fits; a spacing that never does (a scale of a
  // damaged mapping) stops where doubles do.
  majorSpacing = 1.0;
  // Example: with digitWidth 7 and a widest label of 3 digits, a label needs 26 pixels. At 4
  // pixels a unit, spacing 1 gives 4 pixels and spacing 10 gives 40, so majorSpacing becomes 10.
  for (int i = 0; i < 300 && Pixels(view, majorSpacing) < labelWidth; ++i) majorSpacing *= 10;
  halfSpacing = majorSpacing * 0.5;
  const double first = std::trunc(start / majorSpacing), last = std::trunc(end / majorSpacing);
  // Start and end move outwards to whole majors: at spacing 10, start -23.5 and end 47 become -30
  // and 50.
  start = (start >= 0 ? first : first - 1) * majorSpacing;
  end = (end >= 0 ? last + 1 : last) * majorSpacing;

  const int length = Pixels(view, majorSpacing);
  // A major of 31 pixels or more gets nine tenth ticks, 13 or more gets three quarter ticks, and 9
  // or more gets one half tick; shorter majors get none.
  if (length >= 31) minorTicks = 9, minorSpacing = majorSpacing * 0.1;
  else if (length >= 13) minorTicks = 3, minorSpacing = majorSpacing * 0.25;
  else if (length >= 9) minorTicks = 1;
  else minorTicks = 0;
  return force == 0;
}

std::vector<RulerTick> RulerScale::Ticks(const RulerView& view) const {
  std::vector<RulerTick> ticks;
  if (!view.mapper || !(majorSpacing > 0) || !std::isfinite(start) || !std::isfinite(end)) return ticks;
  const ViewMapper& m = *view.mapper;
  // p0 is the ruler pixel of layout pixel 0: the origin less the scroll, plus the ruler's offset.
  const long long p0 =
      static_cast<long long>(view.horizontal ? m.originX - static_cast<long long>(m.scrollX)
                                             : m.originY - static_cast<long long>(m.scrollY)) +
      view.offset;
  // To the nearest pixel on both sides of the layout's pixel 0, as the
  // guidelines are drawn: adding a half and truncating would put every
  // tick left of (above) it one pixel too far right (down).
  auto at = [&](double value) {
    const double mm = ToMm(view, value);
    const int layout =
        view.horizontal
            ? m.DocToDeviceX(mm, ViewMapper::kWithDocOrigin, ViewMapper::kLayout, ViewMapper::kRoundX)
            : m.DocToDeviceY(mm, ViewMapper::kWithDocOrigin, ViewMapper::kLayout, ViewMapper::kRoundY);
    return SaturateToInt(p0 + layout);
  };
  for (int i = 0; i < kMaxLabels; ++i) {
    const double v = start + i * majorSpacing;
    // No major is drawn at end itself, and at most kMaxLabels majors are drawn.
    if (!(v < end)) break;
    ticks.push_back({at(v), kMajorFrom, RulerLabel(v)});
    if (minorTicks == 1) {
      ticks.push_back({at(v + halfSpacing), kMiddleFrom, {}});
    } else if (minorTicks == 3 || minorTicks == 9) {
      // The middle tick is the second of 3 quarters and the fifth of 9 tenths (both at 0.5), and
      // it gets the middle length.
      const int middle = minorTicks - minorTicks / 2;
      for (int k = 1; k <= minorTicks; ++k)
        ticks.push_back({at(v + k * minorSpacing), k == middle ? kMiddleFrom : kMinorFrom, {}});
    }
  }
  return ticks;
}

std::array<double, 3> RulerScale::SpacingsMm(const RulerView& view) const {
  // The current-unit spacings as millimetres, in the order major, minor, half.
  return {ToMm(view, majorSpacing), ToMm(view, minorSpacing), ToMm(view, halfSpacing)};
}

}  // namespace tessel
