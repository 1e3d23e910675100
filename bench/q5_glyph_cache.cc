// Glyph-cache look-ups over 10 to 1,000 font instances of 200 glyphs each
// (every look-up a hit, the clip letting nothing through so that no glyph
// is drawn), against a plain std::unordered_map of the same keys; then the
// table sizes after 100 pages of changing text, with the device
// invalidating at every page and never.
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "bench/Q5GraphicsBench.h"
#include "q5/fonts/GlyphCache.h"
#include "q5/fonts/Show.h"

namespace {

using namespace q5;

constexpr int kGlyphs = 200;
constexpr std::int32_t kFont = 7;

GLYPH_KEY instance_key(int i) {
  GLYPH_KEY k;
  k.a = k.d = 1 + i * 0.01;
  k.tx = 100;
  k.ty = 100;
  return k;
}

// Captures `instances` x `glyphs` glyphs as a build under setcachedevice
// would leave them.
void fill_cache(int first_instance, int instances, int glyphs) {
  glyph_depth = 1;
  for (int i = first_instance; i < first_instance + instances; ++i) {
    for (int s = 0; s < glyphs; ++s) {
      GLYPH_LEVEL& level = glyph_levels[1];
      level = GLYPH_LEVEL{};
      level.width[0] = 10;
      level.box[2] = 8;
      level.box[3] = 9;
      level.capturing = 1;
      glyph_cache_store(s, kFont, instance_key(i));
    }
  }
  glyph_depth = 0;
}

void start_cache() {
  bench::start_graphics_interpreter();
  glyph_cache_start(GLYPH_TABLE_START, FONT_TABLE_START);
}

void BM_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  start_cache();
  fill_cache(0, n, kGlyphs);
  gstate.clip = PATHREF();  // nothing shows: the look-up alone is timed
  glyph_depth = 1;
  std::int64_t hits = 0;
  for (auto _ : state)
    for (int i = 0; i < n; ++i)
      for (int s = 0; s < kGlyphs; ++s) hits += glyph_cache_lookup(s, kFont, instance_key(i));
  glyph_depth = 0;
  if (hits != static_cast<std::int64_t>(state.iterations()) * n * kGlyphs) state.SkipWithError("a look-up missed");
  state.SetItemsProcessed(state.iterations() * n * kGlyphs);
}

struct PLAIN_KEY {
  std::int32_t font, selector;
  double m[4];
  bool operator==(const PLAIN_KEY& o) const {
    return font == o.font && selector == o.selector && std::memcmp(m, o.m, sizeof m) == 0;
  }
};
struct PLAIN_HASH {
  std::size_t operator()(const PLAIN_KEY& k) const {
    std::size_t h = std::hash<std::int32_t>()(k.font) * 31 + std::hash<std::int32_t>()(k.selector);
    for (double v : k.m) h = h * 31 + std::hash<double>()(v);
    return h;
  }
};
PLAIN_KEY plain_key(int i, int s) {
  const GLYPH_KEY k = instance_key(i);
  return {kFont, s, {k.a, k.b, k.c, k.d}};
}

void BM_UnorderedMap(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::unordered_map<PLAIN_KEY, int, PLAIN_HASH> map;
  for (int i = 0; i < n; ++i)
    for (int s = 0; s < kGlyphs; ++s) map.emplace(plain_key(i, s), i * kGlyphs + s);
  std::int64_t hits = 0;
  for (auto _ : state)
    for (int i = 0; i < n; ++i)
      for (int s = 0; s < kGlyphs; ++s) hits += map.count(plain_key(i, s));
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * n * kGlyphs);
}

BENCHMARK(BM_Ours)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMap)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// 100 pages, each showing 60 glyphs at three sizes not used before.
void print_table_sizes(bool invalidate) {
  start_cache();
  for (int page = 0; page < 100; ++page) {
    fill_cache(page * 3, 3, 60);
    glyph_cache_page_reset();
    if (invalidate) glyph_cache_invalidate();
  }
  const GLYPH_CACHE_STATUS s = glyph_cache_status();
  std::printf("100 pages, %-26s glyph table %6d entries, font table %4d entries\n",
              invalidate ? "invalidated every page:" : "never invalidated:", s.glyph_capacity, s.font_capacity);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_cpu_ratios("look-ups, %5s instances x 200 glyphs, against std::unordered_map", "BM_Ours",
                            "BM_UnorderedMap", {"10", "100", "1000"});
  print_table_sizes(true);
  print_table_sizes(false);
  benchmark::Shutdown();
  return 0;
}
