// Save and restore: levels, the records of old contents, the global-VM rule,
// the checks that refuse a restore, the streams of undone levels, and a
// stress run of random programs with a collection at every poll.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/tests/CaseSample.h"
#include "q5/core/files/FileObjects.h"
#include "q5/core/files/ProcStreams.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/tests/VmTestSupport.h"

namespace q5::testing {
namespace {

struct Case {
  const char* program;
  const char* stack;
  int level;
};

const Case save_cases[] = {
    {"save save restore", "-savetype-", 1},
    {"save save restore restore", "", 0},
    // A save object of a level being undone may not stay on the stack.
    {"save save exch restore", "-savetype- -savetype- --restore-- /invalidrestore", 2},
    {"save restore save restore", "", 0},
    // The copy left on the stack belongs to the level being undone.
    {"save dup restore", "-savetype- -savetype- --restore-- /invalidrestore", 1},
    // A string made after the save would outlive its memory.
    {"save (made later) exch restore", "(made later) -savetype- --restore-- /invalidrestore", 1},
    {"save 5 dict begin restore countdictstack", "-savetype- --restore-- /invalidrestore 4", 1},
    {"save { restore 1 } exec", "-savetype- --restore-- /invalidrestore 1", 1},
    {"save 5 restore", "-savetype- 5 --restore-- /typecheck", 1},
    {"restore", "--restore-- /stackunderflow", 0},
    {"/a 1 def save /a 2 def restore a", "1", 0},
    {"/a 1 def save /a 2 def save /a 3 def restore a", "-savetype- 2", 1},
    {"save /b 1 def restore userdict /b known", "false", 0},
    {"save /b 1 def save /b 2 def restore b", "-savetype- 1", 1},
    {"true setglobal save false setglobal restore currentglobal", "true", 0},
    {"false setglobal save true setglobal restore currentglobal", "false", 0},
    {"(abc) gcheck 5 gcheck true setglobal (abc) gcheck save (def) gcheck exch restore", "false true true true", 0},
    {"27 { save pop } repeat save save", "-savetype- --save-- /limitcheck", 28},
    {"10000 setvmthreshold save 20000 setvmthreshold restore", "", 0},
};

TEST(Save, LevelsAndRecords) {
  for (const Case& c : save_cases) {
    EXPECT_EQ(vm_ps(c.program), c.stack) << c.program;
    EXPECT_EQ(save_level(), c.level) << c.program;
  }
  vm_ps("10000 setvmthreshold save 20000 setvmthreshold restore");
  EXPECT_EQ(vm_modes.vm_threshold_param, 10000);
}

TEST(Save, VmStatus) {
  vm_interpreter();
  eval("save vmstatus");
  std::int32_t maximum = opnd(1)->ivalue(), used = opnd(2)->ivalue();
  EXPECT_EQ(opnd(3)->ivalue(), 1);
  EXPECT_EQ(used, vm_used_total());
  EXPECT_EQ(maximum, (used | 0xFFFFF) + 0x400000);
}

// Global VM changes survive an inner restore but not the outermost one.
TEST(Save, GlobalRule) {
  EXPECT_EQ(vm_ps("true setglobal save save globaldict begin /g [ 1 (s) ] def end restore globaldict begin g end"),
            "-savetype- [1 (s)]");
  EXPECT_EQ(save_level(), 1);
  EXPECT_EQ(vm_ps("true setglobal save save globaldict begin /g [ 1 (s) ] def end restore "
                  "globaldict /g known exch restore globaldict /g known"),
            "true false");
  EXPECT_EQ(save_level(), 0);
  // A global value of level 0 changed under a save comes back.
  EXPECT_EQ(vm_ps("true setglobal globaldict begin /h 1 def end save save "
                  "globaldict begin /h 2 def end restore globaldict begin h end exch restore "
                  "globaldict begin h end"),
            "2 1");
}

TEST(Save, LocalFlagAndGlobalCells) {
  vm_interpreter();
  OBJ global_array = make_array(2, 0);
  OBJ* cell = array_elements(global_array);
  OBJ local_int = int_obj(7);
  local_int.vm = VM_LOCAL_VALUE | 0x20;
  save_store(cell, local_int);
  EXPECT_EQ(cell->vm & VM_LOCAL_VALUE, 0);
  EXPECT_EQ(cell->ivalue(), 7);
  OBJ local_string = make_string(3);
  ASSERT_TRUE(local_string.vm & VM_LOCAL_VALUE);
  EXPECT_EQ(run_framed([&] { save_store(cell, local_string); }), E_invalidaccess);
  EXPECT_EQ(cell->objtype(), xINT);
}

TEST(Save, DictionaryGrowthIsUndone) {
  vm_interpreter();
  DICTHDR before = *dict_header(roots.userdict);
  eval("save");
  for (int i = 0; i < 300; ++i)
    dict_put(roots.userdict, name_obj("zz" + std::to_string(i)), int_obj(i), NEED_WRITE);
  EXPECT_GT(dict_header(roots.userdict)->capacity, before.capacity);
  eval_outside_vm("restore");
  DICTHDR* after = dict_header(roots.userdict);
  EXPECT_EQ(after->capacity, before.capacity);
  EXPECT_EQ(after->count, before.count);
  EXPECT_EQ(after->slots, before.slots);
  EXPECT_EQ(after->vm_attribute, before.vm_attribute);
  EXPECT_EQ(std::memcmp(after, &before, sizeof(DICTHDR)), 0);
  EXPECT_EQ(vm_ps("userdict /zz5 known"), "false");
}

// The records keep the header and cells they will be played back into. A
// collection must still follow what those hold now when the dictionary or
// array is reached only later in the marking (here through holders in C
// code): a dictionary grown since the save keeps its new slots, a
// one-element array the object stored in it since.
TEST(Save, ACollectionFollowsRecordedHeadersAndCellsReachedLater) {
  vm_interpreter();
  eval("/d 1 dict def d /a (first) put /one 1 array def");
  const OBJ dict = user_value("d"), array = user_value("one");
  ASSERT_EQ(array.size, 1);
  // Nothing but the holders reaches them once the save is open.
  eval("userdict /d undef userdict /one undef");
  const auto text = [](const OBJ* o) {
    return o && o->objtype() == STRING ? std::string(reinterpret_cast<char*>(string_bytes(*o)), o->size)
                                       : std::string("-not a string-");
  };
  const int status = run_framed([&] {
    STACKOBJECT held_dict(dict), held_array(array);
    eval("save");
    ASSERT_EQ(save_level(), 1);
    constexpr int kKeys = 40;  // grows the one-slot dictionary several times
    for (int i = 0; i < kKeys; ++i) {
      const std::string v = "value " + std::to_string(i);
      dict_put(held_dict.obj, name_obj(name_lookup_or_add("k" + std::to_string(i))),
               make_string_from_bytes(v.data(), v.size()), NEED_WRITE);
    }
    array_put(&held_array.obj, 0, make_string_from_bytes("element", 7));
    garbage_collect();
    // Freed memory would be handed out again here.
    for (int i = 0; i < 200; ++i) std::memset(string_bytes(make_string(64)), 'x', 64);
    EXPECT_EQ(text(dict_get(held_dict.obj, name_obj(name_lookup_or_add("a")))), "first");
    for (int i = 0; i < kKeys; ++i)
      EXPECT_EQ(text(dict_get(held_dict.obj, name_obj(name_lookup_or_add("k" + std::to_string(i))))),
                "value " + std::to_string(i))
          << i;
    EXPECT_EQ(text(array_element(&held_array.obj, 0)), "element");
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(eval_outside_vm("restore"), 0);
  EXPECT_EQ(save_level(), 0);
  EXPECT_EQ(dict_header(dict)->count, 1u);
  EXPECT_EQ(text(dict_get(dict, name_obj(name_lookup_or_add("a")))), "first");
  EXPECT_EQ(array_element(const_cast<OBJ*>(&array), 0)->objtype(), NULLTYPE);
}

TEST(Save, RestoreClosesTheStreamsOfUndoneLevels) {
  vm_interpreter();
  eval("save true setglobal save");
  // Made in global VM (arena 1), so the inner restore leaves its memory.
  OBJ text = make_string_from_bytes("abc", 3);
  auto* s = new_stream<STRINGSOURCE>(false, text);
  register_open_stream(s);
  eval_outside_vm("false setglobal restore");
  EXPECT_EQ(save_level(), 1);
  EXPECT_TRUE(s->at_end());
  eval_outside_vm("restore");
  EXPECT_EQ(save_level(), 0);
}

// Closing a procedure target runs its procedure, and so possibly a
// collection, while restore closes the level's streams: the stream being
// closed (no longer reached from anywhere) must stay until it is closed.
TEST(Save, AStreamClosedByRestoreOutlivesACollectionInItsProcedure) {
  vm_interpreter();
  eval("/log 4 string def save { { pop } { pop log 0 100 put 1 vmreclaim } ifelse 8 string }");
  ASSERT_EQ(op_count(), 2);
  OBJ proc = *opnd(1);
  op_pop(1);
  auto* target = new_stream<PROCTARGET>(false, proc);
  register_open_stream(target);
  target->write("ab", 2);
  eval_outside_vm("restore");
  EXPECT_EQ(save_level(), 0);
  EXPECT_EQ(vm_ps_on_current("log 0 get"), "100");
}

TEST(Save, LastJobIsRestoredToLevelZero) {
  vm_interpreter();
  eval("/a 1 def save save /a 2 def");
  finish_last_job();
  EXPECT_EQ(save_level(), 0);
  EXPECT_EQ(op_count(), 0);
  EXPECT_EQ(user_value("a").ivalue(), 1);
}

// ---- Random programs, with and without a collection at every poll ----

std::string random_unit(std::mt19937& rng, int depth);

std::string random_proc(std::mt19937& rng, int depth) {
  std::string s = "{";
  int n = static_cast<int>(rng() % 6);
  for (int i = 0; i < n; ++i) s += " " + random_unit(rng, depth + 1);
  return s + " }";
}

std::string random_unit(std::mt19937& rng, int depth) {
  static const char* const units[] = {
      "1", "2", "7", "(ab)", "(xyz)", "dup", "pop", "exch", "add", "eq", "count", "save", "restore", "restore",
      "true setglobal", "false setglobal", "currentglobal", "gcheck", "/k1 (v1) def", "/k2 [ 3 (w) ] def", "k1", "k2",
      "k3", "5 dict begin", "end", "userdict /k2 known", "globaldict begin /k3 [ 1 (s) ] def end",
      "2 { (r) } repeat", "0 1 2 { pop } for", "1 vmreclaim", "[ 1 2 (z) ]", "clear", "save exch restore",
      "/k1 load", "currentdict /k4 (d) put",
  };
  std::size_t n = sizeof(units) / sizeof(units[0]);
  std::uint32_t r = rng() % (n + 3);
  if (r >= n && depth < 3) return random_proc(rng, depth) + (r == n ? " exec" : r == n + 1 ? " stopped" : " 2 exch repeat");
  return units[r % n];
}

std::string run_random(const std::string& program, bool every_poll) {
  vm_interpreter();
  set_collect_every_poll(every_poll);
  int status = eval(program);
  std::string stack = (status ? "unwound " + std::string(error_name(status)) + ": " : "") + stack_text();
  finish_last_job();
  set_collect_every_poll(false);
  return stack;
}

TEST(Save, RandomProgramsGiveTheSameResultsWithACollectionAtEveryPoll) {
  std::mt19937 rng(20261214);
  // Every program is drawn, so that a sample runs the same programs as a
  // full run.
  tessel::testing::CaseSample sample("random programs");
  for (int i = 0; i < 150; ++i) {
    std::string program;
    int n = 10 + static_cast<int>(rng() % 40);
    for (int j = 0; j < n; ++j) program += random_unit(rng, 0) + " ";
    if (!sample.take()) continue;
    std::string plain = run_random(program, false);
    std::string stressed = run_random(program, true);
    ASSERT_EQ(plain, stressed) << program;
    ASSERT_EQ(save_level(), 0);
  }
}

}  // namespace
}  // namespace q5::testing
