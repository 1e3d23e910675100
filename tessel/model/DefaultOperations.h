// Operations on the document's defaults for pages placed from now on:
// rotation, x- and y-mirroring, inverting, transparency, size type, size
// correction and x and y scaling. Elements already placed keep their
// values. The three double values are stepped with spin controls and
// merge; their callers pass the default as it is as the old value.
#pragma once

#include <memory>

#include "tessel/model/PageLayoutOperation.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {

// One default of the set: `Field` names it; the placer bar shows the size
// defaults and is refreshed for them.
template <class Value, Value CPageLayoutSet::*Field, int Name, bool PlacerBar>
class COpDefaultValue : public CPageLayoutOperation {
public:
  // The old value is the set's.
  COpDefaultValue(CPageLayoutSet* set, Value value) : COpDefaultValue(set, value, set->*Field, 0) {}
  COpDefaultValue(CPageLayoutSet* set, Value newValue, Value oldValue, int mergeableFlag)
      : CPageLayoutOperation(set, Name, 1), new_(newValue), old_(oldValue) {
    mergeable = mergeableFlag;
  }
  int Apply(CDocumentTESSEL& document) override { return Store(document, new_); }
  int Revert(CDocumentTESSEL& document) override { return Store(document, old_); }
  // Only the double-valued defaults are built mergeable; the engine asks
  // no other.
  std::unique_ptr<CPageLayoutOperation> Merge(const CPageLayoutOperation& other) const override {
    const auto& later = static_cast<const COpDefaultValue&>(other);
    return std::make_unique<COpDefaultValue>(set_, later.new_, old_, 1);
  }

private:
  int Store(CDocumentTESSEL& document, Value value);
  Value new_, old_;
};

using COpDefaultRotation = COpDefaultValue<int, &CPageLayoutSet::defaultRotation, kOpDefaultRotation, false>;
using COpDefaultXMirroring = COpDefaultValue<int, &CPageLayoutSet::defaultXMirroring, kOpDefaultXMirroring, false>;
using COpDefaultYMirroring = COpDefaultValue<int, &CPageLayoutSet::defaultYMirroring, kOpDefaultYMirroring, false>;
using COpDefaultInverting = COpDefaultValue<int, &CPageLayoutSet::defaultInverting, kOpDefaultInverting, false>;
using COpDefaultTransparency =
    COpDefaultValue<int, &CPageLayoutSet::defaultTransparency, kOpDefaultTransparency, false>;
using COpDefaultSizeType = COpDefaultValue<int, &CPageLayoutSet::defaultSizeType, kOpDefaultSizeType, true>;
using COpDefaultSizeCorrection =
    COpDefaultValue<double, &CPageLayoutSet::defaultSizeCorrection, kOpDefaultSizeCorrection, true>;
using COpDefaultXScaling = COpDefaultValue<double, &CPageLayoutSet::defaultScalingX, kOpDefaultXScaling, true>;
using COpDefaultYScaling = COpDefaultValue<double, &CPageLayoutSet::defaultScalingY, kOpDefaultYScaling, true>;

}  // namespace tessel
