/*
 * Keeps the path of each switch output in a two-slot table indexed by the enum's value, where an
 * empty string means nothing is recorded. A candidate path is checked against each filled slot
 * through platform::SameTarget. The two text helpers only supply the wording of a refusal.
 */
#include "q5/core/files/SwitchOutputs.h"

#include <array>
#include <system_error>

#include "platform/AtomicFile.h"

namespace q5 {

namespace {

std::array<std::string, 2> recorded;

std::string& path_of(SWITCH_OUTPUT which) { return recorded[static_cast<std::size_t>(which)]; }

}  // namespace

void note_switch_output(SWITCH_OUTPUT which, const std::string& path) { path_of(which) = path; }

std::optional<SWITCH_OUTPUT> switch_output_at(const std::string& path) {
  // comment_file is checked first, so when both slots name the same target the comment file is the
  // one reported.
  for (SWITCH_OUTPUT which : {SWITCH_OUTPUT::comment_file, SWITCH_OUTPUT::vm_image}) {
    const std::string& own = path_of(which);
    if (own.empty()) continue;
    try {
      // A system_error from the comparison counts as no match for that slot, and the loop goes on
      // to the next one.
      if (platform::SameTarget(path, own)) return which;
    } catch (const std::system_error&) {
      // A loop of links opens as no file at all: the open says so.
    }
  }
  return std::nullopt;
}

void forget_switch_outputs() {
  for (std::string& path : recorded) path.clear();
}

std::string is_switch_output(SWITCH_OUTPUT which) {
  return which == SWITCH_OUTPUT::comment_file ? "is the comment file of /%=" : "is the VM image that /savevm writes";
}

std::string_view switch_output_alternative(SWITCH_OUTPUT which) {
  return which == SWITCH_OUTPUT::comment_file ? "another comment file with /%=" : "";
}

}  // namespace q5
