#include "tessel/model/UniqueIds.h"

namespace tessel {
namespace {
std::uint32_t counter = 0;
}

std::uint32_t NextUniqueId() {
  // After 2^32 ids the counter wraps to 0, which is skipped as at the start.
  if (counter == 0) counter = 1;
  return counter++;
}

void ResetUniqueIds() { counter = 0; }

}  // namespace tessel
