// Tests may use the helpers of any layer.
#include "q5/devices/tests/RecordingDevice.h"
#include "q5/graphics/state/GState.h"
