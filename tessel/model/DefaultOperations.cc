/*
 * Defines the single Store that every default operation uses for both Apply and Revert. Store
 * writes the value through the member pointer and refreshes the placer bar for the size defaults.
 * The explicit instantiations below give each alias in the header its compiled Store.
 */
#include "tessel/model/DefaultOperations.h"

#include "tessel/model/LayoutDocument.h"

namespace tessel {

template <class Value, Value CPageLayoutSet::*Field, int Name, bool PlacerBar>
int OpDefaultValue<Value, Field, Name, PlacerBar>::Store(CDocumentTESSEL& document, Value value) {
  set_->*Field = value;
  // PlacerBar is a template constant, so only the size-type, size-correction and scaling defaults
  // request the update.
  if (PlacerBar) document.RequestPlacerBarUpdate();
  // Storing never fails: it always reports 1.
  return 1;
}

// Store is defined only in this file, so each alias needs its instantiation here; a new alias
// without one fails to link.
template class OpDefaultValue<int, &CPageLayoutSet::defaultRotation, kOpDefaultRotation, false>;
template class OpDefaultValue<int, &CPageLayoutSet::defaultXMirroring, kOpDefaultXMirroring, false>;
template class OpDefaultValue<int, &CPageLayoutSet::defaultYMirroring, kOpDefaultYMirroring, false>;
template class OpDefaultValue<int, &CPageLayoutSet::defaultInverting, kOpDefaultInverting, false>;
template class OpDefaultValue<int, &CPageLayoutSet::defaultTransparency, kOpDefaultTransparency, false>;
template class OpDefaultValue<int, &CPageLayoutSet::defaultSizeType, kOpDefaultSizeType, true>;
template class OpDefaultValue<double, &CPageLayoutSet::defaultSizeCorrection, kOpDefaultSizeCorrection, true>;
template class OpDefaultValue<double, &CPageLayoutSet::defaultScalingX, kOpDefaultXScaling, true>;
template class OpDefaultValue<double, &CPageLayoutSet::defaultScalingY, kOpDefaultYScaling, true>;

}  // namespace tessel
