// What the element operations work on: the current layout's own elements
// in stacking order followed by the pasteboard's, each held by a counted
// reference while an operation works on it, and the selected ones among
// them. Operations record per-element values by unique id, so an element
// that is no longer there is passed over instead of giving its value to
// another one.
#pragma once

#include <unordered_map>
#include <vector>

#include "tessel/model/LayoutDocument.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/PageLayoutSet.h"

namespace tessel {

// Empty without a current layout.
inline void TakeElementSnapshot(const CPageLayoutSet& set, CElementRefList& list) {
  list.RemoveAll();
  if (const CPageLayout* layout = set.GetCurrentLayout())
    layout->GetElements(list, CPageLayout::kOwnElements | CPageLayout::kPasteboardElements);
}

inline std::vector<ElementRef> SelectedElements(const CPageLayoutSet& set) {
  CElementRefList snapshot;
  TakeElementSnapshot(set, snapshot);
  std::vector<ElementRef> selected;
  for (const ElementRef& e : snapshot)
    if (e->selected) selected.push_back(e);
  return selected;
}

// The elements of the snapshot by unique id (the first of an id, as
// CPageLayoutSet::FindElement finds it), so that finding every recorded
// element again stays linear in their number.
class ElementIndex {
public:
  explicit ElementIndex(const CPageLayoutSet& set) {
    TakeElementSnapshot(set, snapshot_);
    byId_.reserve(snapshot_.GetCount());
    for (const ElementRef& e : snapshot_) byId_.emplace(e->id, e.get());
  }
  // Null for an id that is not there any more.
  CLayoutElement* Find(int id) const {
    const auto at = byId_.find(id);
    return at == byId_.end() ? nullptr : at->second;
  }

private:
  CElementRefList snapshot_;
  std::unordered_map<int, CLayoutElement*> byId_;
};

// Selection, pasteboard, redraw and placer bar: after any change of where
// elements lie or how large they are.
inline void RefreshGeometry(CPageLayoutSet& set, CDocumentTESSEL& document) {
  set.UpdateSelection();
  if (set.UpdatePasteboard()) document.RequestWorkFileListUpdate(0);
  document.RequestRedraw();
  document.RequestPlacerBarUpdate();
}

// The order of the current layout's own list and of the pasteboard before
// an edit that may move elements between the two: Record at the start of
// every Apply and Settle at its end, Restore at the end of the Revert,
// after the elements are back where they were.
class ElementListOrder {
public:
  void Record(const CPageLayoutSet& set) {
    own_.clear();
    pasteboard_.clear();
    if (const CPageLayout* layout = set.GetCurrentLayout())
      for (const ElementRef& e : layout->OwnElements()) own_.push_back(e);
    for (const ElementRef& e : set.Pasteboard()) pasteboard_.push_back(e);
    held_ = true;
  }
  // When nothing crossed, undo has no order to put back: the record goes,
  // so that a long undo list does not hold a copy of both lists per step.
  void Settle(const CPageLayoutSet& set) {
    const CPageLayout* layout = set.GetCurrentLayout();
    if (layout && Same(own_, layout->OwnElements()) && Same(pasteboard_, set.Pasteboard())) {
      own_.clear();
      pasteboard_.clear();
      held_ = false;
    }
  }
  void Restore(CPageLayoutSet& set) const {
    if (held_) set.RestoreListOrder(own_, pasteboard_);
  }
  // The order before two merged steps: the earlier step's, unless the
  // earlier step left the lists as they were.
  static const ElementListOrder& Before(const ElementListOrder& earlier, const ElementListOrder& later) {
    return earlier.held_ ? earlier : later;
  }

private:
  static bool Same(const std::vector<ElementRef>& recorded, const CElementRefList& now) {
    if (recorded.size() != now.GetCount()) return false;
    for (std::size_t i = 0; i < recorded.size(); ++i)
      if (recorded[i].get() != now[i]) return false;
    return true;
  }

  std::vector<ElementRef> own_, pasteboard_;
  bool held_ = false;
};

// One recorded value of an element.
template <class Value>
struct ElementValue {
  int id;
  Value value;
};

}  // namespace tessel
