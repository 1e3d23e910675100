// Files dropped where work files are taken (the Work Files list, the
// layout view): those that open as work files and the others (damaged,
// empty, or no work file at all). The others are never left out without a
// word: alone they are refused with a warning that names them; beside work
// files the operator is asked first whether to add those. An empty drop
// does nothing.
#pragma once

#include <cstddef>

namespace tessel {

enum class FileDrop { kNothing, kAdd, kAsk, kRefuse };
FileDrop DecideFileDrop(std::size_t workFiles, std::size_t others);

}  // namespace tessel
