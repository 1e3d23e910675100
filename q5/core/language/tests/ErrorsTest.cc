/*
 * Checks the error module: the fixed mapping from status code to error name, that each raise_ and
 * error_ function unwinds with its own code, how nested execution frames catch and pass on an
 * unwinding, how STACKOBJECTs join the innermost frame's list, and what a raise does with no frame
 * open. status_of runs a callable inside a frame and returns the status it unwound with, or 0 when
 * it returned normally. Each test here relies on that frame being visible through exec_root while
 * the callable runs and being closed again once status_of returns.
 */
#include "q5/core/language/Errors.h"

#include <gtest/gtest.h>

#include <vector>

#include "q5/core/host/Exit.h"
#include "q5/core/tests/ObjectsTestSupport.h"

namespace q5 {
namespace {

using testing::status_of;

// Codes below 1 and above 33 both fall back to "unknownerror"; codes 31 to 33 are the unwinding
// statuses, whose names begin with '@'.
TEST(Errors, NamesInTheirFixedOrder) {
  EXPECT_STREQ(error_name(1), "configurationerror");
  EXPECT_STREQ(error_name(E_invalidaccess), "invalidaccess");
  EXPECT_STREQ(error_name(16), "limitcheck");
  EXPECT_STREQ(error_name(23), "typecheck");
  EXPECT_STREQ(error_name(30), "VMerror");
  EXPECT_STREQ(error_name(31), "@terminated");
  EXPECT_STREQ(error_name(32), "@exiting");
  EXPECT_STREQ(error_name(33), "@stopping");
  EXPECT_STREQ(error_name(0), "unknownerror");
  EXPECT_STREQ(error_name(34), "unknownerror");
}

// Each raiser runs in its own frame through status_of, so a raise that carried the wrong code, or
// none, shows up as a mismatch for that row alone. The error_ forms are checked to carry the same
// codes as the raise_ forms of 1, 8, 16, 18, 23 and 24.
TEST(Errors, RaisersCarryTheirCodes) {
  struct Case {
    void (*raise)();
    int status;
  } cases[] = {
      {raise_configurationerror, 1}, {raise_dictstackoverflow, 3}, {raise_dictstackunderflow, 4},
      {raise_execstackoverflow, 5},  {raise_invalidaccess, 8},     {raise_invalidexit, 10},
      {raise_invalidfileaccess, 11}, {raise_invalidfont, 12},      {raise_invalidrestore, 14},
      {raise_ioerror, 15},           {raise_limitcheck, 16},       {raise_nocurrentpoint, 17},
      {raise_rangecheck, 18},        {raise_stackunderflow, 20},   {raise_syntaxerror, 21},
      {raise_typecheck, 23},         {raise_undefined, 24},        {raise_undefinedfilename, 25},
      {raise_undefinedresult, 27},   {raise_unmatchedmark, 28},    {raise_unregistered, 29},
      {raise_terminated, 31},        {raise_exiting, 32},          {raise_stopping, 33},
      {error_configurationerror, 1}, {error_invalidaccess, 8},     {error_limitcheck, 16},
      {error_rangecheck, 18},        {error_typecheck, 23},        {error_undefined, 24},
  };
  for (const Case& c : cases) EXPECT_EQ(status_of(c.raise), c.status);
}

// Besides unwinding, raise_stackoverflow lifts the operand stack limit by 256 (a max of 100000
// becomes 100256) so the handler has room to push; the old limit is put back so later tests see
// the usual one.
TEST(Errors, StackoverflowMakesRoomForTheHandler) {
  std::int32_t before = opstack.max;
  EXPECT_EQ(status_of(raise_stackoverflow), E_stackoverflow);
  EXPECT_EQ(opstack.max, before + 256);
  opstack.max = before;
}

// A rangecheck raised in the inner body is caught by the inner status_of, raised again with
// raise_ps_error, and caught by the outer one; the trail records that order.
TEST(Errors, NestedFramesCatchAndRethrow) {
  std::vector<std::string> trail;
  // No frame is open between tests; each status_of opens one whose prev points at the frame around
  // it.
  EXPECT_EQ(exec_root(), nullptr);
  int outer = status_of([&] {
    EXECROOT* outer_frame = exec_root();
    int inner = status_of([&] {
      EXPECT_NE(exec_root(), outer_frame);
      EXPECT_EQ(exec_root()->prev, outer_frame);
      trail.push_back("inner body");
      raise_rangecheck();
    });
    // The inner frame is closed by the time its owner sees the status.
    EXPECT_EQ(exec_root(), outer_frame);
    trail.push_back("inner caught " + std::string(error_name(inner)));
    // Undo, then pass the unwinding on.
    raise_ps_error(inner);
  });
  trail.push_back("outer caught " + std::string(error_name(outer)));
  EXPECT_EQ(exec_root(), nullptr);
  EXPECT_EQ(trail, (std::vector<std::string>{"inner body", "inner caught rangecheck", "outer caught rangecheck"}));
  // A frame that handles the status ends the unwinding there.
  int handled = status_of([] {
    int s = status_of(raise_stopping);
    EXPECT_EQ(s, U_stopping);
  });
  EXPECT_EQ(handled, 0);
}

// An exception that is not a language error, here ExitRequest, is not turned into a status: it
// leaves status_of as it is, and the frame is closed all the same.
TEST(Errors, OtherExceptionsPassThroughFrames) {
  bool passed = false;
  try {
    status_of([] { throw ExitRequest{7}; });
  } catch (const ExitRequest& r) {
    passed = r.status == 7;
  }
  EXPECT_TRUE(passed);
  EXPECT_EQ(exec_root(), nullptr);
}

// Each STACKOBJECT constructor puts itself at the head of the innermost frame's list, linking to
// the old head; its destructor takes it off again when its scope ends.
TEST(Errors, StackObjectsLinkIntoTheInnermostFrame) {
  status_of([] {
    EXECROOT* frame = exec_root();
    STACKOBJECT a(int_obj(1));
    EXPECT_EQ(frame->stack, &a);
    {
      // A default-built STACKOBJECT holds an object of EMPTY_HOLDER_TYPE.
      STACKOBJECT b;
      EXPECT_EQ(b.obj.type, EMPTY_HOLDER_TYPE);
      EXPECT_EQ(frame->stack, &b);
      EXPECT_EQ(b.link, &a);
      // c joins the nested frame's list only, and raise_typecheck unwinds that frame without
      // moving the outer head off b.
      status_of([&] {
        STACKOBJECT c(int_obj(3));
        EXPECT_EQ(exec_root()->stack, &c);
        EXPECT_EQ(frame->stack, &b) << "a nested frame keeps its own list";
        raise_typecheck();
      });
      EXPECT_EQ(frame->stack, &b);
    }
    EXPECT_EQ(frame->stack, &a);
  });
}

// Each raise runs in a child process with no frame open; it must print "Fatal: <name>" and exit
// with code 1.
TEST(ErrorsDeathTest, NoFrameIsFatal) {
  EXPECT_EXIT(raise_exiting(), ::testing::ExitedWithCode(1), "Fatal: @exiting");
  EXPECT_EXIT(raise_stopping(), ::testing::ExitedWithCode(1), "Fatal: @stopping");
  EXPECT_EXIT(raise_typecheck(), ::testing::ExitedWithCode(1), "Fatal: typecheck");
}

// Under run_protected an unframed raise still prints the fatal message, but run_protected hands
// kExitError back to its caller; the child maps that to 42 so the test tells this path apart from
// a plain exit with 1.
TEST(ErrorsDeathTest, NoFrameInsideAProtectedRunEndsItWithOne) {
  EXPECT_EXIT(
      {
        int status = run_protected([] {
          raise_undefined();
          return 0;
        });
        std::exit(status == kExitError ? 42 : 0);
      },
      ::testing::ExitedWithCode(42), "Fatal: undefined");
}

TEST(ErrorsDeathTest, StackObjectNeedsAFrame) {
  // Building a STACKOBJECT with no frame open ends the process with code 10.
  EXPECT_EXIT({ STACKOBJECT s(int_obj(1)); }, ::testing::ExitedWithCode(10), "");
}

}  // namespace
}  // namespace q5
