/*
 * Checks the MD5 operators mdinit, mdupdate and mdfinal against the md5sum command, and the rules
 * on the context string passed between them. Each input is written to a temporary file and hashed
 * by md5sum; the 16 raw bytes mdfinal leaves are turned into hex digits to compare.
 */
#include "q5/core/language/Md5Ops.h"

#include <cstdio>

#include "q5/core/tests/SystemOpsTestSupport.h"

namespace q5::testing {
namespace {

// md5sum's digest of the bytes, as 32 hexadecimal digits.
std::string md5sum_of(const std::string& bytes) {
  // mkstemp replaces the X's with a unique name and opens the file.
  char path[] = "/tmp/q5-md5-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  std::string out;
  if (FILE* p = popen((std::string("md5sum ") + path).c_str(), "r")) {
    char buf[128];
    if (std::fgets(buf, sizeof buf, p)) out = buf;
    pclose(p);
  }
  std::remove(path);
  EXPECT_GE(out.size(), 32u) << "md5sum is missing (Debian package coreutils)";
  return out.substr(0, 32);
}

// Every byte between the outer parentheses is taken as it is, so this relies on ps_text giving the
// 16 digest bytes unescaped.
std::string hex_of_string(const std::string& ps_text) {
  // ps_text is "(....)" holding 16 raw bytes.
  std::string hex;
  for (std::size_t i = 1; i + 1 < ps_text.size(); ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(ps_text[i]));
    hex += b;
  }
  return hex;
}

TEST(Md5OpsTest, DigestsAgreeWithMd5sum) {
  const std::string inputs[] = {"", "abc", "message digest", std::string(200, 'q')};
  for (const std::string& in : inputs) {
    // Fed in two pieces, so that the context carries over between calls.
    std::string first = in.substr(0, in.size() / 2), second = in.substr(in.size() / 2);
    std::string out = run("idict begin 16 string mdinit (" + first + ") mdupdate (" + second +
                          ") mdupdate mdfinal end");
    EXPECT_EQ(hex_of_string(out), md5sum_of(in)) << in;
  }
}

// mdinit makes an 88-byte context; mdfinal wants a result string of 16 bytes (15 is a rangecheck)
// and a context of exactly 88 (87 is a typecheck).
TEST(Md5OpsTest, ContextIsAnOpaqueString) {
  EXPECT_EQ(run("idict begin mdinit length end"), "88");
  EXPECT_EQ(error_of("idict begin 15 string mdinit mdfinal end"), "rangecheck");
  EXPECT_EQ(error_of("idict begin 16 string 87 string mdfinal end"), "typecheck");
  EXPECT_EQ(error_of("idict begin 88 string 5 mdupdate end"), "typecheck");
  EXPECT_EQ(error_of("idict begin mdinit (x) noaccess mdupdate end"), "invalidaccess");
}

}  // namespace
}  // namespace q5::testing
