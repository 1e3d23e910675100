#include "q5/core/language/FileNesting.h"

#include <string>

#include "q5/core/host/Console.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"

namespace q5 {

namespace {

// Why the nesting is spent, if it is; cleared when a level is admitted with
// no nested level left below it.
enum class SPENT { no, too_deep, by_error };
SPENT nesting_spent = SPENT::no;

struct LEVELS_BELOW {
  int count = 0;             // admitted levels of their own stream
  bool same_stream = false;  // the stream already runs there
};

inline bool is_running_file(const OBJ& e) { return (e.type & (TYPE_MASK | EXEC_BIT)) == (PSFILE | EXEC_BIT); }

LEVELS_BELOW levels_below(int index, std::uint32_t stream) {
  LEVELS_BELOW below;
  for (int i = 1; i < index; ++i) {
    const OBJ& e = execstack.cells[i];
    if (!is_running_file(e) || !file_level_admitted(e, i)) continue;
    if (e.value == stream) below.same_stream = true;
    if (!(e.size & FILE_LEVEL_SAME_STREAM)) ++below.count;
  }
  return below;
}

// Said once a run for each reason: a job that keeps trying meets the
// refusal many times, and its operator needs the reason once.
void say_why_refused(SPENT why) {
  const bool too_deep = why == SPENT::too_deep;
  if (!console_first_time(CONSOLE_SCOPE::run, too_deep ? "file nesting: too deep" : "file nesting: spent")) return;
  const std::string after = ", and no file starts after that until the job is back in the input file\n";
  err_puts(too_deep ? "Cannot run a file: files nest at most " + std::to_string(MAX_FILE_NESTING) +
                          " deep inside the input file" + after
                    : "Cannot run a file: an error ended a file nested two or more deep inside the input file" +
                          after);
}

// Whether a new level with `levels` below it may start; a refusal spends
// the nesting.
bool new_level_allowed(int levels) {
  if (levels <= 1) nesting_spent = SPENT::no;
  if (nesting_spent == SPENT::no && levels > MAX_FILE_NESTING) nesting_spent = SPENT::too_deep;
  if (nesting_spent == SPENT::no) return true;
  say_why_refused(nesting_spent);
  return false;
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

void note_error_ended_files(int kept, int top) {
  // The innermost level removed decides: the outermost file, a file inside
  // it and one inside that. A stream read again inside itself is no level
  // of its own; the stream's own level, if removed too, lies further down.
  for (int i = top; i > kept; --i) {
    const OBJ& e = execstack.cells[i];
    if (!is_running_file(e) || !file_level_admitted(e, i) || (e.size & FILE_LEVEL_SAME_STREAM)) continue;
    if (levels_below(i + 1, 0).count > 2 && nesting_spent == SPENT::no) nesting_spent = SPENT::by_error;
    return;
  }
}

void file_nesting_reset() { nesting_spent = SPENT::no; }

}  // namespace q5
