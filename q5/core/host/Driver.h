// The program driver: command-line words, the driver's own switches, the
// start of a run and its end-of-run report.
//
// Every word is handled the moment it arrives (switch handlers act while the
// command line is still being read). "@NAME" expands to the environment
// variable NAME split at blanks or, when it is not set, to the lines of the
// file NAME, one word per line; "/" words go to the setting overrides and the
// switch handlers; other words are input file names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "q5/core/files/InputFiles.h"

namespace q5 {

// At most this many words are stored (later words still reach the switch
// handlers but are neither stored nor taken as input names).
inline constexpr std::size_t kMaxStoredWords = 256;
// Longest word, environment value or @-file line; longer ones end the run
// with a message rather than being cut.
inline constexpr std::size_t kMaxWordLength = 16383;
// How deep @-words may expand into further @-words.
inline constexpr int kMaxAtNesting = 16;

struct DriverFlags {
  bool savevm = false;     // /savevm: build the VM from the first input
  bool printargs = false;  // /printargs
  bool pdf = false;        // /pdf: the last input is a PDF file
  bool silent = false;     // /silent: no progress reports
  // Full path without extension: from /o= or the last input file.
  std::string output_base_name;
  // The full path /o= gave, as given (empty without /o=): an output of that
  // very name is the user's to replace.
  std::string output_name_given;
  // Full path of the last input file, for the output naming.
  std::string input_file_name;
};
extern DriverFlags driver_flags;

// Registers the driver's switch handlers and reset hook.
void register_driver();

// The whole program after registration: start-up, the words, the run, the
// exit status. main calls this.
int driver_main(int argc, char** argv);

// Start-up: program path as input entry 0, reset hooks, settings file, banner.
void init_program();

void add_argument(std::string_view word);
// Cuts at blanks (runs of blanks count as one; other white space does not
// split) and adds each word.
void split_arguments(std::string_view line);
// Adds each line of the file as one word, blanks included; a line ends at
// its first CR, LF or Ctrl+Z. False when the file cannot be opened.
bool add_file_lines(const std::string& name);

// The stored words (statusdict "switches") and the input arguments
// (statusdict "args": entry 0 the program, then the input names).
const std::vector<std::string>& stored_words();
const std::vector<std::string>& input_arguments();
void collect_input_arguments();

// What runs the input files once the driver has checked them: given the
// first input file, open, returns 0 or the status of a failed run. The
// interpreter installs it; without one the run ends with a message.
using FileRunner = std::function<int(InputFile& first)>;
void set_file_runner(FileRunner runner);

// What reads the input files before any of them runs (the page size taken
// from their structuring comments); given the input arguments, entry 0 the
// program.
using INPUT_PREREADER = void (*)(const std::vector<std::string>& inputs);
void set_input_prereader(INPUT_PREREADER prereader);

// What the run says at its end, before the running time: the page
// device's count of the pages a failing EndPage kept back. The page
// selection, which may end the run before that point, says it there.
using RUN_END_REPORT = void (*)();
void set_run_end_report(RUN_END_REPORT report);

int run_interpreter();

// "N seconds", "N minutes", "N minutes, N seconds" (the text after
// "% Running time: ").
std::string running_time_text(std::int64_t seconds);
int progress_percent(std::int64_t position, std::int64_t total);
// The console progress line "\r<position> byte <percent>% <spinner> ".
std::string progress_text(std::int64_t position, std::int64_t total, char spinner);
// The progress line where standard error is not a terminal:
// "<position> byte <percent>%\n".
std::string progress_log_line(std::int64_t position, std::int64_t total);
// Reports progress to the host and on standard error (not under /silent):
// on a terminal as the one line rewritten in place, elsewhere as a whole
// line for each new percentage.
void print_progress(std::int64_t position, std::int64_t total);

// Where the execution loop's progress reports take the position and the
// total from while an input file runs: the file runner installs one that
// knows the whole file's length (a stream only knows what it has buffered).
// Without one the loop asks the stream being scanned.
struct ProgressReading {
  std::int64_t position;
  std::int64_t total;
};
using ProgressSource = ProgressReading (*)();
void set_progress_source(ProgressSource source);
ProgressSource progress_source();

}  // namespace q5
