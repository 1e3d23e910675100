#include "q5/core/files/FileSystemOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "q5/core/files/AccessPolicy.h"
#include "q5/core/filters/Filter.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/OpStack.h"

namespace q5 {

namespace {

constexpr std::string_view kOsDevice = "%os%";

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The pattern matcher remembers which (pattern, name) positions failed, so a
// pattern with many stars costs at most pattern length x name length steps.
class MATCHER {
public:
  MATCHER(std::string_view pattern, std::string_view name)
      : p_(pattern), n_(name), failed_((p_.size() + 1) * (n_.size() + 1), false) {}

  bool match(std::size_t pi, std::size_t ni) {
    std::vector<bool>::reference failed = failed_[pi * (n_.size() + 1) + ni];
    if (failed) return false;
    bool ok = step(pi, ni);
    if (!ok) failed = true;
    return ok;
  }

private:
  bool step(std::size_t pi, std::size_t ni) {
    if (pi == p_.size()) return ni == n_.size();
    char c = p_[pi];
    if (c == '?') return ni < n_.size() && match(pi + 1, ni + 1);
    if (c == '*') {
      while (pi < p_.size() && p_[pi] == '*') ++pi;
      if (pi == p_.size()) return true;
      if (ni == n_.size()) return false;
      char next = p_[pi];
      bool literal_next = next != '?' && next != '\\' && next != ' ';
      for (std::size_t at = ni; at < n_.size(); ++at)
        if ((!literal_next || upper(n_[at]) == upper(next)) && match(pi, at)) return true;
      return false;
    }
    if (c == ' ') {
      std::size_t k = 0, m = 0;
      while (pi + k < p_.size() && p_[pi + k] == ' ') ++k;
      while (ni + m < n_.size() && n_[ni + m] == ' ') ++m;
      return m >= k && match(pi + k, ni + m);
    }
    if (c == '\\' && pi + 1 < p_.size()) c = p_[++pi];
    return ni < n_.size() && upper(n_[ni]) == upper(c) && match(pi + 1, ni + 1);
  }

  std::string_view p_, n_;
  std::vector<bool> failed_;
};

// The bytes of a readable string operand as a file name (limitcheck above
// 127 bytes), without a leading "%os%" when that is allowed.
std::string name_operand(int depth, bool os_prefix_allowed) {
  OBJ* o = check_operand_type(depth, STRING);
  check_object_access(o, NEED_READ);
  std::string name = string_to_cstring(o);
  if (os_prefix_allowed && name.size() >= kOsDevice.size() &&
      std::equal(kOsDevice.begin(), kOsDevice.end(), name.begin(),
                 [](char a, char b) { return upper(a) == upper(b); }))
    name.erase(0, kOsDevice.size());
  return name;
}

// The folder part of a name (with its trailing "/") and the file part.
std::pair<std::string, std::string> split_name(const std::string& name) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {std::string(), name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

// Every entry of the folder ("." and ".." included), sorted by name so that
// runs are reproducible. Empty when the folder cannot be read.
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
  if (!dir) return names;
  while (dirent* e = ::readdir(dir.get())) names.emplace_back(e->d_name);
  std::sort(names.begin(), names.end());
  return names;
}

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

struct FILE_FACTS {
  std::int64_t size;
  std::int64_t created;  // seconds since 1970
};

// Size and creation time (the birth time where the file system keeps one,
// else the last change of the contents).
std::optional<FILE_FACTS> file_facts(const std::string& path) {
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_SIZE | STATX_BTIME | STATX_MTIME, &sx) != 0) return std::nullopt;
  std::int64_t created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
  return FILE_FACTS{static_cast<std::int64_t>(sx.stx_size), created};
}

// The facts of the first entry matching the name (which may hold wildcards
// in its file part).
std::optional<FILE_FACTS> first_match_facts(const std::string& name) {
  auto [folder, pattern] = split_name(name);
  if (!has_wildcards(pattern)) return file_facts(name);
  for (const std::string& entry : folder_entries(folder)) {
    // An entry may be a link that leads outside the allowed folders.
    if (!wildcard_match(pattern, entry) || !file_access_allowed(folder + entry, FILE_USE::read)) continue;
    if (auto facts = file_facts(folder + entry)) return facts;
  }
  return std::nullopt;
}

[[noreturn]] void raise_os_error(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      raise_undefinedfilename();
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
      raise_invalidfileaccess();
    default:
      raise_ioerror();
  }
}

// Renames without replacing an existing file: `renamefile` onto a file that
// exists fails, so an input program cannot overwrite a file under cover of
// a rename.
int rename_no_replace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: check first (a small window remains).
  struct stat st;
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return std::rename(from, to);
}

std::int32_t int_or_rangecheck(std::int64_t v) { return position_to_int(v); }

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) { return MATCHER(pattern, name).match(0, 0); }

void op_status(OBJ*) {
  check_stack_count(1);
  OBJ* o = opnd(1);
  load_if_pdfref(o);
  if (o->objtype() == PSFILE) {
    FILTER* s = file_stream(*o);
    op_pop(1);
    push_bool(s && !s->at_end());
    return;
  }
  if (o->objtype() != STRING) raise_typecheck();
  std::string name = name_operand(1, true);
  if (name.empty()) {
    op_pop(1);
    push_bool(false);
    return;
  }
  auto [folder, pattern] = split_name(name);
  check_file_access(has_wildcards(pattern) ? folder + "." : name, FILE_USE::read);
  std::optional<FILE_FACTS> facts = first_match_facts(name);
  if (facts) check_room(4);
  op_pop(1);
  if (!facts) {
    push_bool(false);
    return;
  }
  std::int32_t bytes = int_or_rangecheck(facts->size);
  std::int32_t created = int_or_rangecheck(facts->created);
  push_int(static_cast<std::int32_t>((static_cast<std::int64_t>(bytes) + 511) / 512));
  push_int(bytes);
  push_int(created);
  push_int(created);
  push_bool(true);
}

void op_deletefile(OBJ*) {
  std::string name = name_operand(1, false);
  check_file_access(name, FILE_USE::remove);
  if (::unlink(name.c_str()) != 0) raise_os_error(errno);
  note_file_removed(name);
  op_pop(1);
}

void op_renamefile(OBJ*) {
  check_stack_count(2);
  check_operand_type(2, STRING);
  std::string from = name_operand(2, false);
  std::string to = name_operand(1, false);
  check_file_access(from, FILE_USE::remove);
  check_file_access(to, FILE_USE::write);
  if (rename_no_replace(from.c_str(), to.c_str()) != 0) raise_os_error(errno);
  note_file_removed(from);
  note_file_created(to);
  op_pop(2);
}

void op_filenameforall(OBJ*) {
  check_stack_count(3);
  OBJ* tmpl = check_operand_type(3, STRING);
  check_object_access(tmpl, NEED_READ);
  OBJ* proc = check_operand_type_class(2, ARRAY);
  if (!proc->is_exec()) raise_typecheck();
  check_object_access(proc, NEED_EXECUTE);
  OBJ* scratch = check_operand_type(1, STRING);
  check_object_access(scratch, NEED_WRITE);
  std::string name = name_operand(3, true);
  // Named pair members: the enumeration's lambda captures them.
  std::pair<std::string, std::string> parts = split_name(name);
  const std::string& folder = parts.first;
  const std::string& pattern = parts.second;
  check_file_access(folder + ".", FILE_USE::read);

  STACKOBJECT held_proc(*proc);
  STACKOBJECT held_scratch(*scratch);
  op_pop(3);
  std::vector<std::string> entries = folder_entries(folder);
  int status = run_framed([&] {
    for (const std::string& entry : entries) {
      if (!wildcard_match(pattern, entry)) continue;
      std::string full = folder + entry;
      if (full.size() > held_scratch.obj.size) raise_rangecheck();
      std::memcpy(string_bytes(held_scratch.obj), full.data(), full.size());
      OBJ found = held_scratch.obj;
      found.size = static_cast<std::uint16_t>(full.size());
      ps_push(found);
      interpret(held_proc.obj);
    }
  });
  // exit inside the procedure ends the enumeration quietly.
  if (status != 0 && status != U_exiting) throw_unwind(status);
}

void op_fileposition(OBJ*) {
  OBJ* f = check_operand_type_access(1, PSFILE | NEED_READ);
  FILTER* s = check_stream(*f);
  std::int32_t position = position_to_int(s->fileposition());
  op_pop(1);
  push_int(position);
}

void op_setfileposition(OBJ*) {
  check_stack_count(2);
  OBJ* f = check_operand_type_access(2, PSFILE | NEED_READ);
  std::int32_t position = get_int(check_operand_type(1, xINT));
  FILTER* s = check_stream(*f);
  if (position < 0) raise_rangecheck();
  if (s->setfileposition(position) < 0) raise_ioerror();
  op_pop(2);
}

namespace {
const OPENTRY file_system_ops[] = {
    {"status", op_status},
    {"deletefile", op_deletefile},
    {"renamefile", op_renamefile},
    {"filenameforall", op_filenameforall},
    {"fileposition", op_fileposition},
    {"setfileposition", op_setfileposition},
};
}  // namespace

void register_file_system_operators() { register_operators(OPDICT::system, file_system_ops); }

}  // namespace q5
