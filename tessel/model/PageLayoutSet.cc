/*
 * Keeps the layouts of a document, which layout is current and its index, and one shared
 * pasteboard of elements. It also keeps document work files sorted by path, counted image-mark
 * files, halftone screens, guides and a selection summary. Switching the current layout locks the
 * previews of the new layout's own elements, and of the pasteboard when no layout was current
 * before. UpdatePasteboard moves elements between the current layout's own list and the pasteboard
 * by whether their bounds touch the layout. BeginLayoutChange and EndLayoutChange bracket any size
 * change of the current layout, so pasteboard elements keep their place beside its edges. Any
 * change to the two lists is followed by UpdateSelection, because the selection summary is a
 * cached result.
 */
#include "tessel/model/PageLayoutSet.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/RegSettings.h"
#include "tessel/model/WorkFile.h"

namespace tessel {
namespace {

// Closed intervals: an element touching an edge still lies on the layout.
bool TouchesLayout(const CLayoutElement& e, double w, double h) {
  DRect b = DRect::Empty();
  e.GetBox(kBoundsBox, b);
  // Example: on a 210 by 297 layout, a box whose x runs from 210 to 250 still touches it (x0 <=
  // w); one that starts at 210.1 does not.
  return b.x0 <= w && b.x1 >= 0 && b.y0 <= h && b.y1 >= 0;
}

// Uses the placed box, not the bounds box; BeginLayoutChange and EndLayoutChange both measure from
// this centre, so they agree on where an element sits.
void PlacedCentre(const CLayoutElement& e, double& cx, double& cy) {
  DRect b = DRect::Empty();
  e.GetBox(kPlacedBox, b);
  cx = (b.x0 + b.x1) / 2;
  cy = (b.y0 + b.y1) / 2;
}

// A span of zero length (an element centred on a degenerate edge) has no
// relative position; its middle is taken rather than a division by zero.
double Fraction(double along, double span) { return span != 0 ? along / span : 0.5; }

// Only A to Z are folded; every other byte, including those above 127, is compared unchanged, so
// the order does not depend on the locale.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Paths with ASCII letter case folded, then byte for byte: a total order
// that agrees with the case-blind order older documents were numbered in.
int ComparePaths(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char fa = static_cast<unsigned char>(FoldAscii(a[i]));
    const unsigned char fb = static_cast<unsigned char>(FoldAscii(b[i]));
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  // When the folded prefixes agree, the shorter path comes first. Only paths equal apart from case
  // reach the raw byte comparison, which puts upper case first: "A.pdf" sorts before "a.pdf".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

// A file without a work file compares as an empty path; the static string keeps the returned
// reference valid after the call.
const std::string& PathOf(const CDocWorkFile& f) {
  static const std::string none;
  return f.workFile ? f.workFile->path : none;
}

// The identity of a document work file: the same canonical path, byte for
// byte, shown the same way (a colourless file is shown one way only).
bool SameFile(const CDocWorkFile& f, const std::string& canonical, int separated) {
  // The separated argument is normalised to 0 or 1, so any non-zero value the caller passes
  // matches a separated file.
  return PathOf(f) == canonical && (f.separated == (separated ? 1 : 0) || f.colourless);
}

// Page elements of a document work file, on every layout and the
// pasteboard, let go of it (attach false) or bind it again (true): a file
// that leaves the document must not stay in use through elements that
// still point into its pages.
void RebindPageElements(const std::vector<std::unique_ptr<CPageLayout>>& layouts, const CElementRefList& pasteboard,
                        std::uint32_t id, bool attach) {
  // Only page elements that show this document work file id are touched; elements of other kinds
  // fail the dynamic_cast and are passed over.
  auto visit = [&](const CElementRefList& list) {
    for (const ElementRef& e : list) {
      auto* page = dynamic_cast<CPageElement*>(e.get());
      if (!page || !page->ShowsDocWorkFile(id)) continue;
      if (attach)
        page->AttachSource();
      else
        page->DetachSource();
    }
  };
  for (const auto& layout : layouts) {
    visit(layout->OwnElements());
    // Colours are recomputed once the layout's elements are rebound. Pasteboard elements are never
    // merged into a layout's colour records, so the pasteboard needs no recomputation.
    layout->UpdatePlateColors();
  }
  visit(pasteboard);
}

}  // namespace

// Each document default is read once from the stored settings, when the set is constructed.
CPageLayoutSet::CPageLayoutSet()
    : gutter(settings::LayoutDefaultGutter.Get()),
      defaultRotation(settings::LayoutDefaultRotation.Get()),
      defaultXMirroring(settings::LayoutDefaultXmirroring.Get()),
      defaultYMirroring(settings::LayoutDefaultYmirroring.Get()),
      defaultInverting(settings::LayoutDefaultInverting.Get()),
      defaultTransparency(settings::LayoutDefaultTransparency.Get()),
      defaultSizeType(settings::LayoutDefaultSizeType.Get()),
      defaultSizeCorrection(settings::LayoutDefaultSizeCorrection.Get()),
      defaultScalingX(settings::LayoutDefaultScalingX.Get()),
      defaultScalingY(settings::LayoutDefaultScalingY.Get()) {}

// The current layout is cleared first, through SetCurrentLayout(-1). That unlocks the previews of
// its own elements and of the pasteboard while the layouts still exist. The layouts and the
// pasteboard are released last.
CPageLayoutSet::~CPageLayoutSet() {
  SetCurrentLayout(-1, nullptr, 1);
  job_.reset();
  aliases.clear();
  selection_.single.Release();
  anchors_.clear();
  globalScreens_.clear();
  vGuides_.clear();
  hGuides_.clear();
  imageMarkFiles_.clear();
  imageMarkUses_.clear();
  workFiles_.clear();
  layouts_.clear();
  pasteboard_.RemoveAll();
}

// ---- Layouts ----

int CPageLayoutSet::AddLayout(std::unique_ptr<CPageLayout> layout) {
  // The layout is taken as it was constructed; the return value is its new index, the count minus
  // one.
  layouts_.push_back(std::move(layout));
  return static_cast<int>(layouts_.size()) - 1;
}

CPageLayout* CPageLayoutSet::InsertLayout(int index, double width, double height, CPageLayout* sourceSheet) {
  const int count = GetLayoutCount();
  // The index is clamped to 0..count, so a negative index inserts first and any index past the end
  // appends.
  const int at = index < 0 ? 0 : std::min(index, count);
  auto layout = std::make_unique<CPageLayout>(width, height, sourceSheet, this);
  CPageLayout* made = layout.get();
  layouts_.insert(layouts_.begin() + at, std::move(layout));
  // Without a current layout there is no index to shift (-1 stays -1).
  if (current_ && currentIndex_ > index) ++currentIndex_;
  return made;
}

void CPageLayoutSet::RemoveLayoutAt(int index) {
  if (index < 0 || index >= GetLayoutCount()) return;
  if (layouts_[index].get() == current_) {
    // The callers' duty; never leave a dangling current layout behind.
    current_ = nullptr;
    currentIndex_ = -1;
  }
  layouts_.erase(layouts_.begin() + index);
  // A current layout that lay after the removed one moves down one place, so currentIndex_ stays
  // its index in layouts_. A value of -1 is never greater than index, so it stays -1.
  if (currentIndex_ > index) --currentIndex_;
}

void CPageLayoutSet::RemoveAllLayouts() {
  // Each element is removed through RemoveElement, so it is told that it left its layout, and
  // elements of the current layout are unlocked. After that no layout is current, and
  // UpdateSelection, finding no current layout, empties the summary.
  for (const auto& layout : layouts_) {
    // The first element with the first element's id is the first element.
    while (!layout->elements_.IsEmpty()) RemoveElement(layout.get(), layout->elements_[0]->id);
  }
  current_ = nullptr;
  currentIndex_ = -1;
  layouts_.clear();
  UpdateSelection();
}

CPageLayout* CPageLayoutSet::GetLayout(int index) const {
  if (index < 0 || index >= GetLayoutCount()) return nullptr;
  return layouts_[index].get();
}

void CPageLayoutSet::SetCurrentLayout(int index, std::vector<int>* groupList, int capture) {
  // Pasteboard elements are anchored only when a layout is current and the index is not negative;
  // they then keep their side and relative place against the new layout's size. Starting from no
  // layout, or clearing the current one, leaves them where they are.
  const bool anchored = current_ && index >= 0;
  if (anchored) BeginLayoutChange();
  CPageLayout* old = current_;
  current_ = GetLayout(index);
  currentIndex_ = current_ ? index : -1;
  if (current_) {
    // Every switch locks the previews of the new layout's own elements. The pasteboard's previews
    // stay locked while any layout is current, and they change only on a switch from no layout or
    // to none.
    LockPreviews(current_->elements_, true);
    // Pasteboard previews were let go when no layout was current.
    if (!old) LockPreviews(pasteboard_, true);
    // groupList holds triples (element id, old group, new group). With capture 1 the list is first
    // recorded afresh, and each element's new group is applied. With any other capture, a list
    // recorded earlier is replayed and each element's old group is put back.
    if (groupList && capture == 1) RenumberPasteboardGroups(*current_, *groupList);
    if (groupList) {
      // One pass over the pasteboard, however many triples were recorded.
      std::unordered_map<int, int> groupOf;
      // Only whole triples are read: i + 2 < size stops before one or two trailing values. A later
      // triple for the same id overrides an earlier one.
      for (std::size_t i = 0; i + 2 < groupList->size(); i += 3)
        groupOf[(*groupList)[i]] = (*groupList)[i + (capture == 1 ? 2 : 1)];
      for (const ElementRef& e : pasteboard_)
        if (auto it = groupOf.find(e->id); it != groupOf.end()) e->group = it->second;
    }
  }
  // Runs with the new layout already current, so the summary counts only its own elements and the
  // pasteboard.
  UpdateSelection();
  if (old) {
    LockPreviews(old->elements_, false);
    if (!current_) LockPreviews(pasteboard_, false);
  }
  if (anchored) EndLayoutChange();
}

// Each pasteboard group that the layout also uses gets a number of its own
// that neither the layout nor the pasteboard uses, and every element of the
// group follows it: groups neither split nor merge.
void CPageLayoutSet::RenumberPasteboardGroups(CPageLayout& layout, std::vector<int>& groupList) {
  // Elements of group 0 are never renumbered. Example: the layout uses groups 1 and 2 and the
  // pasteboard uses 2 and 3. The pasteboard's group 2 gets 4, the lowest number neither side uses,
  // and each of its elements adds (id, 2, 4) to groupList.
  groupList.clear();
  std::set<int> ownGroups, used;
  for (const ElementRef& e : layout.elements_) ownGroups.insert(e->group);
  used = ownGroups;
  for (const ElementRef& e : pasteboard_) used.insert(e->group);
  std::vector<std::pair<int, int>> renumbered;  // (old, new)
  int next = 1;
  // Only the triples are recorded here; the elements' groups are changed afterwards by
  // SetCurrentLayout.
  for (const ElementRef& e : pasteboard_) {
    if (e->group == 0 || !ownGroups.count(e->group)) continue;
    // Each old group gets one new number, however many pasteboard elements share it.
    auto it = std::find_if(renumbered.begin(), renumbered.end(), [&](auto& p) { return p.first == e->group; });
    if (it == renumbered.end()) {
      while (used.count(next)) ++next;
      // The new number is marked as used, so no later group can take it; next only grows, so the
      // search never restarts from 1.
      used.insert(next);
      renumbered.emplace_back(e->group, next);
      it = renumbered.end() - 1;
    }
    groupList.insert(groupList.end(), {e->id, it->first, it->second});
  }
}

// On failure the previous job and layoutType are kept. Only a job that was made replaces the old
// one and marks the set as a job document.
bool CPageLayoutSet::CreateJob() {
  std::unique_ptr<ImpositionJobInterface> job = MakeImpositionJob(*this);
  if (!job) return false;
  job_ = std::move(job);
  layoutType = kJobDocument;
  return true;
}

void CPageLayoutSet::LockPreviews(const CElementRefList& list, bool lock) {
  for (const ElementRef& e : list) lock ? e->LockPreview() : e->UnlockPreview();
}

// ---- Elements ----

long CPageLayoutSet::FindIn(const CElementRefList& list, int id) const {
  // Linear search by id; the first match wins, and -1 means the id is not in the list.
  for (std::size_t i = 0; i < list.GetCount(); ++i)
    if (list[i]->id == id) return static_cast<long>(i);
  return -1;
}

void CPageLayoutSet::GetPasteboardElements(CElementRefList& list) const {
  list.RemoveAll();
  for (const ElementRef& e : pasteboard_) list.Add(e.get());
}

// Only a negative position appends; any other position is passed straight to Insert. No preview
// locking, selection update or colour update is done here, so callers do those themselves.
void CPageLayoutSet::InsertPasteboardElement(const ElementRef& element, long position) {
  if (!element) return;
  const std::size_t count = pasteboard_.GetCount();
  pasteboard_.Insert(position < 0 ? count : static_cast<std::size_t>(position), element.get());
}

// Nothing happens without a current layout. Otherwise the element is appended on top of the
// current layout's own elements, and UpdatePasteboard then moves it to the pasteboard if its
// bounds lie off the layout.
void CPageLayoutSet::AddElementToCurrent(const ElementRef& element) {
  if (!current_ || !element) return;
  current_->InsertElement(element, false, -1);
  UpdatePasteboard();
  UpdateSelection();
  element->LockPreview();
}

// With a layout given, only that layout's own list is searched. With null, the current layout's
// list is searched first and then the pasteboard. Passing isPasteboard or position asks for a
// report that ReinsertElement can use; only then is the element's source detached and its old
// place written out.
int CPageLayoutSet::RemoveElement(CPageLayout* layout, int id, int* isPasteboard, long* position) {
  CPageLayout* from = layout ? layout : current_;
  const bool report = isPasteboard || position;
  if (from) {
    const long at = FindIn(from->elements_, id);
    if (at >= 0) {
      // Held here until the end: the list's reference may be the last.
      const ElementRef element = from->elements_.At(static_cast<std::size_t>(at));
      // Previews are locked only while an element belongs to the current layout, so only those
      // elements are unlocked here.
      if (from == current_) element->UnlockPreview();
      element->OnRemovedFromLayout();
      if (report) {
        element->DetachSource();
        if (isPasteboard) *isPasteboard = 0;
        if (position) *position = at;
      }
      // The held reference keeps the element alive past RemoveAt, while the selection summary and
      // colours are brought up to date without it.
      from->elements_.RemoveAt(static_cast<std::size_t>(at));
      if (from == current_) UpdateSelection();
      from->UpdatePlateColors();
      return 1;
    }
    // A named layout that lacks the id ends the search; the pasteboard is searched only when no
    // layout was named.
    if (layout) return 0;
  }
  const long at = FindIn(pasteboard_, id);
  if (at < 0) return 0;
  const ElementRef element = pasteboard_.At(static_cast<std::size_t>(at));
  element->UnlockPreview();
  if (report) {
    element->DetachSource();
    if (isPasteboard) *isPasteboard = 1;
    if (position) *position = at;
  }
  pasteboard_.RemoveAt(static_cast<std::size_t>(at));
  UpdateSelection();
  return 1;
}

// Takes the isPasteboard flag and position that a reporting RemoveElement gave. The source is
// attached again, and an element going back into the own list gets its colours merged through
// CPageLayout::InsertElement.
void CPageLayoutSet::ReinsertElement(const ElementRef& element, int isPasteboard, long position) {
  if (!element) return;
  element->AttachSource();
  // Without a current layout there is only the pasteboard to go back to.
  if (current_)
    current_->InsertElement(element, isPasteboard != 0, position);
  else
    InsertPasteboardElement(element, position);
  UpdateSelection();
  element->LockPreview();
}

// Searches the current layout's own elements, then the pasteboard; an id that lives only on
// another layout is not found.
CLayoutElement* CPageLayoutSet::FindElement(int id) const {
  if (current_) {
    const long at = FindIn(current_->elements_, id);
    if (at >= 0) return current_->elements_[static_cast<std::size_t>(at)];
  }
  const long at = FindIn(pasteboard_, id);
  return at >= 0 ? pasteboard_[static_cast<std::size_t>(at)] : nullptr;
}

// Only the flag changes; callers must run UpdateSelection afterwards for the summary to follow.
int CPageLayoutSet::SetElementSelected(int id, int state) {
  CLayoutElement* e = FindElement(id);
  if (!e) return 0;
  e->selected = state;
  return 1;
}

// Walks the current layout's own elements, then the pasteboard. sizeType stays -1 when no selected
// element has a size type, or when two of them differ: types 3 and 3 give 3, while 3 and 5 give
// -1.
void CPageLayoutSet::UpdateSelection() {
  SelectionSummary& s = selection_;
  s.count = 0;
  s.lockedCount = 0;
  s.bounds = DRect::Empty();
  s.sizeType = -1;
  if (current_) {
    bool sizeTypeSeen = false;
    auto visit = [&](const ElementRef& e) {
      if (!e->selected) return;
      ++s.count;
      if (e->locked) ++s.lockedCount;
      // single follows the selected elements as they are met, and it is kept only if the count
      // ends at 1.
      if (s.single.get() != e.get()) s.single = e;
      DRect b = DRect::Empty();
      e->GetBox(kBoundsBox, b);
      s.bounds.Union(b);
      if (e->hasSizeType) {
        const int t = e->GetSizeType();
        if (!sizeTypeSeen)
          s.sizeType = t;
        else if (t != s.sizeType)
          s.sizeType = -1;
        sizeTypeSeen = true;
      }
    };
    for (const ElementRef& e : current_->elements_) visit(e);
    for (const ElementRef& e : pasteboard_) visit(e);
  }
  // lockState is 0 when no selected element is locked (an empty selection included), 1 when all of
  // them are locked, and 2 for a mix.
  s.lockState = s.lockedCount == 0 ? 0 : s.lockedCount == s.count ? 1 : 2;
  if (s.count != 1) s.single.Release();
}

// The pasteboard is searched first, and each list from its end: later entries lie higher, and
// pasteboard elements count as lying above the layout's own.
CLayoutElement* CPageLayoutSet::TopSelectedElement() const {
  if (!current_) return nullptr;
  const CElementRefList* lists[] = {&pasteboard_, &current_->elements_};
  for (const CElementRefList* list : lists)
    for (std::size_t i = list->GetCount(); i-- > 0;)
      if ((*list)[i]->selected) return (*list)[i];
  return nullptr;
}

// Own elements that no longer touch the layout leave it. Then the pasteboard, followed by those
// leavers, is checked for elements that touch it. The leavers fail the same test again, so they
// land on top of the pasteboard in their old order, while elements that join the layout go above
// those that stayed. Returns 1 when anything moved.
int CPageLayoutSet::UpdatePasteboard() {
  if (!current_) return 0;
  CPageLayout& layout = *current_;
  const double w = layout.width_, h = layout.height_;
  // Both passes rebuild the lists instead of erasing entries one by one,
  // so a pass stays linear however many elements move.
  CElementRefList own, board, left;  // left: in order, after the pasteboard
  bool moved = false;
  for (const ElementRef& e : layout.elements_) {
    if (TouchesLayout(*e, w, h)) {
      own.Add(e.get());
      continue;
    }
    e->OnRemovedFromLayout();
    left.Add(e.get());
    moved = true;
  }
  auto second = [&](const ElementRef& e) {
    if (!TouchesLayout(*e, w, h)) {
      board.Add(e.get());
      return;
    }
    e->OnAddedToLayout(&layout);
    own.Add(e.get());
    moved = true;
  };
  for (const ElementRef& e : pasteboard_) second(e);
  for (const ElementRef& e : left) second(e);
  layout.elements_ = std::move(own);
  pasteboard_ = std::move(board);
  layout.UpdatePlateColors();
  return moved ? 1 : 0;
}

// Puts back a saved order of the two lists. It is accepted only when the totals match and every
// element given is present now and named once. Together, these checks mean the given lists hold
// exactly the present elements. Elements that change lists are told so.
bool CPageLayoutSet::RestoreListOrder(const std::vector<ElementRef>& own, const std::vector<ElementRef>& pasteboard) {
  if (!current_) return false;
  CPageLayout& layout = *current_;
  if (own.size() + pasteboard.size() != layout.elements_.GetCount() + pasteboard_.GetCount()) return false;
  std::unordered_set<const CLayoutElement*> nowOwn, nowBoard;
  for (const ElementRef& e : layout.elements_) nowOwn.insert(e.get());
  for (const ElementRef& e : pasteboard_) nowBoard.insert(e.get());
  // Every element once, and each of them one that is there now.
  std::unordered_set<const CLayoutElement*> seen;
  for (const auto* list : {&own, &pasteboard})
    for (const ElementRef& e : *list)
      if (!e || !seen.insert(e.get()).second || (!nowOwn.count(e.get()) && !nowBoard.count(e.get()))) return false;
  CElementRefList ownList, boardList;
  for (const ElementRef& e : own) {
    if (nowBoard.count(e.get())) e->OnAddedToLayout(&layout);
    ownList.Add(e.get());
  }
  for (const ElementRef& e : pasteboard) {
    if (nowOwn.count(e.get())) e->OnRemovedFromLayout();
    boardList.Add(e.get());
  }
  layout.elements_ = std::move(ownList);
  pasteboard_ = std::move(boardList);
  layout.UpdatePlateColors();
  UpdateSelection();
  return true;
}

// Each pasteboard centre is assigned to a side by diagonal regions (0 above, 1 right, 2 below, 3
// left). It is recorded as its distance outside that edge and its fraction along the edge, with
// the edge extended by that distance at both ends.
void CPageLayoutSet::BeginLayoutChange() {
  anchors_.clear();
  if (!current_) return;
  const double W = current_->width_, H = current_->height_;
  for (const ElementRef& e : pasteboard_) {
    double cx, cy;
    PlacedCentre(*e, cx, cy);
    PasteboardAnchor a;
    // Example: W 200, H 300, centre (100, -20). This gives side 0, distance 20, and fraction (100
    // + 20) / (200 + 40) = 0.5. After a resize to W 400, EndLayoutChange puts the centre at x 0.5
    // * 440 - 20 = 200, still 20 above the top edge.
    if (cy < 0 && cy <= cx && cy <= W - cx) {
      a = {0, -cy, 0};
      a.fraction = Fraction(cx + a.distance, W + 2 * a.distance);
    } else if (cx > W && cy > W - cx && cy <= cx - W + H) {
      a = {1, cx - W, 0};
      a.fraction = Fraction(cy + a.distance, H + 2 * a.distance);
    } else if (cy > H && cy > H - cx && cy > cx - W + H) {
      a = {2, cy - H, 0};
      a.fraction = Fraction(cx + a.distance, W + 2 * a.distance);
    } else {
      a = {3, -cx, 0};
      a.fraction = Fraction(cy + a.distance, H + 2 * a.distance);
    }
    // anchors_ is matched with pasteboard_ by index, so the pasteboard must keep its order until
    // EndLayoutChange.
    anchors_.push_back(a);
  }
}

void CPageLayoutSet::EndLayoutChange() {
  if (current_) {
    const double W = current_->width_, H = current_->height_;
    // Only the shorter of the two lists is walked, so pasteboard elements beyond the recorded
    // anchors stay where they are.
    const std::size_t n = std::min(anchors_.size(), pasteboard_.GetCount());
    for (std::size_t k = 0; k < n; ++k) {
      const PasteboardAnchor& a = anchors_[k];
      const double d = a.distance, f = a.fraction;
      double tx, ty;
      switch (a.side) {
        case 0: tx = f * (W + 2 * d) - d, ty = -d; break;
        case 1: tx = W + d, ty = f * (H + 2 * d) - d; break;
        case 2: tx = f * (W + 2 * d) - d, ty = H + d; break;
        default: tx = -d, ty = f * (H + 2 * d) - d; break;
      }
      double cx, cy;
      PlacedCentre(*pasteboard_[k], cx, cy);
      pasteboard_[k]->Move(tx - cx, ty - cy);
    }
  }
  // The anchors are cleared even without a current layout, so a later EndLayoutChange can never
  // reuse stale ones.
  anchors_.clear();
}

// ---- Document work files ----

DocWorkFileRef CPageLayoutSet::AddWorkFile(const std::string& path, std::uint32_t id, int separated, int* error) {
  // The code from OpenWorkFile is reported through error when one is given; nothing is added when
  // the code is non-zero.
  CWorkFile* file = nullptr;
  const int code = OpenWorkFile(path, file);
  if (error) *error = code;
  if (code != 0 || !file) return nullptr;
  DocWorkFileRef added(new CDocWorkFile(file, id, separated));
  const std::string& key = PathOf(*added);
  // workFiles_ stays sorted by ComparePaths. For an equal path, an unseparated file goes before
  // the first entry with that path, and a separated one goes after all of them.
  auto at = std::find_if(workFiles_.begin(), workFiles_.end(), [&](const DocWorkFileRef& f) {
    const int c = ComparePaths(PathOf(*f), key);
    if (c != 0) return c > 0;
    // The same path: a file not shown separated goes first, a separated
    // one after the others.
    return added->separated == 0;
  });
  workFiles_.insert(at, added);
  // Elements of a file that comes back (undo of a removal) show it again.
  RebindPageElements(layouts_, pasteboard_, id, true);
  return added;
}

// Every entry with the id is dropped, then the page elements that show it are detached; the
// elements themselves stay in their lists.
void CPageLayoutSet::RemoveWorkFile(std::uint32_t id) {
  std::erase_if(workFiles_, [&](const DocWorkFileRef& f) { return f->id == id; });
  RebindPageElements(layouts_, pasteboard_, id, false);
}

DocWorkFileRef CPageLayoutSet::FindDocWorkFile(std::uint32_t id) const {
  for (const DocWorkFileRef& f : workFiles_)
    if (f->id == id) return f;
  return nullptr;
}

DocWorkFileRef CPageLayoutSet::FindDocWorkFileByPath(const std::string& path, int separated) const {
  // The path is made canonical once and then compared byte for byte, unlike the case-folded sort
  // order; the first match in sorted order is returned.
  const std::string canonical = CanonicalWorkFilePath(path);
  for (const DocWorkFileRef& f : workFiles_)
    if (SameFile(*f, canonical, separated)) return f;
  return nullptr;
}

CDocWorkPage* CPageLayoutSet::GetDocWorkPage(std::uint32_t id, long n) const {
  const DocWorkFileRef f = FindDocWorkFile(id);
  // n counts from 0; a missing file, or an index outside 0..PageCount-1, gives null.
  if (!f || n < 0 || static_cast<std::size_t>(n) >= f->PageCount()) return nullptr;
  return f->Page(static_cast<std::size_t>(n));
}

// ---- Image-mark files ----

DocWorkFileRef CPageLayoutSet::AcquireImageMarkFile(const std::string& path, std::uint32_t id, int separated) {
  // Image-mark files are kept apart from the work files and counted by use. Acquiring a file that
  // SameFile matches adds one use and returns the shared entry. Only the first acquisition opens
  // the file, under the id given at that time.
  const std::string canonical = CanonicalWorkFilePath(path);
  for (std::size_t i = 0; i < imageMarkFiles_.size(); ++i) {
    if (SameFile(*imageMarkFiles_[i], canonical, separated)) {
      ++imageMarkUses_[i];
      return imageMarkFiles_[i];
    }
  }
  CWorkFile* file = nullptr;
  // A failed open returns null and records nothing.
  if (OpenWorkFile(path, file) != 0 || !file) return nullptr;
  DocWorkFileRef added(new CDocWorkFile(file, id, separated));
  imageMarkFiles_.push_back(added);
  imageMarkUses_.push_back(1);
  return added;
}

// Drops one use of the first entry with the id. At zero, both parallel vectors lose that index
// together, so they stay aligned. An id not held is ignored.
void CPageLayoutSet::ReleaseImageMarkFile(std::uint32_t id) {
  for (std::size_t i = 0; i < imageMarkFiles_.size(); ++i) {
    if (imageMarkFiles_[i]->id != id) continue;
    if (--imageMarkUses_[i] <= 0) {
      imageMarkFiles_.erase(imageMarkFiles_.begin() + static_cast<std::ptrdiff_t>(i));
      imageMarkUses_.erase(imageMarkUses_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

int CPageLayoutSet::GetImageMarkUseCount(std::uint32_t id) const {
  for (std::size_t i = 0; i < imageMarkFiles_.size(); ++i)
    if (imageMarkFiles_[i]->id == id) return imageMarkUses_[i];
  return 0;
}

// ---- Screens ----

void CPageLayoutSet::ReplaceGlobalScreen(const CScreen& screen) {
  // Only a global screen that FindScreen matches is replaced; a screen with no match is not added.
  if (CScreen* own = FindScreen(screen, globalScreens_)) *own = screen;
}

void CPageLayoutSet::ReplaceWorkFileScreen(std::uint32_t id, const CScreen& screen) {
  if (DocWorkFileRef f = FindDocWorkFile(id)) f->SetScreen(screen);
}

// Global screens are kept only in mode 1. replacements is one flat list consumed in work-file
// order, two values per screen. Example: with files of 2 and 1 screens and six values, the first
// file takes values 0 to 3 and the second takes 4 and 5. A short list gives the later files fewer
// values or none.
void CPageLayoutSet::SetScreenMode(int mode, const ScreenList& screens, const std::vector<double>& replacements) {
  screenMode_ = mode;
  globalScreens_.clear();
  if (mode == 1) globalScreens_ = screens;
  std::size_t offset = 0;
  for (const DocWorkFileRef& f : workFiles_) {
    if (offset >= replacements.size()) break;
    const std::size_t n = std::min(2 * f->screens.size(), replacements.size() - offset);
    f->SetScreenReplacements(std::vector<double>(replacements.begin() + static_cast<std::ptrdiff_t>(offset),
                                                 replacements.begin() + static_cast<std::ptrdiff_t>(offset + n)));
    offset += n;
  }
}

// Starts from the global screens and inserts each work file's screens in sorted order, with their
// replacements zeroed unless kept. Every screen that matches a global one then takes that global
// screen's replacement frequency and angle.
void CPageLayoutSet::CollectScreens(ScreenList& list, bool keepReplacements) const {
  list = globalScreens_;
  for (const DocWorkFileRef& f : workFiles_) {
    for (CScreen s : f->screens) {
      if (!keepReplacements) s.replacementFrequency = s.replacementAngle = 0;
      InsertScreenSorted(s, list);
    }
  }
  for (CScreen& s : list) {
    if (const CScreen* global = FindScreen(s, globalScreens_)) {
      s.replacementFrequency = global->replacementFrequency;
      s.replacementAngle = global->replacementAngle;
    }
  }
}

// The global list becomes the collected list, so the work files' screens become global screens as
// well.
void CPageLayoutSet::RebuildGlobalScreens(bool keepReplacements) {
  ScreenList list;
  CollectScreens(list, keepReplacements);
  globalScreens_ = std::move(list);
}

// ---- Guides and colours ----

void CPageLayoutSet::SetGuidelines(const std::vector<double>& vertical, const std::vector<double>& horizontal) {
  // Stored as given; neither list is sorted or cleared of duplicates here.
  vGuides_ = vertical;
  hGuides_ = horizontal;
}

// Merges each layout's names into names, skipping any name already present under a case-blind
// comparison. The first spelling met wins, and names the caller put in beforehand count too.
void CPageLayoutSet::CollectPlateColors(std::vector<std::string>& names, bool useAliases) const {
  for (const auto& layout : layouts_) {
    std::vector<std::string> own;
    layout->CollectPlateColors(own, useAliases);
    for (const std::string& n : own)
      if (std::none_of(names.begin(), names.end(), [&](const std::string& have) { return EqualNamesNoCase(have, n); }))
        names.push_back(n);
  }
}

// Non-zero when some layout's composite colour, read without aliases, is a plate list; a
// separation list does not count.
int CPageLayoutSet::HasPlateLists() const {
  for (const auto& layout : layouts_) {
    CPlateColor c;
    layout->GetPlateColor(c, false, true);
    if (c.kind == CPlateColor::kPlateList) return 1;
  }
  return 0;
}

}  // namespace tessel
