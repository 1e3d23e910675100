// The files a switch makes the run write besides the writers' outputs: the
// comment file of "/%=" and the image of "/savevm". Two outputs of one run
// never share a file, or the later one would silently take the earlier
// one's place, so every writer's output and every later switch's file is
// compared with these before it opens: by device and inode where both are
// there, else by the path made absolute with its links, "." and ".."
// resolved, so another spelling or a link to the file counts as the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace q5 {

enum class SWITCH_OUTPUT { comment_file, vm_image };

// Records that `which` writes the file at `path` in this run; an empty path
// forgets it. The switches are known before anything runs, so each is
// recorded as the run begins, before its file opens.
void note_switch_output(SWITCH_OUTPUT which, const std::string& path);
// The recorded switch output that a write to `path` would replace.
std::optional<SWITCH_OUTPUT> switch_output_at(const std::string& path);
// Forgets every switch output: a run records its own.
void forget_switch_outputs();

// The start of a refusal of another output at that file, as
// say_output_refused puts it after the path: "is the comment file of /%=".
std::string is_switch_output(SWITCH_OUTPUT which);
// What the operator may name in its place ("another comment file with
// /%="); empty where the name is not the operator's to choose.
std::string_view switch_output_alternative(SWITCH_OUTPUT which);

}  // namespace q5
