// The token scanner: turns the bytes of a stream into PostScript objects
// (strings in their three notations, names, numbers with radix, procedures
// and the bracket names), and a second entry reads PDF object syntax for the
// PDF reader. It also echoes comments when asked and offers
// document-structuring comments to PostScript procedures kept in the
// dictionary "%%DSCDict".
//
// Tokens are pushed on the operand stack. Procedures are built without
// recursion: every open brace leaves a mark and its position on the operand
// stack, so the nesting depth is bounded by the stack, never by the C stack.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "q5/core/filters/Filter.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

// Longest name or number token, and longest scanned string.
constexpr int MAX_TOKEN_CHARS = 127;
constexpr int MAX_SCANNED_STRING = 65535;
// Bytes of a comment kept after its percent sign.
constexpr int MAX_COMMENT_CHARS = 254;

// The binary object format (0-4); with a non-zero format the bytes 128-159
// start binary tokens. Kept with the save state; cleared by the parameters'
// reset and set to 2 by the driver.
extern int object_format;
// Packing mode (setpacking): scanned procedures become read-only packed
// arrays while it is true.
extern bool packing_mode;

struct SCANNER {
  FILTER* input = nullptr;   // the current input stream
  int depth = 0;             // procedure nesting while a procedure is scanned
  bool execute_immediately = false;  // set by binary object sequences
  bool echo_comments = false;        // switch "/%"
  std::FILE* comment_file = nullptr;  // switch "/%="
};
extern SCANNER scanner;

// What other parts of the interpreter provide to the scanner. Until they are
// installed, a document-structuring procedure is not run and a binary token
// is a syntaxerror.
struct SCANNER_HOOKS {
  // Runs an object to completion through the execution loop.
  void (*execute)(const OBJ& obj) = nullptr;
  // Reads a binary token or object sequence starting with byte `first` and
  // pushes it; returns whether it pushed a token.
  bool (*binary_token)(FILTER* input, int first) = nullptr;
};
extern SCANNER_HOOKS scanner_hooks;

// The offending object the scanner chose for its last error (the partial
// string, the unclosed procedure, the name of "//name"), which the execution
// loop reports instead of the current object. take_ clears it.
void set_offending_object(const OBJ& o);
bool take_offending_object(OBJ* out);

// Skips white space and comments; returns the first other byte (consumed),
// or -1 at end of data.
int skip_space_and_comments();

// Reads one token from the current input stream and pushes it; false (and
// nothing pushed) at end of data.
bool scan_next_token();
// Scans one token from the stream (it becomes the current input).
bool scan_token_from_file(FILTER* stream);
// Reads one PDF token from the current input stream: false at end of data,
// else true with the object pushed. "<<" and "[" push marks, ">>" and "]"
// build the dictionary or array from them.
bool scan_data_token();

// The number a token of PostScript syntax stands for (xINT or REAL); false
// when the text is a name. limitcheck for a real beyond the range of reals.
bool parse_number(const char* text, int length, OBJ* out);
// The same for PDF syntax, which reads numbers as the C library does.
bool parse_pdf_number(const char* text, int length, OBJ* out);

// A new procedure (or packed procedure when packing is on) from the objects
// above the mark at operand position `mark_index` (0 = bottom); the mark and
// the objects are popped.
OBJ close_procedure(std::int32_t mark_index);

// Registers the comment switches ("/%", "/%=", "/qa", "/qn") and the
// scanner's reset hook.
void register_scanner();
// The scanner's reset: overwrite answer forgotten, comment echo off, the
// negative name index counter back to 0.
void scanner_reset();
// Opens the comment file that "/%=" named, as the run begins: the switch
// only takes the name, as it may come before the input it names. The run
// ends when the file is one of the run's inputs or the image "/savevm"
// writes (whatever the overwrite answer), when it exists and the overwrite
// answer does not let it be replaced, or when it cannot be created. Once
// open, it is recorded as the run's comment file, which no output of the
// run may replace (q5/core/files/SwitchOutputs.h).
void open_comment_file();
void close_comment_file();

}  // namespace q5
