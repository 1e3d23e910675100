// A fixed sample of a heavy test's cases. The main build checks every case
// of the long comparisons (renders against Ghostscript, corpus loops); under
// the sanitizers the code under test runs many times slower, so scripts/test
// runs that tree's tests with TESSEL_TEST_SAMPLE=k and those tests check one
// case in every k. The
// sample is deterministic and moves along: of each run of k cases the one
// checked shifts by one from run to run, so a loop over sheets times four
// set-ups still meets every set-up. Running a test program by hand, without
// the variable, checks every case. What was sampled is printed in the
// test's output.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

namespace tessel::testing {

// The k of TESSEL_TEST_SAMPLE; 1 (every case) when unset or not a positive number.
inline std::size_t sample_stride() {
  const char* text = std::getenv("TESSEL_TEST_SAMPLE");
  if (text == nullptr) return 1;
  std::size_t k = 0;
  const char* end = text + std::strlen(text);
  auto [last, error] = std::from_chars(text, end, k);
  return error == std::errc() && last == end && k >= 1 ? k : 1;
}

// Whether case `index` (from 0) is in the sample of stride k.
inline bool in_sample(std::size_t index, std::size_t k) {
  return k <= 1 || index % k == (index / k) % k;
}

// Counts a test's cases as it meets them and says at the end how many of
// them were checked:
//   CaseSample sample("sheet renders");
//   for (...) if (sample.take()) check(...);
// `shift` starts the sample further along, so that the instances of a
// parameterised test (shift: the instance's number) check different cases.
class CaseSample {
 public:
  explicit CaseSample(std::string what, std::size_t shift = 0)
      : what_(std::move(what)), stride_(sample_stride()), first_(shift * stride_), seen_(first_) {}
  CaseSample(const CaseSample&) = delete;
  CaseSample& operator=(const CaseSample&) = delete;
  ~CaseSample() {
    if (stride_ <= 1) return;
    const std::string note = "checked " + std::to_string(checked_) + " of " + std::to_string(seen_ - first_) + " " + what_ +
                             " (TESSEL_TEST_SAMPLE=" + std::to_string(stride_) + ": one in " +
                             std::to_string(stride_) + ")";
    std::cout << "[ sample   ] " << note << std::endl;
    ::testing::Test::RecordProperty("sample", note);
  }

  bool take() {
    const bool in = in_sample(seen_++, stride_);
    if (in) ++checked_;
    return in;
  }

 private:
  std::string what_;
  std::size_t stride_;
  std::size_t first_;
  std::size_t seen_;
  std::size_t checked_ = 0;
};

}  // namespace tessel::testing
