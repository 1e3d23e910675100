// A document with one current layout and box elements placed by the test,
// their ids taken from the process's id source as the program's are.
#pragma once

#include <string>
#include <vector>

#include "tessel/model/ElementSnapshot.h"
#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/UniqueIds.h"
#include "tessel/model/tests/LayoutTestElement.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel::test {

struct ElementBoard {
  RecordingUiSink sink;
  CDocumentTESSEL doc{sink};
  CPageLayoutSet& set = doc.GetLayoutSet();

  explicit ElementBoard(double width = 500, double height = 300) {
    set.InsertLayout(0, width, height, nullptr);
    set.SetCurrentLayout(0, nullptr, 1);
  }
  CPageLayout& Layout() { return *set.GetCurrentLayout(); }

  // A w x h box at (x, y) on the layout (or the pasteboard, when it lies
  // off the layout); its id.
  int Put(double x, double y, double w, double h, int group = 0, int selected = 0) {
    auto* e = new LayoutTestElement(static_cast<int>(NextUniqueId()), x, y, w, h);
    e->group = group;
    e->selected = selected;
    set.AddElementToCurrent(ElementRef(e));
    return e->id;
  }
  CLayoutElement& At(int id) { return *set.FindElement(id); }

  // Exactly these elements selected.
  void Select(const std::vector<int>& ids) {
    CElementRefList all;
    TakeElementSnapshot(set, all);
    for (const ElementRef& e : all) e->selected = 0;
    for (int id : ids) set.SetElementSelected(id, 1);
    set.UpdateSelection();
  }
  std::vector<int> SelectedIds() const {
    std::vector<int> ids;
    for (const ElementRef& e : SelectedElements(set)) ids.push_back(e->id);
    return ids;
  }
  // The layout's own elements, bottom first.
  std::vector<int> Order() const {
    std::vector<int> ids;
    for (const ElementRef& e : set.GetCurrentLayout()->OwnElements()) ids.push_back(e->id);
    return ids;
  }
  std::vector<int> PasteboardOrder() const {
    std::vector<int> ids;
    for (const ElementRef& e : set.Pasteboard()) ids.push_back(e->id);
    return ids;
  }
  std::string UndoName(int index) const { return doc.GetOperation(index)->GetName(); }
};

}  // namespace tessel::test
