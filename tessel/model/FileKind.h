// What a file is that the operator offers as a work file, as far as its
// bytes tell: a refusal names a PostScript file as one to convert, not as
// a damaged file, and tells a PDF that was never converted from a work
// file that cannot be read.
#pragma once

#include <string>

namespace tessel {

enum class FileKind {
  kUnreadable,  // not there, no regular file, or not readable
  kEmpty,
  kPostScript,  // begins with "%!"; without a PDF header, also named .ps or .prn
  kEps,         // "%!PS-Adobe-n.n EPSF-n.n", the DOS binary EPS header, or named .eps
  kOther,       // no PDF header, no PostScript one and no PostScript name
  kDamagedPdf,  // a PDF header, but no structure to read: work file or not is unknown
  kEncrypted,   // a PDF whose trailer has /Encrypt
  kPdf,         // a PDF without the work-file stamp
  kWorkFile,    // a PDF with the work-file stamp
};

// Reads the head of the file, and for a PDF its structure (cross-reference
// data and trailer, not its objects).
FileKind ClassifyFile(const std::string& path);

// True for the kinds that are no work file at all, whatever damage: an
// empty file, PostScript, EPS, a PDF without the stamp, anything else.
bool IsNoWorkFile(FileKind kind);

}  // namespace tessel
