/*
 * Keeps every reset hook in one list sorted by priority: each registration goes in after all hooks
 * of equal or lower priority, so a run walks them in ascending order with ties in registration
 * order.
 */
#include "q5/core/hooks/ResetHooks.h"

#include <vector>

namespace q5 {

namespace {

struct Registration {
  ResetHook hook;
  std::int32_t priority;
};

std::vector<Registration>& hooks() {
  static std::vector<Registration> list;
  return list;
}

}  // namespace

void register_reset_hook(ResetHook hook, std::int32_t priority) {
  auto& list = hooks();
  auto at = list.begin();
  while (at != list.end() && at->priority <= priority) ++at;
  list.insert(at, Registration{hook, priority});
}

void run_reset_hooks() {
  for (const Registration& r : hooks()) r.hook();
}

void clear_reset_hooks() { hooks().clear(); }

}  // namespace q5
