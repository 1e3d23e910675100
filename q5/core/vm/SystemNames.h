// The built-in names: a fixed table whose name records are made first, each
// taking its table position as its index. Binary tokens refer to entries
// 0-225 by number, and the program's own code to the rest.
#pragma once

#include <string_view>

namespace q5 {

struct NAMEREC;

constexpr int SYSTEM_NAME_COUNT = 1109;
// Entries 0..BINARY_SYSTEM_NAMES-1 are the binary encoding's table.
constexpr int BINARY_SYSTEM_NAMES = 226;

extern const char* const system_names[SYSTEM_NAME_COUNT];

// Makes the record of every non-empty entry (the text is kept in the static
// arena, not in VM) with the entry's position as its index. Run on a fresh
// name table, before any other name is made.
void make_system_names();
// The record of an entry made by make_system_names; null for an empty one.
NAMEREC* system_name(int index);
// The position of a text in the table, or -1.
int system_name_index(std::string_view text);

}  // namespace q5
