// The message box's sizing rules, apart from its widgets: the button
// labels of a "|"-separated list, the widening that brings a long text down
// to a few lines, and the row of buttons. All measures in pixels.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// At most this many buttons; further labels are ignored.
inline constexpr int kMaxMessageButtons = 5;

// The labels of "Yes|No|Cancel", from a copy of at most 1000 bytes of the
// list, at most five.
std::vector<std::string> SplitButtonLabels(std::string_view buttons);

// The text field's width for a text that needs more than three lines at
// width w0: the narrowest width of w0 + 1 .. w0 * 3 / 2 that brings it to
// three lines or fewer, else the narrowest that gives the fewest lines, or
// w0 when no width helps. `lines` counts the lines at a width; wrapping
// words never needs more lines on a wider field, so the widths are
// searched by halving (a long text is laid out a few times, not once per
// pixel).
int WidenTextForLines(int w0, const std::function<int(int)>& lines);

// The left edges of the buttons, centred in `clientWidth`, `gap` apart.
std::vector<int> ButtonRowLefts(const std::vector<int>& widths, int gap, int clientWidth);

// The row's width with a margin each side (what the dialog needs).
int ButtonRowWidth(const std::vector<int>& widths, int gap, int margin);

// A default button outside 1..count becomes 1, a cancel button 0 (none).
int ClampDefaultButton(int button, int count);
int ClampCancelButton(int button, int count);

}  // namespace tessel
