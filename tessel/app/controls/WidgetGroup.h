// Controls switched as one: a label with its field, the rows of a box that
// appear and go together, the fields a mode greys out. A group is written
// where it is switched, as a braced list of its members, or is a container
// of widget pointers the owner keeps:
//
//   SetEnabled({sideLabel_, side_, sideUnit_}, enable);
//   SetVisible(companions_, shown);
//
// A unit edit is enabled with its own EnableWindow when the group holds
// unit edits alone, so its spin is set along with it; in a mixed group it
// is enabled as any widget, and the spin follows the edit's change.
#pragma once

#include <initializer_list>

class QWidget;

namespace tessel {

class UnitEdit;

namespace widget_group {

void Enable(QWidget* member, bool on);
void Enable(UnitEdit* member, bool on);
void Show(QWidget* member, bool on);

}  // namespace widget_group

template <typename Group>
void SetEnabled(const Group& group, bool on) {
  for (auto* member : group) widget_group::Enable(member, on);
}

template <typename Group>
void SetVisible(const Group& group, bool on) {
  for (auto* member : group) widget_group::Show(member, on);
}

// A braced list deduces no container type: these take it.
inline void SetEnabled(std::initializer_list<QWidget*> group, bool on) {
  for (QWidget* member : group) widget_group::Enable(member, on);
}
inline void SetEnabled(std::initializer_list<UnitEdit*> group, bool on) {
  for (UnitEdit* member : group) widget_group::Enable(member, on);
}
inline void SetVisible(std::initializer_list<QWidget*> group, bool on) {
  for (QWidget* member : group) widget_group::Show(member, on);
}

}  // namespace tessel
