// One row of a name-matching table and its check through the public
// interface, shared by the tests of the library and of its book-file variant.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hueset/Hueset.h"

namespace hueset_test {

// The 16-bit amount of a whole percentage, as the books store it.
constexpr uint16_t Pct(int percent) { return static_cast<uint16_t>((percent * 65535 + 50) / 100); }

struct BookCase {
  const char* name;
  int result;            // -1, 0..3 process ink, 4 book colour
  int table;             // book index when matched
  // count - index in the book. 0 when the case cannot know it (the full
  // outside books are licensed data that a build may compile in): it is
  // then taken from the row that bears the stored name `element`.
  int position;
  const char* element;   // the stored name, or null to skip
  uint16_t c, m, y, k;
};

// The position of the first row of book `table` stored as `name` (count
// minus its index), read from the book itself, never from a match; 0 when
// no row bears the name.
inline int PositionOfRow(int table, const char* name) {
  EXPECT_NE(name, nullptr) << "a case without a position must name its row";
  if (!name || table < 0 || table >= COLOR_AllColorTable.count) return 0;
  const ColorTable* book = COLOR_AllColorTable.tables[table];
  for (int i = 0; i < book->count; ++i)
    if (std::string(book->elements[i].name) == name) return book->count - i;
  return 0;
}

inline void ExpectMatch(const BookCase& c) {
  SCOPED_TRACE(std::string("name \"") + c.name + "\"");
  int table = -7, position = -7;
  const ColorTableElement* element = nullptr;
  ASSERT_EQ(COLOR_FindColorElement(c.name, &table, &position, &element), c.result);
  double cmyk[4] = {-1, -1, -1, -1};
  ASSERT_EQ(COLOR_GetColorCMYK(c.name, &cmyk[0], &cmyk[1], &cmyk[2], &cmyk[3]), c.result);
  EXPECT_EQ(COLOR_IsProcessColor(c.name), c.result >= 0 && c.table == 0 ? 1 : 0);
  if (c.result < 0) {
    // Nothing matched: every output keeps what it held.
    EXPECT_EQ(table, -7);
    EXPECT_EQ(position, -7);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(cmyk[0] + cmyk[1] + cmyk[2] + cmyk[3], -4);
    return;
  }
  EXPECT_EQ(table, c.table);
  ASSERT_NE(element, nullptr);
  if (c.element) {
    EXPECT_STREQ(element->name, c.element);
  }
  EXPECT_EQ(position, c.position ? c.position : PositionOfRow(c.table, c.element));
  const uint16_t expected[4] = {c.c, c.m, c.y, c.k};
  const uint16_t stored[4] = {element->cyan, element->magenta, element->yellow, element->black};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(stored[i], expected[i]) << "ink " << i;
    EXPECT_EQ(cmyk[i], expected[i] * (1.0 / 65535)) << "ink " << i;
  }
}

}  // namespace hueset_test
