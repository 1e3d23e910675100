// The run's input files as the files they are. Nothing q5 writes, whoever
// named it (the operator with a switch, the default naming, the job's
// PostScript), may be one of them: a name can reach an input by another
// spelling, a link or a folder, so inputs and outputs are compared by
// device and inode, before the output is opened.
#pragma once

#include <string>
#include <string_view>

namespace q5 {

// Whether the existing file `path` is one of the run's input files: every
// input argument (the command line's and the host's input, each as the
// driver finds it, with the extension search) and the last input. The
// inputs are opened for reading only, once the driver has collected them,
// at the first call of the run; forget_run_inputs lets the next run learn
// its own.
bool names_an_input(const std::string& path);
void forget_run_inputs();

// The start of every refusal of an output that is an input; what follows
// it says who chose the name and what to do instead.
inline constexpr std::string_view kIsTheInput = "is the input file";

// "Cannot create output file: <path> <reason>" where the run's messages go:
// to the host's text when a host runs q5, so that its operator learns it.
void say_output_refused(const std::string& path, std::string_view reason);

}  // namespace q5
