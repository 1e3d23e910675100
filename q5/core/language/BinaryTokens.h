// The binary encoding of the language: binary tokens and binary object
// sequences read by the scanner (bytes 128-159 while the object format is
// not 0), sequences written by printobject and writeobject, and the encoded
// number strings of user paths.
#pragma once

#include <cstdint>
#include <string>

#include "q5/core/filters/Filter.h"
#include "q5/core/vm/Obj.h"

namespace q5 {

// Largest sequence body (records and strings, without the header) that is
// read, and therefore also the largest that is written.
constexpr std::int64_t MAX_SEQUENCE_BODY = 0x480000;
// Highest system-name index a sequence may refer to by number.
constexpr int MAX_SEQUENCE_SYSTEM_NAME = 480;
// Longest name text a sequence may hold.
constexpr int MAX_SEQUENCE_NAME_TEXT = 127;

// Reads the binary token that starts with `first` (128-159) from the input
// and pushes it; a binary object sequence also asks the execution loop to
// run it at once. Errors carry a description of the token as their
// offending object.
bool read_binary_token(FILTER* input, int first);

// The bytes of a binary object sequence holding obj with the tag in its
// top-level record, in the byte order of the object format (1-4).
// rangecheck for a tag outside 0..255; typecheck for objects without a
// binary form (dictionaries, packed arrays, files, operators ...);
// invalidaccess for strings and arrays that may not be read; limitcheck
// when the sequence would be longer than a reader accepts, which is also
// what a cyclic array gives, and for a name that a reader cannot take back
// (an empty text reads as a user-name reference, a text over 127 bytes is
// refused).
std::string build_binary_sequence(const OBJ& obj, std::int32_t tag, int format);

// Replaces the encoded number string on top of the operand stack by a mark
// and the numbers it holds (typecheck for a malformed string).
void push_number_string();

void op_setobjectformat(OBJ*);
void op_currentobjectformat(OBJ*);
void op_printobject(OBJ*);
void op_writeobject(OBJ*);

// Registers the operators and installs the scanner's binary-token reader.
void register_binary_tokens();

}  // namespace q5
