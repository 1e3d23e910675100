#include "q5/pdf/PdfReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string_view>
#include <cstdio>
#include <cstring>
#include <exception>

#include "q5/core/files/FileObjects.h"
#include "q5/core/files/RunFiles.h"
#include "q5/core/files/SubFile.h"
#include "q5/core/filters/FilterOp.h"
#include "q5/core/hooks/ResetHooks.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/ConsoleMessages.h"
#include "q5/core/host/Switches.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Save.h"
#include "q5/core/vm/SaveStore.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"
#include "q5/devices/pdfwriter/PdfFile.h"
#include "q5/pdf/PdfPrivate.h"
#include "q5/pdf/PdfSecurity.h"

namespace q5 {

PDFREADER* curpdf = nullptr;

namespace {

// The index of a built-in name, looked up once per call site.
#define PDF_NAME(text)                                          \
  ([]() -> int {                                                \
    static const int index_ = system_name_index(text);          \
    return index_;                                              \
  }())

OBJ name_key(int nameidx) { return name_obj(system_name(nameidx)); }

bool is_white(int c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_alnum(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A debugging trace of the reader's recoveries: the label and the height of
// the operand stack.
void trace_state(const char* format, const char* what) {
  err_printf(format, what);
  err_printf(" (operand stack: %d)\n", static_cast<int>(op_count()));
}

// Cuts the operand stack back to a height.
void cut_stack(std::int32_t height) {
  if (op_count() > height) op_pop(op_count() - height);
}

// The two integers below the keyword on top: checked as object number and
// generation of "R" or "obj".
void check_ref_operands() {
  check_stack_count(3);
  OBJ* num = opnd(3);
  OBJ* gen = opnd(2);
  if (num->objtype() != xINT || gen->objtype() != xINT) raise_typecheck();
  if (num->ivalue() < 0 || gen->ivalue() < 0 || gen->ivalue() > 65535) raise_rangecheck();
  if (num->ivalue() > MAX_PDF_OBJECT_NUMBER) raise_limitcheck();
}

// "R": the number, the generation and the keyword become one PDFREF, written
// in place (a push would load it).
void make_reference() {
  check_ref_operands();
  OBJ ref = make_obj(PDFREF, static_cast<std::uint32_t>(opnd(3)->ivalue()),
                     static_cast<std::uint16_t>(opnd(2)->ivalue()), current_alloc_vm_byte());
  *opnd(3) = ref;
  op_pop(2);
}

// The keywords every token loop shares; true when the top was one of them.
bool common_keyword(int idx) {
  if (idx == PDF_NAME("null")) {
    *opnd(1) = null_obj();
  } else if (idx == PDF_NAME("true")) {
    *opnd(1) = bool_obj(true);
  } else if (idx == PDF_NAME("false")) {
    *opnd(1) = bool_obj(false);
  } else if (idx == PDF_NAME("R")) {
    make_reference();
  } else {
    return false;
  }
  return true;
}

// Scans data tokens up to the next keyword that is not one of the common
// ones: its name object (still on the stack), or a null object at the end
// of the data. Plain strings are offered to on_string as they arrive.
template <class OnString>
OBJ next_keyword(OBJ* last_token, OnString&& on_string) {
  while (scan_data_token()) {
    OBJ top = *opnd(1);
    if (top.objtype() == STRING && !top.is_exec()) {
      on_string();
      continue;
    }
    if (top.objtype() != LITNAME || !top.is_exec()) continue;
    *last_token = top;
    if (!common_keyword(name_record(top)->index)) return top;
  }
  return null_obj();
}
OBJ next_keyword(OBJ* last_token) {
  return next_keyword(last_token, [] {});
}

// The current scanner input comes back when a nested load is done.
struct SCANNER_INPUT {
  FILTER* saved = scanner.input;
  ~SCANNER_INPUT() { scanner.input = saved; }
};

const char* keyword_text(const OBJ& o) {
  if (o.objtype() == LITNAME) return name_record(o)->chars();
  return "-";
}

std::uint64_t header_key(std::int64_t number, std::int64_t generation) {
  return (static_cast<std::uint64_t>(number) << 16) | static_cast<std::uint64_t>(generation);
}

}  // namespace

// ---- Record ----

PDFREADER::PDFREADER() : input(null_obj()), trailer(null_obj()), last_token(null_obj()), root(null_obj()) { state.init(); }

PDFREADER::~PDFREADER() { close(); }

bool PDFREADER::set_input_path(const char* path) {
  close();
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  file_length_ = static_cast<std::int64_t>(st.st_size);
  ::lseek(fd, 0, SEEK_SET);
  auto* s = new_stream<SUBFILE>(false, fd);
  // The reader seeks about the file and may meet its end many times: the
  // stream stays what it is at the end, and the handle stays the reader's.
  s->closes_to_closed = 0;
  s->owns_handle = 0;
  input = make_obj(EXEC_READONLY_FILE_TYPE, vm_ref(s), 0, current_alloc_vm_byte());
  return true;
}

bool PDFREADER::set_input_handle(int fd) {
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  close();
  fd_ = copy;
  file_length_ = static_cast<std::int64_t>(st.st_size);
  auto* s = new_stream<SUBFILE>(false, copy);
  s->closes_to_closed = 0;
  s->owns_handle = 0;
  s->setfileposition(0);
  input = make_obj(EXEC_READONLY_FILE_TYPE, vm_ref(s), 0, current_alloc_vm_byte());
  return true;
}

void PDFREADER::close() {
  if (curpdf == this) curpdf = outer;
  if (input.objtype() == PSFILE) {
    // Its buffer goes now; the handle is closed below.
    auto* s = static_cast<SUBFILE*>(file_stream(input));
    s->closes_to_closed = 1;
    s->close();
  }
  input = trailer = last_token = root = null_obj();
  xref = xref_tail_ = nullptr;  // the blocks go with the next collection
  startxref = 0;
  version = 0;
  xref_is_stream = 0;
  string_crypt.Clear();
  stream_crypt.Clear();
  total_entries_ = 0;
  load_depth_ = 0;
  entries_.clear();
  next_same_.clear();
  head_.clear();
  tail_.clear();
  header_index_.clear();
  header_index_built_ = false;
  endstream_index_.clear();
  endobj_index_.clear();
  keyword_index_built_ = false;
  xref_stream_offsets_.clear();
  resources.clear();
  saved_states.clear();
  state.init();
  has_content_matrix = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  file_length_ = 0;
}

SUBFILE* PDFREADER::in() const {
  if (input.objtype() != PSFILE) raise_ioerror();
  return static_cast<SUBFILE*>(file_stream(input));
}

// Moves inside the buffered window when the position is in it (objects of
// one file lie close together), else through the file.
void PDFREADER::seek(std::int64_t pos) {
  SUBFILE* s = in();
  if (!s->pushback && !s->write_mode && s->status == STREAM_OPEN && s->get_ptr <= s->put_ptr) {
    std::int64_t begin = s->position - (s->put_ptr - s->buf_start);
    if (pos >= begin && pos < s->position) {
      s->get_ptr = s->buf_start + (pos - begin);
      return;
    }
  }
  s->setfileposition(pos);
}

std::int64_t PDFREADER::tell() const { return in()->fileposition(); }

// ---- Low-level reading ----

void PDFREADER::skip_white() {
  SUBFILE* s = in();
  for (;;) {
    int c = s->getc();
    if (c < 0) return;
    if (is_white(c)) continue;
    if (c == '%') {
      while ((c = s->getc()) >= 0 && c != '\r' && c != '\n') {
      }
      if (c == '\r') {
        int d = s->getc();
        if (d != '\n') s->ungetc(d);
      }
      if (c < 0) return;
      continue;
    }
    s->ungetc(c);
    return;
  }
}

// Decimal digits after white space; -1 unless white space or a comment ends
// them. Values past what 48 bits hold saturate: as offsets they are wrong
// offsets, searched for like any other, and as counts they fail the limits.
std::int64_t PDFREADER::read_uint() {
  skip_white();
  SUBFILE* s = in();
  std::int64_t v = 0;
  bool digits = false;
  int c;
  while ((c = s->getc()) >= 0) {
    if (c >= '0' && c <= '9') {
      digits = true;
      v = v * 10 + (c - '0');
      if (v > MAX_XREF_PLACE) v = MAX_XREF_PLACE + 1;
    } else if (c == '-' && v == 0) {
      continue;
    } else {
      break;
    }
  }
  if (c < 0 && !digits) return -1;  // the end of the data is no number
  if (c < 0 || is_white(c) || c == '%') {
    if (c >= 0) {
      s->ungetc(c);
      skip_white();
    }
    return v;
  }
  s->ungetc(c);
  return -1;
}

// Finds a keyword sequence near a position that may be wrong: forward from
// pos for a window of bytes, then back from pos in doubling windows, and at
// position 0 through the whole file. White space runs (with comments) match
// one space, and a match begins only at the start of a token, so that the
// header of object 112 does not satisfy a search for object 12.
void PDFREADER::find_token(std::int64_t pos, const std::string& text, std::int32_t number, std::int32_t generation) {
  SUBFILE* s = in();
  std::int64_t window = 256;
  pos = std::clamp<std::int64_t>(pos, 0, std::max<std::int64_t>(file_length_, 0));
  for (int tries = 0; tries < 256; ++tries) {
    // Once the file's headers are indexed, an object header not found at
    // its stated place is taken from the index at once: every backward
    // search would cost up to the whole file again.
    if (number >= 0 && (pos == 0 || (tries > 0 && header_index_built_))) {
      // The whole-file step for an object header: its index.
      build_header_index();
      auto it = header_index_.find(header_key(number, generation));
      if (it == header_index_.end()) break;
      seek(it->second);
      return;
    }
    seek(pos);
    skip_white();
    std::size_t matched = 0;
    std::int64_t consumed = 0;
    bool at_end = false;
    for (;;) {
      int c = s->getc();
      if (c < 0) {
        at_end = true;
        break;
      }
      if (is_white(c) || c == '%') {
        s->ungetc(c);
        skip_white();
        c = ' ';
      }
      if (c == static_cast<unsigned char>(text[matched])) {
        if (++matched == text.size()) return;
        continue;
      }
      consumed += static_cast<std::int64_t>(matched) + 1;
      if (is_alnum(c)) {
        int d;
        while ((d = s->getc()) >= 0 && is_alnum(d)) ++consumed;
        if (d < 0) {
          at_end = true;
          break;
        }
        s->ungetc(d);
      }
      if (consumed < window || pos == 0) {
        skip_white();
        matched = 0;
        continue;
      }
      break;
    }
    if (at_end) {
      pos = std::min(pos, tell());
      if (pos == 0) break;
    }
    pos = std::max<std::int64_t>(0, pos - window);
    if (window < (std::int64_t{1} << 40)) window *= 2;
  }
  out_printf("'%s' not found\n", text.c_str());
  raise_syntaxerror();
}

// One pass over the whole file: every "n g obj" at the start of a token,
// the first of each pair kept.
void PDFREADER::build_header_index() {
  if (header_index_built_) return;
  header_index_built_ = true;
  SUBFILE* s = in();
  seek(0);
  std::int64_t prev_num = -1, num = -1;  // the two tokens before, when plain numbers
  std::string tok;
  int c = s->getc();
  while (c >= 0) {
    if (is_white(c)) {
      c = s->getc();
      continue;
    }
    if (c == '%') {
      while ((c = s->getc()) >= 0 && c != '\r' && c != '\n') {
      }
      continue;
    }
    if (!is_alnum(c)) {
      prev_num = num = -1;
      c = s->getc();
      continue;
    }
    tok.clear();
    while (c >= 0 && is_alnum(c)) {
      if (tok.size() < 16) tok.push_back(static_cast<char>(c));
      c = s->getc();
    }
    if (tok == "obj" && prev_num >= 0 && num >= 0 && num <= 65535 && prev_num <= MAX_PDF_OBJECT_NUMBER) {
      std::int64_t after = tell() - (c >= 0 ? 1 : 0);
      header_index_.emplace(header_key(prev_num, num), after);
      prev_num = num = -1;
      continue;
    }
    std::int64_t v = -1;
    bool plain = tok.size() <= 8 && (tok.size() == 1 || tok[0] != '0');
    for (char ch : tok) {
      if (ch < '0' || ch > '9') plain = false;
    }
    if (plain) v = std::stoll(tok);
    prev_num = num;
    num = v;
  }
}

// ---- Opening ----

int PDFREADER::detect_xref_kind(std::int64_t offset) {
  static const char* const words[3] = {"xref", "endobj", "/XRef"};
  std::size_t at[3] = {0, 0, 0};
  seek(offset);
  SUBFILE* s = in();
  int c;
  while ((c = s->getc()) >= 0) {
    for (int k = 0; k < 3; ++k) {
      const char* w = words[k];
      if (c == w[at[k]]) {
        if (w[++at[k]] == 0) return k == 2 ? 1 : 0;
      } else {
        at[k] = c == w[0] ? 1 : 0;
      }
    }
  }
  return 0;
}

namespace {

bool pdf_white(int c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Whether the data begin (after white space and comment lines, within the
// first 2048 bytes) with an object header "n g obj".
bool begins_with_object_header(SUBFILE& s) {
  int c = s.getc();
  for (int read = 1; read < 2048 && (pdf_white(c) || c == '%'); ++read) {
    if (c == '%') {
      while (c >= 0 && c != '\n' && c != '\r' && read < 2048) c = s.getc(), ++read;
    } else {
      c = s.getc();
    }
  }
  for (int part = 0; part < 2; ++part) {
    if (c < '0' || c > '9') return false;
    for (int digits = 0; c >= '0' && c <= '9'; ++digits) {
      if (digits > 10) return false;
      c = s.getc();
    }
    if (!pdf_white(c)) return false;
    while (pdf_white(c)) c = s.getc();
  }
  return c == 'o' && s.getc() == 'b' && s.getc() == 'j';
}

}  // namespace

void PDFREADER::open() {
  version = 0;
  string_crypt.Clear();
  stream_crypt.Clear();
  SUBFILE* s = in();
  seek(0);
  // The header marker within the first 2048 bytes: "%PDF-1." or, for
  // files of the second edition of the format, "%PDF-2.".
  static const char marker[] = "%PDF-1.";
  int matched = 0, major = 1;
  bool other_version = false;  // "%PDF-" met, of a version not read
  std::int64_t read = 0;
  int c = -1;
  while (matched < 7) {
    if (read >= 2048 || (c = s->getc()) < 0) {
      // A file that lost its header line but begins with an object is read
      // as the PDF it is; one that names a version not read, or anything
      // else, is not a PDF.
      seek(0);
      if (other_version || !begins_with_object_header(*s)) {
        out_printf("%%%%PDF-#.# marker not found at 0\n");
        raise_syntaxerror();
      }
      console_warning("the file has no %%PDF- header, but begins with an object: read as PDF");
      out_printf("%% PDF version: unknown\n");
      seek(0);
      open_body();
      return;
    }
    ++read;
    if (matched == 5) other_version = true;
    if (c == marker[matched] || (matched == 5 && c == '2')) {
      if (matched == 5) major = c - '0';
      ++matched;
    } else {
      matched = c == '%' ? 1 : 0;
    }
  }
  c = s->getc();
  version = c >= '0' && c <= '9' ? c - '0' : 0;
  out_printf("%% PDF version: %d.%d\n", major, version);
  // Offsets count from the marker: bytes in front of it (a transfer header)
  // do not disturb them.
  std::int64_t before = read - 7;
  s->base_offset += before;
  s->setfileposition(0);
  file_length_ -= before;
  open_body();
}

void PDFREADER::open_body() {
  find_token(std::max<std::int64_t>(0, file_length_ - 40), "startxref");
  startxref = read_uint();
  xref_is_stream = detect_xref_kind(startxref);

  OBJ first_trailer = null_obj();
  if (startxref >= 10) {
    std::unordered_set<std::int64_t> visited;
    std::int64_t offset = startxref;
    for (;;) {
      visited.insert(offset);
      // Each section is told apart by itself: an update written as a
      // cross-reference stream may follow a file of classic tables, and the
      // other way round.
      const bool stream_section = offset == startxref ? xref_is_stream : detect_xref_kind(offset);
      if (stream_section)
        read_xref_stream(offset);
      else
        read_xref_table(offset);
      if (first_trailer.objtype() == NULLTYPE) first_trailer = trailer;
      if (!stream_section && trailer.objtype() == DICT) {
        OBJ* x = get(trailer, PDF_NAME("XRefStm"));
        if (x && x->objtype() == xINT && x->ivalue() != 0) {
          OBJ table_trailer = trailer;
          read_xref_stream(x->ivalue());
          trailer = table_trailer;
        }
      }
      std::int64_t prev = 0;
      if (trailer.objtype() == DICT) {
        OBJ* p = get(trailer, PDF_NAME("Prev"));
        if (p && p->objtype() == xINT) prev = p->ivalue();
      }
      if (count_entries() >= MAX_XREF_ENTRIES) {
        out_printf("Bogus xref structure\n");
        raise_syntaxerror();
      }
      // A /Prev back to any section already read ends the chain (not only
      // one to its own section): a loop would otherwise be read again and
      // again up to the entry limit.
      if (prev < 10 || visited.count(prev)) break;
      offset = prev;
    }
  }
  trailer = first_trailer;
  root = null_obj();
  if (trailer.objtype() == DICT) {
    OBJ* key = dict_find_slot(trailer, name_key(PDF_NAME("Root")), NEED_READ);
    if (key && key[1].objtype() != NULLTYPE) root = key[1];
  }
  if (op_count() > 0) {
    console_plain_error("stack not empty at %s", keyword_text(last_token));
    op_clear();
  }
  int status = run_framed([&] { init_security(*this); });
  if (status) {
    out_printf("Cannot decode PDF\n");
    raise_error_code(status);
  }
}

// ---- Cross-reference sections ----

XREFBLOCK* PDFREADER::new_block(std::int64_t first, std::int32_t count) {
  std::size_t bytes = sizeof(XREFBLOCK) + sizeof(XREFENTRY) * static_cast<std::size_t>(count);
  auto* b = static_cast<XREFBLOCK*>(vm_block_alloc(static_cast<std::int64_t>(bytes), GLOBAL_ARENA_0));
  std::memset(b, 0, bytes);
  b->first = first;
  b->count = count;
  std::uint8_t vm = current_alloc_vm_byte();
  for (std::int32_t i = 0; i < count; ++i) b->entries()[i].cell = make_obj(MARK, XREF_KIND_TABLE, 0, vm);
  return b;
}

void PDFREADER::index_entry(std::uint32_t id, std::int64_t number, bool at_head) {
  next_same_.push_back(UINT32_MAX);
  if (number < 0 || number > MAX_PDF_OBJECT_NUMBER) return;  // no reference can reach it
  auto key = static_cast<std::uint32_t>(number);
  auto h = head_.find(key);
  if (h == head_.end()) {
    head_[key] = id;
    tail_[key] = id;
  } else if (at_head) {
    next_same_[id] = h->second;
    h->second = id;
  } else {
    next_same_[tail_[key]] = id;
    tail_[key] = id;
  }
}

void PDFREADER::append_block(std::int64_t first, const std::vector<XREFITEM>& items) {
  if (items.empty()) return;
  XREFBLOCK* b = new_block(first, static_cast<std::int32_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    XREFENTRY& e = b->entries()[i];
    e.cell.value = items[i].kind;
    e.set_place(items[i].place);
    e.generation = static_cast<std::uint16_t>(std::clamp<std::int64_t>(items[i].generation, 0, 65535));
    auto id = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(&e);
    index_entry(id, first + static_cast<std::int64_t>(i), false);
  }
  if (xref_tail_)
    xref_tail_->next = b;
  else
    xref = b;
  xref_tail_ = b;
  total_entries_ += b->count;
}

XREFENTRY* PDFREADER::prepend_entry(std::int32_t number, std::int32_t generation) {
  XREFBLOCK* b = new_block(number, 1);
  XREFENTRY& e = b->entries()[0];
  e.set_place(1);
  e.generation = static_cast<std::uint16_t>(generation);
  b->next = xref;
  xref = b;
  if (!xref_tail_) xref_tail_ = b;
  auto id = static_cast<std::uint32_t>(entries_.size());
  entries_.push_back(&e);
  index_entry(id, number, true);
  ++total_entries_;
  return &e;
}

XREFENTRY* PDFREADER::find_entry(std::int32_t number, std::int32_t generation) {
  auto h = head_.find(static_cast<std::uint32_t>(number));
  if (h == head_.end()) return nullptr;
  for (std::uint32_t id = h->second; id != UINT32_MAX; id = next_same_[id]) {
    XREFENTRY* e = entries_[id];
    if (e->generation == generation) return e;
    out_printf("! found another generation: %d\n", e->generation);
  }
  return nullptr;
}

void PDFREADER::read_xref_table(std::int64_t offset) {
  find_token(offset, "xref");
  SUBFILE* s = in();
  std::vector<XREFITEM> items;
  for (;;) {
    std::int64_t first = read_uint();
    if (first < 0) break;
    std::int64_t count = read_uint();
    if (count < 0) raise_syntaxerror();
    if (count == 0) continue;
    // Checked before anything is kept: a count is never trusted for memory.
    if (count_entries() + count >= MAX_XREF_ENTRIES) {
      out_printf("Bogus xref structure\n");
      raise_syntaxerror();
    }
    items.clear();
    for (std::int64_t i = 0; i < count; ++i) {
      std::int64_t place = read_uint();
      std::int64_t generation = read_uint();
      skip_white();
      int c = s->getc();
      if (c == 'n') {
        if (place <= 0) place = 1;
      } else if (c == 'f') {
        place = 0;
      } else {
        raise_syntaxerror();
      }
      items.push_back({XREF_KIND_TABLE, place, generation});
      skip_entry_remark();
    }
    append_block(first, items);
  }
  // Garbage up to "trailer" is skipped.
  int c;
  while ((c = s->getc()) >= 0 && c != 't') {
  }
  char rest[6];
  if (s->read(rest, 6) != 6 || std::memcmp(rest, "railer", 6) != 0) raise_syntaxerror();
  read_trailer_dict();
}

// Words written after an entry's "n" or "f" on its line are no part of the
// table: they are passed over to the line's end. The next entry (a digit),
// the line's end and "trailer" are left to the reader.
void PDFREADER::skip_entry_remark() {
  SUBFILE* s = in();
  int c;
  while ((c = s->getc()) == ' ' || c == '\t') {
  }
  if (c < 0) return;
  if ((c >= '0' && c <= '9') || c == '\r' || c == '\n' || c == 't' || c == '%') {
    s->ungetc(c);
    return;
  }
  while ((c = s->getc()) >= 0 && c != '\r' && c != '\n') {
  }
}

void PDFREADER::mark_stream(const OBJ& dict, std::int32_t number, std::int32_t generation) {
  DICTHDR* h = dict_header(dict);
  save_dict_header(h);
  h->kind = PDF_STREAM_KIND;
  h->pdf_data_pos = tell() + in()->base_offset;
  h->pdf_object = static_cast<std::uint32_t>(number);
  h->pdf_generation = static_cast<std::uint16_t>(generation);
}

// After the keyword "stream": the end of its line. The scanner took the
// byte that ended the keyword (a CR with its LF); when that was no line
// end, the rest of the line is skipped.
void PDFREADER::skip_stream_eol() {
  SUBFILE* s = in();
  std::int64_t here = tell();
  if (here <= 0) return;
  seek(here - 1);
  int ended = s->getc();
  if (ended < 0 || ended == '\r' || ended == '\n') return;
  int c;
  while ((c = s->getc()) >= 0 && c != '\r' && c != '\n') {
  }
  if (c == '\r') {
    int d = s->getc();
    if (d != '\n') s->ungetc(d);
  }
}

// Whether the bytes at pos, after white space, are the keyword "endstream".
bool PDFREADER::endstream_at(std::int64_t pos) {
  if (pos < 0 || pos > file_length_) return false;
  char buf[64];
  const ssize_t got = ::pread(fd_, buf, sizeof buf, pos + in()->base_offset);
  if (got <= 0) return false;
  std::string_view rest(buf, static_cast<std::size_t>(got));
  while (!rest.empty() && is_white(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  return rest.starts_with("endstream");
}

// The first "endstream" (or "endobj") keyword at or after pos, or -1. The
// keywords of the whole file are listed in one pass when first wanted, so
// that many damaged streams cost one reading of the file, not one each.
std::int64_t PDFREADER::find_end_keyword(std::int64_t pos, bool endobj) {
  static constexpr std::string_view endstream_word = "endstream", endobj_word = "endobj";
  if (!keyword_index_built_) {
    keyword_index_built_ = true;
    std::vector<char> buf(std::size_t{1} << 16);
    const std::size_t keep = endstream_word.size() - 1;
    std::size_t held = 0;  // bytes carried over from the block before
    std::int64_t at = 0;   // file position of buf[0]
    for (;;) {
      const std::int64_t from = at + static_cast<std::int64_t>(held);
      const std::int64_t room = static_cast<std::int64_t>(buf.size() - held);
      const std::int64_t want = std::min<std::int64_t>(room, file_length_ - from);
      if (want <= 0) break;
      const ssize_t got = ::pread(fd_, buf.data() + held, static_cast<std::size_t>(want), from + in()->base_offset);
      if (got <= 0) break;
      const std::string_view block(buf.data(), held + static_cast<std::size_t>(got));
      // Only keywords that end in the new bytes: one wholly within the
      // bytes carried over was listed with the block before.
      auto list = [&](std::string_view word, std::vector<std::int64_t>& found) {
        const auto size = static_cast<std::int64_t>(word.size());
        for (std::size_t i = block.find(word); i != std::string_view::npos; i = block.find(word, i + 1))
          if (const std::int64_t p = at + static_cast<std::int64_t>(i); p + size > from) found.push_back(p);
      };
      list(endstream_word, endstream_index_);
      list(endobj_word, endobj_index_);
      held = std::min(keep, block.size());
      std::memmove(buf.data(), block.data() + block.size() - held, held);
      at += static_cast<std::int64_t>(block.size() - held);
    }
  }
  const std::vector<std::int64_t>& index = endobj ? endobj_index_ : endstream_index_;
  auto it = std::lower_bound(index.begin(), index.end(), pos);
  return it == index.end() ? -1 : *it;
}

// A stream's /Length is trusted when it is a non-negative integer that ends
// the data at "endstream". Otherwise (missing, of another type, negative,
// past the end of the file or ending elsewhere) the data run to the next
// "endstream" keyword, less the line end before it, as other readers take
// them; the length found is put in the dictionary for the data's readers,
// with one warning per object. A /Length within the file still holds when
// the object ends ("endobj") before the next "endstream": that stream lost
// its keyword, and the next one belongs to another object. Without such a
// keyword the stream cannot be read (typecheck), unless its /Length at
// least stays within the file.
void PDFREADER::settle_stream_length(const OBJ& dict, std::int64_t data_pos, std::int32_t number,
                                     std::int32_t generation) {
  // An indirect /Length that cannot be loaded (missing, damaged, the stream
  // itself) counts as missing; an interrupt or a lack of memory goes on.
  const OBJ* len = nullptr;
  const std::int32_t height = op_count();
  const int status = run_framed([&] { len = get(dict, PDF_NAME("Length")); });
  if (status == E_interrupt || status == E_timeout || status == E_VMerror || status > LAST_PS_ERROR)
    throw PS_UNWIND{status};
  if (status) {
    len = nullptr;
    cut_stack(height);
    forget_error_report();
  }
  const std::int64_t given = len && len->objtype() == xINT ? len->ivalue() : -1;
  if (given >= 0 && endstream_at(data_pos + given)) return;
  const std::int64_t end = find_end_keyword(data_pos, false);
  if (given >= 0 && data_pos + given <= file_length_) {
    const std::int64_t object_end = find_end_keyword(data_pos + given, true);
    if (end < 0 || (end > data_pos + given && object_end >= 0 && object_end < end)) return;
  }
  if (end < 0) {
    console_warning("object %d %d: the stream has no usable /Length and no endstream: it cannot be read", number,
                    generation);
    raise_typecheck();
  }
  std::int64_t length = end - data_pos;
  char before[2] = {0, 0};
  if (length > 0 && ::pread(fd_, before, 2, end - 2 + in()->base_offset) == 2) {
    if (before[1] == '\n') length -= length >= 2 && before[0] == '\r' ? 2 : 1;
    else if (before[1] == '\r') length -= 1;
  }
  if (length > 2147483647) raise_limitcheck();
  dict_put(dict, name_key(PDF_NAME("Length")), int_obj(static_cast<std::int32_t>(length)), NEED_WRITE);
  const std::string key = "stream length " + std::to_string(number) + " " + std::to_string(generation);
  console_warning_once(CONSOLE_SCOPE::file, key,
                       "object %d %d: the stream's /Length is missing or wrong: it is read up to endstream, as "
                       "/Length %lld",
                       number, generation, static_cast<long long>(length));
}

// The token loop of trailers and cross-reference streams. 0 when done,
// else the status of the error inside (traced, the stack cleared).
int PDFREADER::read_trailer_dict() {
  SCANNER_INPUT keep;
  scanner.input = in();
  int status = run_framed([&] {
    for (;;) {
      OBJ top = next_keyword(&last_token);
      if (top.objtype() == NULLTYPE) return;
      int idx = name_record(top)->index;
      if (idx == PDF_NAME("obj")) {
        check_ref_operands();
        op_pop(1);
      } else if (idx == PDF_NAME("startxref")) {
        op_pop(1);
        check_operand_type_access(1, DICT | NEED_READ);
        trailer = *opnd(1);
        op_pop(1);
        return;
      } else if (idx == PDF_NAME("stream")) {
        op_pop(1);
        check_operand_type_access(1, DICT | NEED_READ);
        trailer = *opnd(1);
        skip_stream_eol();
        OBJ* len = get(trailer, PDF_NAME("Length"));
        if (!len || len->objtype() != xINT) raise_typecheck();
        mark_stream(trailer, 0, 0);
        op_clear();
        return;
      } else {
        op_pop(1);
        trace_state("unexpected command '%s' when looking for 'startxref'", name_record(top)->chars());
        if (op_count() > 0 && opnd(1)->objtype() == DICT) {
          trailer = *opnd(1);
        } else {
          dict_create(&trailer, 0, current_alloc_vm_byte());
        }
        op_clear();
        return;
      }
    }
  });
  if (status) {
    trace_state("interpret error: %s", pdf_error_name(status));
    op_clear();
  }
  return status;
}

void PDFREADER::read_xref_stream(std::int64_t offset) {
  xref_stream_offsets_.insert(offset);
  seek(offset);
  if (read_trailer_dict() != 0 || trailer.objtype() != DICT) raise_syntaxerror();
  OBJ dict = trailer;
  OBJ* type = get(dict, PDF_NAME("Type"));
  if (!type || type->objtype() != LITNAME || name_record(*type) != system_name(PDF_NAME("XRef"))) {
    out_printf("bad XRef stream\n");
    raise_syntaxerror();
  }
  OBJ* w = get(dict, PDF_NAME("W"));
  if (!w || !is_array_object(w)) raise_typecheck();
  if (w->size != 3) raise_rangecheck();
  int widths[3];
  for (int k = 0; k < 3; ++k) {
    OBJ e = array_elements(*w)[k];
    if (e.objtype() != xINT) raise_typecheck();
    if (e.ivalue() < 0 || e.ivalue() > 4) raise_rangecheck();
    widths[k] = e.ivalue();
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  OBJ* index = get(dict, PDF_NAME("Index"));
  if (index) {
    if (!is_array_object(index)) raise_typecheck();
    if (index->size == 0 || index->size % 2) raise_rangecheck();
    for (int k = 0; k < index->size; k += 2) {
      OBJ a = array_elements(*index)[k], b = array_elements(*index)[k + 1];
      if (a.objtype() != xINT || b.objtype() != xINT) raise_typecheck();
      if (a.ivalue() < 0 || b.ivalue() < 0) raise_rangecheck();
      ranges.emplace_back(a.ivalue(), b.ivalue());
    }
  } else {
    OBJ* size = get(dict, PDF_NAME("Size"));
    if (!size || size->objtype() != xINT) raise_typecheck();
    if (size->ivalue() < 0) raise_rangecheck();
    ranges.emplace_back(0, size->ivalue());
  }
  std::int64_t total = 0;
  for (auto& r : ranges) total += r.second;
  if (count_entries() + total >= MAX_XREF_ENTRIES) {
    out_printf("Bogus xref structure\n");
    raise_syntaxerror();
  }
  STACKOBJECT data;
  open_stream(&data.obj, dict);
  FILTER* f = file_stream(data.obj);
  auto field = [&](int n, bool* ok) -> std::int64_t {
    std::int64_t v = 0;
    for (int k = 0; k < n; ++k) {
      int c = f->getc();
      if (c < 0) *ok = false;
      v = (v << 8) | (c < 0 ? 0 : c);
    }
    return v;
  };
  struct CLOSE {
    FILTER* f;
    ~CLOSE() {
      if (std::uncaught_exceptions()) run_framed([&] { f->close(); });
    }
  } close_on_error{f};
  std::vector<XREFITEM> items;
  for (auto& [first, count] : ranges) {
    items.clear();
    bool ok = true;
    for (std::int64_t i = 0; i < count && ok; ++i) {
      std::int64_t type_field = widths[0] ? field(widths[0], &ok) : 1;
      std::int64_t second = field(widths[1], &ok);
      std::int64_t third = field(widths[2], &ok);
      if (!ok) break;  // the entries the data does not hold are not made
      if (type_field == 1)
        items.push_back({XREF_KIND_STREAM, second, third});
      else if (type_field == 2)
        items.push_back({XREF_KIND_OBJSTM, second, 0});
      else
        items.push_back({XREF_KIND_TABLE, 0, 0});
    }
    append_block(first, items);
  }
  f->close();
}

// ---- Objects ----

OBJ* PDFREADER::load_object(const OBJ* ref) {
  static OBJ null_cell = null_obj();
  if (ref->objtype() != PDFREF) raise_typecheck();
  auto number = static_cast<std::int32_t>(ref->value);
  std::int32_t generation = ref->size;
  XREFENTRY* e = find_entry(number, generation);
  if (!e) {
    if (root.objtype() == NULLTYPE) {
      null_cell = null_obj();
      return &null_cell;
    }
    out_printf("!!! slot:%d:%d NOT FOUND !!!\n", number, generation);
    e = prepend_entry(number, generation);
  }
  if (e->cell.objtype() != MARK) return &e->cell;
  std::uint32_t kind = e->cell.value;
  if (kind > XREF_KIND_OBJSTM) raise_undefinedresult();
  if (load_depth_ >= MAX_LOAD_DEPTH) raise_limitcheck();
  struct DEPTH {
    int& d;
    explicit DEPTH(int& depth) : d(depth) { ++d; }
    ~DEPTH() { --d; }
  } depth(load_depth_);
  SCANNER_INPUT keep;
  if (kind == XREF_KIND_OBJSTM) {
    // The loading marker guards against object streams inside each other.
    OBJ waiting = e->cell;
    save_store(&e->cell, make_obj(MARK, XREF_LOADING));
    try {
      load_objstm(e->place());
    } catch (const PS_UNWIND&) {
      if (e->cell.objtype() == MARK) save_store(&e->cell, waiting);
      throw;
    }
    // An object the stream did not hold reads as null.
    if (e->cell.objtype() == MARK) save_store(&e->cell, null_obj());
    return &e->cell;
  }
  char header[48];
  std::snprintf(header, sizeof header, "%d %d obj", number, generation);
  find_token(e->place(), header, number, generation);
  save_store(&e->cell, make_obj(MARK, XREF_LOADING));
  std::int32_t height = op_count();
  int status = parse_indirect(number, generation, xref_stream_offsets_.count(e->place()) > 0);
  // A failed parse stores null, whatever it left on the stack.
  OBJ result = status == 0 && op_count() > height ? *opnd(1) : null_obj();
  cut_stack(height);
  save_store(&e->cell, result);
  return &e->cell;
}

int PDFREADER::parse_indirect(std::int32_t number, std::int32_t generation, bool plain) {
  scanner.input = in();
  std::int32_t height = op_count();
  bool decrypt = string_crypt.key_length > 0 && !plain;
  int status = run_framed([&] {
    for (;;) {
      OBJ top = next_keyword(&last_token, [&] {
        if (decrypt) decrypt_string(number, generation, string_crypt);
      });
      if (top.objtype() == NULLTYPE) return;
      int idx = name_record(top)->index;
      if (idx == PDF_NAME("endobj")) {
        op_pop(1);
        return;
      }
      if (idx == PDF_NAME("obj")) {
        // The next object's header: "endobj" is missing.
        cut_stack(height + 1);
        return;
      }
      if (idx == PDF_NAME("stream")) {
        op_pop(1);
        check_operand_type_access(1, DICT | NEED_READ);
        OBJ dict = *opnd(1);
        skip_stream_eol();
        std::int64_t data_pos = tell();
        settle_stream_length(dict, data_pos, number, generation);
        seek(data_pos);
        mark_stream(dict, plain ? 0 : number, plain ? 0 : generation);
        return;
      }
      if (idx == PDF_NAME("endstream")) {
        op_pop(1);
        check_stack_count(1);
        if (opnd(1)->objtype() != DICT || dict_header(*opnd(1))->kind != PDF_STREAM_KIND) raise_typecheck();
        continue;
      }
      out_printf("unexpected command when loading indirect: %s\n", name_record(top)->chars());
      raise_syntaxerror();
    }
  });
  if (status) trace_state("load indirect error: %s", pdf_error_name(status));
  return status;
}

void PDFREADER::load_objstm(std::int64_t stream_number) {
  if (stream_number < 0 || stream_number > MAX_PDF_OBJECT_NUMBER) return;
  // The stream is read whenever an object of it is wanted, also when the
  // stream object itself was loaded before (by a reference to it): its
  // objects are handed out only here.
  if (!find_entry(static_cast<std::int32_t>(stream_number), 0)) return;
  OBJ ref = make_obj(PDFREF, static_cast<std::uint32_t>(stream_number), 0);
  STACKOBJECT stream(*load_object(&ref));
  if (stream.obj.objtype() != DICT) raise_typecheck();
  check_object_access(&stream.obj, NEED_READ);
  OBJ* type = get(stream.obj, PDF_NAME("Type"));
  if (!type || type->objtype() != LITNAME || name_record(*type) != system_name(PDF_NAME("ObjStm"))) raise_typecheck();
  std::int32_t n = get_int(stream.obj, PDF_NAME("N"));
  if (n < 0) raise_rangecheck();
  STACKOBJECT data;
  open_stream(&data.obj, stream.obj);
  std::int32_t height = op_count();
  SCANNER_INPUT keep;
  scanner.input = file_stream(data.obj);
  int status = run_framed([&] {
    for (;;) {
      OBJ top = next_keyword(&last_token);
      if (top.objtype() == NULLTYPE) return;
      if (name_record(top)->index == PDF_NAME("endobj")) {
        op_pop(1);
        continue;
      }
      out_printf("unexpected command when loading objects\n");
      raise_syntaxerror();
    }
  });
  file_stream(data.obj)->close();
  if (status) {
    trace_state("interpret error: %s", pdf_error_name(status));
    cut_stack(height);
    raise_error_code(status);
  }
  if (static_cast<std::int64_t>(op_count() - height) != 3 * static_cast<std::int64_t>(n)) {
    cut_stack(height);
    raise_rangecheck();
  }
  OBJ* base = opnd(op_count() - height);
  for (std::int32_t i = 0; i < n; ++i) {
    OBJ num = base[2 * i];
    if (num.objtype() != xINT) {
      cut_stack(height);
      raise_typecheck();
    }
    XREFENTRY* e = find_entry(num.ivalue(), 0);
    if (!e) {
      out_printf("!!! slot:%d:0 NOT FOUND !!!\n", num.ivalue());
      continue;
    }
    // Only entries that say the object lives here take it: a stale header
    // must not overwrite an object loaded from elsewhere.
    if (e->cell.objtype() == MARK && (e->cell.value == XREF_LOADING || e->cell.value == XREF_KIND_OBJSTM) &&
        (e->cell.value == XREF_LOADING || e->place() == stream_number))
      save_store(&e->cell, base[2 * n + i]);
  }
  cut_stack(height);
}

int PDFREADER::resolve(OBJ* o) {
  if (o->objtype() == PDFREF) *o = *load_object(o);
  return o->objtype();
}

void PDFREADER::resolve_ptr(OBJ** o) {
  if ((*o)->objtype() == PDFREF) *o = load_object(*o);
}

void PDFREADER::push_resolved(const OBJ* o) {
  OBJ copy = *o;
  resolve(&copy);
  ps_push(copy);
}

// A reference value is loaded; a loaded null, boolean, integer or real is
// stored back into the dictionary's own cell through save_store (a restore
// brings the reference back), any other object is read from its cache
// cell and the dictionary keeps the reference. A null value counts as
// absent.
OBJ* PDFREADER::get(const OBJ& dict, int nameidx) {
  if (nameidx < 0) assert_failure("nameidx >= 0", "Q5pdf", __LINE__);
  return get_key(dict, name_key(nameidx));
}

OBJ* PDFREADER::get_key(const OBJ& dict, const OBJ& k) {
  OBJ* key = dict_find_slot(dict, k, NEED_READ);
  if (!key) return nullptr;
  OBJ* v = key + 1;
  if (v->objtype() == PDFREF) {
    OBJ* loaded = load_object(v);
    switch (loaded->objtype()) {
      case NULLTYPE:
      case xBOOL:
      case xINT:
      case REAL:
        save_store(v, *loaded);
        break;
      default:
        v = loaded;
    }
  }
  return v->objtype() == NULLTYPE ? nullptr : v;
}

std::int32_t PDFREADER::get_int(const OBJ& dict, int nameidx) {
  OBJ* v = get(dict, nameidx);
  if (!v) raise_undefined();
  if (v->objtype() != xINT) raise_typecheck();
  return v->ivalue();
}

int PDFREADER::get_bool(const OBJ& dict, int nameidx, int dflt) {
  OBJ* v = get(dict, nameidx);
  if (!v) return dflt;
  if (v->objtype() != xBOOL) raise_typecheck();
  return v->value ? 1 : 0;
}

void PDFREADER::get_typed(OBJ* out, const OBJ& dict, int nameidx, int type) {
  OBJ* v = get(dict, nameidx);
  if (!v) raise_undefined();
  if (v->objtype() != type) raise_typecheck();
  *out = *v;
}

OBJ* PDFREADER::get_typed_opt(const OBJ& dict, int nameidx, int type) {
  OBJ* v = get(dict, nameidx);
  if (v && v->objtype() != type) raise_typecheck();
  return v;
}

// ---- Stream data ----

void PDFREADER::open_stream(OBJ* dst, const OBJ& dict, int /*progress_weight*/) {
  if (dict.objtype() != DICT) raise_typecheck();
  DICTHDR* h = dict_header(dict);
  if (h->kind != PDF_STREAM_KIND) raise_typecheck();
  std::int32_t length = get_int(dict, PDF_NAME("Length"));
  auto* window = new_stream<SUBFILE>(false, fd_);
  window->owns_handle = 0;
  window->base_offset = h->pdf_data_pos;
  window->length_limit = std::max<std::int32_t>(length, 0);
  window->setfileposition(0);
  OBJ file = make_obj(EXEC_READONLY_FILE_TYPE, vm_ref(window), 0, current_alloc_vm_byte());
  register_open_stream(window);
  FILTER* top = window;
  if (stream_crypt.key_length > 0 && h->pdf_object != 0) {
    if (stream_crypt.method == PDFIO::kCryptAES)
      top = new_stream<AESDECODE>(false, top, true, static_cast<std::int32_t>(h->pdf_object), h->pdf_generation,
                                  stream_crypt);
    else
      top = new_stream<ARC4DECODE>(false, top, true, static_cast<std::int32_t>(h->pdf_object), h->pdf_generation,
                                   stream_crypt);
    register_open_stream(top);
    file = make_obj(LITERAL_FILE_TYPE, vm_ref(top), 0, current_alloc_vm_byte());
  }
  STACKOBJECT source(file);
  std::int32_t height = op_count();
  ps_push(file);
  try {
    apply_filters(dst, dict);
  } catch (const PS_UNWIND&) {
    cut_stack(height);
    top->close();
    throw;
  }
  // The decoders find the end. A decoder that read all its data while it
  // was built (JPX) may have left the window closed, no longer a SUBFILE.
  if (file_stream(*dst) != top && !std::launder(static_cast<FILTER*>(window))->at_end())
    window->length_limit = 2147483647;
  dst->set_exec(true);
}

// /Filter and /DecodeParms over the file on top of the stack; the top
// becomes the outermost filter's file. The first filter leaves the input's
// window open only when it is the decryption filter's own source; every
// later filter closes the one below, so closing the outermost closes all.
void PDFREADER::apply_filters(OBJ* dst, const OBJ& dict, bool close_first) {
  static const std::pair<const char*, const char*> abbreviations[] = {
      {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},   {"LZW", "LZWDecode"}, {"Fl", "FlateDecode"},
      {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"},
  };
  OBJ filters = null_obj();
  if (OBJ* f = get(dict, PDF_NAME("Filter"))) filters = *f;
  OBJ parms = null_obj();
  if (OBJ* p = get(dict, PDF_NAME("DecodeParms"))) parms = *p;
  if (parms.objtype() != NULLTYPE && parms.objtype() != DICT && !is_array_object(&parms)) raise_typecheck();
  int n = 0;
  const OBJ* names = nullptr;
  if (filters.objtype() == LITNAME) {
    n = 1;
    names = &filters;
  } else if (is_array_object(&filters)) {
    check_object_access(&filters, NEED_READ);
    n = filters.size;
    names = array_elements(filters);
  } else if (filters.objtype() != NULLTYPE) {
    raise_typecheck();
  }
  struct RESTORE_MODE {
    bool mode = close_sources_mode;
    ~RESTORE_MODE() { close_sources_mode = mode; }
  } restore;
  close_sources_mode = true;  // the window and the decryption filter are the reader's
  for (int i = 0; i < n; ++i) {
    close_sources_mode = i > 0 || close_first;
    OBJ name = names[i];
    resolve(&name);
    if (name.objtype() != LITNAME) raise_typecheck();
    std::string_view text = name_record(name)->view();
    for (const auto& [shortname, fullname] : abbreviations)
      if (text == shortname) name = name_obj(fullname);
    if (!filter_known(name)) {
      set_pdf_error_cause(E_undefined, "a stream's filter /" + std::string(name_record(name)->view()) + " is not one q5 decodes");
      raise_undefined();
    }
    std::int32_t before = op_count();
    push_decode_parms(parms.objtype() == NULLTYPE ? nullptr : &parms, i);
    if (op_count() == before && name_record(name) == system_name(PDF_NAME("CCITTFaxDecode"))) {
      OBJ empty;
      dict_create(&empty, 0, current_alloc_vm_byte());
      ps_push(empty);
    }
    ps_push(name);
    filter_operator();
  }
  *dst = *opnd(1);
  op_pop(1);
}

// ---- Listing ----

std::vector<std::int32_t> PDFREADER::in_use_objects() const {
  std::vector<std::int32_t> out;
  for (XREFBLOCK* b = xref; b; b = b->next) {
    for (std::int32_t i = 0; i < b->count; ++i) {
      const XREFENTRY& e = b->entries()[i];
      std::int64_t number = b->first + i;
      if (number > MAX_PDF_OBJECT_NUMBER) break;
      bool used = e.cell.objtype() != MARK || e.cell.value != XREF_KIND_TABLE || e.place() > 0;
      if (used) out.push_back(static_cast<std::int32_t>(number));
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::int64_t PDFREADER::size_of_xref() const {
  std::int64_t size = 0;
  for (XREFBLOCK* b = xref; b; b = b->next) size = std::max(size, b->first + b->count);
  return size;
}

// ---- Process-wide ----

void resolve_pdfref_through_reader(OBJ* o) {
  if (curpdf && o->objtype() == PDFREF) curpdf->resolve(o);
}

int pdf_update_base(std::int64_t* prev, std::int64_t* length, std::int64_t* size, OBJ* root) {
  *prev = *length = *size = 0;
  *root = null_obj();
  if (!curpdf) return 0;
  if (curpdf->encrypted()) return -1;
  *prev = curpdf->startxref;
  *length = curpdf->file_length();
  *size = curpdf->size_of_xref();
  *root = curpdf->root;
  return 1;
}

const char* pdf_error_name(int status) {
  if (status >= 1 && status <= LAST_PS_ERROR) return error_name(status);
  if (roots.error_info.objtype() != DICT) return "- no $error -";
  OBJ* v = dict_get_any(roots.error_info, name_obj("errorname"));
  if (!v || v->objtype() != LITNAME) return "-not a name-";
  return name_record(*v)->chars();
}

namespace {
struct {
  int status = 0;
  std::string text;
} error_cause;
}  // namespace

void set_pdf_error_cause(int status, std::string cause) {
  error_cause.status = status;
  error_cause.text = std::move(cause);
}

std::string pdf_error_text(int status) {
  std::string text = pdf_error_name(status);
  if (error_cause.status == status && !error_cause.text.empty()) text = error_cause.text + " (" + text + ")";
  error_cause = {};
  return text;
}

void pdf_gc_mark(int) {
  for (PDFREADER* r = curpdf; r; r = r->outer) {
    gc_mark_object(r->input);
    gc_mark_object(r->trailer);
    gc_mark_object(r->last_token);
    gc_mark_object(r->root);
    auto mark_state = [](const PDFSTATE& st) {
      for (const OBJ* o : {&st.fill_color, &st.stroke_color, &st.fill_space, &st.stroke_space, &st.font, &st.soft_mask})
        gc_mark_object(*o);
    };
    mark_state(r->state);
    for (const PDFSTATE& st : r->saved_states) mark_state(st);
    for (const OBJ& level : r->resources) gc_mark_object(level);
    for (XREFBLOCK* b = r->xref; b; b = b->next) {
      vm_mark_used(b, static_cast<std::int64_t>(b->bytes()));
      for (std::int32_t i = 0; i < b->count; ++i) {
        const OBJ& c = b->entries()[i].cell;
        if (c.objtype() != MARK) gc_mark_object(c);
      }
    }
  }
}

void pdf_reader_reset() {
  register_gc_mark_callback(gc_mark_callbacks, pdf_gc_mark);
  if (curpdf) curpdf->close();
  curpdf = nullptr;
  clear_pdf_password();
}

// The PDF writer's update base, in the writer's terms.
static int update_base_for_writer(PDF_UPDATE_BASE* base) {
  OBJ root;
  const int r = pdf_update_base(&base->prev, &base->length, &base->size, &root);
  base->root = root.objtype() == PDFREF ? static_cast<std::int32_t>(root.value) : 0;
  base->pages = r == 1 ? curpdf->page_total : 0;
  return r;
}

void register_pdf_reader() {
  set_pdfref_resolver(resolve_pdfref_through_reader);
  pdf_update_base_hook = update_base_for_writer;
  pdf_input_transparency = [] { return curpdf != nullptr && pdf_transparency_flags != 0; };
  register_reset_hook(pdf_reader_reset, 1000);
  register_pdf_content_operators();
  set_pdf_file_runner(pdf_run_file);
  register_saved_setting(&close_sources_mode, sizeof close_sources_mode);
  register_switch_handler(pdf_password_switch, 6000,
                          "/pass=<password> PDF password\n/hexpass=<hex string> PDF password in hex\n");
}

}  // namespace q5
