// The sample heavy tests check under the sanitizers: one case in k, moving
// along so that nested loops meet every inner case, and every case when the
// variable is unset or nonsense.
#include "common/tests/CaseSample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace tessel::testing {
namespace {

// index counts across the nested loops, so each inner loop is one run of k cases. in_sample checks
// the case where index % k equals the run number mod k. Run i therefore checks inner position i %
// k, and k runs together cover every position.
TEST(CaseSample, OneInKAndEveryInnerPositionOfANestedLoop) {
  for (std::size_t k : {2u, 3u, 4u}) {
    const std::size_t outer = 2 * k, inner = k;
    std::set<std::size_t> inner_checked;
    std::size_t checked = 0, index = 0;
    for (std::size_t i = 0; i < outer; ++i) {
      std::size_t in_this_run = 0;
      for (std::size_t j = 0; j < inner; ++j, ++index) {
        if (!in_sample(index, k)) continue;
        ++checked, ++in_this_run;
        inner_checked.insert(j);
      }
      EXPECT_EQ(in_this_run, 1u) << "k " << k << ", run " << i;
    }
    // With 2k runs of k cases and one check per run, the total is 2k.
    EXPECT_EQ(checked, outer * inner / k) << "k " << k;
    EXPECT_EQ(inner_checked.size(), inner) << "k " << k << ": some inner case is never checked";
  }
  for (std::size_t i = 0; i < 10; ++i) EXPECT_TRUE(in_sample(i, 1));
}

TEST(CaseSample, StrideFromTheEnvironment) {
  struct CASE {
    const char* value;
    std::size_t stride;
  };
  // from_chars rejects the sign of "-3", the trailing x of "4x" and the empty string. "0" parses
  // but fails k >= 1.
  const CASE cases[] = {{nullptr, 1}, {"4", 4}, {"1", 1}, {"0", 1}, {"-3", 1}, {"4x", 1}, {"", 1}};
  // The value is copied at once because a later setenv may overwrite the memory getenv pointed to.
  const char* saved = std::getenv("TESSEL_TEST_SAMPLE");
  const std::string kept = saved ? saved : "";
  for (const CASE& c : cases) {
    if (c.value) setenv("TESSEL_TEST_SAMPLE", c.value, 1);
    else unsetenv("TESSEL_TEST_SAMPLE");
    EXPECT_EQ(sample_stride(), c.stride) << (c.value ? c.value : "(unset)");
  }
  setenv("TESSEL_TEST_SAMPLE", "3", 1);
  std::vector<bool> taken;
  {
    // The scope makes the destructor print its note while the variable still holds 3.
    CaseSample sample("cases");
    for (int i = 0; i < 9; ++i) taken.push_back(sample.take());
  }
  // For k = 3, the checked indexes are 0, 4 and 8, because 0%3 = 0/3, 4%3 = 1 = 4/3 and 8%3 = 2 =
  // 8/3.
  EXPECT_EQ(taken, (std::vector<bool>{true, false, false, false, true, false, false, false, true}));
  if (saved) setenv("TESSEL_TEST_SAMPLE", kept.c_str(), 1);
  else unsetenv("TESSEL_TEST_SAMPLE");
}

}  // namespace
}  // namespace tessel::testing
