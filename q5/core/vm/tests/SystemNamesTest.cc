/*
 * Checks the built-in system name table against the name records made from it, and against
 * Ghostscript's binary-token name table. make_system_names must run first. Each slot with text
 * must then have a record whose index is its slot, found by text through name_find and through
 * system_name_index. An empty slot must have no record. No text may appear twice.
 */
#include "q5/core/vm/SystemNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "q5/core/tests/ScanTestSupport.h"

namespace q5::testing {
namespace {

class SystemNamesTest : public ObjectsTest {};

TEST_F(SystemNamesTest, EveryEntryTakesItsPositionAsIndex) {
  make_system_names();
  std::set<std::string> seen;
  int made = 0;
  for (int i = 0; i < SYSTEM_NAME_COUNT; ++i) {
    const char* text = system_names[i];
    NAMEREC* n = system_name(i);
    // An empty string marks an unused slot, which must map to no record.
    if (!*text) {
      EXPECT_EQ(n, nullptr) << i;
      continue;
    }
    ++made;
    EXPECT_TRUE(seen.insert(text).second) << "twice: " << text;
    ASSERT_NE(n, nullptr) << i;
    EXPECT_EQ(n->index, i);
    EXPECT_EQ(n->view(), text);
    EXPECT_EQ(name_find(text, std::strlen(text)), n);
    EXPECT_EQ(system_name_index(text), i);
  }
  // Counts only the non-empty slots: the used slots before the gap at 226..255, plus those from
  // 256 on.
  EXPECT_EQ(made, 226 + 851);
  EXPECT_TRUE(system_names[225][0] && !system_names[226][0] && !system_names[255][0] && system_names[256][0]);
  EXPECT_STREQ(system_names[256], "=");
  EXPECT_EQ(system_name_index("%%DSCDict") > 255, true);
  // Other names go on counting down; the built-in ones took no numbers.
  std::int32_t counter = name_index_counter();
  EXPECT_LT(counter, 0);
  // A name added after start-up takes the index one below the counter as read; if the counter is
  // -5, the new name gets -6.
  EXPECT_EQ(name_lookup_or_add("not-built-in")->index, counter - 1);
  EXPECT_EQ(system_name(-1), nullptr);
  // Indices outside 0..SYSTEM_NAME_COUNT-1 give no record rather than reading past the table.
  EXPECT_EQ(system_name(SYSTEM_NAME_COUNT), nullptr);
}

TEST_F(SystemNamesTest, BinaryEncodingTableAgreesWithGhostscript) {
  ASSERT_TRUE(have_ghostscript()) << "Ghostscript is needed as the oracle: install the Debian package ghostscript";
  // Binary token 145 names a literal system name by its index.
  std::string out = run_ghostscript(
      "0 1 225 { 2 string dup 0 145 put dup 1 4 -1 roll put token pop exch pop = } for\n");
  std::string want;
  for (int i = 0; i < BINARY_SYSTEM_NAMES; ++i) want += std::string(system_names[i]) + "\n";
  EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace q5::testing
