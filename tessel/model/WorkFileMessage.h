// Why a work file did not open, or a page of it could not be written, in
// the words the user reads.
#pragma once

#include <stdexcept>
#include <string>

namespace tessel {

// The reason for a failure of OpenWorkFile (or CWorkFile::Open) with
// `code`: "the file does not exist", "permission denied", "it is not a
// file", "it is encrypted; decrypt it first", "it has no trim information:
// convert it with /findtrim", "it holds a name longer than 127 bytes, ...",
// "its page 2 is damaged (invalid structure)" for a work file that fails in
// one of its pages, else the PDF library's text for the code.
std::string WorkFileFailureReason(const std::string& path, int code);

// "<path>: <reason>", a line of the list of files that were not added.
std::string NotAddedLine(const std::string& path, int code);

// "The work file "<path>" cannot be opened: <reason>."
std::string WorkFileFailureMessage(const std::string& path, int code);

// A placed page of a work file that the sheet output cannot write: the PDF
// library's error `code` met in what the page brings (its content, its
// resources and all they reach). what() is the reason of a "cannot write"
// line: "page 2 of the work file "<path>" is damaged (invalid structure)".
class DamagedPageError : public std::runtime_error {
public:
  DamagedPageError(const std::string& path, int page, int code);
};

}  // namespace tessel
