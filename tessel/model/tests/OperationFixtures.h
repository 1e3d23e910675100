// A document for operation tests, and a snapshot of everything operations
// may change, compared exactly (numbers in their shortest exact form).
//
// The document: layout 0 (200 x 100, current) with two elements, layout 1
// (300 x 150) with one element and a page of the plain work file, layout 2
// (100 x 50) empty; two pasteboard elements placed so that their anchors
// lie halfway along an edge at every layout size used (every coordinate
// stays a short binary fraction); guides, a gutter, every page fixture's
// work file, and a replacement on the plain file's screen.
#pragma once

#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "tessel/model/LayoutDocument.h"
#include "tessel/model/PageElement.h"
#include "tessel/model/PageLayout.h"
#include "tessel/model/tests/LayoutTestElement.h"
#include "tessel/model/tests/PageElementFixtures.h"
#include "tessel/model/tests/RecordingUiSink.h"

namespace tessel::test {

struct ModelSnapshot {
  std::vector<std::string> rows;
  bool operator==(const ModelSnapshot&) const = default;
};

inline void PrintTo(const ModelSnapshot& s, std::ostream* os) {
  for (const std::string& r : s.rows) *os << "\n  " << r;
}

inline std::string Num(double v) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

inline std::string Box(const DRect& b) {
  return "(" + Num(b.x0) + " " + Num(b.y0) + " " + Num(b.x1) + " " + Num(b.y1) + ")";
}

inline std::string TransformRow(const CPlacementTransform& t) {
  return " tr " + std::to_string(t.orientation) + " " + std::to_string(t.xMirror) + " " + std::to_string(t.yMirror) +
         " " + Num(t.xScale) + " " + Num(t.yScale) + " " + std::to_string(t.invert);
}

inline std::string ElementRow(const CLayoutElement& e) {
  DRect placed = DRect::Empty(), bounds = DRect::Empty();
  e.GetBox(kPlacedBox, placed);
  e.GetBox(kBoundsBox, bounds);
  const auto* page = dynamic_cast<const CPageElement*>(&e);
  return "  element " + std::to_string(e.id) + " " + Box(placed) + " " + Box(bounds) + " code " +
         std::to_string(e.GetTransform().GetOrientationCode()) + TransformRow(e.GetTransform()) + " size " +
         std::to_string(e.GetSizeType()) + " " + Num(e.GetSizeCorrection()) +
         (page ? " crop " + Box(page->GetCropRect()) : "") + " group " + std::to_string(e.group) +
         (e.selected ? " selected" : "") + (e.locked ? " locked" : "") + (e.transparent ? " transparent" : "") +
         (e.IsUnavailable() ? " unavailable" : "");
}

inline std::string ScreensRow(const ScreenList& screens) {
  std::string row;
  for (const CScreen& s : screens)
    row += " [" + s.name + " " + Num(s.frequency) + " " + Num(s.angle) + " -> " + Num(s.replacementFrequency) + " " +
           Num(s.replacementAngle) + "]";
  return row;
}

inline ModelSnapshot Snapshot(const CPageLayoutSet& set) {
  ModelSnapshot s;
  for (int i = 0; i < set.GetLayoutCount(); ++i) {
    const CPageLayout* layout = set.GetLayout(i);
    s.rows.push_back("layout " + std::to_string(i) + " " + Num(layout->GetWidth()) + " x " + Num(layout->GetHeight()) +
                     (layout->name.empty() ? "" : " named " + layout->name) +
                     (i == set.GetCurrentLayoutIndex() ? " current" : ""));
    for (const ElementRef& e : layout->OwnElements()) s.rows.push_back(ElementRow(*e));
  }
  s.rows.push_back("pasteboard");
  for (const ElementRef& e : set.Pasteboard()) s.rows.push_back(ElementRow(*e));
  std::string guides = "guides";
  for (double g : set.VerticalGuides()) guides += " v" + Num(g);
  for (double g : set.HorizontalGuides()) guides += " h" + Num(g);
  s.rows.push_back(guides);
  s.rows.push_back("origin " + Num(set.originX) + " " + Num(set.originY) + " gutter " + Num(set.gutter));
  s.rows.push_back("defaults " + std::to_string(set.defaultRotation) + " " + std::to_string(set.defaultXMirroring) +
                   " " + std::to_string(set.defaultYMirroring) + " " + std::to_string(set.defaultInverting) + " " +
                   std::to_string(set.defaultTransparency) + " " + std::to_string(set.defaultSizeType) + " " +
                   Num(set.defaultSizeCorrection) + " " + Num(set.defaultScalingX) + " " + Num(set.defaultScalingY));
  s.rows.push_back("screen mode " + std::to_string(set.GetScreenMode()) + ScreensRow(set.GlobalScreens()));
  for (const DocWorkFileRef& f : set.WorkFiles())
    s.rows.push_back("file " + std::to_string(f->id) + " " + std::to_string(f->separated) + ScreensRow(f->screens));
  return s;
}

struct OperationDocument {
  RecordingUiSink sink;
  CDocumentTESSEL doc{sink};
  PageFixtures files;
  CPageLayoutSet& set = doc.GetLayoutSet();

  // Element ids: 1 and 2 on layout 0, 3 and the page 4 on layout 1, 5 and 6
  // on the pasteboard.
  OperationDocument() {
    set.InsertLayout(0, 200, 100, nullptr);
    set.InsertLayout(1, 300, 150, nullptr);
    set.InsertLayout(2, 100, 50, nullptr);
    files.AddAll(set);
    CPageLayout* l0 = set.GetLayout(0);
    CPageLayout* l1 = set.GetLayout(1);
    Put(l0, 1, 10, 20, 30, 10)->selected = 1;
    Put(l0, 2, 150, 60, 40, 30)->group = 3;
    Put(l1, 3, 0, 0, 50, 25)->group = 3;
    PageElementValues v;
    v.x = 100;
    v.y = 10;
    l1->InsertElement(ElementRef(new CPageElement(&set, PageFixtures::plainId, 0, 4, v)), false, -1);
    Put(nullptr, 5, -30, 45, 20, 10);             // centre (-20, 50): left of the layout, halfway down
    Put(nullptr, 6, 90, -45, 20, 10)->group = 3;  // centre (100, -40): above, halfway along
    set.SetCurrentLayout(0, nullptr, 1);
    set.SetGuidelines({50, 120.5}, {25});
    set.gutter = 5;
    CScreen replaced = set.FindDocWorkFile(PageFixtures::plainId)->screens.at(0);
    replaced.replacementFrequency = 120;
    replaced.replacementAngle = 15;
    set.ReplaceWorkFileScreen(PageFixtures::plainId, replaced);
    set.UpdateSelection();
    sink.calls.clear();
  }

  LayoutTestElement* Put(CPageLayout* layout, int id, double x, double y, double w, double h) {
    auto* e = new LayoutTestElement(id, x, y, w, h);
    layout ? layout->InsertElement(ElementRef(e), false, -1) : set.InsertPasteboardElement(ElementRef(e), -1);
    return e;
  }
};

}  // namespace tessel::test
