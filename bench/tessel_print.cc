// A big page file streamed to a raw queue of a private print service (a
// loopback listener as the printer) through the print job's raw job, and
// through the whole print job (a stand-in converter gives the big file as
// its page file), against `lp -o raw` sending the same file; sizes 5, 50
// and 500 MB. The job's memory stays flat: the peak resident size is
// printed with each run.
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <fstream>

#include "bench/RatioReporter.h"
#include "platform/RawPrinter.h"
#include "platform/TempFolder.h"
#include "platform/tests/PrivateCups.h"
#include "tessel/output/PrintJob.h"

namespace {

namespace fs = std::filesystem;

// Holds a loopback listener that stands in for the printer and a private CUPS with a raw queue
// pointed at its port. All three benchmarks share the one instance from TheService.
struct Service {
  platform_test::LoopbackListener listener;
  platform_test::PrivateCups cups;
  std::size_t done = 0;
  Service() {
    listener.keep_ = false;
    // The queue is only added when CUPS runs; each benchmark checks Running and skips otherwise.
    if (cups.Running()) cups.AddRawQueue("rawq", "socket://127.0.0.1:" + std::to_string(listener.Port()));
  }
  // done is the running total of jobs sent, and the listener is handed that total, so each
  // submitted job must call this exactly once and in order.
  bool Delivered() { return listener.WaitFor(++done, std::chrono::seconds(600)); }
};

Service& TheService() {
  // A function-local static is built on first use, so CUPS is only started once a benchmark runs,
  // and it lives until the process exits.
  static Service s;
  return s;
}

// The file is mb whole blocks of exactly 1 << 20 bytes, cut from the repeated line; 50 gives
// 52,428,800 bytes. An existing file in the private folder is reused as it is.
fs::path PageFile(std::int64_t mb) {
  fs::path p = platform::PrivateTempFolder() / ("page" + std::to_string(mb) + ".ps");
  if (!fs::exists(p)) {
    std::ofstream out(p, std::ios::binary);
    std::string line = "100 200 moveto 300 200 lineto 300 400 lineto closepath fill % padding padding\n";
    std::string block;
    while (block.size() < (1 << 20)) block += line;
    block.resize(1 << 20);
    for (std::int64_t i = 0; i < mb; ++i) out << block;
  }
  return p;
}

long PeakMb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MB. It is the peak of the whole
  // process so far, so a later run reports at least the peak of any earlier one.
  return u.ru_maxrss / 1024;
}

void BM_PrintJob(benchmark::State& state) {
  auto& s = TheService();
  if (!s.cups.Running()) return state.SkipWithError("cupsd (package cups) cannot run");
  fs::path file = PageFile(state.range(0));
  for (auto _ : state) {
    platform::RawPrintJob job;
    job.BeginDocument("rawq", platform::PrinterCaps{}, "bench");
    job.BeginPage();
    // The file goes through one buffer of RawPrintJob::kChunk bytes, so the benchmark itself holds
    // no more than one chunk of it at a time.
    int fd = ::open(file.c_str(), O_RDONLY);
    std::string buffer(platform::RawPrintJob::kChunk, '\0');
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) job.Write({buffer.data(), static_cast<std::size_t>(n)});
    ::close(fd);
    if (!job.EndDocument() || !s.Delivered()) return state.SkipWithError("job not delivered");
  }
  state.counters["peak_MB"] = static_cast<double>(PeakMb());
  // Multiplication binds tighter than the shift, so this is (iterations * MB) << 20; one iteration
  // of 500 gives 524,288,000 bytes.
  state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

// One A4 layout whose sheet is a marker the stand-in converter does not read.
class OneLayout : public tessel::output::PrintSource {
public:
  int CurrentLayout() const override { return 0; }
  int LayoutCount() const override { return 1; }
  bool HasPlateList(int) const override { return false; }
  std::vector<std::string> UsedPlates(int) const override { return {}; }
  double WidthMm(int) const override { return 210; }
  double HeightMm(int) const override { return 297; }
  bool WriteSheetPdf(int, const std::string&, const fs::path& path, const std::function<bool(int, int)>&) override {
    // Only a PDF header is written; the result is the stream's state after the write.
    return static_cast<bool>(std::ofstream(path) << "%PDF-1.4\n");
  }
};

void BM_PrintJobWhole(benchmark::State& state) {
  auto& s = TheService();
  if (!s.cups.Running()) return state.SkipWithError("cupsd (package cups) cannot run");
  // An empty PAGE_FILE_CONVERTER means the build carries no converter for the whole job to run.
  if (std::string_view(PAGE_FILE_CONVERTER).empty()) return state.SkipWithError("built without the tests");
  fs::path file = PageFile(state.range(0));
  ::setenv("TESSEL_TEST_CONVERTER", ("link:" + file.string()).c_str(), 1);
  OneLayout source;
  for (auto _ : state) {
    tessel::output::PrintJobHost host;
    tessel::output::PrintJobOptions options;
    options.jobName = "bench";
    options.layouts = {0};
    options.printer = "rawq";
    options.converter = PAGE_FILE_CONVERTER;
    tessel::output::PrintJob job(source, host, options);
    if (!job.Run() || !s.Delivered()) return state.SkipWithError("job not delivered");
  }
  ::unsetenv("TESSEL_TEST_CONVERTER");
  state.counters["peak_MB"] = static_cast<double>(PeakMb());
  state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

void BM_LpRaw(benchmark::State& state) {
  auto& s = TheService();
  if (!s.cups.Running()) return state.SkipWithError("cupsd (package cups) cannot run");
  fs::path file = PageFile(state.range(0));
  for (auto _ : state) {
    // The path is single-quoted because Run hands the line to a shell.
    if (!platform_test::PrivateCups::Run("lp -d rawq -o raw '" + file.string() + "' >/dev/null") || !s.Delivered())
      return state.SkipWithError("lp failed");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) << 20);
}

// One iteration each, timed in real time, because the work runs in CUPS and the listener, where
// this process's CPU time would not count it.
BENCHMARK(BM_PrintJob)->Arg(5)->Arg(50)->Arg(500)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintJobWhole)->Arg(5)->Arg(50)->Arg(500)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LpRaw)->Arg(5)->Arg(50)->Arg(500)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* mb : {"5", "50", "500"}) {
    // Google Benchmark names a run with Iterations(1) and UseRealTime like this, e.g.
    // "BM_PrintJob/50/iterations:1/real_time".
    const std::string suffix = std::string("/") + mb + "/iterations:1/real_time";
    auto a = reporter.real_times.find("BM_PrintJob" + suffix), b = reporter.real_times.find("BM_LpRaw" + suffix);
    auto w = reporter.real_times.find("BM_PrintJobWhole" + suffix);
    // A ratio is printed only when both runs' names were recorded.
    if (a != reporter.real_times.end() && b != reporter.real_times.end())
      std::printf("raw job / lp -o raw, %5s MB: %6.3fx\n", mb, a->second / b->second);
    if (w != reporter.real_times.end() && b != reporter.real_times.end())
      std::printf("print job / lp -o raw, %5s MB: %6.3fx\n", mb, w->second / b->second);
  }
  benchmark::Shutdown();
}
