// The file operators: opening operating-system files and the standard
// streams, reading and writing bytes, lines and hexadecimal text, the
// standard output, the environment, and running a file.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "q5/core/files/FileObjects.h"
#include "q5/core/files/RunFiles.h"
#include "q5/core/files/StringStreams.h"
#include "q5/core/files/SubFile.h"
#include "q5/core/filters/FilterKit.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Control.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/FileNesting.h"
#include "q5/core/language/GeneralOps.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

FILE_ACCESS_POLICY file_access_policy;

namespace {

// The access text's first three characters, in lower case.
struct ACCESS_TEXT {
  char mode = 0;      // a, r or w
  bool plus = false;  // "r+": reading and writing
};

ACCESS_TEXT parse_access(const char* text) {
  ACCESS_TEXT a;
  char c[3] = {0, 0, 0};
  for (int i = 0; i < 3 && text[i]; ++i) c[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  if (c[0] != 'a' && c[0] != 'r' && c[0] != 'w') raise_invalidfileaccess();
  a.mode = c[0];
  a.plus = c[1] == '+';
  return a;
}

bool is_folder(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// An operating-system file opened as the access says: undefinedfilename
// when a file to read is not there, ioerror when one cannot be written.
OBJ open_os_file(const char* path, const ACCESS_TEXT& a) {
  bool writes = a.mode != 'r' || a.plus;
  auto allowed = writes ? file_access_policy.may_write : file_access_policy.may_read;
  if (allowed && !allowed(path)) raise_invalidfileaccess();
  auto* s = new_stream<SUBFILE>(false);
  bool opened = false;
  struct stat before;
  bool existed = ::lstat(path, &before) == 0;
  if (!is_folder(path)) {
    switch (a.mode) {
      case 'r':
        opened = s->open_read(path, a.plus);
        break;
      case 'w':
        opened = s->open_write(path);
        break;
      default:
        opened = s->open_append(path);
        break;
    }
  }
  if (!opened) {
    if (a.mode == 'r') raise_undefinedfilename();
    raise_ioerror();
  }
  if (!existed && writes && file_access_policy.created) file_access_policy.created(path);
  // A file opened to be written is a writing stream from the start.
  if (a.mode != 'r') s->flush(0);
  register_open_stream(s);
  // "r+" opens for writing too, so only plain reading gives a read-only
  // object.
  std::uint8_t type = writes ? PSFILE : PSFILE | ACCESS_READONLY;
  return make_obj(type, vm_ref(s), 0, current_alloc_vm_byte());
}

OBJ* check_readable_string(int n) {
  OBJ* s = check_operand_type(n, STRING);
  check_object_access(s, NEED_READ);
  return s;
}

OBJ* check_writable_string(int n) {
  OBJ* s = check_operand_type(n, STRING);
  check_object_access(s, NEED_WRITE);
  return s;
}

// The stream of the file operand at depth n, which needs the access.
FILTER* file_operand(int n, int level) {
  OBJ* f = check_operand_type(n, PSFILE);
  check_object_access(f, level);
  return check_stream(*f);
}

OBJ substring(const OBJ& s, std::size_t length) {
  OBJ sub = s;
  sub.size = static_cast<std::uint16_t>(length);
  return sub;
}

// A read into a string: the file and string operands are popped and kept
// rooted first, because the read may run a procedure source, which may
// rewrite or grow the operand stack or trigger a collection. `read` fills
// the string and returns how many bytes it stored, setting `flag` (whether
// the string was filled, or for readline whether a line end was met). On an
// error both operands go back on the stack for the handler; a stop or exit
// out of the procedure leaves the stack as the procedure did.
template <class READ>
void read_into_string(READ&& read) {
  STACKOBJECT file(*opnd(2)), string(*opnd(1));
  const std::int32_t below = op_count() - 2;
  op_pop(2);
  std::size_t n = 0;
  bool flag = false;
  int status = run_framed([&] { n = read(check_stream(file.obj), string_bytes(string.obj), string.obj.size, flag); });
  if (status >= 1 && status <= LAST_PS_ERROR) {
    if (op_count() > below) op_pop(op_count() - below);
    ps_push(file.obj);
    ps_push(string.obj);
  }
  if (status) throw_unwind(status);
  ps_push(substring(string.obj, n));
  push_bool(flag);
}

const char* environment_value(const std::string& name) {
  if (file_access_policy.may_getenv && !file_access_policy.may_getenv(name.c_str())) return nullptr;
  if (const char* v = std::getenv(name.c_str())) return v;
  // Programs written for systems whose variable names ignore case spell
  // them as they like; such systems report them in upper case.
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == name) return nullptr;
  if (file_access_policy.may_getenv && !file_access_policy.may_getenv(upper.c_str())) return nullptr;
  return std::getenv(upper.c_str());
}

}  // namespace

void op_file(OBJ*) {
  OBJ* access = check_readable_string(1);
  OBJ* name = check_readable_string(2);
  ACCESS_TEXT a = parse_access(string_to_cstring(access));
  std::string path = string_to_cstring(name);
  OBJ file;
  if (path == "%stdin") {
    if (a.mode != 'r') raise_invalidfileaccess();
    make_file_object(&file, main_input_handle());
    file.type = PSFILE | ACCESS_READONLY;
  } else if (path == "%stdout") {
    if (a.mode != 'w') raise_invalidfileaccess();
    file = make_obj(LITERAL_FILE_TYPE, vm_ref(stdout_stream()), 0, current_alloc_vm_byte());
  } else if (path.size() != name->size) {
    // A NUL byte would cut the name short: no file has such a name.
    if (a.mode == 'r') raise_undefinedfilename();
    raise_ioerror();
  } else {
    file = open_os_file(path.c_str(), a);
  }
  op_pop(2);
  ps_push(file);
}

void op_closefile(OBJ*) {
  FILTER* s = check_stream(*check_operand_type(1, PSFILE));
  STACKOBJECT held(*opnd(1));  // closing may run a procedure target
  s->close();
  op_pop(1);
}

void op_read(OBJ*) {
  FILTER* s = file_operand(1, NEED_READ);
  check_room(1);
  STACKOBJECT held(*opnd(1));  // reading may run a procedure source
  int c = s->getc();
  if (c < 0) {
    *opnd(1) = bool_obj(false);
    return;
  }
  *opnd(1) = int_obj(c);
  push_bool(true);
}

void op_readstring(OBJ*) {
  OBJ* str = check_writable_string(1);
  file_operand(2, NEED_READ);
  if (str->size == 0) raise_rangecheck();
  read_into_string([](FILTER* s, std::uint8_t* out, std::size_t size, bool& filled) {
    std::size_t n = s->read(out, size);
    filled = n == size;
    return n;
  });
}

void op_readhexstring(OBJ*) {
  OBJ* str = check_writable_string(1);
  file_operand(2, NEED_READ);
  if (str->size == 0) raise_rangecheck();
  read_into_string([](FILTER* s, std::uint8_t* out, std::size_t size, bool& filled) {
    std::size_t n = 0;
    int high = -1;
    while (n < size) {
      int c = s->getc();
      if (c < 0) {
        if (high >= 0) out[n++] = static_cast<std::uint8_t>(high << 4);
        break;
      }
      int v = hex_digit_value(c);
      if (v < 0) continue;
      if (high < 0) {
        high = v;
      } else {
        out[n++] = static_cast<std::uint8_t>(high << 4 | v);
        high = -1;
      }
    }
    filled = n == size;
    return n;
  });
}

void op_readline(OBJ*) {
  check_writable_string(1);
  file_operand(2, NEED_READ);
  read_into_string([](FILTER* s, std::uint8_t* out, std::size_t size, bool& line_end) {
    std::size_t n = 0;
    line_end = false;
    for (;;) {
      int c = s->getc();
      if (c < 0) return n;
      if (c == '\n') break;
      if (c == '\r') {
        int next = s->getc();
        if (next != '\n') s->ungetc(next);
        break;
      }
      if (n == size) {
        s->ungetc(c);
        raise_rangecheck();
      }
      out[n++] = static_cast<std::uint8_t>(c);
    }
    line_end = true;
    return n;
  });
}

void op_bytesavailable(OBJ*) {
  FILTER* s = file_operand(1, NEED_READ);
  STACKOBJECT held(*opnd(1));  // asking may run a procedure source
  *opnd(1) = int_obj(position_to_int(s->bytesavailable()));
}

void op_write(OBJ*) {
  std::int32_t byte = check_operand_type(1, xINT)->ivalue();
  FILTER* s = file_operand(2, NEED_WRITE);
  STACKOBJECT held(*opnd(2));  // writing may run a procedure target
  s->putc(byte & 0xFF);
  op_pop(2);
}

void op_writestring(OBJ*) {
  OBJ* str = check_readable_string(1);
  FILTER* s = file_operand(2, NEED_WRITE);
  // Writing may run a procedure target: the file and the bytes stay rooted.
  STACKOBJECT file(*opnd(2)), string(*str);
  if (str->size) s->write(string_bytes(*str), str->size);
  op_pop(2);
}

void op_writehexstring(OBJ*) {
  static const char digits[] = "0123456789abcdef";
  OBJ* str = check_readable_string(1);
  FILTER* s = file_operand(2, NEED_WRITE);
  // Writing may run a procedure target: the file and the bytes stay rooted.
  STACKOBJECT file(*opnd(2)), string(*str);
  const std::uint8_t* in = string_bytes(*str);
  const std::size_t size = str->size;
  char chunk[256];
  std::size_t filled = 0;
  for (std::size_t i = 0; i < size; ++i) {
    chunk[filled++] = digits[in[i] >> 4];
    chunk[filled++] = digits[in[i] & 15];
    if (filled == sizeof chunk) {
      s->write(chunk, filled);
      filled = 0;
    }
  }
  if (filled) s->write(chunk, filled);
  op_pop(2);
}

void op_flushfile(OBJ*) {
  FILTER* s = check_stream(*check_operand_type(1, PSFILE));
  STACKOBJECT held(*opnd(1));  // flushing may run a procedure target
  s->flushfile();
  op_pop(1);
}

void op_resetfile(OBJ*) {
  FILTER* s = check_stream(*check_operand_type(1, PSFILE));
  STACKOBJECT held(*opnd(1));
  s->resetfile();
  op_pop(1);
}

void op_currentfile(OBJ*) {
  for (int i = exec_count(); i >= 1; --i) {
    OBJ e = as_plain_object(*exec_entry(i));
    if (e.objtype() != PSFILE) continue;
    e.set_exec(false);
    ps_push(e);
    return;
  }
  raise_undefinedresult();
}

void op_print(OBJ*) {
  OBJ* str = check_readable_string(1);
  // What was written to %stdout comes first.
  stdout_stream()->flush(0);
  out_write(string_bytes(*str), str->size);
  op_pop(1);
}

void op_flush(OBJ*) { stdout_stream()->flushfile(); }

void op_getenv(OBJ*) {
  OBJ* buffer = check_writable_string(1);
  OBJ* name = check_readable_string(2);
  const char* value = environment_value(string_to_cstring(name));
  std::size_t n = value ? std::strlen(value) : 0;
  if (n > buffer->size) n = buffer->size;
  if (n) std::memcpy(string_bytes(*buffer), value, n);
  OBJ result = substring(*buffer, n);
  op_pop(2);
  ps_push(result);
}

void op_run(OBJ*) {
  check_readable_string(1);
  // Refused before the file is opened, so that the error is run's.
  check_file_nesting_room();
  OBJ access = make_string_from_bytes("rb", 2);
  access.set_access(ACCESS_READONLY);
  ps_push(access);
  op_file(nullptr);
  OBJ file = *opnd(1);
  file.set_exec(true);
  op_pop(1);
  // An error ends the file; however the run ends, the file is closed.
  struct CLOSE_AFTER {
    FILTER* stream;
    ~CLOSE_AFTER() {
      try {
        stream->close();
      } catch (const PS_UNWIND&) {
      }
    }
  } close_after{file_stream(file)};
  ps_push(file);
  interpret(internal_ops.stopped);
  if (HostLink* host = host_link()) host->progress(1000, 1000);
  // Ctrl+C ends the run before the boolean of stopped is pushed.
  if ((interrupt_flags.load(std::memory_order_relaxed) & kInterruptCtrlC) || op_count() == 0) return;
  bool stopped = opnd(1)->objtype() == xBOOL && opnd(1)->value != 0;
  op_pop(1);
  // The error ended the file: reported, and the run fails, as for an input
  // file; the program that ran it goes on.
  if (stopped) {
    report_stopped_run();
    raise_exit_status(kExitError);
  }
}

}  // namespace q5
