// A screen with its replacement, in one call, for tests.
#pragma once

#include "tessel/model/Screen.h"

namespace tessel::test {

inline CScreen MakeScreen(const char* name, double f, double a, double rf = 0, double ra = 0) {
  CScreen s;
  s.Set(name, f, a);
  s.replacementFrequency = rf;
  s.replacementAngle = ra;
  return s;
}

}  // namespace tessel::test
