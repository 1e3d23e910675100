// The process's private temporary folder: made with mkdtemp (mode 0700)
// below $TMPDIR or /tmp on first use, and removed with its contents when
// the process exits normally.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

const std::filesystem::path& PrivateTempFolder();

// A new, empty file in the private temporary folder whose name starts with
// `prefix` and ends with `suffix`; created with O_EXCL so it is never shared.
std::filesystem::path MakeTempFile(std::string_view prefix, std::string_view suffix);

}  // namespace platform
