/*
 * Checks the name table: each distinct byte text gets one record, found through a bucket hash and
 * a chain, with a descending index, a gc mark, reuse of static text and a sweep. Each test runs on
 * the ObjectsTest fixture, so name_lookup_or_add and its relatives work on a prepared VM. Records
 * are found again through name_find, name_buckets and for_each_name. The gc byte, set by hand or
 * by mark_names_permanent, decides what names_sweep keeps.
 */
#include "q5/core/vm/Names.h"

#include <gtest/gtest.h>

#include <string>

#include "q5/core/tests/ObjectsTestSupport.h"

namespace q5 {
namespace {

using testing::ObjectsTest;
using testing::status_of;

class Names : public ObjectsTest {};

TEST_F(Names, OneRecordPerText) {
  // Two texts built in different ways must land on one record, and the test compares the pointers
  // rather than the text.
  NAMEREC* a = name_lookup_or_add("moveto");
  NAMEREC* b = name_lookup_or_add(std::string("move") + "to");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->view(), "moveto");
  EXPECT_EQ(a->chars()[6], 0) << "the text keeps a NUL after it";
  EXPECT_EQ(a->hash, text_hash("moveto", 6));
  EXPECT_EQ(find_vm_block(a)->arena, GLOBAL_ARENA_0);
  EXPECT_EQ(name_find("lineto", 6), nullptr);
  // Lookup is case-sensitive, so changing a single letter gives a new record.
  EXPECT_NE(name_lookup_or_add("movetO"), a);
  // Texts with NUL bytes and the empty text are names too.
  NAMEREC* nul = name_lookup_or_add(std::string_view("a\0b", 3));
  EXPECT_EQ(nul->length, 3);
  EXPECT_NE(nul, name_lookup_or_add("a"));
  NAMEREC* empty = name_lookup_or_add("");
  EXPECT_EQ(empty, name_find("", 0));
}

TEST_F(Names, BucketsAndChains) {
  EXPECT_EQ(name_bucket("", 0), 0u);
  EXPECT_EQ(name_bucket("A", 1), 65u);
  // Worked bucket numbers: each step adds the next byte to 13 times the running value and masks to
  // 10 bits, so "AB" gives 66 + 845 = 911.
  EXPECT_EQ(name_bucket("AB", 2), (66u + 13u * 65u) & 0x3FF);
  // Many names in a few buckets: every one is found again.
  for (int i = 0; i < 5000; ++i) name_lookup_or_add("name" + std::to_string(i));
  for (int i = 0; i < 5000; ++i) {
    std::string t = "name" + std::to_string(i);
    NAMEREC* n = name_find(t.data(), t.size());
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->view(), t);
  }
  // A new record goes to the end of its chain.
  std::size_t bucket = name_bucket("name0", 5);
  NAMEREC* last = nullptr;
  // Walk the chain of name0's bucket to its current tail before anything is added.
  for (NAMEREC* n = vm_ptr<NAMEREC>(name_buckets()[bucket]); n; n = vm_ptr<NAMEREC>(n->next)) last = n;
  std::string probe;
  // Search for a new text that hashes into the same bucket as name0, so that adding it must extend
  // that chain.
  for (int i = 0;; ++i) {
    probe = "x" + std::to_string(i);
    if (name_bucket(probe.data(), probe.size()) == bucket) break;
  }
  NAMEREC* added = name_lookup_or_add(probe);
  EXPECT_EQ(vm_ptr<NAMEREC>(last->next), added);
}

TEST_F(Names, IndexesAndPermanence) {
  // Indexes count down from name_index_counter, and each new record takes the next lower value.
  // Marking names permanent does not reset the counter, as the third name shows.
  std::int32_t start = name_index_counter();
  NAMEREC* a = name_lookup_or_add("first-new");
  NAMEREC* b = name_lookup_or_add("second-new");
  EXPECT_EQ(a->index, start - 1);
  EXPECT_EQ(b->index, start - 2);
  EXPECT_EQ(a->gc, VM_FILL_BYTE) << "a new record is neither reached nor permanent";
  mark_names_permanent();
  EXPECT_EQ(a->gc, NAME_PERMANENT);
  EXPECT_EQ(name_lookup_or_add("third-new")->index, b->index - 1);
}

TEST_F(Names, StaticTextIsNotCopiedTwice) {
  const char* text = "GlobalFontDirectory";
  // A literal is copied into the static arena once. Text that already lies in the static arena,
  // like kept below, is used where it is. A dynamic lookup of the same text finds the same record.
  NAMEREC* n = name_lookup_or_add_static(text, 19);
  EXPECT_TRUE(in_static_arena(n->chars()));
  EXPECT_EQ(name_lookup_or_add_static(text, 19), n);
  EXPECT_EQ(name_lookup_or_add("GlobalFontDirectory"), n);
  char* kept = static_cast<char*>(static_arena_alloc(4));
  std::memcpy(kept, "abc", 4);
  EXPECT_EQ(name_lookup_or_add_static(kept, 3)->chars(), kept);
}

TEST_F(Names, SweepUnlinksUnreachedNames) {
  NAMEREC* keep = name_lookup_or_add("keep");
  NAMEREC* reached = name_lookup_or_add("reached");
  name_lookup_or_add("lost");
  keep->gc = NAME_PERMANENT;
  reached->gc = 5;
  std::size_t others = 0;
  for_each_name([&](NAMEREC* n) { others += (n != keep && n != reached) ? 1 : 0; });
  // names_sweep returns how many records it unlinked. That is every name except the permanent one
  // and the one whose gc byte equals the mark passed in, so it must match the count taken before
  // the sweep.
  EXPECT_EQ(names_sweep(5), others);
  EXPECT_EQ(name_find("lost", 4), nullptr);
  EXPECT_EQ(name_find("keep", 4), keep);
  EXPECT_EQ(name_find("reached", 7), reached);
}

TEST_F(Names, OverlongTextIsALimitcheck) {
  std::string t(65536, 'n');
  EXPECT_EQ(status_of([&] { name_lookup_or_add(t); }), E_limitcheck);
}

}  // namespace
}  // namespace q5
