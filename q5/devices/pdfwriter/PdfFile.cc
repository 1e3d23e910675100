/*
 * Writes a PDF document into a temporary file and moves it under its final name once it is
 * complete. The helpers at the top turn numbers, strings and names into PDF text. finish_stream
 * wraps a stream's data, Flate-compressing it when asked. DIGESTTABLE maps an MD5 of an object's
 * content to the number it was written under, so register_object writes equal content only once.
 * PDFFILE numbers objects from first_, buffers output in out_ while position_ tracks offsets, and
 * feeds every written object's bytes into digest_, from which the document ID is made. The calls
 * run in order: open, then objects created and written, then close_catalog, which writes the
 * cross-reference stream and renames the file. abandon or fail instead remove the temporary file.
 */
#include "q5/devices/pdfwriter/PdfFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pdfio/crypto/WorkFileStamp.h"
#include "platform/AtomicFile.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/host/Settings.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Checks.h"

namespace q5 {

// ---- text of values ----

namespace {

// A value whose shortest decimal form has at most six decimals is that
// form: below 1000000 two such decimals lie at least 0.000001 apart, far
// more than a double's spacing, so when k / 1000000 gives back x exactly,
// k / 1000000 is x's shortest form, and printing it to seven places and
// cutting the seventh changes nothing. Most numbers written (coordinates
// rounded to 0.001, integers) take this way, without the digit strings of
// the general form.
bool format_six_places(double x, std::string& out) {
  // k is x in millionths, rounded; if k / 1000000 does not give back x, x has more than six
  // decimals and the general path is taken. For example, 0.125 gives k = 125000 and prints as
  // "0.125".
  const double k = std::nearbyint(x * 1000000);
  if (k / 1000000 != x) return false;
  std::uint64_t units = static_cast<std::uint64_t>(std::fabs(k));
  char buf[32];
  char* p = buf + sizeof buf;
  std::uint64_t fraction = units % 1000000;
  int places = 6;
  // Trailing zeros of the fraction are dropped, so 125000 becomes 125 with three places.
  while (places > 0 && fraction % 10 == 0 && fraction != 0) {
    fraction /= 10;
    --places;
  }
  // A zero fraction writes no point: 42.0 prints as "42".
  if (fraction != 0) {
    for (int i = 0; i < places; ++i) {
      *--p = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    *--p = '.';
  }
  std::uint64_t whole = units / 1000000;
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  // The sign is taken from x; format_number has already excluded magnitudes below 0.000001, so
  // units is not zero here.
  if (x < 0) *--p = '-';
  out.assign(p, buf + sizeof buf);
  return true;
}

// The general way, on characters: x's shortest digits rounded half away
// from zero at the seventh decimal, then cut at the sixth, trailing zeros
// and a bare point removed. Only for 0.000001 <= |x| < 1000000.
std::string format_seven_cut(double x) {
  char text[40];
  // Shortest round-trip digits in scientific form, for example "1.2345678e-01".
  const auto res = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific);
  char digits[40];
  int n = 0;
  const char* at = text;
  // The digits are collected without the point; `at` is left on the 'e'.
  for (; at < res.ptr && *at != 'e'; ++at)
    if (*at != '.') digits[n++] = *at;
  int exponent = 0;
  std::from_chars(at + 1 + (at[1] == '+'), res.ptr, exponent);
  int point = exponent + 1;  // x = 0.d1d2... * 10^point, so -5 <= point <= 6
  // For 0.12345678: exponent -1, point 0, keep 7. digits[7] = '8' rounds up to "1234568", and the
  // output then stops at the sixth decimal: "0.123456".
  const int keep = point + 7;
  if (keep < n) {
    const bool up = digits[keep] >= '5';
    n = std::max(keep, 0);
    if (up) {
      int i = n - 1;
      // The carry runs through trailing nines. If every kept digit was 9, a 1 is put in front and
      // the point moves right: 0.99999996 becomes "1".
      for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        std::memmove(digits + 1, digits, static_cast<std::size_t>(n));
        digits[0] = '1';
        ++n;
        ++point;
      }
    }
  }
  // Positions outside the kept digits read as '0', which pads both the whole part and the leading
  // decimal zeros.
  auto digit = [&](int pos) { return pos >= 0 && pos < n ? digits[pos] : '0'; };
  std::string out;
  if (x < 0) out.push_back('-');
  if (point <= 0) out.push_back('0');
  for (int i = 0; i < point; ++i) out.push_back(digit(i));
  int last = point + 6;  // the sixth decimal; the seventh is cut
  while (last > point && digit(last - 1) == '0') --last;
  if (last > point) {
    out.push_back('.');
    for (int i = point; i < last; ++i) out.push_back(digit(i));
  }
  // A negative value whose printed digits are all zero would otherwise show as "-0".
  if (out == "-0") out = "0";
  return out;
}

}  // namespace

std::string format_number(double x) {
  // Non-finite and tiny values print as 0; magnitudes of a million or more are limited to ±999999.
  if (!std::isfinite(x)) return "0";
  if (std::fabs(x) < 0.000001) return "0";
  if (std::fabs(x) >= 1000000) return x > 0 ? "999999" : "-999999";
  std::string s;
  if (format_six_places(x, s)) return s;
  return format_seven_cut(x);
}

void write_number(double x, PDFOBJ* o) {
  if (!o) return;
  // The trailing space separates this number from the next token.
  o->put(format_number(x));
  o->put_char(' ');
}

void write_pdf_string(const unsigned char* bytes, std::size_t length, PDFOBJ* o) {
  // Strings of 1024 bytes or more print a note and raise undefinedresult. This check comes before
  // the null test, so it applies even with no object.
  if (length >= 1024) {
    out_printf("%%%% too big string\n");
    raise_undefinedresult();
  }
  if (!o) return;
  std::string& out = o->buffer();
  out.push_back('(');
  put_pdf_string_bytes(bytes, length, out);
  out.push_back(')');
}

void put_pdf_string_bytes(const unsigned char* bytes, std::size_t length, std::string& out) {
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = bytes[i];
    // Backspace, tab, newline, form feed and carriage return get their named escapes, and
    // parentheses and backslash get a backslash. Any other control byte, or any byte from 127 up,
    // becomes three octal digits: 200 gives \310.
    switch (c) {
      case 8: out += "\\b"; break;
      case 9: out += "\\t"; break;
      case 10: out += "\\n"; break;
      case 12: out += "\\f"; break;
      case 13: out += "\\r"; break;
      case '(':
      case ')':
      case '\\':
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
        break;
      default:
        if (c < 32 || c >= 127) {
          const char octal[5] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                 static_cast<char>('0' + (c & 7)), 0};
          out += octal;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
}

void write_pdf_name(std::string_view chars, PDFOBJ* o) {
  if (!o) return;
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : chars) {
    // Bytes outside printable ASCII, and the listed delimiters, become #XX: a space becomes #20.
    if (c < 33 || c > 126 || std::strchr("#%()/<>[]{}", c)) {
      o->put_char('#');
      o->put_char(hex[c >> 4]);
      o->put_char(hex[c & 15]);
    } else {
      o->put_char(static_cast<char>(c));
    }
  }
}

bool deflate_pdf() { return program_settings.DeflatePDF != 0; }

// ---- streams ----

void deflate_stream(PDFOBJ& o) {
  std::string& data = o.buffer();
  // Data of 25 bytes or fewer is left uncompressed. Unless exact_length is set, a CRLF is added so
  // that endstream starts its own line.
  if (data.size() <= 25) {
    if (!o.exact_length) data += "\r\n";
    return;
  }
  // One compressor serves every stream, reset between them: setting one
  // up allocates and clears its tables, which cost more than compressing
  // the short streams most objects are.
  static z_stream z{};
  static int state = 0;  // 0 not set up, 1 ready, -1 refused
  // Level 6 with a 2^12-byte window and memory level 8. If setup fails once, state stays -1 and
  // every later stream is left uncompressed.
  if (state == 0) state = deflateInit2(&z, 6, Z_DEFLATED, 12, 8, Z_DEFAULT_STRATEGY) == Z_OK ? 1 : -1;
  if (state < 0 || deflateReset(&z) != Z_OK) return;
  // deflateBound plus 16 normally holds the output in one call; the loop doubles the buffer if it
  // fills.
  std::string packed(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  std::size_t done = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (done == packed.size()) packed.resize(packed.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(packed.data() + done);
    z.avail_out = static_cast<uInt>(packed.size() - done);
    rc = deflate(&z, Z_FINISH);
    done = packed.size() - z.avail_out;
    // Z_BUF_ERROR only means there was no room to progress, which the next pass provides. Any
    // other error stops, and the data is left as it was with no Filter added.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
  }
  if (rc != Z_STREAM_END) return;
  packed.resize(done);
  packed += "\r\n";
  // Only after a complete deflate does the packed data, with its CRLF, replace the original and
  // the dictionary gain /Filter.
  data.swap(packed);
  *o.dict() += "/Filter/FlateDecode";
}

// The dictionary is closed with /Length (the size after any compression), and the data is wrapped
// in stream/endstream. The whole text then moves into data_ and dict_ is emptied, so a second call
// does nothing.
void PDFOBJ::finish_stream(bool compress) {
  if (!dict_) return;
  if (compress) {
    deflate_stream(*this);
  }
  std::string& d = *dict_;
  d += "/Length " + std::to_string(data_.size()) + ">>\r\nstream\r\n";
  d += data_;
  // An end of line is added before endstream only when the data does not already end in one.
  if (!data_.empty() && data_.back() != '\r' && data_.back() != '\n') d += "\r\n";
  d += "endstream\r\n";
  data_.swap(d);
  dict_.reset();
}

// ---- merging ----

std::size_t DIGESTTABLE::home_slot(const DIGEST d, std::size_t size) {
  // The home slot comes from the digest's first four bytes, read little-endian, taken modulo the
  // table size.
  const std::uint32_t w = std::uint32_t(d[0]) | std::uint32_t(d[1]) << 8 | std::uint32_t(d[2]) << 16 |
                          std::uint32_t(d[3]) << 24;
  return w % size;
}

std::int32_t DIGESTTABLE::find(const DIGEST d) const {
  if (slots_.empty()) return 0;
  // Linear probing that stops at an empty slot, with objnum 0 marking the slot empty and meaning
  // not found. The table is never more than half full, so an empty slot always exists.
  for (std::size_t i = home_slot(d, slots_.size());; i = (i + 1) % slots_.size()) {
    const ENTRY& e = slots_[i];
    if (e.objnum == 0) return 0;
    if (std::memcmp(e.digest, d, 16) == 0) return e.objnum;
  }
}

void DIGESTTABLE::place(const ENTRY& e) {
  for (std::size_t i = home_slot(e.digest, slots_.size());; i = (i + 1) % slots_.size()) {
    if (slots_[i].objnum == 0) {
      slots_[i] = e;
      return;
    }
  }
}

void DIGESTTABLE::grow() {
  std::vector<ENTRY> old;
  old.swap(slots_);
  // The table starts at INITIAL_SIZE and then doubles; entries are placed again because their home
  // slots depend on the size.
  slots_.assign(old.empty() ? INITIAL_SIZE : old.size() * 2, ENTRY{{}, 0});
  for (const ENTRY& e : old)
    if (e.objnum != 0) place(e);
}

void DIGESTTABLE::insert(const DIGEST d, std::int32_t objnum) {
  // The table grows before it would pass half full: one of 64 slots doubles on its 33rd entry.
  if (slots_.empty() || count_ + 1 > slots_.size() / 2) grow();
  ENTRY e;
  std::memcpy(e.digest, d, 16);
  e.objnum = objnum;
  place(e);
  ++count_;
}

// Entries numbered n and above are dropped, and the table keeps its size.
void DIGESTTABLE::forget_from(std::int32_t n) {
  // Emptying slots in place would cut the probe chains of the entries
  // behind them, so the survivors are placed again.
  std::vector<ENTRY> old;
  old.swap(slots_);
  slots_.assign(old.size(), ENTRY{{}, 0});
  count_ = 0;
  for (const ENTRY& e : old) {
    if (e.objnum == 0 || e.objnum >= n) continue;
    place(e);
    ++count_;
  }
}

void DIGESTTABLE::clear() {
  slots_.clear();
  count_ = 0;
}

// ---- the temporary file ----

std::optional<TEMP_OUTPUT> create_temp_output(const std::filesystem::path& folder) {
  char name[32];
  for (int i = 0; i < 1000; ++i) {
    // Up to 1000 numbered names are tried with O_EXCL, so an existing file is never opened. Any
    // error other than EEXIST gives up.
    std::snprintf(name, sizeof name, "$pdf%03d$.$$$", i);
    const std::filesystem::path p = folder / name;
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return TEMP_OUTPUT{fd, p};
    if (errno != EEXIST) return std::nullopt;
  }
  // Every numbered name is taken (by other runs, or left over): a fresh one,
  // never one of theirs.
  std::string tmpl = (folder / "$pdfXXXXXX$.$$$").string();
  // The five-character suffix "$.$$$" is kept and the Xs are replaced. mkstemps creates the file
  // readable only by its owner, so its mode is set to match the numbered names.
  const int fd = ::mkstemps(tmpl.data(), 5);
  if (fd < 0) return std::nullopt;
  ::fchmod(fd, 0644);
  return TEMP_OUTPUT{fd, tmpl};
}

// ---- the document ----

PDFFILE::~PDFFILE() {
  // A document still open at the end of the process was never completed.
  abandon();
}

bool PDFFILE::open(TEMP_OUTPUT file, const PDF_UPDATE_BASE* update) {
  // Any document still open is discarded first, its temporary file removed. The new path is then
  // registered for removal should the process be stopped.
  abandon();
  file_ = std::move(file);
  set_signal_cleanup_path(file_.path.c_str());
  fault_removal_ = platform::FaultRemoval(file_.path.string());
  table_.clear();
  digests_.clear();
  reset_scope();
  out_.clear();
  position_ = 0;
  page_count = 0;
  catalog = page_tree = page_labels = nullptr;
  update_ = update != nullptr;
  // For an update, offsets continue from the old file's length, new numbers start at its size (at
  // least 1), and /Prev points to the old cross-reference.
  offset_base_ = update ? update->length : 0;
  prev_xref_ = update ? update->prev : 0;
  first_ = update ? static_cast<std::int32_t>(std::max<std::int64_t>(update->size, 1)) : 1;
  next_ = first_;
  open_ = true;
  if (!update_) {
    // In a new document the catalog, page tree and labels take the first three numbers (1, 2 and
    // 3). Their dictionaries are left open here and closed in close_catalog.
    catalog = new_object();
    page_tree = new_object();
    page_labels = new_object();
    catalog->put("<</Type/Catalog\r\n/Pages " + std::to_string(page_tree->objnum) + " 0 R\r\n/PageLabels " +
                 std::to_string(page_labels->objnum) + " 0 R\r\n");
    page_tree->put("<</Type/Pages\r\n/Kids[");
    page_labels->put("<</Nums[");
    root_ = catalog->objnum;
    // The second line's bytes above 127 are a comment marking the file as binary.
    emit("%PDF-1.5\r\n%\xE2\xE3\xCF\xD3\r\n");
  } else {
    root_ = update->root;
  }
  // The running digest over every written object's bytes, from which the ID is made.
  PDFIO::MD5Init(&digest_);
  return true;
}

PDFOBJ* PDFFILE::store(std::unique_ptr<PDFOBJ> o) {
  // The table is indexed from first_: with first_ 40, object 45 lands at index 5.
  o->objnum = next_++;
  const std::size_t index = static_cast<std::size_t>(o->objnum - first_);
  if (table_.size() <= index) table_.resize(index + 1);
  table_[index] = std::move(o);
  return table_[index].get();
}

PDFOBJ* PDFFILE::new_object() { return store(std::make_unique<PDFOBJ>(false)); }
PDFOBJ* PDFFILE::new_stream_object() { return store(std::make_unique<PDFOBJ>(true)); }

PDFOBJ* PDFFILE::object(std::int32_t objnum) {
  // Numbers below first_, beyond the table, or reset by drop_from give null.
  if (objnum < first_) return nullptr;
  const std::size_t index = static_cast<std::size_t>(objnum - first_);
  return index < table_.size() ? table_[index].get() : nullptr;
}

std::int32_t PDFFILE::register_object(std::unique_ptr<PDFOBJ> o) {
  // A stream's digest is taken of its dictionary and its data before they
  // are compressed (equal data compress alike): an image drawn again is
  // found without being compressed again.
  std::uint8_t d[16];
  PDFIO::MD5Context ctx;
  PDFIO::MD5Init(&ctx);
  const std::string* dict = o->dict();
  // The leading "S" or "O" keeps a stream apart from a plain object with the same text.
  PDFIO::MD5Update(&ctx, dict ? "S" : "O", 1);
  if (dict) {
    PDFIO::MD5Update(&ctx, dict->data(), dict->size());
    PDFIO::MD5Update(&ctx, ">>", 2);
  }
  PDFIO::MD5Update(&ctx, o->bytes().data(), o->bytes().size());
  PDFIO::MD5Final(d, &ctx);
  // For a duplicate, the existing number is returned and the new object is destroyed with its
  // unique_ptr.
  if (const std::int32_t found = digests_.find(d)) return found;
  // Compression happens only for content not seen before.
  o->finish_stream(deflate_pdf());
  Q5_CHECK(o->objnum == 0);
  PDFOBJ* res = store(std::move(o));
  Q5_CHECK(object(res->objnum) == res);
  digests_.insert(d, res->objnum);
  // A registered object is written at once, so its bytes can be released.
  write_object(res);
  return res->objnum;
}

void PDFFILE::emit(std::string_view bytes) {
  position_ += static_cast<std::int64_t>(bytes.size());
  // A write of kBufferSize or more first flushes what is buffered, so the order of the bytes is
  // kept.
  if (bytes.size() >= kBufferSize) {
    // A large object goes out as it is, not through another copy.
    flush();
    write_all(bytes);
    return;
  }
  out_.append(bytes);
  if (out_.size() >= kBufferSize) flush();
}

void PDFFILE::write_all(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file_.fd, bytes.data() + done, bytes.size() - done);
    // Interrupted writes are retried; a write of zero bytes or an error ends the process through
    // fail.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("!!! DISK FULL writing %s !!!\n");
    done += static_cast<std::size_t>(n);
  }
}

void PDFFILE::flush() {
  write_all(out_);
  out_.clear();
}

// Never returns: the temporary file is removed, then the message is printed with its path, then
// the process exits.
void PDFFILE::fail(const char* format) {
  const std::string path = file_.path.string();
  abandon();
  err_printf(format, path.c_str());
  exit_with_status(kExitError);
}

void PDFFILE::write_object(PDFOBJ* o) {
  // Nothing happens after close, for null, or for an object already written.
  if (!open_ || !o || o->written) return;
  o->finish_stream(deflate_pdf());
  o->offset = offset_base_ + position_;
  // Cross-reference entries carry four-byte offsets, so a larger offset stops the run.
  if (o->offset > MAX_OFFSET) fail("!!! PDF output past 4 GB, its offsets do not fit: %s !!!\n");
  std::string head = std::to_string(o->objnum) + " 0 obj\r\n";
  emit(head);
  emit(o->bytes());
  const std::string& b = o->bytes();
  // endobj always starts its own line.
  emit(!b.empty() && (b.back() == '\n' || b.back() == '\r') ? "endobj\r\n" : "\r\nendobj\r\n");
  PDFIO::MD5Update(&digest_, b.data(), b.size());
  o->written = true;
  // The object stays in the table, keeping its offset for the cross-reference.
  o->release();
}

void PDFFILE::write_objects() {
  // Pending objects go out in number order; those already written are skipped.
  for (std::size_t i = 0; i < table_.size(); ++i)
    if (table_[i]) write_object(table_[i].get());
}

void PDFFILE::drop_from(std::int32_t n) {
  // After abandon() the table is empty while the numbers stay counted.
  for (std::int32_t k = std::max(n, first_); k < next_; ++k)
    if (static_cast<std::size_t>(k - first_) < table_.size()) table_[static_cast<std::size_t>(k - first_)].reset();
  digests_.forget_from(n);
}

std::int32_t PDFFILE::add_resource(int category, std::int32_t objnum, std::int32_t name) {
  // Only the current scope is searched, and an objnum already listed keeps its name. A name of -1
  // takes the entry's position in the scope, so the third resource becomes /R2.
  for (std::size_t i = scope_start_; i < resources_.size(); ++i)
    if (resources_[i].objnum == objnum) return resources_[i].name;
  if (name == -1) name = static_cast<std::int32_t>(resources_.size() - scope_start_);
  resources_.push_back({category, name, objnum});
  return name;
}

void PDFFILE::write_resources(PDFOBJ* o) {
  static const char* const names[] = {"Pattern", "ColorSpace", "ExtGState", "Font", "Shading", "XObject"};
  // One subdictionary per category, in a fixed order, written only when it has entries. The names
  // table follows the order from RES_PATTERN to RES_XOBJECT.
  for (int cat = RES_PATTERN; cat <= RES_XOBJECT; ++cat) {
    bool any = false;
    for (std::size_t i = scope_start_; i < resources_.size(); ++i) {
      if (resources_[i].category != cat) continue;
      if (!any) o->put(std::string("/") + names[cat] + "<<");
      any = true;
      o->put("/R" + std::to_string(resources_[i].name) + " " + std::to_string(resources_[i].objnum) + " 0 R");
    }
    if (any) o->put(">>\r\n");
  }
}

std::string PDFFILE::stamped_id() {
  std::uint8_t id[16];
  // MD5Final finishes the context, so make_id saves and restores it for later objects to keep
  // feeding.
  PDFIO::MD5Final(id, &digest_);
  PDFIO::StampId(id);
  static const char hex[] = "0123456789ABCDEF";
  std::string s;
  for (std::uint8_t b : id) {
    s.push_back(hex[b >> 4]);
    s.push_back(hex[b & 15]);
  }
  return s;
}

std::string PDFFILE::make_id() {
  // Pending objects are written first, so the ID covers them.
  write_objects();
  PDFIO::MD5Context copy = digest_;
  std::string id = stamped_id();
  digest_ = copy;
  return id;
}

void PDFFILE::write_xref_stream(std::string_view trailer_extra) {
  // The cross-reference stream takes the next number but does not list
  // itself: /Size is its own number.
  const std::int32_t n = next_;
  auto own = std::make_unique<PDFOBJ>(true);
  own->objnum = n;
  // Six bytes an entry, exactly: padding would make the table's size wrong.
  own->exact_length = true;
  write_objects();
  const std::string id = stamped_id();
  std::string& d = *own->dict();
  // /W[1 4 1] gives each entry a type byte, a four-byte offset and a generation byte; /Index lists
  // numbers first_ up to n - 1.
  d += "/Type/XRef\r\n/Size " + std::to_string(n) + "\r\n/Index[" + std::to_string(first_) + " " +
       std::to_string(n - first_) + "]\r\n/W[1 4 1]\r\n/Root " + std::to_string(root_) + " 0 R\r\n/ID[<" + id +
       "><" + id + ">]\r\n";
  if (prev_xref_ != 0) d += "/Prev " + std::to_string(prev_xref_) + "\r\n";
  d += trailer_extra;
  std::string& data = own->buffer();
  for (std::int32_t k = first_; k < n; ++k) {
    const PDFOBJ* o = object(k);
    if (!o) {
      // A number with no object gets six zero bytes, a free entry.
      data.append(6, '\0');
      continue;
    }
    const std::uint32_t off = static_cast<std::uint32_t>(o->offset);
    // Type 1, the offset big-endian, generation 0.
    const char entry[6] = {1, static_cast<char>(off >> 24), static_cast<char>(off >> 16), static_cast<char>(off >> 8),
                           static_cast<char>(off), 0};
    data.append(entry, 6);
  }
  own->finish_stream(deflate_pdf());
  // startxref points at this stream's own "n 0 obj" line.
  const std::int64_t at = offset_base_ + position_;
  if (at > MAX_OFFSET) fail("!!! PDF output past 4 GB, its offsets do not fit: %s !!!\n");
  emit(std::to_string(n) + " 0 obj\r\n");
  emit(own->bytes());
  emit("endobj\r\nstartxref\r\n" + std::to_string(at) + "\r\n%%EOF\r\n");
}

void PDFFILE::close_catalog(std::string_view trailer_extra, const std::filesystem::path& final_name) {
  if (!open_) return;
  // An empty final name discards the document.
  if (final_name.empty()) {
    abandon();
    return;
  }
  if (!update_) {
    // These close the dictionaries that open began.
    page_tree->put("]\r\n/Count " + std::to_string(page_count) + "\r\n>>\r\n");
    page_labels->put("]>>\r\n");
    catalog->put(">>\r\n");
  }
  write_xref_stream(trailer_extra);
  flush();
  // EINVAL from fsync, given by files that cannot be synced, is not treated as a write failure.
  if (::fsync(file_.fd) != 0 && errno != EINVAL) fail("!!! DISK FULL writing %s !!!\n");
  if (::close(file_.fd) != 0) {
    file_.fd = -1;
    fail("!!! DISK FULL writing %s !!!\n");
  }
  file_.fd = -1;
  std::error_code ec;
  // A device or FIFO under the name would be replaced by the file.
  if (const std::string reason = platform::TargetNotAFileReason(final_name); !reason.empty()) {
    const std::string message = "Cannot create output file: " + final_name.string() + ": " + reason + "\n";
    abandon();
    err_puts(message);
    exit_with_status(kExitError);
  }
  // The cleanup registrations are dropped before the rename error is checked. On failure, abandon
  // still removes the temporary file, because open_ is still true.
  std::filesystem::rename(file_.path, final_name, ec);
  set_signal_cleanup_path(nullptr);
  fault_removal_.Release();
  if (ec) {
    const std::string message = "Cannot create output file: " + final_name.string() + "\n";
    abandon();
    err_puts(message);
    exit_with_status(kExitError);
  }
  // The file now belongs to the final name; with open_ false, a later abandon removes nothing.
  open_ = false;
  table_.clear();
  digests_.clear();
  catalog = page_tree = page_labels = nullptr;
}

void PDFFILE::abandon() {
  set_signal_cleanup_path(nullptr);
  // Only the descriptor, buffer and table are cleared; first_ and next_ keep their values.
  if (file_.fd >= 0) ::close(file_.fd);
  file_.fd = -1;
  if (open_ && !file_.path.empty()) {
    std::error_code ec;
    std::filesystem::remove(file_.path, ec);
  }
  fault_removal_.Release();
  open_ = false;
  out_.clear();
  table_.clear();
  catalog = page_tree = page_labels = nullptr;
}

}  // namespace q5
