#include "tessel/imposition/SheetMark.h"

#include "tessel/imposition/ImpositionValues.h"

namespace tessel {

void SheetMark::CopyValues(const SheetMark& other) {
  signatureMode = other.signatureMode;
  signatureNumber = other.signatureNumber;
  sides = other.sides;
  mirrorOnBack = other.mirrorOnBack;
  enabled = other.enabled;
  allSeparations = other.allSeparations;
  cyan = other.cyan;
  magenta = other.magenta;
  yellow = other.yellow;
  black = other.black;
  spotColorsOn = other.spotColorsOn;
  spotColors = other.spotColors;
}

bool SheetMark::IsOnSide(int side) const {
  return enabled != 0 && (sides & (SideIndex(side) == kFront ? 1 : 2)) != 0;
}

int SheetMark::GetMissingFile(std::string&) const { return 0; }

void SheetMark::GetBlockSize(double& width, double& height) const { width = height = 0; }

}  // namespace tessel
