// Flate through the interpreter's filter chain against plain zlib on the
// same data in the same run. The counter "vs_zlib" is zlib's time divided
// by the chain's: 1 means the chain costs nothing over zlib itself.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "q5/core/files/FileObjects.h"
#include "q5/core/filters/FilterOp.h"
#include "q5/core/filters/tests/AppendTarget.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace {

using namespace q5;
using Clock = std::chrono::steady_clock;

// Reads bytes kept outside VM, all of them buffered at once (as a file
// stream with a large buffer would).
class MEMSOURCE : public FILTER {
public:
  // Points the buffer at data without copying and counts it all as present; data must outlive the
  // source.
  explicit MEMSOURCE(const std::string& data) {
    set_buffer(const_cast<char*>(data.data()), data.size());
    put_ptr = buf_end;
  }
  // Called once the buffer is drained: there is nothing more, so it only marks the end of the
  // stream.
  void fill() override { status = STREAM_AT_END; }
};

// Appends what it is given, in 16 KB pieces.
using MEMTARGET = testing::APPEND_TARGET<16384>;

// Page-description-like data: text with numbers, compressible about 4:1.
std::string sample_data() {
  // A fixed seed keeps the data, and so its compressed form, the same every run; building stops
  // once at least 8 MB exists.
  std::mt19937 rng(1);
  std::string s;
  while (s.size() < (8u << 20)) {
    s += std::to_string(rng() % 1000) + " " + std::to_string(rng() % 800) + (rng() % 3 ? " l\n" : " m\n");
    if (rng() % 7 == 0) s += "0.5 0.25 0.1 0 k f\n";
  }
  return s;
}

const std::string& plain() {
  static const std::string data = sample_data();
  return data;
}
const std::string& compressed() {
  static const std::string data = [] {
    // compressBound is the most compress2 can need; n comes back as the real size and the string
    // is cut to it.
    uLongf n = compressBound(plain().size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(plain().data()), plain().size(), 6);
    out.resize(n);
    return out;
  }();
  return data;
}

void fresh() {
  // Operators register once per process; the interpreter is rebuilt on every call, so each chain
  // starts fresh.
  static bool done = [] {
    register_core_operators();
    return true;
  }();
  (void)done;
  build_fresh_interpreter();
}

FILTER* build(FILTER* under, const char* name) {
  // Pushes the source as a file and then the filter name, runs the filter operator, takes the new
  // filter from the result on top of the operand stack, and pops it.
  ps_push(make_obj(LITERAL_FILE_TYPE, vm_ref(under)));
  ps_push(name_obj(name));
  filter_operator();
  FILTER* f = file_stream(*opnd(1));
  op_pop(1);
  return f;
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double chain_decode() {
  fresh();
  auto t0 = Clock::now();
  FILTER* f = build(new_stream<MEMSOURCE>(false, compressed()), "FlateDecode");
  std::vector<std::uint8_t> buffer(65536);
  std::size_t total = 0, got;
  while ((got = f->read(buffer.data(), buffer.size())) > 0) total += got;
  // The clock stops before close, so closing the decode chain is not timed.
  double s = seconds_since(t0);
  f->close();
  // A decode of the wrong length aborts rather than report a speed for wrong output.
  if (total != plain().size()) std::abort();
  return s;
}

double zlib_decode() {
  auto t0 = Clock::now();
  z_stream zs{};
  inflateInit(&zs);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed().data()));
  zs.avail_in = static_cast<uInt>(compressed().size());
  std::vector<std::uint8_t> buffer(65536);
  std::size_t total = 0;
  int r;
  do {
    zs.next_out = buffer.data();
    zs.avail_out = static_cast<uInt>(buffer.size());
    // inflate returns Z_OK while it makes progress and Z_STREAM_END when done; any other code also
    // ends the loop, and the size check then catches it.
    r = inflate(&zs, Z_NO_FLUSH);
    total += buffer.size() - zs.avail_out;
  } while (r == Z_OK);
  inflateEnd(&zs);
  double s = seconds_since(t0);
  if (total != plain().size()) std::abort();
  return s;
}

double chain_encode() {
  fresh();
  std::string out;
  auto t0 = Clock::now();
  FILTER* f = build(new_stream<MEMTARGET>(false, &out), "FlateEncode");
  // Writes 64 KB at a time; the last write carries whatever is left.
  for (std::size_t at = 0; at < plain().size(); at += 65536)
    f->write(plain().data() + at, std::min<std::size_t>(65536, plain().size() - at));
  // Unlike the decode, close is inside the timed span, so whatever it does to finish the stream
  // counts.
  f->close();
  return seconds_since(t0);
}

double zlib_encode() {
  auto t0 = Clock::now();
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, 12, 8, Z_DEFAULT_STRATEGY);  // the chain's window at effort 6
  std::string out;
  std::vector<std::uint8_t> buffer(16384);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain().data()));
  zs.avail_in = static_cast<uInt>(plain().size());
  int r;
  do {
    zs.next_out = buffer.data();
    zs.avail_out = static_cast<uInt>(buffer.size());
    // Z_FINISH on every call: deflate returns Z_OK while output space runs out and Z_STREAM_END
    // once everything is out, which ends the loop.
    r = deflate(&zs, Z_FINISH);
    out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - zs.avail_out);
  } while (r == Z_OK);
  deflateEnd(&zs);
  return seconds_since(t0);
}

void compare(benchmark::State& state, double (*chain)(), double (*zlib)()) {
  // Builds both inputs before timing, so neither side pays for them.
  plain();
  compressed();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours += chain();
    theirs += zlib();
  }
  // Megabytes of uncompressed data per second for each side, e.g. 8.4 MB over 3 iterations in 0.09
  // s in all gives 280 MB/s.
  state.counters["chain_MB/s"] = state.iterations() * plain().size() / ours / 1e6;
  state.counters["zlib_MB/s"] = state.iterations() * plain().size() / theirs / 1e6;
  state.counters["vs_zlib"] = theirs / ours;
}

void BM_FlateDecode(benchmark::State& state) { compare(state, chain_decode, zlib_decode); }
void BM_FlateEncode(benchmark::State& state) { compare(state, chain_encode, zlib_encode); }

BENCHMARK(BM_FlateDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlateEncode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
