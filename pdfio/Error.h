// The one error type of the PDF library. Every failure is thrown as a value
// of PDFIO_ERROR_CODE; callers catch it around whole operations.
#pragma once

#include <cstdint>

enum PDFIO_ERROR_CODE : std::int32_t {
  PDFIO_ERR_IO = 1,               // short write, closed stream, bad data inside a filter
  PDFIO_ERR_LIMIT = 2,            // a size or nesting limit exceeded (see pdfio/Limits.h)
  PDFIO_ERR_RANGE = 3,            // index or value out of range
  PDFIO_ERR_STACK_OVERFLOW = 4,   // the operand stack is full
  PDFIO_ERR_STACK_UNDERFLOW = 5,  // too few entries on the operand stack
  PDFIO_ERR_SYNTAX = 6,           // syntax error or damaged file structure
  PDFIO_ERR_TYPE = 7,             // an object of the wrong type
  PDFIO_ERR_UNSUPPORTED = 8,      // unsupported filter, or a required key is absent
  PDFIO_ERR_INVALID = 9,          // invalid structure, security, or value for the writer
  // 10 is unused; 11 to 13 are thrown by the work-file loader, never by the library.
  PDFIO_ERR_NOT_WORK_FILE = 11,
  PDFIO_ERR_NO_TRIM_INFO = 12,   // a page without /TrimInfo: converted without the trim finder
  PDFIO_ERR_NAME_TOO_LONG = 13,  // the library's PDFIO_ERR_LIMIT for a name past kMaxTokenChars bytes
};

namespace PDFIO {

[[noreturn]] void ThrowError(PDFIO_ERROR_CODE code);
[[noreturn]] void ThrowIoError();
[[noreturn]] void ThrowLimitError();
[[noreturn]] void ThrowRangeError();
[[noreturn]] void ThrowStackOverflow();
[[noreturn]] void ThrowStackUnderflow();
[[noreturn]] void ThrowSyntaxError();
[[noreturn]] void ThrowTypeError();
[[noreturn]] void ThrowUnsupported();
[[noreturn]] void ThrowInvalid();

// A short English description for messages ("PDFIO Error: %s").
const char* ErrorText(PDFIO_ERROR_CODE code);

}  // namespace PDFIO
