#include "q5/core/vm/VmImage.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "q5/core/files/RunFiles.h"
#include "q5/core/files/RunInputs.h"
#include "q5/core/host/Console.h"
#include "q5/core/host/Driver.h"
#include "q5/core/host/Exit.h"
#include "q5/core/host/Shutdown.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Exec.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Checks.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Save.h"
#include "q5/core/vm/SystemNames.h"
#include "q5/core/vm/Vm.h"

namespace q5 {

static_assert(std::endian::native == std::endian::little, "the image is written in the machine's byte order");

namespace {

constexpr char MAGIC[4] = {'Q', '5', 'V', 'M'};
constexpr char END_MARKER[17] = "END_OF_VM_IMAGE\x1A";  // with its NUL: 17 bytes
constexpr std::uint32_t END_OF_BLOCKS = 0xFFFFFFFF;
// Stored references: block id << 21 + offset, so blocks stay below 2 MB
// and ids below 2047 (0 is no block).
constexpr int OFFSET_BITS = 21;
constexpr std::uint32_t OFFSET_MASK = (1u << OFFSET_BITS) - 1;
constexpr std::uint32_t MAX_BLOCK_ID = 2046;
constexpr std::uint32_t HEAD_BYTES = sizeof(OBJ) + NAME_BUCKETS * 4;

void put32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

std::uint32_t fnv32(std::uint32_t h, const void* p, std::size_t n) {
  auto* b = static_cast<const std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
  return h;
}

// What else an image depends on besides the operator table: the layout of
// the records it holds and the built-in names, which C code finds by index.
std::uint32_t compute_layout_checksum() {
  std::uint32_t sizes[] = {sizeof(OBJ), sizeof(DICTHDR), sizeof(NAMEREC), STANDARD_BLOCK_DATA,
                           SYSTEM_NAME_COUNT, SYSTEM_NAME_ARRAY_CELLS};
  std::uint32_t h = fnv32(2166136261u, sizes, sizeof(sizes));
  for (const char* name : system_names) h = fnv32(h, name, std::strlen(name) + 1);
  return h;
}

std::uint32_t layout_checksum() {
  static const std::uint32_t sum = compute_layout_checksum();
  return sum;
}

bool has_pointer_value(int type) {
  switch (type) {
    case STRING:
    case ARRAY:
    case PACKEDARRAY:
    case OPPROC:
    case DICT:
    case LITNAME:
      return true;
    default:
      return false;
  }
}

bool is_sized(int type) { return type == STRING || type == ARRAY || type == PACKEDARRAY || type == OPPROC; }

// ---- Writing ----

// The walk over what the root object and the name table reach: each cell
// and header is written, in stored form, into a copy of its block; the
// references are filled in once the blocks that hold reached data have
// their ids.
class IMAGE_WRITER : public VM_MARKER {
public:
  static constexpr std::size_t HEAD = std::numeric_limits<std::size_t>::max();

  IMAGE_WRITER() {
    image_walk = true;
    head.assign(HEAD_BYTES, '\0');
    for (int arena : {GLOBAL_ARENA_0, local_arena_of(0)})
      for (VMBLOCK* b = arena_first_block(arena); b; b = next_block(b)) {
        index[b] = copies.size();
        copies.push_back({b, std::string(b->data(), b->size), 0});
      }
  }

  void on_cell(OBJ* cell) override { write_obj(locate(cell), *cell); }

  void on_dict_header(DICTHDR* h) override {
    PLACE at = locate(h);
    DICTHDR stored = *h;
    stored.access |= 1;  // walked: the loader walks it once
    stored.slots = 0;
    stored.slots_end = 0;
    std::memcpy(bytes(at), &stored, sizeof(DICTHDR));
    if (h->cells) fixups.push_back({at.copy, at.offset + offsetof(DICTHDR, slots), h->first_cell(), false});
  }

  void write_root(const OBJ& root) { write_obj({HEAD, 0}, root); }

  void write_names() {
    VMREF* buckets = name_buckets();
    for (std::size_t i = 0; i < NAME_BUCKETS; ++i) {
      if (buckets[i]) fixups.push_back({HEAD, sizeof(OBJ) + 4 * i, vm_ptr(buckets[i]), false});
      for (NAMEREC* n = vm_ptr<NAMEREC>(buckets[i]); n; n = vm_ptr<NAMEREC>(n->next)) {
        PLACE at = locate(n);
        NAMEREC stored = *n;
        stored.text = stored.next = 0;
        stored.cache_cell = 0;
        stored.cache_gen = 0;
        stored.gc = NAME_PERMANENT;
        std::memcpy(bytes(at), &stored, sizeof(NAMEREC));
        fixups.push_back({at.copy, at.offset + offsetof(NAMEREC, text), n->chars(), false});
        if (n->next) fixups.push_back({at.copy, at.offset + offsetof(NAMEREC, next), vm_ptr(n->next), false});
      }
    }
  }

  // Ids for the blocks holding reached data (in list order), then every
  // reference in stored form, then the image.
  std::string finish() {
    std::uint32_t next_id = 1;
    for (BLOCKCOPY& c : copies) {
      c.used = used_length(c.block);
      if (!c.used) continue;
      if (next_id > MAX_BLOCK_ID || c.block->size > OFFSET_MASK) raise_limitcheck();
      c.id = next_id++;
    }
    for (const FIXUP& f : fixups) resolve(f);

    std::string out;
    out.append(MAGIC, 4);
    put32(out, VM_IMAGE_FORMAT);
    put32(out, operator_table_checksum());
    put32(out, layout_checksum());
    out.append(8, '\0');  // the checksum, below
    out += head;
    for (BLOCKCOPY& c : copies) {
      if (!c.id) continue;
      blank_unreached(c);
      put32(out, c.id);
      put32(out, c.used | (std::uint32_t(c.block->arena) << 30));
      out.append(c.bytes.data(), c.used);
    }
    put32(out, END_OF_BLOCKS);
    put32(out, peek_next_dict_id());
    out.append(END_MARKER, sizeof(END_MARKER));
    std::uint64_t sum = vm_image_checksum(out.data() + VM_IMAGE_STAMP_BYTES, out.size() - VM_IMAGE_STAMP_BYTES);
    std::memcpy(out.data() + 16, &sum, 8);
    return out;
  }

private:
  struct PLACE {
    std::size_t copy;
    std::size_t offset;
  };
  struct BLOCKCOPY {
    VMBLOCK* block;
    std::string bytes;
    std::uint32_t id;
    std::uint32_t used = 0;
  };
  struct FIXUP {
    std::size_t copy;
    std::size_t offset;  // of the 32-bit reference
    const void* target;
    bool object;  // the reference is an OBJ's value
  };

  PLACE locate(const void* p) {
    VMBLOCK* b = find_vm_block(p);
    auto it = b ? index.find(b) : index.end();
    Q5_CHECK(it != index.end());
    return {it->second, static_cast<std::size_t>(static_cast<const char*>(p) - b->data())};
  }
  char* bytes(PLACE at) { return (at.copy == HEAD ? head.data() : copies[at.copy].bytes.data()) + at.offset; }

  void write_obj(PLACE at, OBJ o) {
    int type = o.objtype();
    if (type == PSFILE || type == PSGSTATE) o = make_obj(NULLTYPE, 0, 0, o.vm);  // neither survives an image
    o.vm |= VM_RELOC_MARK;
    bool pointer = has_pointer_value(type) && o.value && !(is_sized(type) && o.size == 0);
    if (has_pointer_value(type) && !pointer) o.value = 0;
    const void* target = vm_ptr(o.value);
    if (pointer) o.value = 0;
    std::memcpy(bytes(at), &o, sizeof(OBJ));
    if (pointer) fixups.push_back({at.copy, at.offset + offsetof(OBJ, value), target, true});
  }

  void resolve(const FIXUP& f) {
    VMBLOCK* b = find_vm_block(f.target);
    auto it = b ? index.find(b) : index.end();
    std::uint32_t stored = 0;
    if (it != index.end() && copies[it->second].id)
      stored = (copies[it->second].id << OFFSET_BITS) |
               static_cast<std::uint32_t>(static_cast<const char*>(f.target) - b->data());
    char* where = bytes({f.copy, f.offset});
    if (!stored) {
      // Memory outside the image cannot come back: the object is written as
      // null. A buffer of the static arena (stdinbuf over the main input's
      // buffer) is expected and defined again after loading; anything else
      // is reported.
      if (!in_static_arena(f.target))
        out_printf("pointer reloc error: %08lX -> %08lX\n", static_cast<unsigned long>(vm_ref(f.target)), 0ul);
      if (f.object) {
        OBJ null = make_obj(NULLTYPE, 0, 0, VM_RELOC_MARK);
        std::memcpy(where - offsetof(OBJ, value), &null, sizeof(OBJ));
      }
      return;
    }
    std::memcpy(where, &stored, 4);
  }

  // Bytes up to the end of the last reached unit.
  static std::uint32_t used_length(VMBLOCK* b) {
    const std::uint8_t* map = b->gcbase();
    for (std::uint32_t u = b->size / 8; u > 0; --u)
      if ((map[(u - 1) >> 3] >> ((u - 1) & 7)) & 1) return u * 8;
    return 0;
  }

  // Whatever the walk did not reach (free chunks, objects of the stacks) is
  // written as fill, so that the image holds nothing of a run's leftovers.
  static void blank_unreached(BLOCKCOPY& c) {
    const std::uint8_t* map = c.block->gcbase();
    for (std::uint32_t u = 0; u < c.used / 8; ++u)
      if (!((map[u >> 3] >> (u & 7)) & 1)) std::memset(c.bytes.data() + std::size_t(u) * 8, VM_FILL_BYTE, 8);
  }

  std::string head;
  std::vector<BLOCKCOPY> copies;
  std::unordered_map<VMBLOCK*, std::size_t> index;
  std::vector<FIXUP> fixups;
};

// Name texts that live outside VM (the built-in names keep theirs in the
// static arena) get a copy in VM, so that the image carries every text.
void copy_static_name_texts() {
  for_each_name([](NAMEREC* n) {
    if (!in_static_arena(n->chars())) return;
    auto* copy = static_cast<char*>(vm_block_alloc(std::int64_t(n->length) + 1, GLOBAL_ARENA_0));
    std::memcpy(copy, n->chars(), n->length + 1u);
    n->text = vm_ref(copy);
  });
}

// ---- The checksum ----

// The checksum over bytes given in pieces, in their order: eight bytes a
// step in four independent lanes (one chain of multiplications would wait on
// itself at every step), 32 bytes to a round; what is left of the last round
// goes eight bytes a step into the first lane, then byte by byte into the
// second. The seed depends on the total length, so it is known from the
// start.
class IMAGE_CHECKSUM {
public:
  explicit IMAGE_CHECKSUM(std::size_t total)
      : lanes_{14695981039346656037ull ^ total, 0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull} {}

  void add(const void* data, std::size_t n) {
    auto* b = static_cast<const std::uint8_t*>(data);
    if (held_) {
      std::size_t take = std::min(n, ROUND - held_);
      std::memcpy(pending_ + held_, b, take);
      held_ += take;
      b += take;
      n -= take;
      if (held_ < ROUND) return;
      round(pending_);
      held_ = 0;
    }
    // The lanes in locals: kept in an array, the compiler vectorises the
    // rounds into a chain through memory that runs at a third of the speed.
    std::uint64_t h0 = lanes_[0], h1 = lanes_[1], h2 = lanes_[2], h3 = lanes_[3];
    for (; n >= ROUND; b += ROUND, n -= ROUND) {
      std::uint64_t w0, w1, w2, w3;
      std::memcpy(&w0, b, 8);
      std::memcpy(&w1, b + 8, 8);
      std::memcpy(&w2, b + 16, 8);
      std::memcpy(&w3, b + 24, 8);
      mix(h0, w0);
      mix(h1, w1);
      mix(h2, w2);
      mix(h3, w3);
    }
    lanes_[0] = h0;
    lanes_[1] = h1;
    lanes_[2] = h2;
    lanes_[3] = h3;
    std::memcpy(pending_, b, n);
    held_ = n;
  }

  std::uint64_t finish() {
    std::size_t i = 0;
    for (; i + 8 <= held_; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, pending_ + i, 8);
      mix(lanes_[0], w);
    }
    for (; i < held_; ++i) mix(lanes_[1], pending_[i]);
    std::uint64_t h = lanes_[0];
    for (int k = 1; k < 4; ++k) mix(h, lanes_[k]);
    return h;
  }

private:
  static constexpr std::size_t ROUND = 32;
  static void mix(std::uint64_t& h, std::uint64_t w) {
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
  }
  void round(const std::uint8_t* b) {
    std::uint64_t w[4];
    std::memcpy(w, b, ROUND);
    for (int k = 0; k < 4; ++k) mix(lanes_[k], w[k]);
  }

  std::uint64_t lanes_[4];
  std::uint8_t pending_[ROUND];
  std::size_t held_ = 0;
};

// ---- Loading ----

[[noreturn]] void damaged() { fatal_exit("VM file is damaged\n"); }

struct LOADED_BLOCK {
  VMBLOCK* block = nullptr;
  std::uint32_t length = 0;
};

// A block record's data and where it goes.
struct RECORD_COPY {
  std::size_t offset;  // of the data in the image
  char* to;
  std::uint32_t length;
};

// Where an image's bytes come from.
class IMAGE_SOURCE {
public:
  virtual ~IMAGE_SOURCE() = default;
  std::size_t size() const { return size_; }
  // The n bytes at `offset` (n at most WINDOW), valid until the next call;
  // an image too short for them is damaged.
  virtual const char* bytes(std::size_t offset, std::size_t n) = 0;
  // Copies records' data into their blocks (records in the image's order,
  // apart from one another by their 8-byte headers at most).
  virtual void copy(const RECORD_COPY* records, std::size_t count) = 0;

  static constexpr std::size_t WINDOW = 64 * 1024;

protected:
  explicit IMAGE_SOURCE(std::size_t size) : size_(size) {}
  void check_range(std::size_t offset, std::size_t n) const {
    if (offset > size_ || size_ - offset < n) damaged();
  }
  std::size_t size_;
};

class MEMORY_SOURCE : public IMAGE_SOURCE {
public:
  explicit MEMORY_SOURCE(std::string_view image) : IMAGE_SOURCE(image.size()), image_(image) {}
  const char* bytes(std::size_t offset, std::size_t n) override {
    check_range(offset, n);
    return image_.data() + offset;
  }
  void copy(const RECORD_COPY* records, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) std::memcpy(records[i].to, image_.data() + records[i].offset, records[i].length);
  }

private:
  std::string_view image_;
};

// A file read with pread, never mapped: the kernel copies from its cache
// straight into the blocks. (On a virtual machine the first read of each
// page of a mapping is an exit to the host: reading the records' headers
// from a mapped image cost more than copying all of it.) The headers are
// read through a window in the static arena, which is memory in use anyway.
class FILE_SOURCE : public IMAGE_SOURCE {
public:
  FILE_SOURCE(int fd, std::size_t size) : IMAGE_SOURCE(size), fd_(fd) {
    static char* window = static_cast<char*>(static_arena_alloc(WINDOW));
    window_ = window;
  }
  const char* bytes(std::size_t offset, std::size_t n) override {
    check_range(offset, n);
    if (offset < start_ || offset + n > start_ + held_) {
      start_ = offset;
      held_ = std::min(WINDOW, size_ - offset);
      read_exactly(offset, {{window_, held_}});
    }
    return window_ + (offset - start_);
  }
  void copy(const RECORD_COPY* records, std::size_t count) override {
    // One read for a run of records, their headers into a sink.
    std::vector<::iovec> parts;
    std::uint64_t sink;
    for (std::size_t i = 0; i < count;) {
      parts.clear();
      const std::size_t offset = records[i].offset;
      std::size_t end = offset;
      for (; i < count && parts.size() + 2 <= IOV_BATCH; ++i) {
        std::size_t gap = records[i].offset - end;
        if (gap > sizeof(sink)) break;
        if (gap) parts.push_back({&sink, gap});
        parts.push_back({records[i].to, records[i].length});
        end = records[i].offset + records[i].length;
      }
      read_exactly(offset, parts);
    }
  }

private:
  static constexpr std::size_t IOV_BATCH = 512;

  void read_exactly(std::size_t offset, std::vector<::iovec> parts) {
    std::size_t at = 0;  // first part not yet complete
    while (at < parts.size()) {
      ssize_t n = ::preadv(fd_, parts.data() + at, static_cast<int>(parts.size() - at), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) damaged();  // shorter than its size said, or unreadable
      offset += static_cast<std::size_t>(n);
      for (auto left = static_cast<std::size_t>(n); left > 0;) {
        std::size_t step = std::min(left, parts[at].iov_len);
        parts[at].iov_base = static_cast<char*>(parts[at].iov_base) + step;
        parts[at].iov_len -= step;
        left -= step;
        if (parts[at].iov_len == 0) ++at;
      }
      while (at < parts.size() && parts[at].iov_len == 0) ++at;
    }
  }

  int fd_;
  char* window_;
  std::size_t start_ = 0, held_ = 0;
};

class IMAGE_LOADER {
public:
  explicit IMAGE_LOADER(IMAGE_SOURCE& image) : image_(image) {}

  // The records' framing is checked first, then the blocks are made and
  // filled; the checksum runs over what was copied into them (each byte of
  // the image is read once) and is checked before anything loaded is
  // trusted.
  void load(std::uint64_t checksum) {
    pos_ = VM_IMAGE_STAMP_BYTES;
    OBJ root;
    std::memcpy(&root, need(sizeof(OBJ)), sizeof(OBJ));
    std::uint32_t heads[NAME_BUCKETS];
    std::memcpy(heads, need(sizeof(heads)), sizeof(heads));
    struct RECORD {
      std::uint32_t id, stored_length;
      std::uint32_t length;
      int arena;
      std::size_t offset;
      VMBLOCK* block;
    };
    std::vector<RECORD> records;
    for (;;) {
      std::uint32_t id = word();
      if (id == END_OF_BLOCKS) break;
      std::uint32_t w = word();
      RECORD r{id, w, w & 0x3FFFFFFF, static_cast<int>(w >> 30), pos_, nullptr};
      if (id == 0 || id > MAX_BLOCK_ID || r.length == 0 || r.length % 8 || r.length > OFFSET_MASK ||
          (r.arena != GLOBAL_ARENA_0 && r.arena != local_arena_of(0)))
        damaged();
      skip(r.length);
      records.push_back(r);
    }
    std::uint32_t next_dict = word();
    if (std::memcmp(need(sizeof(END_MARKER)), END_MARKER, sizeof(END_MARKER)) != 0 || pos_ != image_.size())
      damaged();

    for (int arena = 0; arena < NUM_ARENAS; ++arena) free_arena(arena);
    names_reset();
    // Made last to first, so each arena lists its blocks in the image's order.
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
      if (table_[r->id].block) damaged();
      r->block = vm_new_block(r->length, r->arena);
      table_[r->id].block = r->block;
    }
    // Filled first to last, a run at a time (so that the checksum, in the
    // image's order, finds the run's bytes still in the cache).
    IMAGE_CHECKSUM sum(image_.size() - VM_IMAGE_STAMP_BYTES);
    sum.add(&root, sizeof(root));
    sum.add(heads, sizeof(heads));
    std::vector<RECORD_COPY> run;
    for (std::size_t first = 0; first < records.size();) {
      run.clear();
      std::size_t bytes = 0;
      std::size_t end = first;
      for (; end < records.size() && (run.empty() || bytes < RUN_BYTES); ++end) {
        run.push_back({records[end].offset, records[end].block->data(), records[end].length});
        bytes += records[end].length;
      }
      image_.copy(run.data(), run.size());
      for (; first < end; ++first) {
        const RECORD& r = records[first];
        sum.add(&r.id, 4);
        sum.add(&r.stored_length, 4);
        sum.add(r.block->data(), r.length);
      }
    }
    sum.add(&END_OF_BLOCKS, 4);
    sum.add(&next_dict, 4);
    sum.add(END_MARKER, sizeof(END_MARKER));
    if (sum.finish() != checksum) damaged();

    for (const RECORD& r : records) {
      VMBLOCK* b = r.block;
      b->free_head = 0;
      if (b->size > r.length) {
        auto* rest = reinterpret_cast<FREECHUNK*>(b->data() + r.length);
        rest->next = 0;
        rest->size = b->size - r.length;
        b->free_head = vm_ref(rest);
      }
      b->id = r.id;
      set_arena_count(r.arena, arena_info(r.arena).count + r.length);
      table_[r.id] = {b, r.length};
      total_bytes_ += r.length;
    }
    for (int arena : {GLOBAL_ARENA_0, local_arena_of(0)}) rebuild_avail(arena);

    relocate(&root);
    names_changed();
    relocate_names(heads);
    clear_name_caches();
    set_next_dict_id(next_dict);
    roots.system_names = root;
    // Everything loaded was reached when the image was written: a
    // collection now would mark it all to free nothing, so the automatic
    // one waits as it would after a collection that found this much in use.
    vm_modes.live_after_collection = static_cast<std::int64_t>(total_bytes_);
    vm_modes.local_count = vm_modes.global_count = 0;
    vm_modes.loaded_compact = true;
    update_vm_threshold();
  }

private:
  static constexpr std::size_t RUN_BYTES = 256 * 1024;

  const char* need(std::size_t n) {
    const char* p = image_.bytes(pos_, n);
    pos_ += n;
    return p;
  }
  void skip(std::size_t n) {
    if (image_.size() - pos_ < n) damaged();
    pos_ += n;
  }
  std::uint32_t word() {
    std::uint32_t v;
    std::memcpy(&v, need(4), 4);
    return v;
  }

  // The address of a stored reference to n bytes, checked against the
  // block it names.
  VMREF address(std::uint32_t stored, std::uint64_t n) {
    if (!stored) {
      if (n) damaged();
      return 0;
    }
    std::uint32_t id = stored >> OFFSET_BITS, offset = stored & OFFSET_MASK;
    if (id > MAX_BLOCK_ID || !table_[id].block || offset + n > table_[id].length) damaged();
    return vm_ref(table_[id].block->data() + offset);
  }

  void relocate(OBJ* root) {
    struct SPAN {
      OBJ* first;
      std::uint32_t count;
    };
    std::vector<SPAN> stack;
    auto visit = [&](OBJ* o) {
      if (!(o->vm & VM_RELOC_MARK)) return;
      o->vm &= static_cast<std::uint8_t>(~VM_RELOC_MARK);
      switch (o->objtype()) {
        case STRING:
          o->value = address(o->value, o->size);
          break;
        case LITNAME:
          o->value = address(o->value, sizeof(NAMEREC));
          break;
        case ARRAY:
        case PACKEDARRAY:
        case OPPROC:
          o->value = address(o->value, std::uint64_t(o->size) * 8);
          if (o->size) stack.push_back({vm_ptr<OBJ>(o->value), o->size});
          break;
        case DICT: {
          o->value = address(o->value, sizeof(DICTHDR));
          DICTHDR* h = dict_header(*o);
          if (!h) damaged();
          if (!(h->access & 1)) break;
          h->access &= static_cast<std::uint8_t>(~1);
          if (h->cells % 2) damaged();
          h->slots = address(h->slots, std::uint64_t(h->cells) * 8);
          h->slots_end = h->cells ? h->slots + h->cells * 8 : 0;
          if (h->cells) stack.push_back({h->first_cell(), h->cells});
          break;
        }
        case PSFILE:
        case PSGSTATE:
          *o = make_obj(NULLTYPE, 0, 0, o->vm);
          break;
        default:
          if (o->objtype() >= NUM_OBJTYPES) damaged();
          break;
      }
    };
    visit(root);
    while (!stack.empty()) {
      SPAN& s = stack.back();
      OBJ* cell = s.first;
      if (--s.count == 0)
        stack.pop_back();
      else
        ++s.first;
      visit(cell);
    }
  }

  void relocate_names(const std::uint32_t* heads) {
    VMREF* buckets = name_buckets();
    std::uint64_t limit = total_bytes_ / sizeof(NAMEREC), count = 0;
    for (std::size_t i = 0; i < NAME_BUCKETS; ++i) {
      buckets[i] = address(heads[i], heads[i] ? sizeof(NAMEREC) : 0);
      for (VMREF r = buckets[i]; r;) {
        if (++count > limit) damaged();
        auto* n = vm_ptr<NAMEREC>(r);
        n->text = address(n->text, std::uint64_t(n->length) + 1);
        n->next = address(n->next, n->next ? sizeof(NAMEREC) : 0);
        r = n->next;
      }
    }
  }

  IMAGE_SOURCE& image_;
  std::size_t pos_ = 0;
  LOADED_BLOCK table_[MAX_BLOCK_ID + 1];
  std::uint64_t total_bytes_ = 0;
};

}  // namespace

std::uint64_t vm_image_checksum(const void* data, std::size_t n) {
  IMAGE_CHECKSUM sum(n);
  sum.add(data, n);
  return sum.finish();
}

std::filesystem::path vm_image_path() {
  std::filesystem::path p = platform::ProgramPath();
  return p.replace_filename(p.stem().string() + ".VM");
}

std::string build_vm_image() {
  if (vm_modes.level > 0) raise_undefined();
  copy_static_name_texts();
  garbage_collect();
  clear_all_gc_marks();
  for_each_name([](NAMEREC* n) {
    vm_mark_used(n, sizeof(NAMEREC));
    vm_mark_used(n->chars(), std::int64_t(n->length) + 1);
  });
  IMAGE_WRITER writer;
  writer.write_root(roots.system_names);
  writer.mark_all(roots.system_names);
  writer.write_names();
  return writer.finish();
}

void write_vm_image(const std::filesystem::path& path) {
  std::string image = build_vm_image();
  std::unique_ptr<platform::AtomicFileWriter> file;
  try {
    file = std::make_unique<platform::AtomicFileWriter>(path);
  } catch (const std::system_error&) {
    raise_invalidfileaccess();
  }
  try {
    file->Write(image);
    file->Commit();
  } catch (const std::system_error&) {
    err_puts("Error writing VM file\n");
    fatal_exit("");
  }
}

namespace {

bool load_image(IMAGE_SOURCE& image) {
  const char* stamp_bytes = image.bytes(0, VM_IMAGE_STAMP_BYTES);
  if (std::memcmp(stamp_bytes, MAGIC, 4) != 0) damaged();
  std::uint32_t stamp[3];
  std::memcpy(stamp, stamp_bytes + 4, sizeof(stamp));
  std::uint64_t sum;
  std::memcpy(&sum, stamp_bytes + 16, 8);
  // The table the stamp is checked against, and that the image's operator
  // objects index, is collected from the registrations (no build made it).
  collect_all_operators();
  if (stamp[0] != VM_IMAGE_FORMAT || stamp[1] != operator_table_checksum() || stamp[2] != layout_checksum()) {
    err_puts("The VM file was written by another build of the program\n");
    return false;
  }
  IMAGE_LOADER(image).load(sum);
  return true;
}

}  // namespace

bool load_vm_image_bytes(std::string_view image) {
  MEMORY_SOURCE source(image);
  return load_image(source);
}

bool load_vm_image(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FILE_SOURCE source(fd, static_cast<std::size_t>(st.st_size));
  return load_image(source);
}

bool start_from_vm_image(const std::filesystem::path& path) {
  vm_reset();
  dictionaries_reset();
  op_clear();
  exec_cut(0);
  if (!load_vm_image(path)) return false;
  rebind_root_objects();
  mark_names_permanent();
  return true;
}

void op_quit(OBJ*) {
  if (driver_flags.savevm) {
    // The image is the program's, beside it: never over the file it was built from.
    const std::string image = vm_image_path().string();
    if (names_an_input(image)) {
      say_output_refused(image, std::string(kIsTheInput) + "; /savevm writes the program's image under that name");
      fatal_exit("");
    }
    write_vm_image(image);
    shutdown_interpreter();
    exit_with_status(kExitOk);
  }
  shutdown_interpreter();
  exit_with_status(kExitError);
}

bool start_run_from_image() {
  std::filesystem::path path = vm_image_path();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    build_from_startup_file();
    return true;
  }
  if (!start_from_vm_image(path)) return false;
  // No image carries stdinbuf: it lies over the main input's buffer.
  define_stdinbuf();
  return true;
}

namespace {
const OPENTRY image_ops[] = {
    {"quit", op_quit},
};
}  // namespace

void register_vm_image() {
  register_operators(OPDICT::system, image_ops);
  set_vm_image_loader(start_run_from_image);
  set_job_finisher(end_last_job);
}

}  // namespace q5
