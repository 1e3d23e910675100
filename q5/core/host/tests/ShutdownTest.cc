/*
 * Checks that shutting down the interpreter frees what a run built: operand stack storage, VM
 * blocks, the dictionary stack and interned names. It also checks that running out of memory
 * inside a protected run shuts down first and then yields the error status. The fixture clears
 * reset hooks around each test and removes the shutdown handler afterwards.
 */
#include "q5/core/host/Shutdown.h"

#include <gtest/gtest.h>

#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Exit.h"
#include "q5/core/tests/ObjectsTestSupport.h"

namespace q5 {
namespace {

class Shutdown : public testing::ObjectsTest {
protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    clear_reset_hooks();
    register_objects();
  }
  void TearDown() override {
    clear_reset_hooks();
    set_shutdown_handler(nullptr);
  }
};

TEST_F(Shutdown, LeavesNothingOfTheRun) {
  push_int(1);
  ps_push(make_string(100));
  name_lookup_or_add("somename");
  ASSERT_GT(vm_block_count(), 0u);
  shutdown_interpreter();
  EXPECT_EQ(op_count(), 0);
  EXPECT_EQ(opstack.store.capacity(), 0u);
  EXPECT_EQ(vm_block_count(), 0u);
  EXPECT_EQ(vm_used_total(), 0);
  EXPECT_EQ(dictstack_count(), 0);
  EXPECT_EQ(name_find("somename", 8), nullptr);
  EXPECT_EQ(name_cache_generation, 0u);
}

TEST_F(Shutdown, OutOfMemoryShutsDownAndExitsWithOne) {
  EXPECT_EXIT(
      {
        int status = run_protected([] {
          out_of_memory();
          return 0;
        });
        // The shutdown ran before the run ended.
        std::exit(status == kExitError && vm_block_count() == 0 ? 1 : 3);
      },
      ::testing::ExitedWithCode(1), "Out of memory");
}

}  // namespace
}  // namespace q5
