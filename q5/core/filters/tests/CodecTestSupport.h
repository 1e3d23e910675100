// Shared helpers of the image-codec filter tests: a folder of the test's
// own, running the command-line tools that serve as oracles, PNM images, and
// reading a stream to its end.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "common/tests/TestFolder.h"
#include "q5/core/filters/Filter.h"
#include "q5/core/tests/ImageToolSupport.h"
#include "q5/core/tests/ScanTestSupport.h"

namespace q5::testing {

class CodecTest : public ObjectsTest {
protected:
  std::string path(const std::string& name) const { return (folder.path() / name).string(); }

  static std::string read_all(FILTER* s) {
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = s->read(buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }

  tessel::test_support::TestFolder folder;
};

// A source that yields some bytes, then raises an error on its next refill.
class FAILING_SOURCE : public FILTER {
public:
  FAILING_SOURCE(const std::string& bytes, int error) : data(bytes), error(error) {
    set_buffer(const_cast<char*>(data.data()), data.size());
    put_ptr = buf_end;
  }
  void fill() override { throw_unwind(error); }
  const std::string& data;
  int error;
};

}  // namespace q5::testing
