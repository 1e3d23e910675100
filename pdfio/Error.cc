/*
 * Turns each failure kind into a thrown PDFIO_ERROR_CODE value, and gives each code a short
 * English text for messages.
 */
#include "pdfio/Error.h"

#include "pdfio/Limits.h"

namespace PDFIO {

// The code itself is thrown, not an exception object, so handlers catch PDFIO_ERROR_CODE by value.
void ThrowError(PDFIO_ERROR_CODE code) { throw code; }
void ThrowIoError() { throw PDFIO_ERR_IO; }
void ThrowLimitError() { throw PDFIO_ERR_LIMIT; }
void ThrowRangeError() { throw PDFIO_ERR_RANGE; }
void ThrowStackOverflow() { throw PDFIO_ERR_STACK_OVERFLOW; }
void ThrowStackUnderflow() { throw PDFIO_ERR_STACK_UNDERFLOW; }
void ThrowSyntaxError() { throw PDFIO_ERR_SYNTAX; }
void ThrowTypeError() { throw PDFIO_ERR_TYPE; }
void ThrowUnsupported() { throw PDFIO_ERR_UNSUPPORTED; }
void ThrowInvalid() { throw PDFIO_ERR_INVALID; }

// Changing kMaxTokenChars stops the build until the text given below for PDFIO_ERR_NAME_TOO_LONG
// is changed to match.
static_assert(kMaxTokenChars == 127, "the text of PDFIO_ERR_NAME_TOO_LONG names the limit");

const char* ErrorText(PDFIO_ERROR_CODE code) {
  switch (code) {
    case PDFIO_ERR_IO: return "I/O error";
    case PDFIO_ERR_LIMIT: return "limit exceeded";
    case PDFIO_ERR_RANGE: return "value out of range";
    case PDFIO_ERR_STACK_OVERFLOW: return "stack overflow";
    case PDFIO_ERR_STACK_UNDERFLOW: return "stack underflow";
    case PDFIO_ERR_SYNTAX: return "syntax error or damaged file";
    case PDFIO_ERR_TYPE: return "wrong object type";
    case PDFIO_ERR_UNSUPPORTED: return "unsupported or missing";
    case PDFIO_ERR_INVALID: return "invalid structure";
    case PDFIO_ERR_NOT_WORK_FILE: return "not a work file";
    case PDFIO_ERR_NO_TRIM_INFO: return "no trim information";
    case PDFIO_ERR_NAME_TOO_LONG: return "a name longer than 127 bytes";
  }
  // Reached for any value outside the listed cases, such as 10 or an integer cast to the enum.
  return "unknown error";
}

}  // namespace PDFIO
