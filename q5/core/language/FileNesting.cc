#include "q5/core/language/FileNesting.h"

#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"

namespace q5 {

namespace {

// Set when the nesting met its bound; cleared when a level is admitted with
// no nested level left below it.
bool nesting_spent = false;

struct LEVELS_BELOW {
  int count = 0;             // admitted levels of their own stream
  bool same_stream = false;  // the stream already runs there
};

LEVELS_BELOW levels_below(int index, std::uint32_t stream) {
  LEVELS_BELOW below;
  for (int i = 1; i < index; ++i) {
    const OBJ& e = execstack.cells[i];
    if ((e.type & (TYPE_MASK | EXEC_BIT)) != (PSFILE | EXEC_BIT) || !file_level_admitted(e, i)) continue;
    if (e.value == stream) below.same_stream = true;
    if (!(e.size & FILE_LEVEL_SAME_STREAM)) ++below.count;
  }
  return below;
}

// Whether a new level with `levels` below it may start; a refusal spends
// the nesting.
bool new_level_allowed(int levels) {
  if (levels <= 1) nesting_spent = false;
  if (nesting_spent || levels > MAX_FILE_NESTING) {
    nesting_spent = true;
    return false;
  }
  return true;
}

}  // namespace

bool admit_file_level(OBJ& file, int index) {
  const LEVELS_BELOW below = levels_below(index, file.value);
  if (below.same_stream) {
    file.size = static_cast<std::uint16_t>(index | FILE_LEVEL_SAME_STREAM);
    return true;
  }
  if (!new_level_allowed(below.count)) return false;
  file.size = static_cast<std::uint16_t>(index);
  return true;
}

void check_file_nesting_room() {
  if (!new_level_allowed(levels_below(execstack.top + 1, 0).count)) raise_limitcheck();
}

void note_stack_overflow() {
  // The outermost file, a file inside it and one inside that: below that
  // depth no level repeats another, and a job whose own file catches a
  // stack's error keeps its nested files.
  if (levels_below(execstack.top + 1, 0).count > 2) nesting_spent = true;
}

void file_nesting_reset() { nesting_spent = false; }

}  // namespace q5
