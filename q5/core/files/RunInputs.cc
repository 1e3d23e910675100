/*
 * Records each input file's device and inode on the first names_an_input call and compares paths
 * against that record. forget_run_inputs empties the record, so the next call learns the inputs
 * afresh. say_output_refused writes a refusal through err_puts.
 */
#include "q5/core/files/RunInputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "q5/core/files/InputFiles.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Driver.h"

namespace q5 {

namespace {

std::vector<std::pair<dev_t, ino_t>> input_identities;
bool inputs_learnt = false;

void learn_inputs() {
  std::vector<std::string> names = {driver_flags.input_file_name};
  const std::vector<std::string>& arguments = input_arguments();
  if (arguments.size() > 1) names.insert(names.end(), arguments.begin() + 1, arguments.end());
  for (const std::string& name : names) {
    struct stat found {};
    // An input that cannot be opened or whose fstat fails is skipped without a message, so no
    // output path will ever match it.
    if (std::optional<InputFile> f = try_open_input_file(name); f && ::fstat(f->fd(), &found) == 0)
      input_identities.emplace_back(found.st_dev, found.st_ino);
  }
  inputs_learnt = true;
}

}  // namespace

bool names_an_input(const std::string& path) {
  struct stat target {};
  // A path that does not exist cannot be an input: false, and the inputs are not learnt yet.
  if (::stat(path.c_str(), &target) != 0) return false;
  if (!inputs_learnt) learn_inputs();
  return std::find(input_identities.begin(), input_identities.end(), std::pair(target.st_dev, target.st_ino)) !=
         input_identities.end();
}

void forget_run_inputs() {
  input_identities.clear();
  inputs_learnt = false;
}

void say_output_refused(const std::string& path, std::string_view reason) {
  err_puts("Cannot create output file: " + path + " " + std::string(reason) + "\n");
}

}  // namespace q5
