// What the system's own tools say of a file, as the File Browser's tests
// expect its columns: `stat` for the size and modification time, `date`
// for the time in the list's format.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace tessel::test {

// A shell command's standard output, its last line feed removed.
inline std::string ShellOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

struct ColumnOracle {
  std::string size;      // whole kilobytes rounded up, "N KB"
  std::string modified;  // the modification time in `dateFormat`
};

// The Size and Modified texts of a file (links followed).
inline ColumnOracle SystemColumns(const std::filesystem::path& file, const std::string& dateFormat) {
  const std::string stat = ShellOutput("stat -L -c '%s %Y' '" + file.string() + "'");
  const std::size_t blank = stat.find(' ');
  const long long bytes = std::stoll(stat.substr(0, blank));
  return {std::to_string((bytes + 1023) / 1024) + " KB",
          ShellOutput("date -d @" + stat.substr(blank + 1) + " +'" + dateFormat + "'")};
}

}  // namespace tessel::test
