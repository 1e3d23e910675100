/*
 * Reads binary tokens from a file for the scanner and writes objects as binary object sequences. A
 * first byte of 128 to 131 starts a sequence: its body is read into one VM block, each 8-byte
 * record is converted in place into an object, and the block becomes an executable array the
 * scanner executes at once. Byte 149 starts an array of encoded numbers, and the other accepted
 * bytes give single numbers, booleans, strings or system names. Writing lays out records
 * breadth-first with the strings after them, in the format set by setobjectformat. Errors raised
 * while reading carry a text description of the token as their offending object unless one was
 * already set.
 */
#include "q5/core/language/BinaryTokens.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "q5/core/files/StringStreams.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {

// Binary types of the records of a sequence.
enum BINTYPE : std::uint8_t {
  // Record type values as read and written; values without a case here read as "bad type".
  BIN_NULL = 0,
  BIN_INTEGER = 1,
  BIN_REAL = 2,
  BIN_NAME = 3,
  BIN_BOOLEAN = 4,
  BIN_STRING = 5,
  BIN_EVAL_NAME = 6,
  BIN_ARRAY = 9,
  BIN_MARK = 10,
};
// Marks an executable object in a record's type byte; an evaluated name ignores it and keeps its
// looked-up value as it is.
constexpr std::uint8_t BIN_EXEC = 0x80;

// ---- Errors ----

// The detail of the error being raised ("premature end"), appended to the
// description of the token that becomes the offending object.
const char* error_detail = nullptr;

// The detail is stored before raising, so described() can append it to the description.
[[noreturn]] void token_error(int code, const char* detail) {
  error_detail = detail;
  raise_error_code(code);
}
[[noreturn]] void syntax_error(const char* detail) { token_error(E_syntaxerror, detail); }

// Runs body; an error of the language that comes out of it gets the token's
// description as its offending object unless it chose one itself.
template <class Body>
bool described(const std::string& description, Body&& body) {
  // Cleared first, so a detail left by an earlier token is never appended.
  error_detail = nullptr;
  try {
    return body();
  } catch (const PS_UNWIND& u) {
    // Only language errors, codes 1 to LAST_PS_ERROR, get an offending object; other unwinds pass
    // through unchanged.
    if (u.status >= 1 && u.status <= LAST_PS_ERROR) {
      OBJ own;
      // An offending object chosen by the raiser, such as an undefined name, is taken and set
      // back, so it wins over the description.
      if (take_offending_object(&own)) {
        set_offending_object(own);
      } else {
        std::string text = description;
        if (error_detail) text += std::string(", ") + error_detail;
        set_offending_object(make_string_from_bytes(text.data(), text.size()));
      }
    }
    throw;
  }
}

// snprintf cuts longer text at 95 characters and ignores arguments the format does not name.
std::string printf_text(const char* format, int a, int b = 0, int c = 0) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// ---- Numbers ----

std::uint32_t load32(const std::uint8_t* p, bool low_first) {
  // low_first reads little-endian, otherwise big-endian; p[3] is widened before the 24-bit shift
  // so the shift stays within an unsigned type.
  return low_first ? (p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24)
                   : (std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}
std::uint16_t load16(const std::uint8_t* p, bool low_first) {
  return static_cast<std::uint16_t>(low_first ? (p[0] | p[1] << 8) : (p[0] << 8 | p[1]));
}
void store32(std::uint8_t* p, std::uint32_t v, bool low_first) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (low_first ? 8 * i : 24 - 8 * i));
}
void store16(std::uint8_t* p, std::uint16_t v, bool low_first) {
  p[0] = static_cast<std::uint8_t>(low_first ? v : v >> 8);
  p[1] = static_cast<std::uint8_t>(low_first ? v >> 8 : v);
}

double ieee_single(std::uint32_t bits) { return static_cast<double>(std::bit_cast<float>(bits)); }

// A fixed-point number: an integer without fraction bits, else a real.
OBJ fixed_number(std::int32_t v, int fraction_bits) {
  // Example: v = 3 with one fraction bit gives the real 1.5; with none it stays the integer 3.
  if (fraction_bits == 0) return int_obj(v);
  return real_obj(std::ldexp(static_cast<double>(v), -fraction_bits));
}

// The representation byte of encoded numbers: bit 7 low-order byte first;
// below 32 32-bit fixed, 32-47 16-bit fixed, 48 and 49 IEEE singles.
struct NUMBER_FORMAT {
  // 0 to 31 is a 32-bit value with rep fraction bits; 32 to 47 is a 16-bit value with rep & 0x0F
  // fraction bits, so 33 means 16 bits with one fraction bit; from 48 on, read() takes an IEEE
  // single.
  int rep;  // without bit 7
  bool low_first;
  // Bytes per encoded number: 2 in the 16-bit range, 4 otherwise.
  int width() const { return (rep >= 32 && rep < 48) ? 2 : 4; }
  OBJ read(const std::uint8_t* p) const {
    if (rep < 32) return fixed_number(static_cast<std::int32_t>(load32(p, low_first)), rep);
    if (rep < 48) return fixed_number(static_cast<std::int16_t>(load16(p, low_first)), rep & 0x0F);
    return real_obj(ieee_single(load32(p, low_first)));
  }
};

// ---- Reading ----

struct READER {
  FILTER* in;
  bool low_first;

  void bytes(void* p, std::size_t n) {
    // A short read anywhere becomes the syntaxerror "premature end".
    if (in->read(p, n) != n) syntax_error("premature end");
  }
  int byte() {
    std::uint8_t b;
    bytes(&b, 1);
    return b;
  }
  std::uint32_t u32() {
    std::uint8_t b[4];
    bytes(b, 4);
    return load32(b, low_first);
  }
  std::uint16_t u16() {
    std::uint8_t b[2];
    bytes(b, 2);
    return load16(b, low_first);
  }
};

// An index outside the table, or a null from system_name, gives null; callers then refuse it as
// undefined or as a syntax error.
OBJ system_name_object(int index, bool executable) {
  NAMEREC* n = (index >= 0 && index < SYSTEM_NAME_COUNT) ? system_name(index) : nullptr;
  return n ? name_obj(n, executable) : null_obj();
}

// Converts the records of a sequence, in place, into objects: first the
// top-level records, then every array that a converted record points to.
// Strings and name texts lie in the string area after all the records.
class SEQUENCE_CONVERTER {
public:
  // array_end_ starts at the end of the top-level records and grows as arrays are found;
  // string_start_ starts at the block size and shrinks to the lowest text seen. Together they keep
  // records and texts from overlapping.
  SEQUENCE_CONVERTER(std::uint8_t* base, std::uint32_t size, std::uint32_t count, bool low_first)
      : base_(base), size_(size), array_end_(count * 8), string_start_(size), low_(low_first),
        vm_(current_alloc_vm_byte()) {}

  void run() {
    // The bound is read again on each pass, so the elements of arrays found along the way, which
    // raise array_end_, are converted by this same loop.
    for (std::uint32_t at = 0; at < array_end_; at += 8) convert(at);
  }

private:
  void convert(std::uint32_t at) {
    std::uint8_t* r = base_ + at;
    std::uint8_t type = r[0];
    if (r[1] != 0) syntax_error("non-zero unused field");
    std::uint16_t length = load16(r + 2, low_);
    std::uint32_t value = load32(r + 4, low_);
    OBJ o = make_record_object(type & 0x7F, length, value);
    // A record with the exec bit becomes executable, except an evaluated name, whose looked-up
    // value keeps its own attribute.
    if ((type & BIN_EXEC) && (type & 0x7F) != BIN_EVAL_NAME) o.set_exec(true);
    static_assert(sizeof(OBJ) == 8, "a record becomes an object in place");
    // Each 8-byte record is overwritten by the 8-byte object it describes, so the block that was
    // read becomes the array's element storage without a copy.
    std::memcpy(r, &o, sizeof o);
  }

  OBJ make_record_object(int type, std::uint16_t length, std::uint32_t value) {
    switch (type) {
      case BIN_NULL:
      case BIN_MARK:
        // Null and mark carry no length or value; any nonzero bits are a syntax error.
        if (length || value) syntax_error("non-zero unused field");
        return make_obj(type == BIN_NULL ? NULLTYPE : MARK, 0, 0, vm_);
      case BIN_INTEGER:
        if (length) syntax_error("non-zero unused field");
        return make_obj(xINT, value, 0, vm_);
      case BIN_REAL: {
        // A nonzero length is the count of fraction bits of a 32-bit fixed value, 1 to 31; zero
        // means an IEEE single.
        if (length >= 32) syntax_error("bad fixed scale");
        OBJ o = length ? fixed_number(static_cast<std::int32_t>(value), length) : real_obj(ieee_single(value));
        o.vm = vm_;
        return o;
      }
      case BIN_BOOLEAN:
        if (length) syntax_error("non-zero unused field");
        if (value > 1) syntax_error("bad boolean value");
        return make_obj(xBOOL, value, 0, vm_);
      case BIN_STRING:
        // The string is made from a position inside the block, checked by text_at to lie in the
        // string area.
        return make_obj(STRING, vm_ref(text_at(value, length, "string out of bounds")), length, vm_);
      case BIN_NAME:
      case BIN_EVAL_NAME:
        // The length is read as signed, so 0xFFFF becomes -1, the marker for a system-name index.
        return name_record_object(type == BIN_EVAL_NAME, static_cast<std::int16_t>(length), value);
      case BIN_ARRAY:
        return make_obj(ARRAY, vm_ref(elements_at(value, length)), length, vm_);
      default:
        syntax_error("bad type");
    }
  }

  // The bytes of a string or name text; an empty one lies at the start.
  std::uint8_t* text_at(std::uint32_t offset, std::uint32_t n, const char* message) {
    // An empty text needs no bounds check and points at the block's start.
    if (n == 0) return base_;
    // Text must lie after every record met so far and inside the block; the 64-bit sum keeps
    // offset plus length from wrapping.
    if (offset < array_end_ || std::uint64_t(offset) + n > size_) syntax_error(message);
    // The lowest text offset seen limits where later arrays may end.
    string_start_ = std::min(string_start_, offset);
    return base_ + offset;
  }

  std::uint8_t* elements_at(std::uint32_t offset, std::uint32_t n) {
    if (n == 0) return base_;
    // Records are eight bytes long, so element offsets must be multiples of 8.
    if (offset % 8 != 0) syntax_error("bad array offset");
    std::uint64_t end = std::uint64_t(offset) + 8 * std::uint64_t(n);
    // The records must stay clear of the strings, and inside the sequence
    // even before any string has been seen.
    if (end > string_start_ || end > size_) syntax_error("array out of bounds");
    // Raising array_end_ lets run() convert these elements and lets text_at refuse later texts
    // that would overlap them.
    array_end_ = std::max<std::uint32_t>(array_end_, static_cast<std::uint32_t>(end));
    return base_ + offset;
  }

  OBJ name_record_object(bool evaluate, std::int16_t length, std::uint32_t value) {
    OBJ name;
    // -1 indexes the system-name table; an index past MAX_SEQUENCE_SYSTEM_NAME or without a name
    // is undefined, with "systemN" as the offending name.
    if (length == -1) {
      auto index = static_cast<std::int32_t>(value);
      name = index <= MAX_SEQUENCE_SYSTEM_NAME ? system_name_object(index, true) : null_obj();
      if (name.objtype() != LITNAME) undefined_name("system%d", index);
    } else if (length == 0) {
      // A zero length refers to a user name by index, and every such reference is undefined, named
      // "userN".
      undefined_name("user%d", static_cast<std::int32_t>(value));
    } else if (length < -1) {
      syntax_error("bad name length");
    } else if (length > MAX_SEQUENCE_NAME_TEXT) {
      // Text names longer than MAX_SEQUENCE_NAME_TEXT are a limitcheck with no detail.
      token_error(E_limitcheck, nullptr);
    } else {
      std::uint8_t* text = text_at(value, static_cast<std::uint32_t>(length), "name string out of bounds");
      name = name_obj(name_lookup_or_add(text, static_cast<std::size_t>(length)), true);
    }
    // Returned literal here; convert() makes it executable afterwards if the record's exec bit is
    // set.
    if (!evaluate) {
      name.set_exec(false);
      name.vm = vm_;
      return name;
    }
    // An evaluated name is replaced at once by its current value on the dictionary stack; if
    // nothing is found it is undefined, with the name itself as the offending object.
    OBJ* v = dictstack_lookup(name);
    if (!v) {
      set_offending_object(name);
      raise_error_code(E_undefined);
    }
    return *v;
  }

  [[noreturn]] void undefined_name(const char* format, std::int32_t n) {
    // The offending object is set before raising, so described() keeps this name instead of the
    // token's description.
    set_offending_object(name_obj(name_lookup_or_add(printf_text(format, n))));
    raise_error_code(E_undefined);
  }

  std::uint8_t* base_;
  std::uint32_t size_;
  std::uint32_t array_end_;
  std::uint32_t string_start_;
  bool low_;
  std::uint8_t vm_;
};

bool read_sequence(READER& r, int first, std::string& description) {
  std::uint32_t count, total, header;
  int b1 = r.byte();
  // A nonzero second byte is the top-level count, followed by a 16-bit total. Zero announces the
  // long form: a 16-bit count and a 32-bit total, eight header bytes in all. Example: bytes 128,
  // 1, 0, 12 give one record and a body of 8 bytes.
  if (b1 != 0) {
    count = static_cast<std::uint32_t>(b1);
    total = r.u16();
    header = 4;
  } else {
    count = r.u16();
    total = r.u32();
    header = 8;
  }
  description = printf_text("bin obj seq, type=%d, elements=%d, size=%d", first, static_cast<int>(count),
                            static_cast<int>(total));
  // The total includes the header; the 64-bit difference goes negative, instead of wrapping, when
  // the total is smaller than the header, and is then refused.
  std::int64_t size = std::int64_t(total) - header;
  if (size < 8) syntax_error("sequence too short");
  // The body must hold at least the top-level records, 8 bytes each.
  if (size < std::int64_t(count) * 8) syntax_error("array too long");
  if (size > MAX_SEQUENCE_BODY) syntax_error("bin obj seq length too long");
  // Counted towards the collection threshold, as every scanned object is.
  auto* base = static_cast<std::uint8_t*>(vm_counted_block_alloc(size, current_alloc_arena()));
  r.bytes(base, static_cast<std::size_t>(size));
  SEQUENCE_CONVERTER(base, static_cast<std::uint32_t>(size), count, r.low_first).run();
  // The top-level records at the block's start become an executable array of count elements.
  ps_push(make_obj(ARRAY | EXEC_BIT, vm_ref(base), static_cast<std::uint16_t>(count), current_alloc_vm_byte()));
  scanner.execute_immediately = true;
  return true;
}

// The rules of encoded numbers (token 149 and number strings): false for a
// representation or count they refuse.
bool number_header_ok(int rep, std::uint32_t count) { return rep < 50 && count % 4 == 0; }

bool read_number_array(READER& r, std::string& description) {
  int rep_byte = r.byte();
  NUMBER_FORMAT f{rep_byte & 0x7F, (rep_byte & 0x80) != 0};
  // The representation byte sets the byte order of the count that follows as well as of the
  // numbers.
  r.low_first = f.low_first;
  std::uint16_t count = r.u16();
  description = printf_text("bin num array, rep=%d, length=%d", rep_byte, count);
  // Checked before number_header_ok, so a bad representation gets its own detail rather than "bad
  // count".
  if (f.rep >= 50) syntax_error("bad representation");
  if (!number_header_ok(f.rep, count)) syntax_error("bad count");
  // All the numbers are read before the array is allocated, so a short input raises before any
  // array exists.
  std::vector<std::uint8_t> data(std::size_t(count) * f.width());
  r.bytes(data.data(), data.size());
  OBJ a = make_array(count, current_alloc_vm_byte());
  OBJ* e = array_elements(a);
  for (int i = 0; i < count; ++i) {
    e[i] = f.read(data.data() + std::size_t(i) * f.width());
    e[i].vm = a.vm;
  }
  ps_push(a);
  return true;
}

bool read_simple_token(READER& r, int first) {
  // Each case sets the byte order its token byte asks for before reading; values are sign-extended
  // from their width, so 136 followed by 0xFF gives -1.
  switch (first) {
    case 132:
    case 133:
      r.low_first = first == 133;
      push_int(static_cast<std::int32_t>(r.u32()));
      return true;
    case 134:
    case 135:
      r.low_first = first == 135;
      push_int(static_cast<std::int16_t>(r.u16()));
      return true;
    case 136:
      push_int(static_cast<std::int8_t>(r.byte()));
      return true;
    case 137: {
      int rep = r.byte();
      r.low_first = (rep & 0x80) != 0;
      rep &= 0x7F;
      // A single fixed number accepts only the two fixed ranges: 0 to 31 as 32 bits, 32 to 47 as
      // 16 bits with rep & 0x0F fraction bits.
      if (rep >= 48) syntax_error(nullptr);
      if (rep < 32)
        ps_push(fixed_number(static_cast<std::int32_t>(r.u32()), rep));
      else
        ps_push(fixed_number(static_cast<std::int16_t>(r.u16()), rep & 0x0F));
      return true;
    }
    case 138:
    case 139:
    case 140:
      // 138 reads high byte first; 139 and 140 read low byte first.
      r.low_first = first != 138;
      push_real(ieee_single(r.u32()));
      return true;
    case 141:
      // Only the lowest bit counts, so any odd byte gives true.
      push_bool(r.byte() & 1);
      return true;
    case 142:
    case 143:
    case 144: {
      r.low_first = first == 144;
      // 142 has a one-byte length; 143 and 144 have a 16-bit one, high and low byte first
      // respectively.
      std::size_t n = first == 142 ? static_cast<std::size_t>(r.byte()) : r.u16();
      std::vector<std::uint8_t> bytes(n);
      r.bytes(bytes.data(), n);
      ps_push(make_string_from_bytes(bytes.data(), n));
      return true;
    }
    case 145:
    case 146: {
      int index = r.byte();
      OBJ name = system_name_object(index, first == 146);
      // An index without a system name is a syntax error here, while inside a sequence it is
      // undefined.
      if (name.objtype() != LITNAME) syntax_error(nullptr);
      ps_push(name);
      return true;
    }
    default:
      syntax_error(nullptr);
  }
}

// ---- Writing ----

class SEQUENCE_BUILDER {
public:
  explicit SEQUENCE_BUILDER(bool low_first) : low_(low_first) {}

  // Lays out the records in the order they are met: the object, then the
  // elements of each array in turn; the strings go to their own area.
  void lay_out(const OBJ& obj) {
    // The records vector serves as the queue: the loop grows with it, so the object comes first,
    // then its elements, then theirs, each array's elements contiguous. Example: [1 [2]] gives the
    // outer array, 1, the inner array and 2, with the outer's elements at offset 8 and the inner's
    // at 24.
    add(obj);
    for (std::size_t i = 0; i < records_.size(); ++i) {
      RECORD& rec = records_[i];
      if (rec.obj.objtype() != ARRAY || rec.obj.size == 0) continue;
      rec.offset = static_cast<std::uint32_t>(records_.size() * 8);
      OBJ array = rec.obj;  // add() may move the records
      const OBJ* e = array_elements(array);
      for (int k = 0; k < array.size; ++k) add(e[k]);
    }
  }

  std::string bytes(int format, std::int32_t tag) const {
    // Record offsets count from the start of the body, so the strings begin right after the last
    // record, at string_base.
    std::size_t areas = records_.size() * 8 + strings_.size();
    std::string out;
    // The short header holds a 16-bit total length, header included.
    bool short_header = areas + 4 <= 0xFFFF;
    // Example: 100 bytes of records and strings fit the short header, with a total of 104.
    std::size_t header = short_header ? 4 : 8;
    out.resize(header + areas);
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    // Formats 1 to 4 give first bytes 128 to 131; formats 2 and 4 write low byte first, matching
    // the reader's 129 and 131.
    p[0] = static_cast<std::uint8_t>(127 + format);
    if (short_header) {
      // The count byte is 1, because a sequence written here always has one top-level object.
      p[1] = 1;
      store16(p + 2, static_cast<std::uint16_t>(areas + 4), low_);
    } else {
      p[1] = 0;
      // The long form: a zero byte, a 16-bit count of 1, then the 32-bit total.
      store16(p + 2, 1, low_);
      store32(p + 4, static_cast<std::uint32_t>(areas + 8), low_);
    }
    std::uint8_t* r = p + header;
    auto string_base = static_cast<std::uint32_t>(records_.size() * 8);
    for (const RECORD& rec : records_) {
      write_record(r, rec, string_base);
      r += 8;
    }
    if (!strings_.empty()) std::memcpy(r, strings_.data(), strings_.size());
    // The tag is written after the records, so write_record's zero for that byte does not
    // overwrite it.
    p[header + 1] = static_cast<std::uint8_t>(tag);
    return out;
  }

private:
  struct RECORD {
    OBJ obj;
    std::uint32_t offset = 0;  // array: of its elements; string or name: in the string area
    // The system-name index when the name is written by index, -1 when it is written as text.
    std::int32_t system_index = -1;
  };

  void add(const OBJ& original) {
    OBJ o = original;
    load_if_pdfref(&o);
    RECORD rec{o};
    switch (o.objtype()) {
      case NULLTYPE:
      case xBOOL:
      case xINT:
      case MARK:
        break;
      case REAL:
        // A real beyond the range of single precision has no binary form.
        if (std::fabs(real_value(o)) > std::numeric_limits<float>::max() && std::isfinite(real_value(o)))
          raise_limitcheck();
        break;
      case STRING:
        // Strings and arrays must be readable to be written.
        check_object_access(&o, NEED_READ);
        rec.offset = add_text(string_bytes(o), o.size);
        break;
      case ARRAY:
        check_object_access(&o, NEED_READ);
        break;
      case LITNAME: {
        NAMEREC* n = name_record(o);
        // A name is written by index only if that index fits a sequence and the table entry at it
        // is this very name.
        if (n->index >= 0 && n->index <= MAX_SEQUENCE_SYSTEM_NAME && system_name(n->index) == n) {
          rec.system_index = n->index;
        } else {
          // Written as text, an empty name would read back as a user-name
          // reference and a long one would be refused.
          if (n->length == 0 || n->length > MAX_SEQUENCE_NAME_TEXT) raise_limitcheck();
          rec.offset = add_text(reinterpret_cast<const std::uint8_t*>(n->chars()), n->length);
        }
        break;
      }
      default:
        raise_typecheck();
    }
    records_.push_back(rec);
    // Checked after every record, so an array that contains itself stops with limitcheck once the
    // body would pass MAX_SEQUENCE_BODY.
    check_size();
  }

  std::uint32_t add_text(const std::uint8_t* text, std::size_t n) {
    auto at = static_cast<std::uint32_t>(strings_.size());
    if (strings_.size() + n > std::size_t(MAX_SEQUENCE_BODY)) raise_limitcheck();
    strings_.insert(strings_.end(), text, text + n);
    return at;
  }

  // Nothing longer than a reader accepts; an array that contains itself
  // runs into this limit too.
  void check_size() const {
    if (records_.size() * 8 + strings_.size() > std::size_t(MAX_SEQUENCE_BODY)) raise_limitcheck();
  }

  void write_record(std::uint8_t* r, const RECORD& rec, std::uint32_t string_base) const {
    const OBJ& o = rec.obj;
    std::uint8_t type = 0;
    std::uint16_t length = 0;
    std::uint32_t value = 0;
    switch (o.objtype()) {
      case NULLTYPE:
        type = BIN_NULL;
        break;
      case xBOOL:
        type = BIN_BOOLEAN;
        value = o.value ? 1 : 0;
        break;
      case xINT:
        type = BIN_INTEGER;
        value = o.value;
        break;
      case REAL:
        type = BIN_REAL;
        // Narrowed to single precision; add() has already refused finite values beyond that range.
        value = std::bit_cast<std::uint32_t>(static_cast<float>(real_value(o)));
        break;
      case MARK:
        type = BIN_MARK;
        break;
      case STRING:
        type = BIN_STRING;
        length = o.size;
        // An empty string gets the value 0, not a string-area offset.
        value = o.size ? string_base + rec.offset : 0;
        break;
      case ARRAY:
        type = BIN_ARRAY;
        length = o.size;
        value = rec.offset;
        break;
      case LITNAME:
        type = BIN_NAME;
        if (rec.system_index >= 0) {
          // 0xFFFF reads back as -1, the system-index marker.
          length = 0xFFFF;
          value = static_cast<std::uint32_t>(rec.system_index);
        } else {
          length = name_record(o)->length;
          value = string_base + rec.offset;
        }
        break;
    }
    r[0] = static_cast<std::uint8_t>(type | (o.is_exec() ? BIN_EXEC : 0));
    r[1] = 0;
    store16(r + 2, length, low_);
    store32(r + 4, value, low_);
  }

  bool low_;
  std::vector<RECORD> records_;
  std::vector<std::uint8_t> strings_;
};

}  // namespace

bool read_binary_token(FILTER* input, int first) {
  // Bytes 129 and 131 start low byte first and all others high byte first; simple tokens and
  // number arrays set the order again from their own bytes.
  READER r{input, first == 129 || first == 131};
  std::string description = printf_text("binary token, type=%d", first);
  return described(description, [&] {
    // 128 to 131 are sequences and 149 is a number array; every other byte goes to
    // read_simple_token, which refuses the ones it does not know.
    if (first >= 128 && first <= 131) return read_sequence(r, first, description);
    if (first == 149) return read_number_array(r, description);
    return read_simple_token(r, first);
  });
}

std::string build_binary_sequence(const OBJ& obj, std::int32_t tag, int format) {
  // Format 0 turns binary output off, so printobject and writeobject raise undefined.
  if (format == 0) raise_undefined();
  // The tag must fit the single byte it occupies.
  if (tag < 0 || tag > 255) raise_rangecheck();
  SEQUENCE_BUILDER b(format == 2 || format == 4);
  b.lay_out(obj);
  return b.bytes(format, tag);
}

void push_number_string() {
  // Expands a string holding an encoded number array onto the operand stack: a mark replaces the
  // string and the numbers follow it. The header, the length and the room for every number are
  // checked before the stack changes.
  OBJ* s = check_operand_type(1, STRING);
  check_object_access(s, NEED_READ);
  const std::uint8_t* p = string_bytes(*s);
  if (s->size < 4 || p[0] != 149) raise_typecheck();
  NUMBER_FORMAT f{p[1] & 0x7F, (p[1] & 0x80) != 0};
  std::uint16_t count = load16(p + 2, f.low_first);
  if (!number_header_ok(f.rep, count) || s->size < 4 + std::size_t(count) * f.width()) raise_typecheck();
  check_room(count);
  // The string is copied before the mark overwrites its slot, because the numbers are still read
  // from it.
  OBJ string = *s;
  *opnd(1) = make_obj(MARK, 0);
  const std::uint8_t* data = string_bytes(string) + 4;
  for (int i = 0; i < count; ++i) ps_push(f.read(data + std::size_t(i) * f.width()));
}

void op_setobjectformat(OBJ*) {
  std::int32_t f = get_int(check_operand_type(1, xINT));
  // 0 turns binary output off; 1 to 4 choose the header byte and the byte order
  // build_binary_sequence uses.
  if (f < 0 || f > 4) raise_rangecheck();
  object_format = f;
  op_pop(1);
}

void op_currentobjectformat(OBJ*) { push_int(object_format); }

void op_printobject(OBJ*) {
  check_stack_count(2);
  std::int32_t tag = get_int(check_operand_type(1, xINT));
  // The sequence is built before anything is written or popped, so a failure writes nothing and
  // leaves both operands.
  std::string bytes = build_binary_sequence(*opnd(2), tag, object_format);
  stdout_stream()->write(bytes.data(), bytes.size());
  op_pop(2);
}

void op_writeobject(OBJ*) {
  check_stack_count(3);
  OBJ* file = check_operand_type(3, PSFILE);
  check_object_access(file, NEED_WRITE);
  std::int32_t tag = get_int(check_operand_type(1, xINT));
  FILTER* s = check_stream(*file);
  // The file's access is checked and the whole sequence built before writing, so a failure leaves
  // all three operands and writes nothing.
  std::string bytes = build_binary_sequence(*opnd(2), tag, object_format);
  s->write(bytes.data(), bytes.size());
  op_pop(3);
}

namespace {
const OPENTRY binary_ops[] = {
    {"setobjectformat", op_setobjectformat},
    {"currentobjectformat", op_currentobjectformat},
    {"printobject", op_printobject},
    {"writeobject", op_writeobject},
};
}  // namespace

void register_binary_tokens() {
  // Connects the reader to the scanner's binary-token hook and registers the four operators in the
  // system operator list.
  scanner_hooks.binary_token = read_binary_token;
  register_operators(OPDICT::system, binary_ops);
}

}  // namespace q5
