// Running number programs in the harness: every error handler records the
// error's name and stops, so a failing program leaves its operands and
// "/!<error>" on the stack, and reals are written with the interpreter's own
// six-digit format (48-bit rounding noise does not show).
#pragma once

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "q5/core/language/Arithmetic.h"
#include "q5/core/language/Ctm.h"
#include "q5/core/language/RealFormat.h"
#include "q5/core/tests/PsHarness.h"

namespace q5::testing {

// An object as ==, but reals (also inside arrays) through format_real.
inline std::string number_text(const OBJ& o) {
  if (o.objtype() == REAL) return format_real(real_value(o));
  if (o.objtype() == ARRAY || o.objtype() == PACKEDARRAY) {
    std::string s = o.is_exec() ? "{" : "[";
    for (int i = 0; i < o.size; ++i) s += (i ? " " : "") + number_text(array_elements(o)[i]);
    return s + (o.is_exec() ? "}" : "]");
  }
  return ps_text(o);
}

// A fresh interpreter with the stand-in CTM at identity and the random seed 0.
inline void fresh_numbers() {
  fresh_interpreter();
  use_standin_ctm_holder();
  math_reset();
}

// Runs the program on the interpreter as it is; `exact` writes reals with
// every digit of their double.
inline std::string run_numbers(std::string_view program, bool exact = false) {
  std::string text = "errordict begin\n";
  for (int e = 1; e <= LAST_PS_ERROR; ++e)
    text += std::string("/") + error_name(e) + " { pop /!" + error_name(e) + " stop } def\n";
  text += "end\n{ ";
  text += program;
  text += "\n} stopped pop";
  int status = eval(text);
  if (status) return std::string("unwound ") + error_name(status);
  std::string s;
  for (int i = op_count(); i >= 1; --i)
    s += (s.empty() ? "" : " ") + (exact ? ps_text(*opnd(i)) : number_text(*opnd(i)));
  return s;
}

inline std::string calc(std::string_view program) {
  fresh_numbers();
  return run_numbers(program);
}

inline std::string exact(std::string_view program) {
  fresh_numbers();
  return run_numbers(program, true);
}

struct NumberCase {
  const char* program;
  const char* stack;
};

// ---- Agreement with Ghostscript ----

inline std::vector<std::string> split_words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

inline bool is_integer_word(const std::string& w) {
  return !w.empty() && w.find_first_not_of("-0123456789") == std::string::npos;
}

inline bool is_real_word(const std::string& w) {
  return !is_integer_word(w) && common::ParseDouble(w).has_value();
}

// Two words agree when equal, or when both are reals within Ghostscript's
// single precision (or both integers of one value).
inline bool same_word(const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return true;
  if (is_real_word(ours) != is_real_word(theirs)) return false;
  auto a = common::ParseDouble(ours), b = common::ParseDouble(theirs);
  if (!a || !b) return false;
  return std::abs(*a - *b) <= 1e-5 * std::max(1.0, std::max(std::abs(*a), std::abs(*b)));
}

// Our stack against Ghostscript's for the same program, word by word (the
// programs leave no strings with blanks). Brackets are kept apart.
inline bool same_stack(std::string ours, std::string theirs) {
  auto spaced = [](std::string s) {
    std::string out;
    for (char c : s) {
      if (c == '[' || c == ']' || c == '{' || c == '}') {
        out += ' ';
        out += c;
        out += ' ';
      } else {
        out += c;
      }
    }
    return out;
  };
  auto a = split_words(spaced(ours)), b = split_words(spaced(theirs));
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_word(a[i], b[i])) return false;
  return true;
}

// Ghostscript's results of the programs in one run, each on a clear stack
// after `setup`: "/!<name>" for a program that fails, else its stack in the
// form of the harness.
inline std::vector<std::string> ghostscript_results(const std::vector<std::string>& programs,
                                                    const std::string& setup) {
  std::string text;
  for (const std::string& p : programs)
    text += "clear " + setup + " { " + p +
            "\n} stopped { (!) print $error /errorname get == } { count array astore == } ifelse\n";
  std::string out = run_ghostscript(text);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("!/", 0) == 0)
      line = "/!" + line.substr(2);
    else if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
      line = line.substr(1, line.size() - 2);
    lines.push_back(line);
  }
  return lines;
}

// Expects Ghostscript to agree on every program: the same error, or the same
// stack.
inline void expect_ghostscript_agrees(const std::vector<std::string>& programs, const std::string& setup = "") {
  if (!have_ghostscript()) {
    ADD_FAILURE() << "Ghostscript is missing: install the Debian package ghostscript";
    return;
  }
  std::vector<std::string> theirs = ghostscript_results(programs, setup);
  ASSERT_EQ(theirs.size(), programs.size()) << "Ghostscript's output has another number of lines";
  for (std::size_t i = 0; i < programs.size(); ++i) {
    std::string ours = calc(programs[i]);
    if (ours.find("/!") != std::string::npos)
      EXPECT_EQ(theirs[i], ours.substr(ours.rfind("/!"))) << programs[i];
    else
      EXPECT_TRUE(same_stack(ours, theirs[i])) << programs[i] << ": ours " << ours << ", Ghostscript " << theirs[i];
  }
}

// The programs of a table, less those whose results the language leaves to
// the implementation.
template <std::size_t N>
std::vector<std::string> programs_of(const NumberCase (&table)[N], const std::set<std::string>& not_fixed = {}) {
  std::vector<std::string> out;
  for (const NumberCase& c : table)
    if (!not_fixed.count(c.program)) out.push_back(c.program);
  return out;
}

}  // namespace q5::testing
