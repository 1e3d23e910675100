#include "tessel/model/DefaultOperations.h"

#include "tessel/model/LayoutDocument.h"

namespace tessel {

template <class Value, Value CPageLayoutSet::*Field, int Name, bool PlacerBar>
int COpDefaultValue<Value, Field, Name, PlacerBar>::Store(CDocumentTESSEL& document, Value value) {
  set_->*Field = value;
  if (PlacerBar) document.RequestPlacerBarUpdate();
  return 1;
}

template class COpDefaultValue<int, &CPageLayoutSet::defaultRotation, kOpDefaultRotation, false>;
template class COpDefaultValue<int, &CPageLayoutSet::defaultXMirroring, kOpDefaultXMirroring, false>;
template class COpDefaultValue<int, &CPageLayoutSet::defaultYMirroring, kOpDefaultYMirroring, false>;
template class COpDefaultValue<int, &CPageLayoutSet::defaultInverting, kOpDefaultInverting, false>;
template class COpDefaultValue<int, &CPageLayoutSet::defaultTransparency, kOpDefaultTransparency, false>;
template class COpDefaultValue<int, &CPageLayoutSet::defaultSizeType, kOpDefaultSizeType, true>;
template class COpDefaultValue<double, &CPageLayoutSet::defaultSizeCorrection, kOpDefaultSizeCorrection, true>;
template class COpDefaultValue<double, &CPageLayoutSet::defaultScalingX, kOpDefaultXScaling, true>;
template class COpDefaultValue<double, &CPageLayoutSet::defaultScalingY, kOpDefaultYScaling, true>;

}  // namespace tessel
