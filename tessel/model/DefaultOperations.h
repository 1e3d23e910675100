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
class OpDefaultValue : public CPageLayoutOperation {
public:
  // The old value is the set's.
  OpDefaultValue(CPageLayoutSet* set, Value value) : OpDefaultValue(set, value, set->*Field, 0) {}
  OpDefaultValue(CPageLayoutSet* set, Value newValue, Value oldValue, int mergeableFlag)
      : CPageLayoutOperation(set, Name, 1), new_(newValue), old_(oldValue) {
    mergeable = mergeableFlag;
  }
  int Apply(CDocumentTESSEL& document) override { return Store(document, new_); }
  int Revert(CDocumentTESSEL& document) override { return Store(document, old_); }
  // Only the double-valued defaults are built mergeable; the engine asks
  // no other.
  std::unique_ptr<CPageLayoutOperation> Merge(const CPageLayoutOperation& other) const override {
    const auto& later = static_cast<const OpDefaultValue&>(other);
    return std::make_unique<OpDefaultValue>(set_, later.new_, old_, 1);
  }

private:
  int Store(CDocumentTESSEL& document, Value value);
  Value new_, old_;
};

using COpDefaultRotation = OpDefaultValue<int, &CPageLayoutSet::defaultRotation, kOpDefaultRotation, false>;
using COpDefaultXMirroring = OpDefaultValue<int, &CPageLayoutSet::defaultXMirroring, kOpDefaultXMirroring, false>;
using COpDefaultYMirroring = OpDefaultValue<int, &CPageLayoutSet::defaultYMirroring, kOpDefaultYMirroring, false>;
using COpDefaultInverting = OpDefaultValue<int, &CPageLayoutSet::defaultInverting, kOpDefaultInverting, false>;
using COpDefaultTransparency =
    OpDefaultValue<int, &CPageLayoutSet::defaultTransparency, kOpDefaultTransparency, false>;
using COpDefaultSizeType = OpDefaultValue<int, &CPageLayoutSet::defaultSizeType, kOpDefaultSizeType, true>;
using COpDefaultSizeCorrection =
    OpDefaultValue<double, &CPageLayoutSet::defaultSizeCorrection, kOpDefaultSizeCorrection, true>;
using COpDefaultXScaling = OpDefaultValue<double, &CPageLayoutSet::defaultScalingX, kOpDefaultXScaling, true>;
using COpDefaultYScaling = OpDefaultValue<double, &CPageLayoutSet::defaultScalingY, kOpDefaultYScaling, true>;

}  // namespace tessel
