// Block pools against the general heap for the path and edge records they
// serve, and the cost of offering a word to a full set of switch handlers.
#include <benchmark/benchmark.h>

#include <vector>

#include "q5/core/host/Switches.h"
#include "q5/core/vm/BlockPool.h"

namespace {

void BM_BlockPoolAllocFree(benchmark::State& state) {
  // Each run takes range(0) blocks of 48 bytes and holds them all before freeing, matching the
  // 48-byte heap case below.
  q5::BLOCKPOOL pool(48, "PATH");
  std::vector<void*> held(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    for (auto& p : held) p = pool.alloc();
    for (auto* p : held) pool.free(p);
    benchmark::DoNotOptimize(held.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BlockPoolAllocFree)->Arg(64)->Arg(4096);

void BM_HeapNewDelete(benchmark::State& state) {
  std::vector<char*> held(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Same pattern with new[] and delete[], so items per second compare directly with the pool.
    for (auto& p : held) p = new char[48];
    for (auto* p : held) delete[] p;
    benchmark::DoNotOptimize(held.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HeapNewDelete)->Arg(64)->Arg(4096);

template <int N>
bool handler(std::string_view word, std::string_view) {
  static const char* names[] = {"/rot=", "/landscape", "/x=", "/y=", "/scale=", "/from=", "/to=", "/pages=",
                                "/poster", "/ps", "/ppv", "/opdf", "/pvr=", "/pvz=", "/pass=", "/hexpass="};
  // handler<N> checks one name from the table, N taken modulo 16.
  return q5::switch_matches(word, names[N % 16]);
}

void BM_OfferUnclaimedWord(benchmark::State& state) {
  // Starts from an empty registry and adds five handlers; the offered word is none of their names,
  // the case of an unclaimed word.
  q5::clear_switch_handlers();
  q5::register_switch_handler(handler<0>, 1000, nullptr);
  q5::register_switch_handler(handler<5>, 2000, nullptr);
  q5::register_switch_handler(handler<8>, 3000, nullptr);
  q5::register_switch_handler(handler<12>, 3500, nullptr);
  q5::register_switch_handler(handler<14>, 6000, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(q5::offer_switch("/unknown=12"));
  // Clears again so no handler is left registered after the benchmark.
  q5::clear_switch_handlers();
}
BENCHMARK(BM_OfferUnclaimedWord);

}  // namespace

BENCHMARK_MAIN();
