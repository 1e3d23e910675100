// Where things live: the program folder (read-only, beside the executable)
// and the per-user XDG folders for everything the user may change.
#pragma once

#include <filesystem>

namespace platform {

// The running executable and its folder, from /proc/self/exe.
std::filesystem::path ProgramPath();
std::filesystem::path ProgramFolder();

// $XDG_CONFIG_HOME (default ~/.config) and $XDG_DATA_HOME (default
// ~/.local/share); relative values are ignored, as the XDG rules ask.
std::filesystem::path XdgConfigHome();
std::filesystem::path XdgDataHome();

// The programs' own folders below those: <base>/Nordquill/Tessel.
// Not created here; EnsureFolder does that when something is written.
std::filesystem::path UserConfigFolder();
std::filesystem::path UserDataFolder();

// Creates the folder and its parents (mode 0700 for new ones); throws
// std::filesystem::filesystem_error on failure.
void EnsureFolder(const std::filesystem::path& folder);

}  // namespace platform
