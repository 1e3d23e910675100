/*
 * Pure sizing helpers for the message box: splitting button labels, searching for a text width
 * with a line counter the caller supplies, and placing the row of buttons, with no widgets
 * involved.
 */
#include "tessel/app/frame/MessageBoxLayout.h"

#include <algorithm>

namespace tessel {

std::vector<std::string> SplitButtonLabels(std::string_view buttons) {
  const std::string_view list = buttons.substr(0, 1000);
  std::vector<std::string> labels;
  std::size_t start = 0;
  while (int(labels.size()) < kMaxMessageButtons) {
    const std::size_t bar = list.find('|', start);
    // A trailing bar gives a last empty label, and an empty list gives one empty label; once five
    // labels are taken, the rest of the list is dropped.
    labels.emplace_back(list.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return labels;
}

int WidenTextForLines(int w0, const std::function<int(int)>& lines) {
  const int widest = w0 * 3 / 2;
  const int start = lines(w0);
  if (start <= 3 || widest <= w0) return w0;
  // The narrowest width whose count is at most `goal`, in (w0, widest].
  auto narrowest = [&](int goal) {
    int lo = w0 + 1, hi = widest;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (lines(mid) <= goal)
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  };
  const int fewest = lines(widest);
  if (fewest <= 3) return narrowest(3);
  // Example: w0 200 searches 201..300; if 300 pixels still leave more than three lines but fewer
  // than at 200, the narrowest width that reaches that smaller count wins.
  if (fewest < start) return narrowest(fewest);
  return w0;
}

std::vector<int> ButtonRowLefts(const std::vector<int>& widths, int gap, int clientWidth) {
  const int row = ButtonRowWidth(widths, gap, 0);
  std::vector<int> lefts;
  int x = (clientWidth - row) / 2;
  for (int w : widths) {
    lefts.push_back(x);
    x += w + gap;
  }
  return lefts;
}

int ButtonRowWidth(const std::vector<int>& widths, int gap, int margin) {
  // Starting at minus one gap counts n-1 gaps: widths {80, 80} with gap 10 give 170, and no
  // buttons leave only the two margins.
  int total = -gap;
  for (int w : widths) total += w + gap;
  return std::max(total, 0) + 2 * margin;
}

int ClampDefaultButton(int button, int count) { return button >= 1 && button <= count ? button : 1; }
int ClampCancelButton(int button, int count) { return button >= 1 && button <= count ? button : 0; }

}  // namespace tessel
