// The process-wide source of ids for layout elements, document work files,
// operations and sheet marks: 1, 2, 3, ...; 0 is never handed out, so it can
// mean "no object".
#pragma once

#include <cstdint>

namespace tessel {

std::uint32_t NextUniqueId();

// Back to the state of a new process (tests only).
void ResetUniqueIds();

}  // namespace tessel
