// Start-up from the VM image against building the VM from scratch and
// against Ghostscript's own start-up (the counter "vs_gs" is Ghostscript's
// time divided by ours: above 1 means we start faster), in process and as
// the whole program (with the image, and a copy that runs its start-up file),
// and the pause of a collection against the size of live VM.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/TempFolder.h"
#include "q5/core/language/Errors.h"
#include "q5/core/language/Operators.h"
#include "q5/core/vm/Collector.h"
#include "q5/core/vm/Dict.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/Save.h"
#include "q5/core/vm/Vm.h"
#include "q5/core/vm/VmImage.h"

namespace {

using namespace q5;

void ensure_registered() {
  static bool done = [] {
    register_core_operators();
    register_collector();
    register_save();
    register_vm_image();
    return true;
  }();
  (void)done;
}

// Wall-clock seconds of one shell command, or a negative value when it
// failed.
double command_seconds(const std::string& command) {
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(command.c_str());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return rc == 0 ? s : -1;
}

double ghostscript_startup_seconds() {
  static double s = [] {
    double best = -1;
    for (int i = 0; i < 5; ++i) {
      double t = command_seconds("gs -q -dNODISPLAY -dBATCH -c quit >/dev/null 2>&1");
      if (t > 0 && (best < 0 || t < best)) best = t;
    }
    return best;
  }();
  return s;
}

void report_against_ghostscript(benchmark::State& state, double seconds_per_start) {
  double gs = ghostscript_startup_seconds();
  if (gs > 0) state.counters["vs_gs"] = gs / seconds_per_start;
}

void BM_BuildVmFromScratch(benchmark::State& state) {
  ensure_registered();
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    build_fresh_interpreter();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  report_against_ghostscript(state, seconds / state.iterations());
}
BENCHMARK(BM_BuildVmFromScratch)->Unit(benchmark::kMicrosecond);

void BM_LoadVmImage(benchmark::State& state) {
  ensure_registered();
  build_fresh_interpreter();
  std::filesystem::path path = platform::PrivateTempFolder() / "bench.VM";
  write_vm_image(path);
  state.counters["image_bytes"] = static_cast<double>(std::filesystem::file_size(path));
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!start_from_vm_image(path)) state.SkipWithError("the image did not load");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  report_against_ghostscript(state, seconds / state.iterations());
}
BENCHMARK(BM_LoadVmImage)->Unit(benchmark::kMicrosecond);

// The whole program started on an empty file: process start, the VM (from
// the image beside the build's program, or built by the start-up file for a
// copy of the program without one), the run and the end of the run.
std::string startup_command(const std::filesystem::path& program) {
  static const std::filesystem::path empty = [] {
    std::filesystem::path p = platform::PrivateTempFolder() / "empty.ps";
    if (std::FILE* f = std::fopen(p.c_str(), "w")) std::fclose(f);
    return p;
  }();
  return program.string() + " /silent " + empty.string() + " >/dev/null 2>&1";
}

// A copy of the program with its start-up file and no image.
std::filesystem::path program_without_image() {
  static const std::filesystem::path copy = [] {
    std::filesystem::path built(Q5_PROGRAM);
    std::filesystem::path folder = platform::PrivateTempFolder() / "no-image";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(built, folder / "q5", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(built.parent_path() / "q5init.ps", folder / "q5init.ps",
                               std::filesystem::copy_options::overwrite_existing);
    return folder / "q5";
  }();
  return copy;
}

double best_of_five(const std::string& command) {
  double best = -1;
  for (int i = 0; i < 5; ++i) {
    double t = command_seconds(command);
    if (t > 0 && (best < 0 || t < best)) best = t;
  }
  return best;
}

// Mean seconds per start, or a negative value when the program cannot run.
double run_program_startup(benchmark::State& state, const std::filesystem::path& program) {
  std::string command = startup_command(program);
  if (command_seconds(command) < 0) {
    state.SkipWithError("q5 cannot run a file in this build");
    return -1;
  }
  double seconds = 0;
  for (auto _ : state) seconds += command_seconds(command);
  seconds /= static_cast<double>(state.iterations());
  report_against_ghostscript(state, seconds);
  return seconds;
}

// "vs_startup_file": the start-up file's time divided by the image's (above 1
// means the image is faster).
void BM_ProgramStartupFromImage(benchmark::State& state) {
  std::filesystem::path image = std::filesystem::path(Q5_PROGRAM).replace_extension(".VM");
  if (!std::filesystem::exists(image)) {
    state.SkipWithError("the build wrote no q5.VM");
    return;
  }
  if (run_program_startup(state, Q5_PROGRAM) < 0) return;
  // Best of five each, taken together, so that both see the same load.
  double from_image = best_of_five(startup_command(Q5_PROGRAM));
  double from_startup_file = best_of_five(startup_command(program_without_image()));
  if (from_image > 0 && from_startup_file > 0) state.counters["vs_startup_file"] = from_startup_file / from_image;
}
BENCHMARK(BM_ProgramStartupFromImage)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_ProgramStartupFromStartupFile(benchmark::State& state) { run_program_startup(state, program_without_image()); }
BENCHMARK(BM_ProgramStartupFromStartupFile)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_GhostscriptStartup(benchmark::State& state) {
  std::string command = "gs -q -dNODISPLAY -dBATCH -c quit >/dev/null 2>&1";
  if (command_seconds(command) < 0) {
    state.SkipWithError("Ghostscript is missing: install the Debian package ghostscript");
    return;
  }
  for (auto _ : state) command_seconds(command);
}
BENCHMARK(BM_GhostscriptStartup)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// Live VM of about `megabytes`: arrays of 1000 strings of 96 bytes, all
// reachable from userdict.
void fill_live_vm(int megabytes) {
  build_fresh_interpreter();
  const int per_array = 1000;
  const int arrays = megabytes * 1024 * 1024 / (per_array * (96 + 8));
  OBJ top = make_array(arrays, current_alloc_vm_byte());
  dict_put(roots.userdict, name_obj("live"), top, NEED_WRITE);
  for (int i = 0; i < arrays; ++i) {
    OBJ a = make_array(per_array, current_alloc_vm_byte());
    for (int j = 0; j < per_array; ++j) array_elements(a)[j] = make_string(96);
    array_elements(top)[i] = a;
  }
  garbage_collect();
}

void BM_CollectionPause(benchmark::State& state) {
  ensure_registered();
  fill_live_vm(static_cast<int>(state.range(0)));
  for (auto _ : state) garbage_collect();
  state.counters["live_MB"] = static_cast<double>(vm_used_total()) / (1024 * 1024);
  build_fresh_interpreter();
}
BENCHMARK(BM_CollectionPause)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
