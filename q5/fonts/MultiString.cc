/*
 * Reads a string or an array of strings as one byte sequence. The constructor records each
 * non-empty string as a piece with its absolute start, and every read maps an absolute position to
 * its piece through piece_at. A reader keeps absolute base, limit and position values, so sub
 * copies the shared piece list and only narrows the range. make_multi_string goes the other way,
 * splitting bytes into strings of 65534 bytes.
 */
#include "q5/fonts/MultiString.h"

#include <algorithm>

#include "q5/core/language/Errors.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

MULTI_STRING_READER::MULTI_STRING_READER() : pieces_(std::make_shared<const std::vector<PIECE>>()) {}

MULTI_STRING_READER::MULTI_STRING_READER(const OBJ& data, MODE mode) {
  std::vector<PIECE> pieces;
  std::uint64_t total = 0;
  auto add = [&](const OBJ& s) {
    if (s.objtype() != STRING) raise_typecheck();
    std::uint64_t length = s.size;
    // In sfnts mode an odd last byte is dropped: a 7-byte string counts as 6.
    if (mode == MODE::sfnts) length &= ~std::uint64_t{1};
    // Empty strings add no piece, so no two pieces share a start.
    if (length == 0) return;
    pieces.push_back(PIECE{string_bytes(s), total, length});
    total += length;
  };
  if (data.objtype() == ARRAY || data.objtype() == PACKEDARRAY) {
    const OBJ* elements = data.size ? array_elements(data) : nullptr;
    for (int i = 0; i < data.size; ++i) add(elements[i]);
  } else {
    add(data);
  }
  pieces_ = std::make_shared<const std::vector<PIECE>>(std::move(pieces));
  limit_ = total;
}

bool MULTI_STRING_READER::seek(std::uint64_t position) {
  // A position equal to size is allowed and leaves the reader at its end.
  if (position > size()) {
    pos_ = limit_;
    return false;
  }
  pos_ = base_ + position;
  return true;
}

const MULTI_STRING_READER::PIECE& MULTI_STRING_READER::piece_at(std::uint64_t p) {
  const std::vector<PIECE>& v = *pieces_;
  const PIECE& c = v[current_];
  // The cached piece and then the next one are tried first, so sequential reads need no search.
  if (p >= c.start && p - c.start < c.length) return c;
  if (current_ + 1 < v.size() && p >= v[current_ + 1].start && p - v[current_ + 1].start < v[current_ + 1].length)
    return v[++current_];
  // The last piece that starts at or before p.
  auto it = std::upper_bound(v.begin(), v.end(), p, [](std::uint64_t x, const PIECE& q) { return x < q.start; });
  // upper_bound finds the first piece that starts after p, and the one before it holds p. For
  // example, with pieces at 0 and 100 and p = 150, upper_bound gives end, so the index is 1.
  current_ = static_cast<std::size_t>(it - v.begin()) - 1;
  return v[current_];
}

int MULTI_STRING_READER::getc() {
  if (pos_ >= limit_) return -1;
  const PIECE& p = piece_at(pos_);
  return p.bytes[pos_++ - p.start];
}

std::size_t MULTI_STRING_READER::read(std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n && pos_ < limit_) {
    const PIECE& p = piece_at(pos_);
    const std::uint64_t offset = pos_ - p.start;
    // Bounded by the caller's room, the rest of the piece and the range limit, so a sub-reader
    // stops at its limit even inside a piece.
    const std::uint64_t take = std::min<std::uint64_t>({n - done, p.length - offset, limit_ - pos_});
    std::copy_n(p.bytes + offset, take, out + done);
    done += take;
    pos_ += take;
  }
  return done;
}

std::uint8_t MULTI_STRING_READER::byte() {
  const int c = getc();
  if (c < 0) raise_invalidfont();
  return static_cast<std::uint8_t>(c);
}

std::uint32_t MULTI_STRING_READER::big_endian(int n) {
  // The check comes before any byte is read, so a failing read leaves the position unmoved.
  if (n < 1 || n > 4 || remaining() < static_cast<std::uint64_t>(n)) raise_invalidfont();
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | byte();
  return v;
}

void MULTI_STRING_READER::skip(std::uint64_t n) {
  if (remaining() < n) raise_invalidfont();
  pos_ += n;
}

std::vector<std::uint8_t> MULTI_STRING_READER::read_exact(std::uint64_t n) {
  if (remaining() < n) raise_invalidfont();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
  read(out.data(), out.size());
  return out;
}

MULTI_STRING_READER MULTI_STRING_READER::sub(std::uint64_t start, std::uint64_t length) const {
  MULTI_STRING_READER r = *this;
  // Clamping example: start 10 and length 50 on a 30-byte reader give the range 10 to 30.
  start = std::min(start, size());
  length = std::min(length, size() - start);
  r.base_ = base_ + start;
  r.limit_ = r.base_ + length;
  r.pos_ = r.base_;
  return r;
}

OBJ make_multi_string(const std::uint8_t* bytes, std::size_t length) {
  constexpr std::size_t piece = 65534;
  if (length <= piece) return make_string_from_bytes(bytes, length);
  // Rounds up: 70000 bytes make 2 strings, of 65534 and 4466 bytes.
  const int n = static_cast<int>((length + piece - 1) / piece);
  OBJ pieces = make_array(n, current_alloc_vm_byte());
  ps_push(pieces);  // reachable while the strings are made
  for (int i = 0; i < n; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * piece;
    array_elements(pieces)[i] = make_string_from_bytes(bytes + at, std::min(piece, length - at));
  }
  op_pop(1);
  return pieces;
}

}  // namespace q5
