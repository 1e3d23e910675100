/*
 * Chooses a drop's outcome from its two counts, e.g. 2 work files and 1 other asks.
 */
#include "tessel/app/frame/FileDrop.h"

namespace tessel {

FileDrop DecideFileDrop(std::size_t workFiles, std::size_t others) {
  if (workFiles == 0) return others == 0 ? FileDrop::kNothing : FileDrop::kRefuse;
  return others == 0 ? FileDrop::kAdd : FileDrop::kAsk;
}

}  // namespace tessel
