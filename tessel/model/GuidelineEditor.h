// The working copies of a layout set's guidelines while the Guidelines
// dialog edits them: one ascending list of positions (mm from the layout's
// left or top edge) per orientation, 1 vertical and 0 horizontal. Lines are
// added one at a time or as an evenly spaced series that stops at the
// layout's extent, replaced and deleted; the changes are handed to the
// document as the (old, new) pairs COpModifyGuidelines takes.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace tessel {

// The change pairs that turn `before` into `after` (both ascending), one
// after the other in one list: (old, kNoGuide) for each line only in
// `before`, (kNoGuide, new) for each line only in `after`, in the order of
// a merge of the two lists. Lines in both give nothing.
std::vector<double> GuidelineChanges(const std::vector<double>& before, const std::vector<double>& after);

class GuidelineEditor {
public:
  // At most this many lines in one series (the dialog's "Number of lines").
  static constexpr int kMaxSeries = 9999;

  GuidelineEditor(std::vector<double> vertical, std::vector<double> horizontal);

  // The working list of an orientation (1 vertical, anything else
  // horizontal), ascending.
  const std::vector<double>& Lines(int orientation) const;
  // Whether anything was added, replaced or deleted since construction;
  // adding a line that is there already counts too.
  bool Changed() const { return changed_; }

  // Adds `count` lines (cut to 1..kMaxSeries) at first, first + distance,
  // ...; stops at the first one beyond `extent` (one on it is added). A
  // line already there is not added twice. Returns the position of the
  // last line handled, none when the first was beyond the extent.
  std::optional<double> Add(int orientation, double first, double distance, int count, double extent);
  // Removes the line at `index`, then adds the series; nothing for an
  // index outside the list.
  std::optional<double> Modify(int orientation, std::size_t index, double first, double distance, int count,
                               double extent);
  // Removes the line at `index` (nothing outside the list).
  void Delete(int orientation, std::size_t index);
  void DeleteAll(int orientation);

  // The change pairs of each orientation against the lists given.
  std::vector<double> Changes(int orientation, const std::vector<double>& stored) const {
    return GuidelineChanges(stored, Lines(orientation));
  }

private:
  std::vector<double>& List(int orientation) { return orientation == 1 ? vertical_ : horizontal_; }

  std::vector<double> vertical_;
  std::vector<double> horizontal_;
  bool changed_ = false;
};

}  // namespace tessel
