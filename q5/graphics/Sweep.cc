#include "q5/graphics/Sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "q5/core/Console.h"
#include "q5/core/Errors.h"
#include "q5/core/Interrupts.h"
#include "q5/graphics/GState.h"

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

  void add(POINT a, POINT b, int tag) {
    if (a.y == b.y) return;
    int dir = 1;
    if (b.y < a.y) {
      std::swap(a, b);
      dir = -1;
      tag += TAG_DOWN;
    }
    edges_.reserve(edges_.size() + 1);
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

void add_polygon(EDGE_SET& set, std::vector<POINT>& pts, int tag) {
  if (pts.size() >= 2) {
    level_near_horizontals(pts);
    for (std::size_t i = 0; i < pts.size(); ++i) set.add(pts[i], pts[(i + 1) % pts.size()], tag);
  }
  pts.clear();
}

// Cuts a flattened copy of the outline into edges; open subpaths close.
void add_outline(EDGE_SET& set, const PATHREF& source, int tag, double flatness) {
  if (path_empty(source)) return;
  PATHREF path = source;
  path_flatten(path, flatness);
  std::vector<POINT> pts;
  POINT restart{0, 0};
  for (const PATHNODE* n = path->tail; n; n = n->next) {
    // Points were checked as they entered the path; this keeps any other
    // route from feeding the sweep a point it cannot order.
    if (!std::isfinite(n->x) || !std::isfinite(n->y)) raise_undefinedresult();
    switch (n->kind) {
      case PK_MOVETO:
        add_polygon(set, pts, tag);
        pts.push_back({n->x, n->y});
        break;
      case PK_CLOSE:
        add_polygon(set, pts, tag);
        restart = {n->x, n->y};
        break;
      default:
        if (pts.empty()) pts.push_back(restart);
        pts.push_back({n->x, n->y});
        break;
    }
  }
  add_polygon(set, pts, tag);
}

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
  if (clip) add_outline(set, *clip, TAG_CLIP, flatness);
  const int pathmask = path_rule == RULE_EVENODD ? 1 : ~0;
  const int clipmask = clip_rule == RULE_EVENODD ? 1 : ~0;
  SWEEP(set.edges(), pathmask, clipmask, clip != nullptr, sink).run();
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
