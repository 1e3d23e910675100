/*
 * Decodes and encodes CCITT fax data one packed row per call, with the parameter dictionary read
 * into CCITT_PARAMS first. FAX_ROWS keeps the reference row and the current row in one VM block,
 * using 1 for black, and finds the changing elements that both coders use. The decoder's fill
 * reads bits through a 64-bit buffer that holds at least 16 unread bits. It decodes one row in
 * one- or two-dimensional mode, makes a complete row the reference row, converts it into the
 * filter's buffer, and pushes the whole bytes it read ahead back to the source. The encoder's
 * flush codes each full row the same way, and its close writes the end-of-block codes and the byte
 * padding once.
 */
#include "q5/core/filters/CcittFax.h"

#include <algorithm>
#include <cstring>

#include "q5/core/filters/CcittTables.h"
#include "q5/core/host/Console.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {
const char kDecodeName[] = "CCITTFaxDecode";
const char kEncodeName[] = "CCITTFaxEncode";
// A Group 3 return-to-control is six end-of-line codes; an end-of-block
// read after the last row takes at most that many.
constexpr int MAX_EOL_RUN = 6;
}  // namespace

// A key missing from the dictionary keeps the CCITT_PARAMS default. Only Columns is range-checked
// here, from 1 to CCITT_MAX_COLUMNS.
CCITT_PARAMS ccitt_params_from_dict(const OBJ& dict) {
  CCITT_PARAMS p;
  p.K = dict_get_int_opt(dict, name_obj("K"), p.K);
  p.Columns = dict_get_int_range_opt(dict, name_obj("Columns"), 1, CCITT_MAX_COLUMNS, p.Columns);
  p.Rows = dict_get_int_opt(dict, name_obj("Rows"), p.Rows);
  p.DamagedRowsBeforeError = dict_get_int_opt(dict, name_obj("DamagedRowsBeforeError"), p.DamagedRowsBeforeError);
  p.EndOfLine = dict_get_bool_opt(dict, name_obj("EndOfLine"), p.EndOfLine);
  p.Uncompressed = dict_get_bool_opt(dict, name_obj("Uncompressed"), p.Uncompressed);
  p.EncodedByteAlign = dict_get_bool_opt(dict, name_obj("EncodedByteAlign"), p.EncodedByteAlign);
  p.EndOfBlock = dict_get_bool_opt(dict, name_obj("EndOfBlock"), p.EndOfBlock);
  p.BlackIs1 = dict_get_bool_opt(dict, name_obj("BlackIs1"), p.BlackIs1);
  return p;
}

// ---- Rows ----

void FAX_ROWS::allocate(int n) {
  columns = std::clamp(n, 1, CCITT_MAX_COLUMNS);
  // One bit per pixel, rounded up to whole bytes: 1728 columns take 216 bytes and 10 columns take
  // 2.
  row_bytes = (columns + 7) / 8;
  // In VM with the filter (zeroed there: both rows start white), so a filter
  // that is dropped without being closed leaves nothing behind.
  ref = static_cast<std::uint8_t*>(vm_alloc(3 * std::int64_t(row_bytes), current_alloc_arena()));
  // The three rows lie back to back: ref, then cur at ref + row_bytes, then line() at cur +
  // row_bytes.
  cur = ref + row_bytes;
}

void FAX_ROWS::mark(GC_MARKER& marker) const {
  if (ref) marker.mark_range(ref, 3 * std::size_t(row_bytes));
}

int FAX_ROWS::find(const std::uint8_t* row, int from, bool black) const {
  if (from >= columns) {
    if (from > columns) err_printf("from: %d in find_run\n", from);
    return columns;
  }
  std::uint8_t flip = black ? 0x00 : 0xFF;  // looking for one bits
  int i = from >> 3;
  // The XOR turns the wanted colour into one bits, and the mask drops the pixels before from in
  // the same byte. For example, from = 10 gives byte 1 and mask 0x3F, which skips pixels 8 and 9.
  unsigned x = static_cast<std::uint8_t>((row[i] ^ flip) & (0xFFu >> (from & 7)));
  while (!x) {
    if (++i >= row_bytes) return columns;
    x = static_cast<std::uint8_t>(row[i] ^ flip);
  }
  // x is below 256, so the 32-bit clz minus 24 is the position of the highest one bit, which is
  // the leftmost pixel: x = 0x20 gives 2.
  int p = i * 8 + __builtin_clz(x) - 24;
  // Padding bits past the last column can match, for example when looking for white, so the result
  // is capped at columns.
  return std::min(p, columns);
}

void FAX_ROWS::find_b(int a0, bool black, int* b1, int* b2) const {
  // b1: the first element right of a0 where the reference row turns to the
  // colour opposite to a0's; the pixel before the row counts as white.
  bool want = !black;
  int p = a0 < 0 ? 0 : a0 + 1;
  bool before = p == 0 ? false : ((ref[(p - 1) >> 3] >> (7 - ((p - 1) & 7))) & 1) != 0;
  // a0 itself is skipped. If the pixel before p already has the wanted colour, p lies inside such
  // a run and is not a change, so the search first moves past that run.
  if (before == want) p = find(ref, p, !want);
  *b1 = find(ref, p, want);
  *b2 = find(ref, *b1, !want);
}

void FAX_ROWS::paint_black(std::uint8_t* row, int from, int to) {
  if (from >= to) return;
  int i = from >> 3, j = (to - 1) >> 3;
  std::uint8_t first = static_cast<std::uint8_t>(0xFFu >> (from & 7));
  // first keeps the bits from pixel from onward in its byte, and last keeps the bits up to pixel
  // to - 1. For from 3 and to 6, first is 0x1F and last is 0xFC, which together set 0x1C, the
  // pixels 3 to 5.
  std::uint8_t last = static_cast<std::uint8_t>(0xFF00u >> (((to - 1) & 7) + 1));
  if (i == j) {
    row[i] |= first & last;
    return;
  }
  row[i] |= first;
  if (j > i + 1) std::memset(row + i + 1, 0xFF, static_cast<std::size_t>(j - i - 1));
  row[j] |= last;
}

// ---- CCITTFaxDecode ----

CCITTFAXDECODE::CCITTFAXDECODE(FILTER* src, bool close_src, const CCITT_PARAMS& params)
    : DECODINGFILTER(src, close_src), Rows(params.Rows > 0 ? params.Rows : -1), p(params) {
  // A negative count allows no damaged rows at all.
  damaged_left = std::max(0, p.DamagedRowsBeforeError);
  rows.allocate(p.Columns);
  // The filter's buffer is the third row of the block, exactly one packed row.
  set_buffer(rows.line(), static_cast<std::size_t>(rows.row_bytes));
}

void CCITTFAXDECODE::top_up() {
  // At least 16 unread bits are kept, so peek(12) always has its bits. Each step past the end of
  // the source adds 16 synthetic bits, which are counted in pad_bits.
  while (bit_count < 16) {
    int c = source->getc();
    if (c < 0) {
      // The end of the source: four fill bits and an end-of-line code.
      bit_buffer = (bit_buffer << 16) | 1;
      bit_count += 16;
      pad_bits += 16;
      source_ended = 1;
    } else {
      bit_buffer = (bit_buffer << 8) | static_cast<unsigned>(c);
      bit_count += 8;
    }
  }
}

bool CCITTFAXDECODE::eol_next() const {
  // Eleven zeros and a one; twelve zeros can only be fill before one.
  std::uint32_t v = peek(12);
  return v <= 1;
}

bool CCITTFAXDECODE::try_read_eol() {
  if (!eol_next()) return false;
  while (peek(12) == 0) consume(1);
  consume(12);
  return true;
}

void CCITTFAXDECODE::skip_to_eol() {
  while (!eol_next()) consume(1);
}

void CCITTFAXDECODE::align_to_byte() {
  // Bytes enter whole, so the real bits end with real % 8 bits of a partly read byte. Consuming
  // those reaches a byte boundary: 13 real bits consume 5.
  int real = bit_count - pad_bits;
  if (real > 0) consume(real % 8);
}

void CCITTFAXDECODE::give_back() {
  int real = bit_count - pad_bits;
  if (real < 0) real = 0;
  int whole = real / 8;
  // The real bits sit just above the pad bits, with the last byte read lowest, so i = 0 pushes
  // back the last byte and higher i the earlier ones. The padding is dropped, and top_up adds it
  // again if the source is still at its end.
  for (int i = 0; i < whole; ++i) source->ungetc(static_cast<int>((bit_buffer >> (pad_bits + 8 * i)) & 0xFF));
  bit_buffer >>= pad_bits + 8 * whole;
  bit_count = real - 8 * whole;
  pad_bits = 0;
}

int CCITTFAXDECODE::decode_run(bool white) {
  const FAX_RUN_ENTRY* table = white ? fax_tables().white : fax_tables().black;
  int total = 0;
  for (;;) {
    // Negative entries are not runs. Any negative value other than end of line or extension is
    // printed, unless the source has ended.
    FAX_RUN_ENTRY e = table[peek(FAX_RUN_LOOKUP_BITS)];
    if (e.value < 0) {
      if (e.value != FAX_EOL && e.value != FAX_EXTENSION && !source_ended)
        err_printf("rv: %d in decode_run(%d)\n", e.value, white ? 1 : 0);
      return e.value;
    }
    consume(e.bits);
    total += e.value;
    // A value of 64 or more is a makeup code, and another code follows: 1728 white pixels are read
    // as 1728 and then 0. A total past the row width ends the loop, and the caller rejects it.
    if (e.value < 64 || total > rows.columns) return total;
  }
}

bool CCITTFAXDECODE::uncompressed_mode(int* pos, bool* white) {
  for (;;) {
    std::uint32_t v = peek(12);
    if (v == 0) return false;
    // Counts the leading zeros of the 12 peeked bits: a one in the top bit gives 0.
    int zeros = __builtin_clz(v) - 20;
    if (zeros <= 5) {
      // Up to four white pixels and a black one, or five white pixels.
      int whites = zeros;
      int blacks = zeros < 5 ? 1 : 0;
      if (*pos + whites + blacks > rows.columns) return false;
      // The code is its zeros and the one after them, so it takes zeros + 1 bits, which is 6 for
      // five whites.
      consume(zeros < 5 ? zeros + 1 : 6);
      *pos += whites;
      FAX_ROWS::paint_black(rows.cur, *pos, *pos + blacks);
      *pos += blacks;
      continue;
    }
    // Twelve zeros, or eleven zeros and a one, are not uncompressed codes and end the mode as a
    // failure.
    if (zeros > 10) return false;
    // An exit code: zero to four white pixels, then the colour of the next run.
    int whites = zeros - 6;
    if (*pos + whites > rows.columns) return false;
    consume(zeros + 1);
    *pos += whites;
    *white = take_bit() == 0;
    return true;
  }
}

CCITTFAXDECODE::ROW_RESULT CCITTFAXDECODE::decode_1d() {
  int pos = 0;
  bool white = true;
  while (pos < rows.columns) {
    int run = decode_run(white);
    if (run == FAX_EOL) return {pos, ROW_AT_EOL};
    if (run == FAX_EXTENSION) {
      // Consumes the extension code; the row goes on from wherever uncompressed mode leaves pos
      // and white.
      consume(12);
      if (!uncompressed_mode(&pos, &white)) return {pos, ROW_INVALID};
      continue;
    }
    // Any other negative code, or a run past the row width, makes the row invalid.
    if (run < 0 || pos + run > rows.columns) return {pos, ROW_INVALID};
    if (!white) FAX_ROWS::paint_black(rows.cur, pos, pos + run);
    pos += run;
    white = !white;
  }
  return {pos, ROW_DONE};
}

CCITTFAXDECODE::ROW_RESULT CCITTFAXDECODE::decode_2d() {
  const FAX_TABLES& t = fax_tables();
  // a0 = -1 stands for the white pixel before the row, and start is where the current run begins.
  int a0 = -1;
  bool white = true;
  while (a0 < rows.columns) {
    int start = std::max(a0, 0);
    FAX_MODE_ENTRY m = t.modes[peek(FAX_MODE_LOOKUP_BITS)];
    int b1, b2;
    switch (m.mode) {
      case MODE_EOL:
        // Only a full end-of-line code counts here; any other bits that land on this entry make
        // the row invalid.
        return {start, eol_next() ? ROW_AT_EOL : ROW_INVALID};
      case MODE_EXTENSION: {
        if ((peek(10) & 7) != 7) return {start, ROW_INVALID};
        consume(10);
        int pos = start;
        if (!uncompressed_mode(&pos, &white)) return {pos, ROW_INVALID};
        a0 = pos;
        break;
      }
      case MODE_PASS:
        consume(m.bits);
        // In pass mode the current colour runs on to b2 and the colour does not change.
        rows.find_b(a0, !white, &b1, &b2);
        if (!white) FAX_ROWS::paint_black(rows.cur, start, b2);
        a0 = b2;
        break;
      case MODE_HORIZONTAL: {
        consume(m.bits);
        int r1 = decode_run(white);
        int r2 = r1 < 0 ? r1 : decode_run(!white);
        if (r1 == FAX_EOL || r2 == FAX_EOL) return {start, ROW_AT_EOL};
        if (r1 < 0 || r2 < 0) return {start, ROW_INVALID};
        int a1 = start + r1, a2 = a1 + r2;
        if (a2 > rows.columns) return {start, ROW_INVALID};
        // Horizontal mode gives two runs from start, the first in the current colour, so black is
        // the second run for white and the first run for black. The colour after a2 is the
        // starting colour again.
        if (white)
          FAX_ROWS::paint_black(rows.cur, a1, a2);
        else
          FAX_ROWS::paint_black(rows.cur, start, a1);
        a0 = a2;
        break;
      }
      default: {  // vertical modes
        static const int offsets[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
        consume(m.bits);
        rows.find_b(a0, !white, &b1, &b2);
        // A vertical mode puts a1 at b1 plus the mode's offset: b1 = 10 with offset -2 gives a1 =
        // 8. a1 must not lie before start or past the row.
        int a1 = b1 + offsets[m.mode];
        if (a1 < start || a1 > rows.columns) return {start, ROW_INVALID};
        if (!white) FAX_ROWS::paint_black(rows.cur, start, a1);
        a0 = a1;
        white = !white;
        break;
      }
    }
  }
  return {rows.columns, ROW_DONE};
}

void CCITTFAXDECODE::damaged_row(ROW_END end) {
  // When no damaged rows are left, the read-ahead bytes go back to the source before the error is
  // raised.
  if (damaged_left <= 0) {
    give_back();
    raise_ioerror();
  }
  --damaged_left;
  eol_count = 0;  // the end-of-line codes around damage are no end of block
  // An invalid row leaves the reader in the middle of a row, so reading resumes at the next
  // end-of-line code. A row that stopped at such a code is already there.
  if (end == ROW_INVALID) skip_to_eol();
}

void CCITTFAXDECODE::end_of_data() {
  give_back();
  drop_buffer();
  status = STREAM_AT_END;
}

void CCITTFAXDECODE::deliver_row() {
  // Rows hold 1 for black; when BlackIs1 is false every byte is inverted, so black is 0 in the
  // output.
  std::uint8_t flip = p.BlackIs1 ? 0x00 : 0xFF;
  for (int i = 0; i < rows.row_bytes; ++i) buf_start[i] = rows.cur[i] ^ flip;
  get_ptr = buf_start;
  put_ptr = buf_end;
}

void CCITTFAXDECODE::fill() {
  drop_buffer();
  if (status & STREAM_AT_END) return;
  // A give_back at the end of the previous call can leave fewer than 16 bits.
  if (bit_count < 16) top_up();
  if (!started) {
    started = 1;
    // Skips the fill before the first end-of-line code and leaves the code itself to the loop
    // below.
    if (p.EndOfLine) skip_to_eol();
  }
  for (;;) {
    if (Rows > 0 && rows_done >= Rows) {
      // The end of the block, when there is one.
      for (int i = 0; i < MAX_EOL_RUN && try_read_eol(); ++i)
        if (p.K > 0 && peek(1) == 1) consume(1);
      end_of_data();
      return;
    }
    // End-of-line codes before the row; two in a row end the data.
    while (try_read_eol()) {
      if (++eol_count >= 2) {
        for (int i = eol_count; i < MAX_EOL_RUN && try_read_eol(); ++i)
          if (p.K > 0 && peek(1) == 1) consume(1);
        end_of_data();
        return;
      }
      if (p.K > 0) {
        // In mixed mode the tag bit after an end-of-line code belongs to the next row. It is taken
        // now, so the next check for another code starts on the right bit, and it is kept for that
        // row.
        pending_tag = static_cast<std::uint8_t>(take_bit());
        tag_pending = 1;
      }
    }
    if (p.EndOfLine && eol_count == 0) {
      if (source_ended) return end_of_data();
      damaged_row(ROW_INVALID);  // the row's end-of-line code is missing
      continue;
    }
    // K = 0 always codes one-dimensionally and K < 0 always two-dimensionally. For K > 0 the tag
    // bit decides, with 1 meaning one-dimensional.
    bool one_d = p.K == 0;
    if (p.K > 0) {
      one_d = (tag_pending ? pending_tag : take_bit()) != 0;
      tag_pending = 0;
    }
    // The row starts all white, since decoding only paints black.
    std::memset(rows.cur, 0, static_cast<std::size_t>(rows.row_bytes));
    ROW_RESULT r = one_d ? decode_1d() : decode_2d();
    // A row that decoded no pixels is not counted.
    if (r.pixels <= 0 && r.end != ROW_DONE) {
      if (r.end == ROW_AT_EOL) continue;  // the loop above counts it
      if (source_ended) return end_of_data();
      damaged_row(r.end);
      continue;
    }
    ++rows_done;
    eol_count = 0;
    // Only a complete row becomes the reference row. A partial row is still delivered, with its
    // undecoded pixels left white.
    if (r.end == ROW_DONE)
      std::memcpy(rows.ref, rows.cur, static_cast<std::size_t>(rows.row_bytes));
    else if (!source_ended)  // a row cut short by the end of the source is no damage
      damaged_row(r.end);
    deliver_row();
    // With end-of-line codes the fill zeros before each code are skipped anyway, so the explicit
    // alignment is only needed without them.
    if (p.EncodedByteAlign && !p.EndOfLine) align_to_byte();
    give_back();
    return;
  }
}

void CCITTFAXDECODE::gc_mark(GC_MARKER& marker) {
  // The source is marked only when mark_range returns true for this object.
  if (marker.mark_range(this, sizeof *this) && source) source->gc_mark(marker);
  rows.mark(marker);
}

const char* CCITTFAXDECODE::name() const { return kDecodeName; }

// ---- CCITTFaxEncode ----

CCITTFAXENCODE::CCITTFAXENCODE(FILTER* tgt, bool close_tgt, const CCITT_PARAMS& params)
    : ENCODINGFILTER(tgt, close_tgt), p(params) {
  rows.allocate(p.Columns);
  set_buffer(rows.line(), static_cast<std::size_t>(rows.row_bytes));
  get_ptr = buf_end;  // set up for writing
}

void CCITTFAXENCODE::put_bits(std::uint32_t code, int n) {
  bit_buffer = (bit_buffer << n) | code;
  bit_count += n;
  // Whole bytes go out most significant first, leaving at most 7 bits: with 5 bits pending, 12
  // more write two bytes and keep 1.
  while (bit_count >= 8) {
    bit_count -= 8;
    target->putc(static_cast<int>((bit_buffer >> bit_count) & 0xFF));
  }
}

void CCITTFAXENCODE::put_code(const FAX_CODE& c) { put_bits(c.code, c.bits); }

void CCITTFAXENCODE::pad_until(int pending) {
  while (bit_count != pending) put_bits(0, 1);
}

void CCITTFAXENCODE::put_run(int run, bool white) {
  const FAX_TABLES& t = fax_tables();
  const FAX_CODE* terminating = white ? t.white_terminating : t.black_terminating;
  const FAX_CODE* makeups = white ? t.white_makeup : t.black_makeup;
  // Brings run below 2624, so units is at most 40 and the extended index at most 12. For example,
  // 3000 becomes 2560, then 384 from makeups[5], then the terminating code for 56.
  while (run >= 2560 + 64) {
    put_code(t.extended_makeup[12]);
    run -= 2560;
  }
  if (run >= 64) {
    int units = run / 64;  // 1 to 40
    // Makeups of 28 units (1792) and more come from the extended table: 1800 gives
    // extended_makeup[0] and then terminating[8].
    if (units >= 28)
      put_code(t.extended_makeup[units - 28]);
    else
      put_code(makeups[units - 1]);
    run -= units * 64;
  }
  put_code(terminating[run]);
}

void CCITTFAXENCODE::encode_1d() {
  int pos = 0;
  bool white = true;
  while (pos < rows.columns) {
    // A row that starts black first codes a white run of length 0.
    int next = rows.find(rows.cur, pos, white);  // white: look for black
    put_run(next - pos, white);
    pos = next;
    white = !white;
  }
}

void CCITTFAXENCODE::encode_2d() {
  const FAX_TABLES& t = fax_tables();
  int a0 = -1;
  bool white = true;
  while (a0 < rows.columns) {
    int start = std::max(a0, 0);
    // a1 and a2 are the next two changing elements of the current row from start.
    int a1 = rows.find(rows.cur, start, white);
    int a2 = rows.find(rows.cur, a1, !white);
    int b1, b2;
    rows.find_b(a0, !white, &b1, &b2);
    // Pass codes while the reference row's run ends before a1.
    int passes = 0, pass_a0 = a0;
    // Each pass moves past a reference run that ends before a1, up to eight times. The passes are
    // written only if a vertical code follows them.
    while (b2 < a1 && passes <= 7) {
      ++passes;
      pass_a0 = b2;
      rows.find_b(pass_a0, !white, &b1, &b2);
    }
    int offset = a1 - b1;
    // Horizontal mode is used when the passes still fall short of a1, when a1 is more than 3 away
    // from b1, or when more than two passes would be spent on a gap under 64 pixels or more than
    // seven would be needed. No pass codes are written in that case.
    bool horizontal = b2 < a1 || offset > 3 || offset < -3 || (passes > 2 && (passes > 7 || a1 - start < 64));
    if (horizontal) {
      put_code(t.mode_codes[MODE_HORIZONTAL]);
      put_run(a1 - start, white);
      put_run(a2 - a1, !white);
      a0 = a2;
      continue;
    }
    for (int i = 0; i < passes; ++i) put_code(t.mode_codes[MODE_PASS]);
    static const FAX_MODE by_offset[] = {MODE_VL3, MODE_VL2, MODE_VL1, MODE_V0, MODE_VR1, MODE_VR2, MODE_VR3};
    // Offsets -3 to 3 index the table from 0: a1 = 12 and b1 = 10 give offset 2, which is
    // MODE_VR2.
    put_code(t.mode_codes[by_offset[offset + 3]]);
    a0 = a1;
    white = !white;
  }
}

void CCITTFAXENCODE::flush(int) {
  if (put_ptr != buf_end) return;  // a partial row waits
  std::uint8_t flip = p.BlackIs1 ? 0x00 : 0xFF;
  for (int i = 0; i < rows.row_bytes; ++i) rows.cur[i] = buf_start[i] ^ flip;
  // Clears the bits past the last column: 10 columns give the mask 0xC0 on the second byte.
  if (rows.columns & 7) rows.cur[rows.row_bytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> (rows.columns & 7));
  if (p.EndOfLine) {
    if (p.EncodedByteAlign) pad_until(4);  // the code then ends on a byte boundary
    put_code(FAX_EOL_CODE);
  }
  // With K > 0 every K-th row, counting from the first, is one-dimensional: K = 4 codes rows 0, 4,
  // 8 and so on that way. Their tag bit is 1, and it is 0 for the rows between.
  bool one_d = p.K == 0 || (p.K > 0 && rows_done % p.K == 0);
  if (p.K > 0) put_bits(one_d ? 1 : 0, 1);
  if (one_d)
    encode_1d();
  else
    encode_2d();
  std::memcpy(rows.ref, rows.cur, static_cast<std::size_t>(rows.row_bytes));
  ++rows_done;
  // With end-of-line codes the padding stops 4 bits short, so the next code ends on a byte
  // boundary.
  if (p.EncodedByteAlign) pad_until(p.EndOfLine ? 4 : 0);
  put_ptr = buf_start;
  get_ptr = buf_end;
}

void CCITTFAXENCODE::close() {
  // closed_once stops a second close from writing the end codes again, while the base close still
  // runs every time.
  if (!closed_once) {
    closed_once = 1;
    flush(0);
    if (p.EndOfBlock) {
      while (bit_count % 4) put_bits(0, 1);
      // Group 4 ends with two end-of-line codes and the other modes with six, each followed by a
      // tag bit of 1 in mixed mode.
      int codes = p.K < 0 ? 2 : 6;
      for (int i = 0; i < codes; ++i) {
        put_code(FAX_EOL_CODE);
        if (p.K > 0) put_bits(1, 1);
      }
    }
    // Fills the last partial byte with zero bits.
    if (bit_count > 0) put_bits(0, 8 - bit_count);
  }
  ENCODINGFILTER::close();
}

void CCITTFAXENCODE::gc_mark(GC_MARKER& marker) {
  if (marker.mark_range(this, sizeof *this) && target) target->gc_mark(marker);
  rows.mark(marker);
}

const char* CCITTFAXENCODE::name() const { return kEncodeName; }

FILTER* build_ccitt_decode(FILTER_ARGS& args) {
  // The dictionary is read before the filter is built, so a wrong entry raises its error before
  // any filter exists.
  CCITT_PARAMS params = ccitt_params_from_dict(args.params());
  return make_decoder<CCITTFAXDECODE>(args, params);
}

FILTER* build_ccitt_encode(FILTER_ARGS& args) {
  CCITT_PARAMS params = ccitt_params_from_dict(args.params());
  return make_encoder<CCITTFAXENCODE>(args, params);
}

}  // namespace q5
