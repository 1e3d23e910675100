/*
 * Tests the check macros and hex dumps. A failed Q5_CHECK prints the expression, line and file,
 * then exits with 10, or under run_protected becomes the run's status 10. Q5_WARN_UNLESS prints
 * and carries on. hex_dump cuts the label to 10 characters and writes 16 bytes per line.
 */
#include "q5/core/vm/Checks.h"

#include <gtest/gtest.h>

#include "q5/core/host/Exit.h"

namespace {

TEST(ChecksDeathTest, FailedCheckPrintsAndExitsWithTen) {
  int answer = 41;
  EXPECT_EXIT(Q5_CHECK(answer == 42), testing::ExitedWithCode(10), "");
}

TEST(Checks, FailedCheckInsideARunEndsItWithTen) {
  testing::internal::CaptureStdout();
  int status = q5::run_protected([] {
    Q5_CHECK(1 + 1 == 3);
    return 0;
  });
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 10);
  // __LINE__ - 5 is the line of the Q5_CHECK above.
  EXPECT_EQ(out, "Assertion failure: '1 + 1 == 3' on line " + std::to_string(__LINE__ - 5) +
                     " in file 'ChecksTest.cc'\n");
  // Resets the status the failed check stored, so it does not carry into later tests.
  q5::exit_status = 0;
}

TEST(Checks, WarningCarriesOn) {
  testing::internal::CaptureStdout();
  int x = 0;
  Q5_WARN_UNLESS(x > 0);
  // The condition holds, so nothing is printed and the output holds only the first warning.
  Q5_WARN_UNLESS(x == 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "{{{{ Warning: ! (x > 0) in ChecksTest.cc." + std::to_string(__LINE__ - 3) + " }}}}\n");
}

TEST(Checks, HexDumps) {
  const unsigned char bytes[18] = {0x00, 0x41, 0xFF, 0x7F, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x42};
  testing::internal::CaptureStdout();
  q5::hex_dump("OBJECT-LABEL", bytes, sizeof bytes);
  q5::hex_dump_line("X", bytes, 3);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "OBJECT-LAB: 00 41 FF 7F 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
            "            10 42\n"
            "X         : 00 41 FF " + std::string(13 * 3, ' ') + " |.A.|\n");
}

}  // namespace
