// The parameters of one run page, or the job's default: how the page is
// sized and placed in its cell, its bleed and its shingling. Their text
// form is one line of a job section:
//
//   RunPageParams 1 2 10.5 0 0 0 1 5 0 0 0 0 0 0
//
// the keyword, the version 1, then the thirteen fields in declaration
// order; integer fields are truncated toward zero, reals are written in
// their shortest form that reads back to the same value.
#pragma once

#include <string>
#include <string_view>

namespace tessel {

class CKeywordReader;

struct RunPageParams {
  // 0: trim size and position from the page; 1: size from the template,
  // position from the page; 2: size from the template, position from the
  // four trim fields (odd and even run positions).
  int trimMode = 0;
  double oddTrimLeft = 0;
  double oddTrimBottom = 0;
  double evenTrimLeft = 0;
  double evenTrimBottom = 0;
  // The even-page position follows the odd-page position (the job applies
  // it when the default parameters are set).
  int evenSameAsOdd = 1;
  double bleed = 5.0;  // mm
  int disableShingling = 0;
  // 0 none; 1 a step per sheet of paper; 2 creep from outmost to inmost.
  int shinglingMode = 0;
  double shinglingStep = 0;
  double inmostCreep = 0;
  double outmostCreep = 0;
  // Mode 1: 0 correction at the inner pages, 1 at the outer, 2 at both.
  int stepCorrection = 0;

  friend bool operator==(const RunPageParams&, const RunPageParams&) = default;

  // The longest parameter line that is kept; the rest is dropped.
  static constexpr std::size_t kMaxLine = 999;

  // The text form, without a line end.
  std::string Line() const;
  // Parses the text form. A wrong keyword or version, or a missing, non-
  // numeric or out-of-range value, returns false; the fields stored before
  // it keep their new values, the others keep theirs. Reals must lie within
  // the lengths a sheet can have, integers within int.
  bool Parse(std::string_view text);
  // Leaves the rest of the reader's current line, reads the next line and
  // parses it; false at the end of input or when the parse fails.
  bool ReadLine(CKeywordReader& reader);
};

}  // namespace tessel
