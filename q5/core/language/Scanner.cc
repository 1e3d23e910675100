/*
 * Turns bytes from the current input stream into objects on the operand stack, in PostScript
 * syntax (scan_next_token) and in PDF data syntax (scan_data_token). For each "{" a mark is pushed
 * and its stack position recorded; at "}" the objects above it are packed into an executable
 * array, so one call returns only when the outermost procedure closes. Comments can be echoed to
 * the console, copied to the file named by the "/%=" switch and, at depth zero, offered to
 * procedures kept in "%%DSCDict". Scanning errors leave the partial string, procedure or name as
 * the offending object for take_offending_object to collect.
 */
#include "q5/core/language/Scanner.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "common/Numbers.h"
#include "q5/core/files/RunInputs.h"
#include "q5/core/files/SwitchOutputs.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Switches.h"
#include "q5/core/language/Errors.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

// Nonzero enables binary tokens; with 0, the bytes 128 to 159 are ordinary name characters in
// PostScript syntax.
int object_format = 0;
// When true, procedures closed by the scanner become read-only packed arrays.
bool packing_mode = false;
SCANNER scanner;
SCANNER_HOOKS scanner_hooks;

namespace {

// The object that a syntax or lookup error concerns, held until take_offending_object collects it;
// has_offending tells whether it is set.
OBJ offending{};
bool has_offending = false;

void clear_offending() { has_offending = false; }

// Returns -1 at the end of the input, which every caller tests for.
inline int next_byte() { return scanner.input->getc(); }
inline void put_back(int c) { scanner.input->ungetc(c); }

// White space between tokens.
inline bool is_skipped_space(int c) {
  // Also bytes 4 and 0x1A, which count neither as space inside hex and ASCII85 strings nor, in
  // collect_token, as the end of a token.
  return c == 0 || c == 4 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0x1A || c == ' ';
}
// White space inside hexadecimal and ASCII85 strings.
inline bool is_string_space(int c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
inline bool is_delimiter(int c) {
  switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}
// The bytes 128 to 159 start a binary token only while object_format is nonzero.
inline bool is_binary_byte(int c) { return object_format != 0 && c >= 128 && c <= 159; }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Returns -1 for any byte that is not a hex digit, including the end-of-input value -1.
int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ---- Strings ----

// The bytes of the string being scanned; reused between strings.
std::vector<std::uint8_t>& string_buffer() {
  // One buffer shared by all string scanners; each clears it first, so its capacity carries over
  // between strings.
  static std::vector<std::uint8_t> buffer;
  return buffer;
}

inline void add_byte(std::vector<std::uint8_t>& b, int c) {
  // A string longer than MAX_SCANNED_STRING bytes is a limitcheck.
  if (b.size() >= static_cast<std::size_t>(MAX_SCANNED_STRING)) raise_limitcheck();
  b.push_back(static_cast<std::uint8_t>(c));
}

// The collected bytes as a new string in the current allocation VM. They
// count towards the collection threshold like any allocation: a program
// that scans strings in a loop must see collections too.
OBJ make_scanned_string(const std::vector<std::uint8_t>& b) {
  void* bytes = vm_counted_block_alloc(static_cast<std::int64_t>(b.size()), current_alloc_arena());
  if (!b.empty()) std::memcpy(bytes, b.data(), b.size());
  return make_obj(STRING, vm_ref(bytes), static_cast<std::uint16_t>(b.size()), current_alloc_vm_byte());
}

// The bytes read so far become the offending object, so the error shows where the string broke
// off.
[[noreturn]] void partial_string_error(const std::vector<std::uint8_t>& b) {
  set_offending_object(make_scanned_string(b));
  raise_syntaxerror();
}

// After a backslash. Examples: "\101" gives 65; "\1x" gives 1 and reads x again; "\777" gives 511
// & 0xFF = 255; an unlisted character, such as "\(" or "\\", stands for itself.
void scan_escape(std::vector<std::uint8_t>& b) {
  int c = next_byte();
  switch (c) {
    case -1:
      partial_string_error(b);
    case 'b': add_byte(b, 8); return;
    case 'f': add_byte(b, 12); return;
    case 'n': add_byte(b, 10); return;
    case 'r': add_byte(b, 13); return;
    case 't': add_byte(b, 9); return;
    case '\n':
      return;  // the line goes on
    // A backslash before CR or CR LF also continues the line and adds nothing.
    case '\r': {
      int d = next_byte();
      if (d != '\n') put_back(d);
      return;
    }
    default:
      break;
  }
  if (c >= '0' && c <= '7') {
    int v = c - '0';
    for (int k = 0; k < 2; ++k) {
      int d = next_byte();
      if (d < '0' || d > '7') {
        put_back(d);
        break;
      }
      v = v * 8 + (d - '0');
    }
    add_byte(b, v & 0xFF);
    return;
  }
  add_byte(b, c);
}

// After "(".
OBJ scan_string() {
  auto& b = string_buffer();
  b.clear();
  // Balanced parentheses inside the string are kept as bytes: "(a(b)c)" gives "a(b)c"; only the
  // parenthesis that brings nesting to 0 ends the string.
  int nesting = 1;
  for (;;) {
    int c = next_byte();
    switch (c) {
      case -1:
        partial_string_error(b);
      case '(':
        ++nesting;
        break;
      case ')':
        if (--nesting == 0) return make_scanned_string(b);
        break;
      // A bare CR or a CR LF pair is stored as one LF.
      case '\r': {
        int d = next_byte();
        if (d != '\n') put_back(d);
        c = '\n';
        break;
      }
      case '\\':
        scan_escape(b);
        // continue skips add_byte, because scan_escape has already added what the escape stands
        // for.
        continue;
      default:
        break;
    }
    add_byte(b, c);
  }
}

// After "<".
OBJ scan_hex_string() {
  auto& b = string_buffer();
  b.clear();
  int high = -1;
  for (;;) {
    int c = next_byte();
    if (c == '>') {
      // An odd number of digits pads the last one with 0: "<ABC>" gives the bytes 0xAB and 0xC0.
      if (high >= 0) add_byte(b, high << 4);
      return make_scanned_string(b);
    }
    if (is_string_space(c)) continue;
    int v = hex_value(c);
    // Any other byte, the end of input included, is a syntaxerror.
    if (v < 0) partial_string_error(b);
    if (high < 0) {
      high = v;
    } else {
      add_byte(b, (high << 4) | v);
      high = -1;
    }
  }
}

// After "<~".
OBJ scan_ascii85_string() {
  auto& b = string_buffer();
  b.clear();
  // group collects up to five base-85 digits; 85^5 exceeds 32 bits but fits easily in 64.
  std::uint64_t group = 0;
  int digits = 0;
  for (;;) {
    int c = next_byte();
    if (is_string_space(c)) continue;
    if (c >= '!' && c <= 'u') {
      group = group * 85 + static_cast<std::uint64_t>(c - '!');
      if (++digits == 5) {
        auto v = static_cast<std::uint32_t>(group);  // an oversized group wraps
        for (int shift = 24; shift >= 0; shift -= 8) add_byte(b, (v >> shift) & 0xFF);
        group = 0;
        digits = 0;
      }
      continue;
    }
    // z stands for four zero bytes only between groups; inside a group it falls through to the
    // syntaxerror below.
    if (c == 'z' && digits == 0) {
      for (int k = 0; k < 4; ++k) add_byte(b, 0);
      continue;
    }
    if (c == '~') {
      // The '~' must be followed by '>', and a final group of a single digit cannot stand for a
      // byte.
      if (next_byte() != '>' || digits == 1) partial_string_error(b);
      if (digits > 1) {
        std::uint64_t scale = 1;
        for (int k = digits; k < 5; ++k) scale *= 85;
        // For a final group of k digits, the group plus one is scaled by 85 for each missing digit
        // and its top k - 1 bytes are kept; two digits give one byte, four give three.
        auto v = static_cast<std::uint32_t>((group + 1) * scale);
        for (int k = 0; k < digits - 1; ++k) add_byte(b, (v >> (24 - 8 * k)) & 0xFF);
      }
      return make_scanned_string(b);
    }
    partial_string_error(b);
  }
}

// ---- Names and numbers ----

// The digits of a number with at most one point, from `i`: where they end,
// or -1 when a second point makes the text a name.
int scan_digits(const char* text, int i, int length, int* digits, bool* point) {
  *digits = 0;
  *point = false;
  // Example: "12.5" ends at 4 with 3 digits and a point; "1.2.3" returns -1; ".5" has one digit.
  for (; i < length; ++i) {
    if (is_digit(text[i])) {
      ++*digits;
    } else if (text[i] == '.') {
      if (*point) return -1;
      *point = true;
    } else {
      break;
    }
  }
  return i;
}

// A token's bytes: PostScript names stop at MAX_TOKEN_CHARS; a PDF file's
// names have no such limit (only MAX_NAME_LENGTH), and a longer one goes
// on in `longer`.
struct TOKEN_TEXT {
  // For PostScript the limit equals MAX_TOKEN_CHARS, so the byte after a full small buffer is a
  // limitcheck and longer is never used.
  explicit TOKEN_TEXT(bool pdf) : limit(pdf ? static_cast<int>(MAX_NAME_LENGTH) : MAX_TOKEN_CHARS) {}
  char small[MAX_TOKEN_CHARS + 1];
  std::string longer;
  int length = 0;
  int limit;
  void add(int c) {
    // The first MAX_TOKEN_CHARS bytes go into small; at the first byte beyond, they are copied
    // into longer, which from then on holds the whole token.
    if (length < MAX_TOKEN_CHARS) {
      small[length++] = static_cast<char>(c);
      return;
    }
    if (length >= limit) raise_limitcheck();
    if (longer.empty()) longer.assign(small, static_cast<std::size_t>(length));
    longer.push_back(static_cast<char>(c));
    ++length;
  }
  // small is not terminated; callers use length together with this pointer.
  const char* text() const { return length > MAX_TOKEN_CHARS ? longer.data() : small; }
};

// Collects a name or number token up to white space (consumed, with the LF
// of a CR LF) or a delimiter (put back). PDF syntax decodes "#xx" and takes
// the bytes 128-159 as ordinary characters.
void collect_token(TOKEN_TEXT& t, bool pdf) {
  for (;;) {
    int c = next_byte();
    // The end of input ends the token just as white space does.
    if (c < 0 || c == 0 || c == '\t' || c == '\n' || c == '\f' || c == ' ') return;
    if (c == '\r') {
      int d = next_byte();
      if (d != '\n') put_back(d);
      return;
    }
    // A delimiter is left for the next token, and so is a binary-token byte in PostScript syntax.
    if (is_delimiter(c) || (!pdf && is_binary_byte(c))) {
      put_back(c);
      return;
    }
    // Examples: "#41" gives 'A'; "#4g" gives the byte 0x40 and then reads g; "#x" keeps the '#'
    // and reads x next.
    if (pdf && c == '#') {
      int h1 = next_byte();
      int v1 = hex_value(h1);
      if (v1 < 0) {
        put_back(h1);  // a plain "#"
      } else {
        int h2 = next_byte();
        int v2 = hex_value(h2);
        if (v2 < 0) {
          put_back(h2);
          c = v1 << 4;
        } else {
          c = (v1 << 4) | v2;
        }
      }
    }
    t.add(c);
  }
}

OBJ exec_name(std::string_view text) { return name_obj(name_lookup_or_add(text), true); }

// The double a number text stands for; a value beyond the range of reals is
// a limitcheck, one too small to hold becomes zero.
double text_to_double(std::string_view text, std::string_view mantissa, std::string_view exponent) {
  // When ParseDouble gives no value, the mantissa and exponent decide: "0e999" gives 0, "1e-999"
  // gives 0.0, "-1e-999" gives -0.0, and "1e999" is a limitcheck.
  if (std::optional<double> d = common::ParseDouble(text)) return *d;
  std::optional<double> m = common::ParseDouble(mantissa);
  if (m && *m == 0) return *m;
  if (!exponent.empty() && exponent[0] == '-') return (m && *m < 0) ? -0.0 : 0.0;
  raise_limitcheck();
}

OBJ number_from_double(double d, bool integral) {
  // An integer text beyond 32 bits becomes a real: "3000000000" is the real 3.0e9, while
  // "2147483647" stays an integer.
  if (integral && d >= std::numeric_limits<std::int32_t>::min() && d <= std::numeric_limits<std::int32_t>::max())
    return int_obj(static_cast<std::int32_t>(d));
  return real_obj(d);
}

// Callers pass at most nine digits, so v cannot overflow, since 999999999 is below 2^31; digits
// stop at the first non-digit.
OBJ small_integer(const char* text, int length) {
  int i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  std::int32_t v = 0;
  for (; i < length && is_digit(text[i]); ++i) v = v * 10 + (text[i] - '0');
  return int_obj(negative ? -v : v);
}

// base#digits after the base's digits; false for a name.
bool parse_radix_number(const char* text, int hash_at, int length, OBJ* out) {
  // The base is read in decimal. A base above 36 or below 2 makes the token a name, and so does a
  // digit not below the base: "8#17" is 15, "8#18" a name.
  std::uint32_t base = 0;
  for (int i = 0; i < hash_at; ++i) {
    base = base * 10 + static_cast<std::uint32_t>(text[i] - '0');
    if (base > 36) return false;
  }
  if (base < 2) return false;
  std::uint32_t v = 0;
  for (int i = hash_at + 1; i < length; ++i) {
    int c = text[i];
    std::uint32_t d;
    if (is_digit(c))
      d = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'z')
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'Z')
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    else
      return false;
    if (d >= base) return false;
    v = v * base + d;  // modulo 2^32: 16#FFFFFFFF is -1
  }
  *out = int_obj(static_cast<std::int32_t>(v));
  return true;
}

// Reads a name token (literal, or executable and first tried as a number)
// and pushes it.
void scan_name(bool literal) {
  TOKEN_TEXT t(false);
  collect_token(t, false);
  OBJ number;
  // Only executable names are tried as numbers, so "/123" is the name 123.
  if (!literal && parse_number(t.text(), t.length, &number)) {
    ps_push(number);
    return;
  }
  ps_push(name_obj(name_lookup_or_add(t.text(), static_cast<std::size_t>(t.length)), !literal));
}

// Whether a binary token was pushed.
bool scan_binary_token(int first) {
  // Without a binary token handler, a binary-token byte is a syntaxerror.
  if (!scanner_hooks.binary_token) raise_syntaxerror();
  return scanner_hooks.binary_token(scanner.input, first);
}

// After "/": a literal name, "//name" immediately evaluated, or a binary
// token. False when nothing was pushed (the slash ends the data).
bool scan_slash() {
  int c = next_byte();
  if (c < 0) return false;
  if (c == '/') {
    TOKEN_TEXT t(false);
    collect_token(t, false);
    OBJ value = name_obj(name_lookup_or_add(t.text(), static_cast<std::size_t>(t.length)), true);
    // The name is the offending object while it is looked up, so an error the lookup raises
    // reports it; it is cleared once a value is found.
    set_offending_object(value);
    lookup_name_value(&value);
    clear_offending();
    ps_push(value);
    return true;
  }
  // A '/' followed by a binary-token byte hands that byte to the binary token handler.
  if (is_binary_byte(c)) return scan_binary_token(c);
  put_back(c);
  scan_name(true);
  return true;
}

// ---- Comments ----

std::uint8_t* comment_buffer() {
  // Allocated once from the static arena, after vm_region_init: MAX_COMMENT_CHARS bytes plus the
  // leading '%' and one more byte.
  static std::uint8_t* buffer = nullptr;
  if (!buffer) {
    vm_region_init();
    // Outside the collected VM: the strings offered to "%%DSCDict" point here.
    buffer = static_cast<std::uint8_t*>(static_arena_alloc(MAX_COMMENT_CHARS + 2));
  }
  return buffer;
}

// Puts the scanner's input stream and depth back when a procedure that ran
// during scanning returns or fails.
class SCANNER_STATE_GUARD {
public:
  // A procedure run in the middle of a scan may change scanner.input and depth; the destructor
  // puts both back.
  SCANNER_STATE_GUARD() : input_(scanner.input), depth_(scanner.depth) {}
  ~SCANNER_STATE_GUARD() {
    scanner.input = input_;
    scanner.depth = depth_;
  }
  SCANNER_STATE_GUARD(const SCANNER_STATE_GUARD&) = delete;
  SCANNER_STATE_GUARD& operator=(const SCANNER_STATE_GUARD&) = delete;

private:
  FILTER* input_;
  int depth_;
};

OBJ comment_string(std::uint8_t* bytes, std::size_t n) {
  // A read-only string over the comment buffer itself, not a copy, with VM byte 0; the next
  // comment overwrites its bytes.
  return make_obj(STRING | ACCESS_READONLY, vm_ref(bytes), static_cast<std::uint16_t>(n), 0);
}

// Offers "%key: value" to the procedure "%%DSCDict" keeps under the key.
void offer_comment(std::uint8_t* text, std::size_t n) {
  static constexpr std::string_view kDictName = "%%DSCDict";
  // Nothing is offered unless the name %%DSCDict already exists and, on the dictionary stack,
  // stands for a dictionary.
  NAMEREC* dict_name = name_find(kDictName.data(), kDictName.size());
  if (!dict_name) return;
  OBJ* dict = dictstack_lookup(name_obj(dict_name));
  if (!dict || dict->objtype() != DICT) return;
  // The buffer begins with the '%' that started the comment. Example: "%%Title: Report" has the
  // key "%%Title" and the value "Report", with spaces and tabs after the colon skipped; without a
  // colon the whole text is the key and the value is empty.
  auto* colon = static_cast<std::uint8_t*>(std::memchr(text, ':', n));
  std::size_t key_length = colon ? static_cast<std::size_t>(colon - text) : n;
  // A key never made into a name is in no dictionary (and comments do not
  // fill the name table).
  NAMEREC* key = name_find(text, key_length);
  if (!key) return;
  OBJ* proc = dict_get_any(*dict, name_obj(key));
  if (!proc || !scanner_hooks.execute) return;
  std::size_t value_at = n;
  if (colon) {
    value_at = key_length + 1;
    while (value_at < n && (text[value_at] == ' ' || text[value_at] == '\t')) ++value_at;
  }
  OBJ action = *proc;
  // The value string is pushed as the procedure's operand, and the procedure then runs through the
  // execute hook.
  ps_push(comment_string(text + value_at, n - value_at));
  SCANNER_STATE_GUARD guard;
  scanner_hooks.execute(action);
}

// After "%": the comment runs to the first CR or LF (consumed).
void scan_comment() {
  std::uint8_t* buffer = comment_buffer();
  // buffer[0] holds the '%' already consumed, so the kept text is the comment as written.
  buffer[0] = '%';
  std::size_t kept = 0;
  for (;;) {
    int c = next_byte();
    if (c < 0 || c == '\r' || c == '\n') break;
    // Bytes past MAX_COMMENT_CHARS are read and dropped, so the comment still ends at its line
    // break.
    if (kept < static_cast<std::size_t>(MAX_COMMENT_CHARS)) buffer[1 + kept++] = static_cast<std::uint8_t>(c);
  }
  if (scanner.echo_comments) {
    out_write(buffer, kept + 1);
    out_putc('\n');
    flush_console();
  }
  if (scanner.comment_file) {
    std::fwrite(buffer, 1, kept + 1, scanner.comment_file);
    std::fputc('\n', scanner.comment_file);
    std::fflush(scanner.comment_file);
  }
  // Comments are offered to %%DSCDict only outside procedures and only when they are at least four
  // bytes long with the leading '%'.
  if (scanner.depth == 0 && kept >= 3) offer_comment(buffer, kept + 1);
}

// ---- Procedures ----

// Operand-stack positions of the marks of the procedures being scanned.
std::vector<std::int32_t>& open_procedures() {
  // One entry for each open "{", pushed by scan_next_token and popped at "}"; the back entry is
  // the innermost.
  static std::vector<std::int32_t> starts;
  return starts;
}

// Every open procedure closed; the outermost is the offending object.
[[noreturn]] void unclosed_procedure_error() {
  auto& starts = open_procedures();
  OBJ outer{};
  while (!starts.empty()) {
    // Innermost first: each closed procedure is pushed back as the last element of the one
    // enclosing it, and the outermost, which is not pushed, becomes the offending object. Example:
    // "{ a { b" ends as the offending { a { b } }.
    outer = close_procedure(starts.back());
    starts.pop_back();
    if (!starts.empty()) ps_push(outer);
  }
  // Depth goes back to 0 since no procedure is open any more.
  scanner.depth = 0;
  set_offending_object(outer);
  raise_syntaxerror();
}

// Builds a literal array (PDF "]") or a dictionary (PDF ">>") from the
// objects above the topmost mark.
// A new literal array of the top n operands, which are popped with the mark
// below them.
OBJ array_from_stack(std::int32_t n) {
  // Elements are copied from the deepest of the n operands upward, so the array keeps stack order;
  // each element is written through save_store.
  OBJ a = make_array(n, current_alloc_vm_byte());
  OBJ* from = opnd(n);
  for (std::int32_t i = 0; i < n; ++i) save_store(array_elements(a) + i, from[i]);
  op_pop(n + 1);
  return a;
}

void pdf_array_from_mark() { ps_push(array_from_stack(count_to_mark())); }

void pdf_dict_from_mark() {
  std::int32_t n = count_to_mark();
  if (n % 2) raise_rangecheck();
  OBJ d;
  dict_create(&d, n / 2, current_alloc_vm_byte());
  OBJ* from = opnd(n);
  // Pairs are put from the mark upward, so of two pairs with one key the one nearest the top wins,
  // the reverse of the ">>" operator: here << /a 1 /a 2 >> gives /a 2.
  for (std::int32_t i = 0; i < n; i += 2) dict_put(d, from[i], from[i + 1], NEED_WRITE);
  op_pop(n + 1);
  ps_push(d);
}

}  // namespace

// ---- Offending object ----

void set_offending_object(const OBJ& o) {
  // A later call replaces an earlier object; clear_offending drops it at the start of each token.
  offending = o;
  has_offending = true;
}

bool take_offending_object(OBJ* out) {
  if (!has_offending) return false;
  *out = offending;
  // Taking clears it, so each offending object is reported once.
  has_offending = false;
  return true;
}

// ---- Numbers ----

bool parse_number(const char* text, int length, OBJ* out) {
  // PostScript number syntax: an optional sign, digits with at most one point and an optional
  // exponent with digits, or base#digits with neither sign nor point; anything left over makes the
  // token a name.
  int i = 0;
  bool sign = false;
  if (length > 0 && (text[0] == '+' || text[0] == '-')) {
    sign = true;
    i = 1;
  }
  int first_digit = i;
  int digits;
  bool point;
  i = scan_digits(text, i, length, &digits, &point);
  // Text with no digits, such as "+" or ".", is a name.
  if (i < 0 || digits == 0) return false;
  if (i < length && text[i] == '#') {
    // Example: "16#FF" is 255, while "-16#FF" and "1.6#F" are names.
    if (sign || point) return false;
    return parse_radix_number(text + first_digit, i - first_digit, length - first_digit, out);
  }
  int mantissa_end = i;
  bool exponent = false;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    int exponent_digits = 0;
    for (; i < length && is_digit(text[i]); ++i) ++exponent_digits;
    // An 'e' without exponent digits, as in "1e" or "1e+", makes a name.
    if (exponent_digits == 0) return false;
    exponent = true;
  }
  if (i != length) return false;
  // Up to nine digits cannot overflow an int, so they skip the double conversion; "1234567890"
  // goes through text_to_double and stays an integer because it fits in 32 bits.
  if (!point && !exponent && digits <= 9) {
    *out = small_integer(text, length);
    return true;
  }
  std::string_view all(text, static_cast<std::size_t>(length));
  double d = text_to_double(all, all.substr(0, static_cast<std::size_t>(mantissa_end)),
                            exponent ? all.substr(static_cast<std::size_t>(mantissa_end) + 1) : std::string_view());
  *out = number_from_double(d, !point && !exponent);
  return true;
}

// PDF syntax is looser: "12abc" reads as 12, and there is no radix form.
bool parse_pdf_number(const char* text, int length, OBJ* out) {
  int i = 0;
  if (length > 0 && (text[0] == '+' || text[0] == '-')) i = 1;
  int digits;
  bool point;
  i = scan_digits(text, i, length, &digits, &point);
  if (i < 0) return false;
  if (digits == 0) {
    if (i != length) return false;
    *out = point ? real_obj(0.0) : int_obj(0);  // only a sign and/or a point
    return true;
  }
  // Whatever follows the digits is ignored, as the C library reads numbers.
  if (!point && digits <= 9) {
    *out = small_integer(text, i);
    return true;
  }
  int mantissa_end = i;
  int end = i;
  std::string_view exponent;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    int j = i + 1;
    if (j < length && (text[j] == '+' || text[j] == '-')) ++j;
    int k = j;
    while (k < length && is_digit(text[k])) ++k;
    // An exponent is taken only when digits follow the 'e' and its sign; otherwise the text is
    // read to the end of the mantissa.
    if (k > j) {
      end = k;
      exponent = std::string_view(text + i + 1, static_cast<std::size_t>(k - i - 1));
    }
  }
  std::string_view all(text, static_cast<std::size_t>(end));
  double d = text_to_double(all, all.substr(0, static_cast<std::size_t>(mantissa_end)), exponent);
  *out = number_from_double(d, !point);
  return true;
}

// ---- Procedures ----

OBJ close_procedure(std::int32_t mark_index) {
  // mark_index is the mark's 0-based position from the bottom, so op_count() - mark_index - 1
  // objects lie above it; they and the mark are popped.
  OBJ a = array_from_stack(op_count() - mark_index - 1);
  // In packing mode the procedure becomes a read-only packed array; it is executable in either
  // case.
  if (packing_mode) {
    a.type = PACKEDARRAY;
    a.set_access(ACCESS_READONLY);
  }
  a.set_exec(true);
  return a;
}

// ---- Scanning ----

int skip_space_and_comments() {
  for (;;) {
    int c = next_byte();
    // Returns the first byte that is neither white space nor part of a comment, or -1 at the end.
    if (is_skipped_space(c)) continue;
    if (c == '%') {
      scan_comment();
      continue;
    }
    return c;
  }
}

// Returns true once one complete object is on the operand stack at depth 0, and false at the end
// of input outside any procedure.
bool scan_next_token() {
  if (!scanner.input) return false;
  clear_offending();
  scanner.depth = 0;
  scanner.execute_immediately = false;
  auto& starts = open_procedures();
  // Any positions left over from an earlier scan are discarded.
  starts.clear();
  for (;;) {
    int c = skip_space_and_comments();
    switch (c) {
      case -1:
        if (scanner.depth == 0) return false;
        // End of input inside a procedure is a syntaxerror, with the partial procedure as the
        // offending object.
        unclosed_procedure_error();
      case '(':
        ps_push(scan_string());
        break;
      case '/':
        if (!scan_slash()) continue;  // a slash at the end gives no token
        break;
      case '<': {
        int d = next_byte();
        if (d == '<') {
          // "<<", "[", "]" and ">>" become executable names that run later as operators; inside a
          // procedure they are kept as elements of it.
          ps_push(exec_name("<<"));
        } else if (d == '~') {
          ps_push(scan_ascii85_string());
        } else {
          put_back(d);
          ps_push(scan_hex_string());
        }
        break;
      }
      case '>': {
        int d = next_byte();
        if (d != '>') {
          put_back(d);
          // A lone '>' is a syntaxerror; the byte after it is put back first.
          raise_syntaxerror();
        }
        ps_push(exec_name(">>"));
        break;
      }
      case ')':
        raise_syntaxerror();
      case '[':
        ps_push(exec_name("["));
        break;
      case ']':
        ps_push(exec_name("]"));
        break;
      case '{':
        ps_push(make_obj(MARK, 0));
        // The mark's 0-based position from the bottom, for close_procedure; continue skips the
        // depth test, since depth is now above 0.
        starts.push_back(op_count() - 1);
        ++scanner.depth;
        continue;
      case '}': {
        if (scanner.depth == 0) raise_syntaxerror();
        OBJ proc = close_procedure(starts.back());
        starts.pop_back();
        --scanner.depth;
        ps_push(proc);
        scanner.execute_immediately = false;
        break;
      }
      default:
        if (is_binary_byte(c)) {
          // If the binary token handler pushes nothing, the loop reads on.
          if (!scan_binary_token(c)) continue;
        } else {
          put_back(c);
          scan_name(false);
        }
        break;
    }
    // Inside a procedure each token stays on the stack and scanning continues until the outermost
    // "}".
    if (scanner.depth == 0) return true;
  }
}

bool scan_token_from_file(FILTER* stream) {
  // scanner.input keeps this stream after the scan returns.
  scanner.input = stream;
  scanner.depth = 0;
  return scan_next_token();
}

// PDF data syntax: there are no procedures, "<<" and "[" push marks while ">>" and "]" build the
// dictionary or array at once, and each call pushes at most one object.
bool scan_data_token() {
  if (!scanner.input) return false;
  clear_offending();
  scanner.depth = 0;
  int c = skip_space_and_comments();
  switch (c) {
    case -1:
      return false;
    case '(':
      ps_push(scan_string());
      return true;
    case '<': {
      int d = next_byte();
      if (d == '<') {
        // PDF data has no ASCII85 string: after '<', anything but a second '<' starts a hex
        // string.
        ps_push(make_obj(MARK, 0));
      } else {
        put_back(d);
        ps_push(scan_hex_string());
      }
      return true;
    }
    case '>': {
      int d = next_byte();
      if (d != '>') {
        put_back(d);
        raise_syntaxerror();
      }
      pdf_dict_from_mark();
      return true;
    }
    case '[':
      ps_push(make_obj(MARK, 0));
      return true;
    case ']':
      pdf_array_from_mark();
      return true;
    case ')':
    // Braces and a lone ')' are not PDF data syntax.
    case '{':
    case '}':
      raise_syntaxerror();
    default:
      break;
  }
  // A '/' is consumed for a literal name; any other byte is put back to start the token, which is
  // tried as a number first.
  bool literal = c == '/';
  if (!literal) put_back(c);
  TOKEN_TEXT t(true);
  collect_token(t, true);
  OBJ number;
  if (!literal && parse_pdf_number(t.text(), t.length, &number)) {
    ps_push(number);
  } else {
    ps_push(name_obj(name_lookup_or_add(t.text(), static_cast<std::size_t>(t.length)), !literal));
  }
  return true;
}

// ---- Switches and reset ----

namespace {

constexpr const char* kCommentHelp =
    "/%        a megjegyzések kiírása a konzolra\n"
    "/%=<fájl> a megjegyzések kiírása a fájlba\n";

// The file "/%=" named, opened as the run begins.
std::optional<std::string> comment_file_name;

// Also handles /qa and /qn, which set overwrite_answer to 'Y' or 'N'.
bool comment_switch(std::string_view word, std::string_view value) {
  if (switch_matches(word, "/%=")) {
    comment_file_name = std::string(value);
    return true;
  }
  if (switch_matches(word, "/%")) {
    scanner.echo_comments = true;
    return true;
  }
  if (switch_matches(word, "/qa")) {
    overwrite_answer = 'Y';
    return true;
  }
  if (switch_matches(word, "/qn")) {
    overwrite_answer = 'N';
    return true;
  }
  return false;
}

}  // namespace

void open_comment_file() {
  note_switch_output(SWITCH_OUTPUT::comment_file, "");
  if (!comment_file_name) return;
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(*comment_file_name, ec);
  // The path is made absolute and normalised so that it can be compared with the inputs and the
  // other outputs; if that fails, or the name is empty, it is used as given.
  const std::string path = ec || comment_file_name->empty() ? *comment_file_name : full.lexically_normal().string();
  const std::string instead = "; name " + std::string(switch_output_alternative(SWITCH_OUTPUT::comment_file));
  // Writing the comments over an input file is refused and ends the program.
  if (names_an_input(path)) {
    say_output_refused(path, std::string(kIsTheInput) + instead);
    fatal_exit("");
  }
  // Refused before the question: no answer lets one file hold both.
  if (const std::optional<SWITCH_OUTPUT> other = switch_output_at(path)) {
    say_output_refused(path, is_switch_output(*other) + instead);
    fatal_exit("");
  }
  struct stat st;
  // An existing file is overwritten only when ask_overwrite answers 'Y'; any other answer exits
  // with the error status.
  if (::stat(path.c_str(), &st) == 0 && ask_overwrite(path) != 'Y') exit_with_status(kExitError);
  // Any comment file opened earlier is closed before the new one is opened.
  close_comment_file();
  scanner.comment_file = std::fopen(path.c_str(), "wb");
  if (!scanner.comment_file) fatal_exit("Cannot create the comment file\n");
  note_switch_output(SWITCH_OUTPUT::comment_file, path);
}

void close_comment_file() {
  if (scanner.comment_file) std::fclose(scanner.comment_file);
  scanner.comment_file = nullptr;
}

void scanner_reset() {
  // Clears the switches' effects before the next run: the overwrite answer, the comment file name
  // and comment echoing.
  overwrite_answer = 0;
  comment_file_name.reset();
  scanner.echo_comments = false;
  set_name_index_counter(0);
}

void register_scanner() {
  // Registers the switch handler with its help text, and the reset hook.
  register_switch_handler(comment_switch, 500, kCommentHelp);
  register_reset_hook(scanner_reset, 1000);
}

}  // namespace q5
