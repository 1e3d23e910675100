// The token scanner over a generated 50 MB PostScript file (bytes per second
// of text scanned), and the inline getc path of a file stream against a
// plain read loop over a 200 MB file (compare the two figures).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "q5/core/files/SubFile.h"
#include "q5/core/language/Scanner.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/OpStack.h"
#include "q5/core/vm/Vm.h"

namespace {

using namespace q5;
namespace fs = std::filesystem;

// A file made once per process in the temporary folder, removed at exit.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& name, std::int64_t size, std::string (*piece)(int)) {
    // The process id in the name keeps two benchmark processes running at once from writing the
    // same file.
    path = (fs::temp_directory_path() / (name + "-" + std::to_string(getpid()))).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::int64_t written = 0;
    // Pieces are written until at least size bytes exist, so the file can exceed size by up to one
    // piece; size() then reads the real length from disk for the throughput figures.
    for (int i = 0; written < size; ++i) {
      std::string p = piece(i);
      std::fwrite(p.data(), 1, p.size(), f);
      written += static_cast<std::int64_t>(p.size());
    }
    std::fclose(f);
  }
  // For the function-local statics below this runs at program exit, which removes both files.
  ~TempFile() { std::remove(path.c_str()); }
  std::int64_t size() const { return static_cast<std::int64_t>(fs::file_size(path)); }
};

// Typical page-description text: numbers, operators, names, strings,
// procedures and comments.
std::string postscript_piece(int i) {
  // The page number differs in every piece, so no two pieces are byte-identical.
  std::string s = "%%Page: " + std::to_string(i) + " " + std::to_string(i) + "\n";
  s += "/F" + std::to_string(i % 50) + " 12.5 selectfont " + std::to_string(i % 612) + " 72.25 moveto\n";
  s += "(Line " + std::to_string(i) + " of the text \\(escaped\\)) show\n";
  s += "0.1 0.2 0.3 setrgbcolor newpath 10 20 moveto 30 40 lineto 1.5 setlinewidth stroke\n";
  s += "/proc { gsave 1 0 0 setrgbcolor 0 0 100 100 rectfill grestore } bind def\n";
  // This line covers a hex string, radix numbers in bases 16 and 8, a float with an exponent and
  // an array, each a separate scanner case.
  s += "<48656C6C6F> 16#FF 8#777 -2.5e-3 [1 2 3] pop pop pop pop pop\n";
  return s;
}

// The content is 4096 copies of one letter, cycling a to z; the getc and read loops only sum
// bytes, so only the size matters.
std::string byte_piece(int i) { return std::string(4096, static_cast<char>('a' + i % 26)); }

const TempFile& ps_file() {
  // std::int64_t{50} << 20 is 52,428,800 bytes. The static is built on first call, which happens
  // before the timed loop, so writing the file is never timed.
  static TempFile f("q5-scan-bench.ps", std::int64_t{50} << 20, postscript_piece);
  return f;
}

const TempFile& big_file() {
  static TempFile f("q5-getc-bench.bin", std::int64_t{200} << 20, byte_piece);
  return f;
}

void fresh_interpreter() {
  vm_reset();
  dictionaries_reset();
  op_clear();
  OBJ roots[3];
  for (OBJ& r : roots) dict_create(&r, 10, current_alloc_vm_byte());
  dictstack_set_roots(roots[0], roots[1], roots[2]);
  dictstack_reset();
}

void BM_ScanPostScriptFile(benchmark::State& state) {
  const TempFile& file = ps_file();
  std::int64_t tokens = 0;
  for (auto _ : state) {
    // The reset runs inside the timed loop, so its cost is part of every iteration's time.
    fresh_interpreter();
    auto* in = new_stream<SUBFILE>(false);
    if (!in->open_read(file.path.c_str(), false)) state.SkipWithError("cannot open the generated file");
    while (scan_token_from_file(in)) {
      // Whatever a scan leaves on the operand stack is dropped after each token, so the stack does
      // not grow over the file's millions of tokens.
      op_clear();
      ++tokens;
    }
  }
  state.SetBytesProcessed(state.iterations() * file.size());
  // kAvgIterations divides the token total by the number of iterations, giving tokens per full
  // scan.
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScanPostScriptFile)->Unit(benchmark::kMillisecond);

void BM_GetcFileStream(benchmark::State& state) {
  const TempFile& file = big_file();
  for (auto _ : state) {
    fresh_interpreter();
    auto* in = new_stream<SUBFILE>(false);
    if (!in->open_read(file.path.c_str(), false)) state.SkipWithError("cannot open the generated file");
    std::uint64_t sum = 0;
    // getc returns a negative value at end of file, which ends the loop.
    for (int c; (c = in->getc()) >= 0;) sum += static_cast<unsigned>(c);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * big_file().size());
}
BENCHMARK(BM_GetcFileStream)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes through read(2) into a 16 KB buffer.
void BM_PlainReadLoop(benchmark::State& state) {
  const TempFile& file = big_file();
  // The buffer uses the stream's buffer-size constant, so both loops move data in blocks of the
  // same size.
  static unsigned char buffer[SUBFILE_BUFFER_SIZE];
  for (auto _ : state) {
    int fd = ::open(file.path.c_str(), O_RDONLY);
    std::uint64_t sum = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
      for (ssize_t i = 0; i < n; ++i) sum += buffer[i];
    ::close(fd);
    // DoNotOptimize keeps sum in use, so the compiler cannot drop the summing loop.
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * big_file().size());
}
BENCHMARK(BM_PlainReadLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
