/*
 * Collects the command-line words into one stored list, expanding @ words from environment
 * variables or files and offering each "/" word to the setting overrides and switch handlers,
 * while marking the other words as inputs. driver_main runs init_program (reset hooks, settings
 * file, banner), then the default parameters and argv through add_argument, and only then
 * run_interpreter. That gathers the input words after the program path, checks that the first and
 * last files open, and derives the output names from the last file. It then hands the first file
 * to the installed runner. print_progress reports to the host and to standard error.
 */
#include "q5/core/host/Driver.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/Folders.h"
#include "q5/core/files/PathNames.h"
#include "q5/core/files/RunInputs.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/host/Settings.h"
#include "q5/core/host/Switches.h"

#ifndef Q5_BUILD_DATE
#define Q5_BUILD_DATE __DATE__
#endif

namespace q5 {

DriverFlags driver_flags;

namespace {

// `input` marks a word that collect_input_arguments copies into `inputs`, after the program path
// in slot 0.
struct StoredWord {
  std::string text;
  bool input;
};

// Every stored word, in the order it was met; word_texts is only a copy that stored_words rebuilds
// on each call.
std::vector<StoredWord> words;
std::vector<std::string> word_texts;
std::vector<std::string> inputs;
FileRunner file_runner;
INPUT_PREREADER input_prereader = nullptr;
RUN_END_REPORT run_end_report = nullptr;
ProgressSource current_progress_source = nullptr;
std::time_t start_time = 0;
// Depth of the @ expansions in progress, bounded by kMaxAtNesting; the Leave guard in
// expand_at_word lowers it again on every way out.
int at_nesting = 0;
// Alternates between '/' and '\\' on each terminal progress line.
char spinner = '/';
// The percentage of the last progress line written where standard error is
// not a terminal; -1 before the first.
int logged_percent = -1;

constexpr const char* kDriverHelp =
    "q5 <input[.c00,.prn,.ps,.pre,.eps]>\n\nOutput file: /o=<filenev>\n/notices print library copyright notices\n"
    "/pdf parse PDF file\n";

constexpr const char* kNotices =
    "zlib data compression library\n"
    "  Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler. Distributed under the zlib license.\n"
    "JPEG decoding: libjpeg-turbo\n"
    "  This software is based in part on the work of the Independent JPEG Group.\n"
    "  Copyright (C) 1991-2020 Thomas G. Lane, Guido Vollbeding; (C) 2009-2022 D. R. Commander.\n"
    "  Distributed under the IJG and modified BSD licenses.\n"
    "JPEG 2000 decoding: OpenJPEG\n"
    "  Copyright (c) 2002-2014, Universite catholique de Louvain (UCL), Belgium;\n"
    "  Copyright (c) 2002-2014, Professor Benoit Macq; and the OpenJPEG contributors.\n"
    "  Distributed under the 2-clause BSD license.\n";

[[noreturn]] void word_too_long(std::string_view what) {
  fatal_exit(std::string(what) + " is longer than " + std::to_string(kMaxWordLength) + " characters\n");
}

// Stores the word when there is room; the index of the stored copy, or -1.
long store_argument(std::string_view word) {
  // Past kMaxStoredWords a word is not stored, but add_argument still applies its switch or
  // setting; with index -1 it can never be marked as an input.
  if (words.size() >= kMaxStoredWords) return -1;
  // Empty words and words not starting with "/" or "@" count as inputs at once; a "/" word can
  // become one only later in add_argument.
  bool input = word.empty() || (word.front() != '/' && word.front() != '@');
  words.push_back({std::string(word), input});
  return static_cast<long>(words.size()) - 1;
}

}  // namespace

// Each line becomes one word through add_argument, so spaces stay inside it, and an empty line
// gives an empty word, which counts as an input. Returns false only when the file does not open; a
// line longer than kMaxWordLength ends the process.
bool add_file_lines(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::string line;
  for (;;) {
    line.clear();
    int c;
    bool any = false;
    while ((c = in.get()) != EOF) {
      any = true;
      if (c == '\n') break;
      if (line.size() == kMaxWordLength) word_too_long("A line of the file " + name);
      line += static_cast<char>(c);
    }
    // `any` separates a last line without a newline from the end of the file: "a\nb" gives "a" and
    // "b", while "a\n" gives only "a".
    if (!any) break;
    // A line is cut at its first CR or 0x1A byte, so "x.ps\r" becomes "x.ps".
    auto cut = line.find_first_of("\r\x1A");
    if (cut != std::string::npos) line.resize(cut);
    add_argument(line);
    if (c == EOF) break;
  }
  return true;
}

namespace {

// The name after @ is looked up first as an environment variable, whose value is split at spaces;
// only an empty name or a missing variable falls back to the lines of the file of that name.
void expand_at_word(std::string_view word) {
  std::string name(word.substr(1));
  if (at_nesting >= kMaxAtNesting)
    fatal_exit("The @ words nest more than " + std::to_string(kMaxAtNesting) + " deep at " + std::string(word) + "\n");
  ++at_nesting;
  struct Leave {
    ~Leave() { --at_nesting; }
  } leave;
  if (const char* value = name.empty() ? nullptr : std::getenv(name.c_str())) {
    std::string_view text(value);
    if (text.size() > kMaxWordLength) word_too_long("The environment variable " + name);
    split_arguments(text);
  } else {
    add_file_lines(name);  // a missing file is silently ignored
  }
}

bool driver_switches(std::string_view word, std::string_view value) {
  if (switch_matches(word, "/savevm")) {
    driver_flags.savevm = true;
  } else if (switch_matches(word, "/printargs")) {
    driver_flags.printargs = true;
  } else if (switch_matches(word, "/notices")) {
    out_printf("%s", kNotices);
    exit_with_status(kExitOk);
  } else if (switch_matches(word, "/o=")) {
    try {
      driver_flags.output_base_name = value.empty() ? std::string() : make_full_path(value, "", true);
      driver_flags.output_name_given = value.empty() ? std::string() : make_full_path(value, "", false);
    } catch (const PathTooLong& e) {
      fatal_exit(std::string(e.what()) + "\n");
    }
  } else if (switch_matches(word, "/pdf")) {
    driver_flags.pdf = true;
  } else {
    return false;
  }
  return true;
}

bool silent_switch(std::string_view word, std::string_view) {
  if (!switch_matches(word, "/silent")) return false;
  driver_flags.silent = true;
  return true;
}

// Leaves `inputs` and the installed runner, prereader, report and progress source as they are;
// init_program sets `inputs` before it runs the hooks.
void driver_reset() {
  words.clear();
  word_texts.clear();
  driver_flags = DriverFlags{};
  forget_run_inputs();
  at_nesting = 0;
  logged_percent = -1;
}

void print_banner() {
  err_printf("q5 - PostScript, PDF interpreter v2.8.001, %s\n", Q5_BUILD_DATE);
  err_printf("Nordquill Q5 for 64-bit Linux\n\n");
}

void print_argument_lists() {
  for (std::size_t i = 0; i < inputs.size(); ++i) out_printf("argv[%zu]: %s\n", i, inputs[i].c_str());
  for (std::size_t i = 0; i < words.size(); ++i) out_printf("swv[%zu]: %s\n", i, words[i].text.c_str());
}

}  // namespace

// The driver's switches are registered at 0 with the help text and /silent at 32001 without any;
// driver_reset runs at reset priority 1000.
void register_driver() {
  register_switch_handler(driver_switches, 0, kDriverHelp);
  register_switch_handler(silent_switch, 32001, nullptr);
  register_reset_hook(driver_reset, 1000);
}

// start_time is taken here, so the reported running time covers argument handling and every file
// run.
void init_program() {
  inputs.assign(1, platform::ProgramPath().string());
  words.clear();
  exit_status = 0;
  run_reset_hooks();
  start_time = std::time(nullptr);
  sync_settings_file(settings_file_path(), true);
  print_banner();
}

void add_argument(std::string_view word) {
  if (word.size() > kMaxWordLength) word_too_long("A command-line word");
  if (!word.empty() && word.front() == '@') {
    // The @ word is stored after the words it brought in, and since it begins with '@' it is never
    // an input.
    expand_at_word(word);
    store_argument(word);
    return;
  }
  long index = store_argument(word);
  // Plain words end here as inputs; only "/" words go on to the overrides and switches.
  if (word.empty() || word.front() != '/') return;
  bool overridden = apply_setting_override(word);
  // offer_switch is called even when the word overrode a setting, and either claim ends the word.
  if (offer_switch(word) || overridden) return;
  // A "/" word nobody claims is an absolute input path when such a file
  // exists, or when it reads as one (a second "/" after a folder name and
  // before any "="; "//" begins a setting): a missing file is then reported
  // as the missing input it is.
  std::size_t second_slash = word.find('/', 1);
  // "/home/x.ps" reads as a path (second slash at 5); "//key" does not (slash at 1), and neither
  // does "/o=/tmp/a" ('=' before the slash).
  bool reads_as_path = second_slash != std::string_view::npos && second_slash > 1 &&
                       word.substr(0, second_slash).find('=') == std::string_view::npos;
  if (reads_as_path || try_open_input_file(word)) {
    if (index >= 0) words[static_cast<std::size_t>(index)].input = true;
    return;
  }
  err_printf("Warning: unknown switch %.*s\n", static_cast<int>(word.size()), word.data());
}

// Only spaces separate words: runs of them and leading or trailing spaces give no empty words, and
// tabs stay inside a word.
void split_arguments(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at == line.size()) break;
    auto end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    add_argument(line.substr(at, end - at));
    at = end;
  }
}

// The reference returned is rebuilt by the next call.
const std::vector<std::string>& stored_words() {
  word_texts.clear();
  for (const StoredWord& w : words) word_texts.push_back(w.text);
  return word_texts;
}

const std::vector<std::string>& input_arguments() { return inputs; }

void collect_input_arguments() {
  inputs.resize(1);
  for (const StoredWord& w : words)
    if (w.input) inputs.push_back(w.text);
}

void set_file_runner(FileRunner runner) { file_runner = std::move(runner); }
void set_input_prereader(INPUT_PREREADER prereader) { input_prereader = prereader; }
void set_run_end_report(RUN_END_REPORT report) { run_end_report = report; }

void set_progress_source(ProgressSource source) { current_progress_source = source; }
ProgressSource progress_source() { return current_progress_source; }

int run_interpreter() {
  collect_input_arguments();
  // Slot 0 is the program path, so fewer than two entries means no input word was given.
  if (inputs.size() < 2) {
    print_help();
    fatal_exit("");
  }
  if (input_prereader) input_prereader(inputs);
  InputFile first = open_input_file(inputs[1]);
  // The last file is opened (and closed again) before anything runs, so a
  // missing one stops the run before the first file has done anything.
  std::string last_path = inputs.size() == 2 ? first.path() : open_input_file(inputs.back()).path();
  try {
    driver_flags.input_file_name = make_full_path(last_path, "", false);
    // The output base name follows the last input only when /o= gave none and /savevm is off.
    if (driver_flags.output_base_name.empty() && !driver_flags.savevm)
      driver_flags.output_base_name = make_full_path(last_path, "", true);
  } catch (const PathTooLong& e) {
    fatal_exit(std::string(e.what()) + "\n");
  }
  if (driver_flags.printargs) print_argument_lists();
  if (!file_runner) fatal_exit("The interpreter is not part of this build; no input file was run\n");
  int status = file_runner(first);
  raise_exit_status(status);
  if (run_end_report) run_end_report();
  out_printf("%% Running time: %s\n", running_time_text(std::time(nullptr) - start_time).c_str());
  return exit_status;
}

// 125 gives "2 minutes, 5 seconds", 120 gives "2 minutes", 45 gives "45 seconds" and 0 gives "0
// seconds".
std::string running_time_text(std::int64_t seconds) {
  std::string text;
  std::int64_t minutes = seconds / 60, rest = seconds % 60;
  if (minutes > 0) {
    text = std::to_string(minutes) + " minutes";
    if (rest != 0) text += ", ";
  }
  if (rest != 0 || seconds == 0) text += std::to_string(rest) + " seconds";
  return text;
}

// A total below 1 counts as 1. From 20,000,000 up the total is divided by 100 first, so
// position*100 is never formed: 10,000,000 of 40,000,000 gives 10,000,000/400,000 = 25. Below that
// 3 of 7 gives 300/7 = 42.
int progress_percent(std::int64_t position, std::int64_t total) {
  if (total < 1) total = 1;
  if (total >= 20000000) return static_cast<int>(position / (total / 100));
  return static_cast<int>(position * 100 / total);
}

// The leading carriage return rewrites one terminal line: (512, 1024, '/') gives "\r512 byte 50% /
// ".
std::string progress_text(std::int64_t position, std::int64_t total, char spinner_char) {
  return "\r" + std::to_string(position) + " byte " + std::to_string(progress_percent(position, total)) + "% " +
         spinner_char + " ";
}

std::string progress_log_line(std::int64_t position, std::int64_t total) {
  return std::to_string(position) + " byte " + std::to_string(progress_percent(position, total)) + "%\n";
}

void print_progress(std::int64_t position, std::int64_t total) {
  // /silent stops the host's progress calls as well as the console lines.
  if (driver_flags.silent) return;
  if (HostLink* host = host_link()) host->progress(position, total);
  if (::isatty(STDERR_FILENO)) {
    err_printf("%s", progress_text(position, total, spinner).c_str());
    spinner = spinner == '/' ? '\\' : '/';
  } else {
    // A log or a pipe keeps every carriage-return update on one endless
    // line: there each new percentage gets a whole line, and a report of
    // the same percentage none.
    const int percent = progress_percent(position, total);
    if (percent == logged_percent) return;
    logged_percent = percent;
    err_printf("%s", progress_log_line(position, total).c_str());
  }
  std::fflush(stderr);
}

int driver_main(int argc, char** argv) {
  // A reader that went away (the host, a pipe) is a write error, never the
  // end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  install_ctrl_c_handler();
  start_heartbeat_thread();
  int status = run_protected([&] {
    init_program();
    // The default parameters from the settings come before the argv words, so the argv words
    // follow them in the stored list.
    split_arguments(program_settings.default_parameters);
    for (int i = 1; i < argc; ++i) add_argument(argv[i]);
    return run_interpreter();
  });
  // The host hears the final status before the last flush of the text channels.
  if (HostLink* host = host_link()) host->done(status);
  flush_console();
  return status;
}

}  // namespace q5
