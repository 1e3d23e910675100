#include "q5/graphics/paths/Sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "q5/core/host/Console.h"
#include "q5/core/host/Interrupts.h"
#include "q5/core/language/Errors.h"
#include "q5/graphics/state/GState.h"

namespace q5 {

std::int64_t sweep_work_limit = 20'000'000'000;
bool path_inside_clip = true;
bool clip_inside_path = true;
bool clip_intersection_in_progress = false;

namespace {

std::int64_t report_count = 0;
bool sweep_running = false;

// The source name the consistency reports carry.
constexpr const char* kSweepSource = "Q5nclip";

[[noreturn]] void consistency_report(const char* text, unsigned line) {
  ++report_count;
  out_printf("Assertion failure: '%s' on line %u in file '%s'\n", text, line, kSweepSource);
  flush_console();
  raise_undefinedresult();
}

#define SWEEP_CHECK(cond) \
  do {                    \
    if (!(cond)) consistency_report(#cond, __LINE__); \
  } while (0)

constexpr int TAG_CLIP = 8;
constexpr int TAG_DOWN = 16;

// One straight segment of an outline, lower end first.
struct EDGE {
  double x0, y0, x1, y1;
  double dxdy;
  double xmin, xmax;
  double x;  // at the current stop
  // The trapezoid open with this edge as its left side.
  EDGE* partner;
  double open_y, open_xl, open_xr;
  // The right edge of the inside run this edge begins in the current band.
  EDGE* run;
  int tag;
  int pathdir, clipdir;
  bool active;
};

double x_at(const EDGE& e, double y) {
  if (y <= e.y0) return e.x0;
  if (y >= e.y1) return e.x1;
  return std::clamp(e.x0 + (y - e.y0) * e.dxdy, e.xmin, e.xmax);
}

// Left-to-right order at the current stop: x, then the slope (the edge
// that goes left upwards stays left), then the tag.
bool before(const EDGE* a, const EDGE* b) {
  if (a->x != b->x) return a->x < b->x;
  if (a->dxdy != b->dxdy) return a->dxdy < b->dxdy;
  return a->tag < b->tag;
}

// Where a (left) and b (right) meet above y, when a leans right of b.
double crossing_y(const EDGE& a, const EDGE& b, double y) {
  return y + (b.x - a.x) / (a.dxdy - b.dxdy);
}

// Every edge of one sweep; they go back to the pool however it ends.
class EDGE_SET {
public:
  EDGE_SET() {
    if (edge_pool.element_size() < sizeof(EDGE) && edge_pool.in_use() == 0) edge_pool.init(sizeof(EDGE), "EDGE");
  }
  ~EDGE_SET() {
    for (EDGE* e : edges_) {
      e->~EDGE();
      edge_pool.free(e);
    }
  }
  EDGE_SET(const EDGE_SET&) = delete;
  EDGE_SET& operator=(const EDGE_SET&) = delete;

  // Edges added from now on are cut to the rows from y0 to y1; what lies
  // outside is dropped (and noted).
  void set_window(double y0, double y1) { wy0_ = y0, wy1_ = y1; }
  bool cut() const { return cut_; }
  void mark_cut() { cut_ = true; }

  void add(POINT a, POINT b, int tag) {
    if (a.y == b.y) return;
    int dir = 1;
    if (b.y < a.y) {
      std::swap(a, b);
      dir = -1;
      tag += TAG_DOWN;
    }
    if (a.y < wy0_ || b.y > wy1_) {
      cut_ = true;
      if (b.y <= wy0_ || a.y >= wy1_) return;
      const double dxdy = (b.x - a.x) / (b.y - a.y);
      if (a.y < wy0_) a = POINT{std::isfinite(dxdy) ? a.x + (wy0_ - a.y) * dxdy : a.x, wy0_};
      if (b.y > wy1_) b = POINT{std::isfinite(dxdy) ? a.x + (wy1_ - a.y) * dxdy : b.x, wy1_};
      if (!(a.y < b.y)) return;
    }
    // Room grows by doubling: an edge taken from the pool always gets its
    // place in the list.
    if (edges_.size() == edges_.capacity()) edges_.reserve(std::max<std::size_t>(64, 2 * edges_.size()));
    EDGE* e = new (edge_pool.alloc()) EDGE{};
    edges_.push_back(e);
    e->x0 = a.x, e->y0 = a.y, e->x1 = b.x, e->y1 = b.y;
    e->dxdy = (b.x - a.x) / (b.y - a.y);
    if (!std::isfinite(e->dxdy)) e->dxdy = b.x > a.x ? 1e300 : b.x < a.x ? -1e300 : 0.0;
    e->xmin = std::min(a.x, b.x), e->xmax = std::max(a.x, b.x);
    e->tag = tag;
    (tag & TAG_CLIP ? e->clipdir : e->pathdir) = dir;
  }
  std::vector<EDGE*>& edges() { return edges_; }

private:
  std::vector<EDGE*> edges_;
  double wy0_ = -std::numeric_limits<double>::infinity();
  double wy1_ = std::numeric_limits<double>::infinity();
  bool cut_ = false;
};

// Points of one closed polygon: rows closer than HORIZONTAL_EPSILON become
// exactly level, the later point taking the earlier one's y, and the
// closing segment likewise (the change running backwards while it makes
// more such pairs), so that every segment either starts an edge or none.
void level_near_horizontals(std::vector<POINT>& pts) {
  const std::size_t n = pts.size();
  auto near = [](double a, double b) { return a != b && std::fabs(a - b) < HORIZONTAL_EPSILON; };
  for (std::size_t i = 1; i < n; ++i)
    if (near(pts[i].y, pts[i - 1].y)) pts[i].y = pts[i - 1].y;
  if (n > 1 && near(pts[n - 1].y, pts[0].y)) {
    pts[n - 1].y = pts[0].y;
    for (std::size_t i = n - 1; i > 1 && near(pts[i - 1].y, pts[i].y); --i) pts[i - 1].y = pts[i].y;
  }
}

// Each segment of one closed polygon, after levelling; the points are used up.
template <class Fn>
void polygon_segments(std::vector<POINT>& pts, Fn&& fn) {
  if (pts.size() >= 2) {
    level_near_horizontals(pts);
    for (std::size_t i = 0; i < pts.size(); ++i) fn(pts[i], pts[(i + 1) % pts.size()]);
  }
  pts.clear();
}

// Each segment of a flattened copy of the outline; open subpaths close.
template <class Fn>
void outline_segments(const PATHREF& source, double flatness, Fn&& fn) {
  if (path_empty(source)) return;
  PATHREF path = source;
  // Points left by an earlier flattening are read as line points: only
  // curves need a flattened copy.
  bool curves = false;
  for (const PATHNODE* n = path->tail; n && !curves; n = n->next) curves = n->kind == PK_CURVE1;
  if (curves) path_flatten(path, flatness);
  std::vector<POINT> pts;
  POINT restart{0, 0};
  for (const PATHNODE* n = path->tail; n; n = n->next) {
    // Points were checked as they entered the path; this keeps any other
    // route from feeding the sweep a point it cannot order.
    if (!std::isfinite(n->x) || !std::isfinite(n->y)) raise_undefinedresult();
    switch (n->kind) {
      case PK_MOVETO:
        polygon_segments(pts, fn);
        pts.push_back({n->x, n->y});
        break;
      case PK_CLOSE:
        polygon_segments(pts, fn);
        restart = {n->x, n->y};
        break;
      default:
        if (pts.empty()) pts.push_back(restart);
        pts.push_back({n->x, n->y});
        break;
    }
  }
  polygon_segments(pts, fn);
}

void add_outline(EDGE_SET& set, const PATHREF& source, int tag, double flatness) {
  outline_segments(source, flatness, [&](POINT a, POINT b) { set.add(a, b, tag); });
}

// The segments of the last large clip swept, filed by rows, so that a
// small fill under it takes only the segments of its own rows. The held
// reference keeps the path as it was: a change copies it.
constexpr std::int32_t CLIP_INDEX_NODES = 4096;
constexpr std::int32_t CLIP_INDEX_SPAN = 32;  // rows of buckets a filed segment may cover
struct CLIP_INDEX {
  PATHREF path;
  double flatness = 0;
  std::vector<std::pair<POINT, POINT>> segments;
  double y0 = 0, y1 = 0, row = 1;
  std::vector<std::vector<std::uint32_t>> buckets;
  std::vector<std::uint32_t> tall;  // segments over more rows than CLIP_INDEX_SPAN
  std::vector<std::uint32_t> seen;
  std::uint32_t stamp = 0;

  void build(const PATHREF& clip, double tolerance) {
    // Known only once complete: a failure half-way leaves no index.
    path.reset();
    segments.clear();
    buckets.clear();
    tall.clear();
    y0 = std::numeric_limits<double>::infinity(), y1 = -y0;
    outline_segments(clip, tolerance, [&](POINT a, POINT b) {
      if (a.y == b.y) return;
      segments.emplace_back(a, b);
      y0 = std::min({y0, a.y, b.y}), y1 = std::max({y1, a.y, b.y});
    });
    const std::size_t count = std::clamp<std::size_t>(segments.size() / 8, 1, 4096);
    row = (y1 - y0) / static_cast<double>(count);
    if (!(row > 0)) row = 1;
    buckets.resize(count);
    for (std::uint32_t i = 0; i < segments.size(); ++i) {
      const auto [k0, k1] = rows(std::min(segments[i].first.y, segments[i].second.y),
                                 std::max(segments[i].first.y, segments[i].second.y));
      if (k1 - k0 >= CLIP_INDEX_SPAN) {
        tall.push_back(i);
      } else {
        for (std::size_t k = k0; k <= k1; ++k) buckets[k].push_back(i);
      }
    }
    seen.assign(segments.size(), 0);
    stamp = 0;
    path = clip;
    flatness = tolerance;
  }

  std::pair<std::size_t, std::size_t> rows(double ya, double yb) const {
    const double last = static_cast<double>(buckets.size() - 1);
    const double k0 = std::clamp(std::floor((ya - y0) / row), 0.0, last);
    const double k1 = std::clamp(std::floor((yb - y0) / row), 0.0, last);
    return {static_cast<std::size_t>(k0), static_cast<std::size_t>(k1)};
  }

  // Enters the segments that may meet rows wy0 to wy1 (the set cuts them).
  void add(EDGE_SET& set, double wy0, double wy1) {
    if (!segments.empty() && !(wy0 <= y0 && y1 <= wy1)) set.mark_cut();
    if (segments.empty() || !(wy0 < y1 && y0 < wy1)) return;
    if (++stamp == 0) {
      std::fill(seen.begin(), seen.end(), 0);
      stamp = 1;
    }
    auto take = [&](std::uint32_t i) {
      if (seen[i] == stamp) return;
      seen[i] = stamp;
      set.add(segments[i].first, segments[i].second, TAG_CLIP);
    };
    const auto [k0, k1] = rows(wy0, wy1);
    for (std::size_t k = k0; k <= k1; ++k)
      for (std::uint32_t i : buckets[k]) take(i);
    for (std::uint32_t i : tall) take(i);
  }
};
// Never destroyed, like the path pool its path's nodes come from: nothing
// of it runs at exit.
CLIP_INDEX& clip_index = *new CLIP_INDEX;

class SWEEP {
public:
  SWEEP(std::vector<EDGE*>& edges, int pathmask, int clipmask, bool clipped, const TRAPEZOID_SINK& sink)
      : edges_(edges), pathmask_(pathmask), clipmask_(clipmask), clipped_(clipped), sink_(sink) {}

  void run();

private:
  void sort_active(double y);
  double next_stop(double y) const;
  void find_runs(double y, double ynext);
  void update_trapezoids(double y);
  void close(EDGE& left, double y);
  void account_work();

  std::vector<EDGE*>& edges_;
  std::vector<EDGE*> active_, open_, still_open_;
  std::size_t next_ = 0;
  std::int64_t work_ = 0, bands_ = 0;
  int pathmask_, clipmask_;
  bool clipped_;
  const TRAPEZOID_SINK& sink_;
};

void SWEEP::run() {
  std::sort(edges_.begin(), edges_.end(), [](const EDGE* a, const EDGE* b) {
    if (a->y0 != b->y0) return a->y0 < b->y0;
    if (a->x0 != b->x0) return a->x0 < b->x0;
    if (a->dxdy != b->dxdy) return a->dxdy < b->dxdy;
    return a->tag < b->tag;
  });
  if (edges_.empty()) return;
  double y = edges_.front()->y0;
  for (;;) {
    std::erase_if(active_, [&](EDGE* e) {
      if (e->y1 > y) return false;
      e->active = false;
      e->run = nullptr;
      return true;
    });
    while (next_ < edges_.size() && edges_[next_]->y0 <= y) {
      EDGE* e = edges_[next_++];
      e->active = true;
      active_.push_back(e);
    }
    if (active_.empty() && next_ == edges_.size()) {
      update_trapezoids(y);
      SWEEP_CHECK(open_.empty());
      return;
    }
    for (EDGE* e : active_) e->x = x_at(*e, y);
    sort_active(y);
    const double ynext = next_stop(y);
    SWEEP_CHECK(ynext > y);
    account_work();
    find_runs(y, ynext);
    update_trapezoids(y);
    y = ynext;
  }
}

// Each band visits every active edge: a path whose edges all cross each
// other costs far more than its size. Ctrl+C is honoured between bands, and
// past sweep_work_limit edge visits the sweep gives up.
void SWEEP::account_work() {
  work_ += static_cast<std::int64_t>(active_.size());
  if (work_ > sweep_work_limit) raise_limitcheck();
  if ((++bands_ & 1023) == 0 && (interrupt_flags.load(std::memory_order_relaxed) & kInterruptCtrlC))
    throw_unwind(U_terminated);
}

// Insertion sort: from one stop to the next the order changes only where
// edges start or cross, so it is nearly sorted. Then neighbours that lean
// into each other so closely that their crossing cannot be told from this
// stop are taken as crossed here.
void SWEEP::sort_active(double y) {
  for (std::size_t i = 1; i < active_.size(); ++i) {
    EDGE* e = active_[i];
    std::size_t j = i;
    for (; j > 0 && before(e, active_[j - 1]); --j) active_[j] = active_[j - 1];
    active_[j] = e;
  }
  for (std::size_t i = 0; i + 1 < active_.size();) {
    EDGE& a = *active_[i];
    EDGE& b = *active_[i + 1];
    if (a.dxdy > b.dxdy && !(crossing_y(a, b, y) > y)) {
      std::swap(active_[i], active_[i + 1]);
      if (i > 0) --i;
      continue;
    }
    ++i;
  }
}

double SWEEP::next_stop(double y) const {
  double ynext = next_ < edges_.size() ? edges_[next_]->y0 : std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const EDGE& a = *active_[i];
    ynext = std::min(ynext, a.y1);
    if (i + 1 < active_.size()) {
      const EDGE& b = *active_[i + 1];
      if (a.dxdy > b.dxdy) ynext = std::min(ynext, crossing_y(a, b, y));
    }
  }
  return ynext;
}

// The inside runs of the band from y to ynext: each edge where the region
// turns inside both gets the edge where it turns outside as its run.
void SWEEP::find_runs(double y, double ynext) {
  const double ymid = y + (ynext - y) / 2;
  int pathw = 0, clipw = 0;
  EDGE* run_start = nullptr;
  for (EDGE* e : active_) e->run = nullptr;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    EDGE* e = active_[i];
    pathw += e->pathdir;
    clipw += e->clipdir;
    const bool in_path = (pathw & pathmask_) != 0;
    const bool in_clip = !clipped_ || (clipw & clipmask_) != 0;
    if (i + 1 == active_.size()) {
      SWEEP_CHECK(pathw == 0);
      SWEEP_CHECK(clipw == 0);
    } else if (x_at(*active_[i + 1], ymid) > x_at(*e, ymid)) {
      if (in_path && !in_clip) path_inside_clip = false;
      if (in_clip && !in_path) clip_inside_path = false;
    }
    const bool inside = in_path && in_clip;
    if (inside && !run_start) {
      run_start = e;
    } else if (!inside && run_start) {
      const bool has_width = x_at(*e, y) > x_at(*run_start, y) || x_at(*e, ynext) > x_at(*run_start, ynext);
      if (has_width) run_start->run = e;
      run_start = nullptr;
    }
  }
}

void SWEEP::close(EDGE& left, double y) {
  EDGE& right = *left.partner;
  left.partner = nullptr;
  if (y <= left.open_y) return;
  const TRAPEZOID t{left.open_y, y, left.open_xl, left.open_xr, x_at(left, y), x_at(right, y)};
  sink_.emit(sink_.context, t);
}

// Trapezoids whose sides still bound an inside run stay open; the others
// close at y, and new runs open one.
void SWEEP::update_trapezoids(double y) {
  still_open_.clear();
  for (EDGE* left : open_) {
    if (left->active && left->run == left->partner) {
      still_open_.push_back(left);
    } else {
      close(*left, y);
    }
  }
  std::swap(open_, still_open_);
  for (EDGE* left : active_) {
    if (!left->run || left->partner == left->run) continue;
    left->partner = left->run;
    left->open_y = y;
    left->open_xl = left->x;
    left->open_xr = left->run->x;
    open_.push_back(left);
  }
}

struct RUNNING {
  RUNNING() {
    if (sweep_running) consistency_report("no sweep within a sweep", __LINE__);
    sweep_running = true;
  }
  ~RUNNING() { sweep_running = false; }
};

}  // namespace

std::int64_t sweep_reports() { return report_count; }

void sweep_paths(const PATHREF& path, int path_rule, const PATHREF* clip, int clip_rule, double flatness,
                 const TRAPEZOID_SINK& sink) {
  RUNNING running;
  path_inside_clip = clip_inside_path = true;
  EDGE_SET set;
  add_outline(set, path, 0, flatness);
  if (clip) {
    // Only the clip's rows that the path spans can meet it: a small fill
    // under a large clip costs the clip's size once, not a sweep of it.
    double y0 = std::numeric_limits<double>::infinity(), y1 = -y0;
    for (const EDGE* e : set.edges()) y0 = std::min(y0, e->y0), y1 = std::max(y1, e->y1);
    set.set_window(y0, y1);
    if (!path_empty(*clip) && (*clip)->count >= CLIP_INDEX_NODES) {
      if (clip_index.path.get() != clip->get() || clip_index.flatness != flatness) clip_index.build(*clip, flatness);
      clip_index.add(set, y0, y1);
    } else {
      add_outline(set, *clip, TAG_CLIP, flatness);
    }
  }
  const int pathmask = path_rule == RULE_EVENODD ? 1 : ~0;
  const int clipmask = clip_rule == RULE_EVENODD ? 1 : ~0;
  SWEEP(set.edges(), pathmask, clipmask, clip != nullptr, sink).run();
  // Clip rows left out lie outside the path.
  if (set.cut()) clip_inside_path = false;
}

void clip_intersect(int rule, PATHREF& path, const TRAPEZOID_SINK& sink) {
  if (!path) {
    path_inside_clip = true;
    clip_inside_path = false;
    return;
  }
  if (path_empty(gstate.clip)) {
    path.reset();
    path_inside_clip = false;
    clip_inside_path = true;
    return;
  }
  struct IN_PROGRESS {
    IN_PROGRESS() { clip_intersection_in_progress = true; }
    ~IN_PROGRESS() { clip_intersection_in_progress = false; }
  } in_progress;
  PATHREF taken = std::move(path);
  path.reset();
  const PATHREF& clip = gstate.clip_outline ? gstate.clip_outline : gstate.clip;
  sweep_paths(taken, rule, &clip, gstate.clip_rule == 2 ? RULE_EVENODD : RULE_NONZERO, gstate.flatness / 2, sink);
}

}  // namespace q5
