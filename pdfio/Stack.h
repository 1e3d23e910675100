// The process-wide operand stack on which every composite object is built:
// push a mark, push elements (or key/value pairs), MakeArray or MakeDict,
// then PopObject. The parsers leave their results here too.
//
// Errors in the middle of a build leave the entries pushed so far; a caller
// that catches an error pops back to its own depth (StackCount/PopTo) or
// calls ClearStack. Used from one thread only.
#pragma once

#include <cstdint>

#include "pdfio/Object.h"

namespace PDFIO {

void PushObject(const Object& object);  // raises PDFIO_ERR_STACK_OVERFLOW past the limit
void PushName(Name* atom);
void PushString(const char* text);
void PushInt(std::int32_t value);
void PushReal(double value);
void PushMark();
void PushBool(bool value);
void PushNull();

void Pop(int n);
void PopObject(Object& out);
void ClearStack();

void MakeArray();
void MakeDict(int extra);

void PushArrayElements(const Object& object);
void PushContents(Object& object);

// Entries on the stack now.
int StackCount();
// The entry `depth` places below the top (1 is the top); no checks.
Object& StackEntry(int depth);
// Pops entries until `count` remain (nothing when fewer are there).
void PopTo(int count);

// The entries a parse may use start at the floor. Resolving a reference in
// the middle of a parse loads (parses) another object on the same stack; the
// floor keeps that object's brackets and keywords from closing or consuming
// the entries of the parse it interrupted. Entries below it count as absent
// for MakeArray, MakeDict and the parsers' checks.
int StackFloor();
void SetStackFloor(int floor);

}  // namespace PDFIO
