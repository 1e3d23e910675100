// What the Imposition tab says of one signature instance of a built job:
// its sequence number and name, and, for an instance the run list does not
// fill, how many of its page positions stay blank.
#pragma once

#include <string>

namespace tessel {

class Signature;

// The page positions of the instance's sheets, both sides, that lie past
// the end of a run list of `runPageCount` pages: the blanks that fill up
// an underfull signature (blanks of the run list itself are pages of it).
int BlankPagesPastRunList(const Signature& instance, int runPageCount);

// What follows the instance's sequence number and name ("3: S") when it has
// blanks to fill: " (8 blank pages)", " (1 blank page)"; else nothing.
std::string BlankPagesSuffix(const Signature& instance, int runPageCount);

}  // namespace tessel
