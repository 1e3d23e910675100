// Allocation of small strings and arrays in VM, dictionary get and put, and
// name lookup through the dictionary stack with the per-name cache current
// (hit) and invalidated (miss).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "q5/core/vm/Dict.h"
#include "q5/core/vm/DictStack.h"
#include "q5/core/vm/Names.h"
#include "q5/core/vm/Obj.h"
#include "q5/core/vm/Vm.h"

namespace {

using namespace q5;

constexpr int kBatch = 1000;

// Hands the local arena's blocks back for reuse, as a collection would; a
// fresh VM would measure the system's page faults instead of allocation.
void recycle_local() { free_arena(vm_modes.local_arena); }

void fresh_vm() {
  vm_reset();
  dictionaries_reset();
}

OBJ new_dict(int capacity) {
  OBJ d;
  dict_create(&d, capacity, current_alloc_vm_byte());
  return d;
}

// Makes objects in batches, recycling the local arena now and then.
template <class Make>
void allocation_loop(benchmark::State& state, Make make) {
  fresh_vm();
  std::int64_t made = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(make());
    made += kBatch;
    if (made % (20 * kBatch) == 0) {
      state.PauseTiming();
      recycle_local();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(made);
}

void BM_SmallStringAlloc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  allocation_loop(state, [n] { return make_string(n); });
}
BENCHMARK(BM_SmallStringAlloc)->Arg(8)->Arg(40);

void BM_SmallArrayAlloc(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  allocation_loop(state, [n] { return make_array(n, vm_modes.local_byte); });
}
BENCHMARK(BM_SmallArrayAlloc)->Arg(4)->Arg(16);

void BM_DictGet(benchmark::State& state) {
  fresh_vm();
  const int n = static_cast<int>(state.range(0));
  OBJ d = new_dict(n);
  std::vector<OBJ> keys;
  for (int i = 0; i < n; ++i) {
    keys.push_back(name_obj("key" + std::to_string(i)));
    dict_put(d, keys.back(), int_obj(i), NEED_WRITE);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dict_get(d, keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DictGet)->Arg(10)->Arg(1000);

void BM_DictPutNew(benchmark::State& state) {
  fresh_vm();
  std::int64_t done = 0;
  for (auto _ : state) {
    OBJ d = new_dict(0);
    for (int i = 0; i < kBatch; ++i) dict_put(d, int_obj(i), int_obj(i), NEED_WRITE);
    done += kBatch;
    if (done % (20 * kBatch) == 0) {
      state.PauseTiming();
      recycle_local();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(done);
}
BENCHMARK(BM_DictPutNew);

void BM_DictPutExisting(benchmark::State& state) {
  fresh_vm();
  OBJ d = new_dict(100);
  for (int i = 0; i < 100; ++i) dict_put(d, int_obj(i), int_obj(i), NEED_WRITE);
  int i = 0;
  for (auto _ : state) {
    dict_put(d, int_obj(i), int_obj(-i), NEED_WRITE);
    if (++i == 100) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DictPutExisting);

// systemdict with 300 names, two smaller dictionaries above it; the names
// looked up live in systemdict, as operator names do.
struct StackSetup {
  std::vector<OBJ> names;
  StackSetup() {
    fresh_vm();
    OBJ sys = new_dict(300), glob = new_dict(50), user = new_dict(50);
    for (int i = 0; i < 300; ++i) {
      names.push_back(name_obj("op" + std::to_string(i)));
      dict_put(sys, names.back(), int_obj(i), NEED_WRITE);
    }
    for (int i = 0; i < 40; ++i) dict_put(user, name_obj("u" + std::to_string(i)), int_obj(i), NEED_WRITE);
    dictstack_set_roots(sys, glob, user);
    dictstack_reset();
  }
};

void BM_NameLookupCacheHit(benchmark::State& state) {
  StackSetup s;
  for (const OBJ& n : s.names) dictstack_lookup(n);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dictstack_lookup(s.names[i]));
    if (++i == s.names.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NameLookupCacheHit);

void BM_NameLookupCacheMiss(benchmark::State& state) {
  StackSetup s;
  std::size_t i = 0;
  for (auto _ : state) {
    bump_name_cache_generation();  // as begin or end would
    benchmark::DoNotOptimize(dictstack_lookup(s.names[i]));
    if (++i == s.names.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NameLookupCacheMiss);

}  // namespace

BENCHMARK_MAIN();
