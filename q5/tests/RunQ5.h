// q5 run as a child process on a program file, in a folder of the test's
// own with its own settings folder; what it printed is read back after it
// ended.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "q5/tests/TestFiles.h"

namespace q5_test {

// The two ways a job becomes a work file: the plain conversion and the main
// job's switches (the work file with its previews), as the converter runs it.
inline const std::vector<std::string> kWorkFilePaths[] = {{"/opdf"},
                                                          {"/colorseparation", "/r=2540", "/findtrim", "/ppdf"}};

struct Q5Run {
  std::string out;  // without the running-time line
  std::string err;
  int status = -1;  // the exit status, -1 when it did not exit
};

// Runs q5 with the arguments in `folder` (its working folder; the settings
// file goes to folder/config). XDG_CONFIG_HOME is the only variable changed.
// A run past `limit_seconds` is ended (status -1). `program` is the built
// q5 or a copy of it elsewhere.
inline Q5Run run_q5(const std::filesystem::path& folder, const std::vector<std::string>& args,
                    unsigned limit_seconds = 120, const std::string& program = Q5_BINARY) {
  std::filesystem::path out_file = folder / "q5.out", err_file = folder / "q5.err";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(out_file.c_str(), "w", stdout) ||
        !std::freopen(err_file.c_str(), "w", stderr) || ::chdir(folder.c_str()) != 0)
      ::_exit(127);
    // A q5 that hangs is ended (the alarm outlives exec), and the run fails.
    ::alarm(limit_seconds);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Q5Run r;
  int wstatus = 0;
  if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  r.err = read_file(err_file);
  std::string out = read_file(out_file);
  std::size_t at = out.find("% Running time: ");
  if (at != std::string::npos) out.erase(at, out.find('\n', at) + 1 - at);
  r.out = out;
  return r;
}

}  // namespace q5_test
