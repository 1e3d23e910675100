// The garbage collector: what it keeps, what it frees, its counts, its
// operators, and marking that does not depend on the C stack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "q5/core/files/FileObjects.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/host/Console.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/tests/VmTestSupport.h"

namespace q5::testing {
namespace {

void define_user(const char* key, const OBJ& value) {
  dict_put(roots.userdict, name_obj(name_lookup_or_add(key)), value, NEED_WRITE);
}

void undefine_user(const char* key) { dict_remove(roots.userdict, name_obj(name_lookup_or_add(key)), NEED_WRITE); }

TEST(Collector, ThresholdAndReclaimOperators) {
  struct Case {
    const char* program;
    std::int32_t threshold;
  } cases[] = {
      {"100 setvmthreshold", 8192},     {"10000000 setvmthreshold", 500000}, {"-1 setvmthreshold", 40000},
      {"0 setvmthreshold", 8192},       {"123456 setvmthreshold", 123456},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vm_ps(c.program), "") << c.program;
    EXPECT_EQ(vm_modes.vm_threshold_param, c.threshold) << c.program;
    EXPECT_EQ(vm_modes.threshold, c.threshold) << c.program;
  }
  EXPECT_EQ(vm_ps("-2 setvmthreshold"), "-2 --setvmthreshold-- /rangecheck");
  EXPECT_EQ(vm_ps("3 vmreclaim"), "3 --vmreclaim-- /rangecheck");
  EXPECT_EQ(vm_ps("-3 vmreclaim"), "-3 --vmreclaim-- /rangecheck");
  EXPECT_EQ(vm_ps("(x) vmreclaim"), "(x) --vmreclaim-- /typecheck");

  // A negative mode stops automatic collections until 0 is given.
  vm_ps("-1 vmreclaim");
  EXPECT_EQ(vm_modes.threshold, INT32_MAX);
  eval("0 vmreclaim");
  EXPECT_EQ(vm_modes.threshold, 500000);
  eval("-2 vmreclaim");
  EXPECT_EQ(vm_modes.threshold, INT32_MAX);
}

TEST(Collector, ReclaimRunsACollectionAndClearsTheRequest) {
  vm_interpreter();
  std::uint8_t before = name_generation();
  eval("1 vmreclaim");
  EXPECT_EQ(name_generation(), (before + 1) & 0x7F);
  EXPECT_EQ(vm_modes.local_count + vm_modes.global_count, 0);
}

TEST(Collector, ThresholdRequestsACollectionThatThePollRuns) {
  vm_interpreter();
  eval("8192 setvmthreshold");
  std::uint8_t before = name_generation();
  // Each string counts towards the threshold; the loop's poll collects.
  eval("1 1 200 { pop (0123456789012345678901234567890123456789012345678901234567890123456789) pop } for");
  EXPECT_NE(name_generation(), before);
  EXPECT_LT(vm_modes.local_count + vm_modes.global_count, 8192 + 1000);
}

TEST(Collector, CountsEqualTheReachableBytes) {
  vm_interpreter();
  garbage_collect();
  const std::int64_t base = vm_used_total();
  garbage_collect();
  EXPECT_EQ(vm_used_total(), base);

  define_user("keep", null_obj());  // the key and its slot exist before the baseline
  garbage_collect();
  const std::int64_t with_key = vm_used_total();
  OBJ a = make_array(100, current_alloc_vm_byte());
  for (int i = 0; i < 100; ++i) array_elements(a)[i] = make_string(100);
  define_user("keep", a);
  make_string(5000);  // garbage
  garbage_collect();
  EXPECT_EQ(vm_used_total(), with_key + 100 * 8 + 100 * 104);

  define_user("keep", null_obj());
  garbage_collect();
  EXPECT_EQ(vm_used_total(), with_key);
}

TEST(Collector, LargeStringHasItsOwnBlockAndGivesItBack) {
  vm_interpreter();
  garbage_collect();
  std::size_t blocks = vm_block_count();
  OBJ s = make_string(9000);
  EXPECT_EQ(vm_block_count(), blocks + 1);
  EXPECT_EQ(find_vm_block(string_bytes(s))->size, 9000u);
  define_user("big", s);
  garbage_collect();
  EXPECT_EQ(vm_block_count(), blocks + 1);
  undefine_user("big");
  garbage_collect();
  EXPECT_EQ(vm_block_count(), blocks);
}

// The process's resident bytes.
std::int64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, pages = 0;
  statm >> size >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

// Freed memory is kept for reuse only up to a bound: once a job has freed
// the bulk of what it made (by a restore, or by dropping it for the
// collector) and a collection has run, most of its peak has gone back to
// the system.
TEST(Collector, FreedMemoryBeyondTheBoundGoesBackToTheSystem) {
  struct Case {
    const char* what;
    const char* build;
    int (*drop)();
  } cases[] = {
      // The restore runs from here: a program text would be made under the save.
      {"small arrays made under a save",
       "save /keep 2000 array def 0 1 1999 { keep exch [ 100 { 100 array } repeat ] put } for",
       [] { return run_framed([] { op_restore(nullptr); }); }},
      {"64 KB strings", "/keep 2560 array def 0 1 2559 { keep exch 65535 string put } for",
       [] { return eval("/keep 0 def"); }},
  };
  for (const Case& c : cases) {
    vm_interpreter();
    garbage_collect();
    const std::int64_t before = resident_bytes();
    ASSERT_EQ(eval(c.build), 0) << c.what;
    const std::int64_t grown = resident_bytes() - before;
    EXPECT_GT(grown, 120 << 20) << c.what << ": the job did not grow as meant";
    ASSERT_EQ(c.drop(), 0) << c.what;
    ASSERT_EQ(eval("1 vmreclaim"), 0) << c.what;
    EXPECT_LT(resident_bytes() - before, grown / 2) << c.what << ": grown by " << (grown >> 20) << " MB";
  }
}

TEST(Collector, UnreachedNamesLeaveTheTable) {
  vm_interpreter();
  OBJ garbage;
  dict_create(&garbage, 4, current_alloc_vm_byte());
  dict_put(garbage, name_obj("zz_only_in_garbage"), int_obj(1), NEED_WRITE);
  OBJ kept;
  dict_create(&kept, 4, current_alloc_vm_byte());
  dict_put(kept, name_obj("zz_in_kept_dict"), int_obj(1), NEED_WRITE);
  define_user("kept", kept);
  NAMEREC* permanent = name_lookup_or_add("zz_permanent");
  permanent->gc = NAME_PERMANENT;
  garbage_collect();
  EXPECT_EQ(name_find("zz_only_in_garbage", 18), nullptr);
  EXPECT_NE(name_find("zz_in_kept_dict", 15), nullptr);
  EXPECT_EQ(name_find("zz_permanent", 12), permanent);
  // A name made again after its record went is a new, working name.
  EXPECT_EQ(vm_ps("/zz_again 5 def zz_again"), "5");
}

TEST(Collector, MillionDeepNestingIsMarkedWithoutRecursion) {
  vm_interpreter();
  garbage_collect();
  const std::int64_t base = vm_used_total();
  define_user("deep", null_obj());
  garbage_collect();
  const std::int64_t with_key = vm_used_total();
  constexpr int depth = 1000000;
  OBJ chain = null_obj();
  for (int i = 0; i < depth; ++i) {
    OBJ a = make_array(1, current_alloc_vm_byte());
    array_elements(a)[0] = chain;
    chain = a;
  }
  define_user("deep", chain);
  garbage_collect();
  EXPECT_EQ(vm_used_total(), with_key + std::int64_t(depth) * 8);
  undefine_user("deep");
  garbage_collect();
  EXPECT_LE(vm_used_total(), with_key);
  EXPECT_GE(vm_used_total(), base);
}

OBJ from_callback;
void mark_from_callback(int) { gc_mark_object(from_callback); }

TEST(Collector, HeldObjectsAndCallbacksAreRoots) {
  vm_interpreter();
  from_callback = make_string(16);
  std::memcpy(string_bytes(from_callback), "callback-string!", 16);
  int slot = register_gc_mark_callback(gc_mark_callbacks, mark_from_callback);
  EXPECT_EQ(register_gc_mark_callback(gc_mark_callbacks, mark_from_callback), slot);
  run_framed([] {
    STACKOBJECT held(make_string(16));
    std::memcpy(string_bytes(held.obj), "held-by-C-code!!", 16);
    STACKOBJECT empty;
    garbage_collect();
    make_string(16);  // would reuse the memory if it had been freed
    EXPECT_EQ(std::string(reinterpret_cast<char*>(string_bytes(held.obj)), 16), "held-by-C-code!!");
  });
  garbage_collect();
  make_string(16);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(string_bytes(from_callback)), 16), "callback-string!");
  gc_mark_callbacks.fns.clear();
}

TEST(Collector, UnreachedStreamsOfTheLevelsAreClosed) {
  vm_interpreter();
  OBJ text = make_string_from_bytes("abc", 3);
  define_user("text", text);
  auto* reached = new_stream<STRINGSOURCE>(false, text);
  auto* dropped = new_stream<STRINGSOURCE>(false, text);
  push_file_object(reached);
  push_file_object(dropped);
  op_pop(1);
  garbage_collect();
  EXPECT_FALSE(reached->at_end());
  EXPECT_EQ(reached->getc(), 'a');
  // Closed after the sweep, its memory kept until the next collection.
  EXPECT_TRUE(dropped->at_end());
  op_pop(1);
}

TEST(Collector, InconsistentObjectIsAnUndefinedResult) {
  vm_interpreter();
  OBJ s = make_string(8);
  s.vm = 0x65;  // names a save level that is not open
  ps_push(s);
  ::testing::internal::CaptureStdout();
  int status = run_framed([] { garbage_collect(); });
  flush_console();
  std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, E_undefinedresult);
  EXPECT_NE(printed.find("OBJ bug, localsvl: 96"), std::string::npos) << printed;
  op_pop(1);
  garbage_collect();
}

}  // namespace
}  // namespace q5::testing
