#include "q5/core/host/Upgrade.h"

#include <cctype>
#include <string_view>

#include "q5/core/files/FileObjects.h"
#include "q5/core/host/Settings.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

namespace {

constexpr const char* kUpgradeName = "installupgrade";

// The verified program: a read-only stream over a copy of it on the C heap.
class UPGRADEPROGRAM : public FILTER {
public:
  explicit UPGRADEPROGRAM(const std::string& program) {
    set_buffer(nullptr, program.size());
    std::memcpy(buf_start, program.data(), program.size());
    put_ptr = buf_start + program.size();
  }
  void fill() override { close_in_place(); }
  void flush(int) override { raise_ioerror(); }
  void gc_mark(GC_MARKER& marker) override { marker.mark_range(this, sizeof(UPGRADEPROGRAM)); }
  const char* name() const override { return kUpgradeName; }
};

std::uint32_t decode_word(FILTER* source, UPGRADE_CIPHER& cipher) {
  std::uint32_t w = 0;
  for (int i = 0; i < 4; ++i) {
    int c = source->getc();
    if (c < 0) break;
    w |= static_cast<std::uint32_t>(cipher.decode(static_cast<std::uint8_t>(c))) << (8 * i);
  }
  return w;
}

// Everything the stream still yields; limitcheck beyond MAX_UPGRADE_BYTES.
std::string read_all(FILTER* stream) {
  std::string out;
  char chunk[4096];
  for (;;) {
    std::size_t n = stream->read(chunk, sizeof chunk);
    out.append(chunk, n);
    if (out.size() > MAX_UPGRADE_BYTES) raise_limitcheck();
    if (n < sizeof chunk) return out;
  }
}

OBJ file_object(FILTER* s) {
  return make_obj(PSFILE | EXEC_BIT | ACCESS_READONLY, vm_ref(s), 0, current_alloc_vm_byte());
}

// Runs the program with systemdict begun; afterwards systemdict is ended
// when it is still the current dictionary, and the stream is closed, also
// when an error ended the program.
void run_with_systemdict(FILTER* program) {
  // An approved upgrade may redefine system procedures, so systemdict is
  // writable while it runs; it gets its own access back however it ends.
  struct SYSTEMDICT_OPENED {
    DICTHDR* header = dict_header(roots.systemdict);
    std::uint8_t access = header->access;
    SYSTEMDICT_OPENED() { header->access = ACCESS_UNLIMITED; }
    ~SYSTEMDICT_OPENED() { header->access = access; }
  } opened;
  STACKOBJECT held(file_object(program));
  register_open_stream(program);
  dictstack_push(roots.systemdict);
  int status = run_framed([&] { interpret(held.obj); });
  OBJ* top = current_dict();
  if (dictstack_count() > 3 && top->objtype() == DICT && top->value == roots.systemdict.value) op_end(nullptr);
  file_stream(held.obj)->close();
  if (status != 0 && status != U_terminated) throw_unwind(status);
}

}  // namespace

UPGRADEFILTER::UPGRADEFILTER(FILTER* src) : DECODINGFILTER(src, false) { set_buffer(bytes, sizeof bytes); }

void UPGRADEFILTER::fill() {
  std::size_t n = 0;
  while (n < sizeof bytes) {
    int c = source->getc();
    if (c < 0) break;
    bytes[n++] = cipher.decode(static_cast<std::uint8_t>(c));
  }
  if (n == 0) {
    close_in_place();
    return;
  }
  get_ptr = buf_start;
  put_ptr = buf_start + n;
}

void UPGRADEFILTER::gc_mark(GC_MARKER& marker) {
  if (marker.mark_range(this, sizeof(UPGRADEFILTER)) && source) source->gc_mark(marker);
}

const char* UPGRADEFILTER::name() const { return kUpgradeName; }

bool UPGRADEFILTER::start() {
  // The header is decoded straight from the source: the filler after it is
  // already under the new keys, so nothing may be buffered ahead.
  std::uint32_t w0 = decode_word(source, cipher);
  std::uint32_t w1 = decode_word(source, cipher);
  std::uint32_t w2 = decode_word(source, cipher);
  bool rejected = (w2 & UPGRADE_CONSTANTS::rejection_mask) != 0;
  if (rejected) source->flushfile();
  cipher.rekey(w0, w1, w2);
  FILTER* self = this;  // a fill may turn this object into a closed stream
  for (int i = 0; i < 4; ++i) self->getc();
  return !rejected;
}

bool upgrade_digest_approved(const std::string& hex_digest) {
  std::string wanted;
  for (char c : hex_digest) wanted.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  std::string_view list = program_settings.UpgradeDigests;
  while (!list.empty()) {
    std::size_t start = list.find_first_not_of(", \t");
    if (start == std::string_view::npos) break;
    std::size_t end = list.find_first_of(", \t", start);
    std::string_view item = list.substr(start, end == std::string_view::npos ? list.npos : end - start);
    if (item.size() == wanted.size() &&
        std::equal(item.begin(), item.end(), wanted.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end);
  }
  return false;
}

void op_installupgrade(OBJ*) {
  check_data_source(1);
  auto* decoder = new_stream<UPGRADEFILTER>(false, make_source(*opnd(1)));
  STACKOBJECT held(file_object(decoder));
  register_open_stream(decoder);
  bool accepted = decoder->start();
  op_pop(1);
  FILTER* stream = file_stream(held.obj);
  std::string program = accepted ? read_all(stream) : std::string();
  stream->close();
  if (program.empty()) return;
  if (!upgrade_digest_approved(md5_hex(program))) raise_invalidfileaccess();
  run_with_systemdict(new_stream<UPGRADEPROGRAM>(false, program));
}

namespace {
const OPENTRY upgrade_ops[] = {
    {"installupgrade", op_installupgrade},
};
}  // namespace

void register_upgrade() { register_operators(OPDICT::internal, upgrade_ops); }

}  // namespace q5
