// The whole content of one layout document: its layouts with the current
// one, the pasteboard (elements lying outside the current layout, shown
// with whichever layout is current), the document's work files and
// image-mark files, the halftone screens, guides, origin, gutter, the
// defaults for new elements, the colour-name aliases, the selection
// summary of the current layout and, for job documents, the imposition job.
// Every editing operation changes it.
//
// Millimetres on the current layout: x to the right, y downward, the
// layout covering 0..width and 0..height. An element lies on the layout
// when its bounds box touches the layout's area, else on the pasteboard.
//
// Ownership: the set owns its layouts, the job, and its lists; elements and
// document work files are counted and live while anyone (a layout, the
// pasteboard, an operation of the undo list, a view) holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessel/model/DRect.h"
#include "tessel/model/DocWorkFile.h"
#include "tessel/model/ImpositionJobInterface.h"
#include "tessel/model/LayoutElement.h"
#include "tessel/model/Screen.h"

namespace tessel {

class CKeywordReader;
class CPageLayout;

// Where a pasteboard element lies relative to the current layout while the
// layout changes: the nearest edge (0 above the top, 1 right of the right
// edge, 2 below the bottom, 3 left of the left edge, chosen by the 45-degree
// diagonals through the corners), the distance outside that edge, and the
// relative position along the edge's span extended by that distance.
struct PasteboardAnchor {
  int side = 0;
  double distance = 0;
  double fraction = 0;
};

// The selected elements of the current layout and its pasteboard.
struct SelectionSummary {
  int count = 0;
  DRect bounds = DRect::Empty();  // union of their bounds boxes
  int lockedCount = 0;
  int lockState = 0;  // 0 none locked, 1 all locked, 2 some
  int sizeType = -1;  // shared by all that have one; -1 when they differ or none has one
  ElementRef single;  // set only while exactly one is selected
};

class CPageLayoutSet {
public:
  // Layout types.
  enum LayoutType : int { kManualDocument = 0, kJobDocument = 1 };

  // A new set: no layouts, no current layout, empty lists, a manual
  // document; gutter and element defaults from the settings.
  CPageLayoutSet();
  // Leaves the current layout first, then destroys the job, and releases
  // everything else.
  ~CPageLayoutSet();
  CPageLayoutSet(const CPageLayoutSet&) = delete;
  CPageLayoutSet& operator=(const CPageLayoutSet&) = delete;

  // ---- Layouts and the current layout. ----

  // Appends an owned layout; returns its position.
  int AddLayout(std::unique_ptr<CPageLayout> layout);
  // Creates a layout of that size and inserts it before the one at `index`
  // (at the front for a negative index, appended past the end). A current
  // index above `index` grows by one. Returns the new layout.
  CPageLayout* InsertLayout(int index, double width, double height, CPageLayout* sourceSheet);
  // Removes and deletes an existing layout (its elements are not told); a
  // current index above it shrinks by one. Callers make another current first.
  void RemoveLayoutAt(int index);
  // Removes every element of every layout, telling each it left, then the
  // layouts; no layout is current afterwards.
  void RemoveAllLayouts();
  int GetLayoutCount() const { return static_cast<int>(layouts_.size()); }
  CPageLayout* GetLayout(int index) const;
  int GetCurrentLayoutIndex() const { return currentIndex_; }
  CPageLayout* GetCurrentLayout() const { return current_; }

  // Makes layout `index` current (-1: none). Pasteboard elements keep
  // their place relative to the nearest layout edge. With `groupList` and
  // capture 1: every pasteboard group that the new layout also uses is
  // renumbered, each to a number of its own that is free on the new layout
  // and the pasteboard, and one (element id, old group, new group) triple
  // per renumbered element is recorded. With capture 0 the recorded
  // triples are restored exactly.
  void SetCurrentLayout(int index, std::vector<int>* groupList, int capture);

  // Makes this a job document with a new job from the registered factory;
  // false (nothing changed) when no imposition engine is registered.
  bool CreateJob();
  ImpositionJobInterface* GetJob() const { return job_.get(); }

  // ---- Elements. ----

  // Empties `list` and fills it with the pasteboard elements in order.
  void GetPasteboardElements(CElementRefList& list) const;
  const CElementRefList& Pasteboard() const { return pasteboard_; }
  // Inserts into the pasteboard before `position` (past the end appends).
  void InsertPasteboardElement(const ElementRef& element, long position);
  // Appends to the current layout, sorts it between layout and pasteboard,
  // updates the selection and locks the element's preview.
  void AddElementToCurrent(const ElementRef& element);
  // Removes the element with unique id `id` from `layout` (null: the
  // current layout) or, failing that for the current layout, from the
  // pasteboard. `isPasteboard` and `position` (both or neither) receive
  // where it was, and then the element's source is detached. 1 when removed.
  int RemoveElement(CPageLayout* layout, int id, int* isPasteboard = nullptr, long* position = nullptr);
  // Puts an element back where RemoveElement reported it (a position past
  // the end appends), attaching its source again.
  void ReinsertElement(const ElementRef& element, int isPasteboard, long position);
  // Sets the selected flag of the element with unique id `id` on the
  // current layout or the pasteboard; 1 when found. Nothing is recomputed.
  int SetElementSelected(int id, int state);
  // The element with unique id `id` on the current layout or the
  // pasteboard, or null.
  CLayoutElement* FindElement(int id) const;

  // Recomputes the selection summary.
  void UpdateSelection();
  const SelectionSummary& Selection() const { return selection_; }
  DRect GetSelectionBounds() const { return selection_.bounds; }
  ElementRef& GetSingleSelectionRef() { return selection_.single; }
  // The top-most selected element (the pasteboard lies above the current
  // layout's own elements, later ones above earlier), however many are
  // selected; null without a current layout or a selected element.
  CLayoutElement* TopSelectedElement() const;

  // Moves elements between the current layout (which must exist) and the
  // pasteboard by their bounds boxes, then recomputes the layout's colours.
  // 1 when any element moved.
  int UpdatePasteboard();
  // Gives the current layout's own list and the pasteboard back the order
  // they had before an edit that may have sent elements across (which
  // UpdatePasteboard puts at the end of the other list): undo then gives
  // back the stacking order too. `own` and `pasteboard` must hold exactly
  // the elements the two lists hold now; otherwise nothing changes and the
  // result is false. Elements that cross are told as UpdatePasteboard
  // tells them.
  bool RestoreListOrder(const std::vector<ElementRef>& own, const std::vector<ElementRef>& pasteboard);
  // Around any change of the current layout's size or identity: Begin
  // anchors each pasteboard element to the nearest edge, End moves it to
  // the same anchor on the layout as it is now.
  void BeginLayoutChange();
  void EndLayoutChange();

  // ---- Document work files (results are new counted references). ----

  // Opens the work file through the shared registry and inserts a new
  // document work file in path order; null (nothing changed) when the file
  // cannot be opened. The same path may be added twice. Page elements of
  // that id (on any layout or the pasteboard) are bound to it again.
  // `error` (when given) receives the work file's PDFIO error code.
  DocWorkFileRef AddWorkFile(const std::string& path, std::uint32_t id, int separated, int* error = nullptr);
  // Takes the file out of the list; its page elements let go of it and are
  // unavailable until a file of that id is added again.
  void RemoveWorkFile(std::uint32_t id);
  DocWorkFileRef FindDocWorkFile(std::uint32_t id) const;
  // The first file at that path (canonical, compared byte for byte) shown
  // with that separated flag; a colourless file matches either flag.
  DocWorkFileRef FindDocWorkFileByPath(const std::string& path, int separated) const;
  CDocWorkPage* GetDocWorkPage(std::uint32_t id, long n) const;
  const std::vector<DocWorkFileRef>& WorkFiles() const { return workFiles_; }
  // The document work file at `index` of the list, for a record being read
  // that places its page `page` (both from 0): the page element's and the
  // run page's. When there is no such file or page the reader fails at its
  // line; a page the file no longer holds (the file changed since the
  // document was saved) is noted first in workFileFault, so that the
  // document's message names the work file, not the document.
  const DocWorkFileRef& PlacedWorkFile(CKeywordReader& reader, int index, int page);

  // ---- Image-mark files, shared by the image marks that show them. ----

  // The file at that path with that flag gets one use more; a new one is
  // opened (null on error) and appended with one use.
  DocWorkFileRef AcquireImageMarkFile(const std::string& path, std::uint32_t id, int separated);
  // One use less; the last use removes the file.
  void ReleaseImageMarkFile(std::uint32_t id);
  const std::vector<DocWorkFileRef>& ImageMarkFiles() const { return imageMarkFiles_; }
  int GetImageMarkUseCount(std::uint32_t id) const;

  // ---- Screens. ----

  // Overwrites the equal global screen (or the equal screen of one work
  // file); nothing for a screen or id that is not there.
  void ReplaceGlobalScreen(const CScreen& screen);
  void ReplaceWorkFileScreen(std::uint32_t id, const CScreen& screen);
  // Mode 1 copies `screens` as the global list (mode 0 empties it); then
  // each work file in list order takes one (frequency, angle) pair of
  // `replacements` per screen.
  void SetScreenMode(int mode, const ScreenList& screens, const std::vector<double>& replacements);
  int GetScreenMode() const { return screenMode_; }
  const ScreenList& GlobalScreens() const { return globalScreens_; }
  // The global screens, then the work files' screens merged in sorted
  // position; every entry equal to a global screen takes its replacement.
  void CollectScreens(ScreenList& list, bool keepReplacements) const;
  void RebuildGlobalScreens(bool keepReplacements);

  // ---- Guides, origin, colours. ----

  void SetGuidelines(const std::vector<double>& vertical, const std::vector<double>& horizontal);
  const std::vector<double>& VerticalGuides() const { return vGuides_; }
  const std::vector<double>& HorizontalGuides() const { return hGuides_; }
  void SetOrigin(double x, double y) {
    originX = x;
    originY = y;
  }
  // The plate names of all layouts, each name once (letter case aside).
  void CollectPlateColors(std::vector<std::string>& names, bool useAliases) const;
  // 1 when some layout's composite colour is a list of plates.
  int HasPlateLists() const;

  // ---- The layout document file (.tsl). ----

  // Reads a whole document into this freshly constructed set. `documentPath`
  // is where the document lies: work files and image marks missing at their
  // stored paths are looked for under their names in its folder, and the
  // set's file name becomes its name and extension. Returns 0, or the line
  // of the first fault, which also goes to errorLine (errorDetail says more
  // when there is more to say than the line). Lines longer than the reader
  // keeps are faults. Read errors of a file reader (std::system_error) are
  // not caught.
  int Read(CKeywordReader& reader, const std::string& documentPath);
  // Appends the whole document, lines ended with CR LF. Pasteboard elements
  // go at the end of the current layout's list (of the first layout when
  // none is current). `leftOut` (when given) receives the number of
  // elements that could not be written: page elements whose work file has
  // left the document, and pasteboard elements of a set without layouts.
  // Throws (std::length_error, std::invalid_argument, std::runtime_error)
  // for a document that cannot be written whole: a token longer than a line
  // the reader keeps, a text no token can carry, a job document without
  // its job. Work files are numbered by position first.
  void Write(std::string& out, int* leftOut = nullptr) const;

  // ---- Values the document file and the operations read and set. ----

  // The full path of the document file last read or saved; empty for a new
  // document.
  std::string documentPath;
  // What the error line's fault was, when the line alone does not say it
  // (a job section no engine reads, a value the model refuses).
  std::string errorDetail;
  // Set by Read when the document's text is whole but a work file it names
  // stopped the reading: the file did not open (`openCode` the failure of
  // its opening, see WorkFileFailureReason), or it no longer holds the page
  // `page` (from 1) that a record places, holding `pageCount` pages now.
  struct WorkFileFault {
    std::string path;
    int openCode = 0;
    int page = 0;
    std::size_t pageCount = 0;
  };
  std::optional<WorkFileFault> workFileFault;

  std::string fileName;
  std::string description;
  int layoutType = kManualDocument;
  int changedImposition = 0;
  double originX = 0, originY = 0;
  double gutter;
  int defaultRotation;
  int defaultXMirroring;
  int defaultYMirroring;
  int defaultInverting;
  int defaultTransparency;
  int defaultSizeType;
  double defaultSizeCorrection;
  double defaultScalingX;
  double defaultScalingY;
  int errorLine = 0;
  // (plate name, alias) pairs as consecutive entries, in file order.
  std::vector<std::string> aliases;
  int pageNumberingMode = 0;
  int nextPageNumber = 0;

private:
  void LockPreviews(const CElementRefList& list, bool lock);
  void RenumberPasteboardGroups(CPageLayout& layout, std::vector<int>& groupList);
  long FindIn(const CElementRefList& list, int id) const;

  CElementRefList pasteboard_;
  std::vector<std::unique_ptr<CPageLayout>> layouts_;
  std::vector<DocWorkFileRef> workFiles_;
  std::vector<DocWorkFileRef> imageMarkFiles_;
  std::vector<int> imageMarkUses_;
  int currentIndex_ = -1;
  CPageLayout* current_ = nullptr;
  std::vector<double> vGuides_;
  std::vector<double> hGuides_;
  int screenMode_ = 0;
  ScreenList globalScreens_;
  std::vector<PasteboardAnchor> anchors_;
  SelectionSummary selection_;
  std::unique_ptr<ImpositionJobInterface> job_;
};

}  // namespace tessel
