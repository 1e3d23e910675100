/*
 * Keeps the dialog's working guideline lists ascending and turns two ascending lists into change
 * pairs. Add inserts by binary search, Modify and Delete act by index into the same lists, and
 * each edit sets the changed flag.
 */
#include "tessel/model/GuidelineEditor.h"

#include <algorithm>
#include <cmath>

#include "tessel/model/LayoutOperations.h"

namespace tessel {

// A single merge pass: before {10, 20} and after {20, 30} give (10, kNoGuide) then (kNoGuide, 30),
// while 20 gives nothing.
std::vector<double> GuidelineChanges(const std::vector<double>& before, const std::vector<double>& after) {
  constexpr double kNone = COpModifyGuidelines::kNoGuide;
  std::vector<double> changes;
  const auto pair = [&changes](double old, double now) {
    changes.push_back(old);
    changes.push_back(now);
  };
  auto b = before.begin(), a = after.begin();
  while (b != before.end() && a != after.end()) {
    if (*b == *a) {
      ++b;
      ++a;
    } else if (*b < *a) {
      pair(*b++, kNone);
    } else {
      pair(kNone, *a++);
    }
  }
  for (; b != before.end(); ++b) pair(*b, kNone);
  for (; a != after.end(); ++a) pair(kNone, *a);
  return changes;
}

GuidelineEditor::GuidelineEditor(std::vector<double> vertical, std::vector<double> horizontal)
    : vertical_(std::move(vertical)), horizontal_(std::move(horizontal)) {
  // Sorting here gives the order that lower_bound in Add and the merge in GuidelineChanges depend
  // on.
  std::sort(vertical_.begin(), vertical_.end());
  std::sort(horizontal_.begin(), horizontal_.end());
}

const std::vector<double>& GuidelineEditor::Lines(int orientation) const {
  return orientation == 1 ? vertical_ : horizontal_;
}

std::optional<double> GuidelineEditor::Add(int orientation, double first, double distance, int count,
                                            double extent) {
  std::vector<double>& lines = List(orientation);
  // A count of 0 becomes 1, and 20000 becomes 9999.
  count = std::clamp(count, 1, kMaxSeries);
  std::optional<double> last;
  for (int i = 0; i < count; ++i) {
    // Each line from the first, so that a long series does not gather the
    // rounding of repeated sums and a line meant for the edge lands on it.
    const double v = first + i * distance;
    // A non-finite or beyond-extent value ends the series; changed_ is set only after a value
    // passes this test.
    if (!std::isfinite(v) || v > extent) break;
    changed_ = true;
    auto at = std::lower_bound(lines.begin(), lines.end(), v);
    if (at == lines.end() || *at != v) lines.insert(at, v);
    last = v;
    // A distance of 0 (or one too small to move the value) adds no more.
    if (i > 0 && v == first + (i - 1) * distance) break;
  }
  return last;
}

std::optional<double> GuidelineEditor::Modify(int orientation, std::size_t index, double first, double distance,
                                               int count, double extent) {
  if (index >= Lines(orientation).size()) return std::nullopt;
  // The old line is removed first, so when the series adds nothing the line is gone and the result
  // is none.
  Delete(orientation, index);
  return Add(orientation, first, distance, count, extent);
}

void GuidelineEditor::Delete(int orientation, std::size_t index) {
  std::vector<double>& lines = List(orientation);
  if (index >= lines.size()) return;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
  changed_ = true;
}

void GuidelineEditor::DeleteAll(int orientation) {
  List(orientation).clear();
  changed_ = true;
}

}  // namespace tessel
