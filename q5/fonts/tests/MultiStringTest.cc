// The multi-string reader over strings and arrays of strings made by the
// interpreter: reads across pieces, seeks, sub-readers, the sfnts length
// rule and the checked reads' end.
#include <gtest/gtest.h>

#include <string>

#include "q5/core/tests/PsHarness.h"
#include "q5/fonts/MultiString.h"

namespace q5::testing {
namespace {

// The data object a program leaves on the stack.
OBJ data_of(const std::string& program) {
  fresh_interpreter();
  EXPECT_EQ(eval(program), 0) << program;
  return *opnd(1);
}

std::string all_bytes(MULTI_STRING_READER r) {
  std::string s;
  for (int c; (c = r.getc()) >= 0;) s += static_cast<char>(c);
  return s;
}

// The error status of a checked read, 0 when it succeeded.
template <typename F>
int status_of(F&& f) {
  return run_framed([&] { f(); });
}

TEST(MultiStringTest, PiecesReadAsOneSequence) {
  struct CASE {
    const char* program;
    MULTI_STRING_READER::MODE mode;
    const char* bytes;
  } cases[] = {
      {"(hello)", MULTI_STRING_READER::MODE::plain, "hello"},
      {"[(ab) () (cde) (f)]", MULTI_STRING_READER::MODE::plain, "abcdef"},
      {"[(ab) () (cde) (f)] cvx", MULTI_STRING_READER::MODE::plain, "abcdef"},
      {"[]", MULTI_STRING_READER::MODE::plain, ""},
      // sfnts: each piece's trailing odd byte is padding.
      {"[(abX) (cd) (eYZ) (W)]", MULTI_STRING_READER::MODE::sfnts, "abcdeY"},
      {"(abcdeP)", MULTI_STRING_READER::MODE::sfnts, "abcdeP"},
  };
  for (const CASE& c : cases) {
    const MULTI_STRING_READER r(data_of(c.program), c.mode);
    EXPECT_EQ(all_bytes(r), c.bytes) << c.program;
    EXPECT_EQ(r.size(), std::string(c.bytes).size()) << c.program;
  }
  // A packed array.
  EXPECT_EQ(all_bytes(MULTI_STRING_READER(data_of("true setpacking {(ab) (c)} cvlit"))), "abc");
}

TEST(MultiStringTest, ElementsMustBeStrings) {
  for (const char* program : {"[(ab) 1]", "[/ab]", "12", "[[(ab)]]"}) {
    const OBJ data = data_of(program);
    EXPECT_EQ(status_of([&] { MULTI_STRING_READER r(data); }), E_typecheck) << program;
  }
}

TEST(MultiStringTest, SeekTellAndReadsAcrossPieces) {
  MULTI_STRING_READER r(data_of("[(\\001\\002) (\\003) () (\\004\\005\\006)]"));
  ASSERT_EQ(r.size(), 6u);
  EXPECT_TRUE(r.seek(1));
  EXPECT_EQ(r.big_endian(4), 0x02030405u);  // over three pieces
  EXPECT_EQ(r.tell(), 5u);
  EXPECT_TRUE(r.seek(0));
  EXPECT_EQ(r.big_endian(1), 1u);
  // Backward and forward seeks find the right piece.
  EXPECT_TRUE(r.seek(5));
  EXPECT_EQ(r.getc(), 6);
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(r.getc(), -1);
  EXPECT_TRUE(r.seek(2));
  EXPECT_EQ(r.getc(), 3);
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(r.read(buffer, 8), 3u);  // fewer at the end
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[2], 6);
  // Past the end: stops at the end.
  EXPECT_TRUE(r.seek(6));
  EXPECT_FALSE(r.seek(7));
  EXPECT_EQ(r.tell(), 6u);
  EXPECT_TRUE(r.at_end());
}

TEST(MultiStringTest, CheckedReadsRaiseInvalidfontAtTheEnd) {
  MULTI_STRING_READER r(data_of("[(ab) (c)]"));
  r.seek(1);
  EXPECT_EQ(status_of([&] { r.big_endian(3); }), E_invalidfont);
  EXPECT_EQ(r.tell(), 1u) << "a refused read leaves the position";
  EXPECT_EQ(status_of([&] { r.skip(3); }), E_invalidfont);
  EXPECT_EQ(status_of([&] { r.read_exact(3); }), E_invalidfont);
  EXPECT_EQ(status_of([&] { r.big_endian(5); }), E_invalidfont);
  EXPECT_EQ(status_of([&] { r.big_endian(0); }), E_invalidfont);
  EXPECT_EQ(r.read_exact(2), (std::vector<std::uint8_t>{'b', 'c'}));
  EXPECT_EQ(status_of([&] { r.byte(); }), E_invalidfont);
  MULTI_STRING_READER empty;
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.getc(), -1);
  EXPECT_EQ(status_of([&] { empty.byte(); }), E_invalidfont);
}

TEST(MultiStringTest, SubReadersAreRelativeAndClamped) {
  MULTI_STRING_READER r(data_of("[(abc) (defg) (hij)]"));
  r.seek(4);
  const MULTI_STRING_READER mid = r.sub(2, 5);
  EXPECT_EQ(all_bytes(mid), "cdefg");
  EXPECT_EQ(r.tell(), 4u) << "the parent's position stays";
  MULTI_STRING_READER inner = mid.sub(1, 100);  // clamped to the parent's range
  EXPECT_EQ(inner.size(), 4u);
  EXPECT_EQ(all_bytes(inner), "defg");
  EXPECT_FALSE(inner.seek(5));
  EXPECT_EQ(inner.tell(), 4u);
  EXPECT_EQ(status_of([&] { inner.seek(3), inner.big_endian(2); }), E_invalidfont);
  EXPECT_EQ(mid.sub(9, 3).size(), 0u);  // a start past the end gives an empty range
  EXPECT_EQ(all_bytes(r.sub(8, 10)), "ij");
}

}  // namespace
}  // namespace q5::testing
