// Why a work file did not open, or a page of it could not be written, in
// the words the user reads.
#pragma once

#include <stdexcept>
#include <string>

namespace tessel {

// The reason for a failure of OpenWorkFile (or CWorkFile::Open) with
// `code`: "the file does not exist", "permission denied", "it is not a
// file", "it has no trim information: convert it with /findtrim", "it
// holds a name longer than 127 bytes, ...", else what the file is
// (ClassifyFile): "the file is empty", "it is a PostScript file: convert
// it with q5 first" (or an EPS file), "it is a PDF file, not a work file:
// ...", "it is encrypted; decrypt it first", "it is a damaged PDF file
// (<the PDF library's text for the code>)", and for a work file "its page 2
// is damaged (invalid structure)" when it fails in one of its pages, else
// "it is a damaged work file (<text>)".
std::string WorkFileFailureReason(const std::string& path, int code);

// A file that did not open as a work file (`code` the failure of its
// opening), as the lists of files not added and the File Browser name it:
// the reason, and whether it is no work file at all (IsNoWorkFile) rather
// than one that cannot be read.
struct NotAddedFile {
  std::string path;
  std::string reason;
  bool noWorkFile = false;
  // "<path>: <reason>", a line of the list of files that were not added.
  std::string Line() const { return path + ": " + reason; }
};
NotAddedFile NotAdded(const std::string& path, int code);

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
