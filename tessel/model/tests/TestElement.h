// A layout element kind for tests: a source of given size whose size types
// select fixed, asymmetric parts of it (as a page element's work-page boxes
// would), and a counter of destructions to watch reference counting.
#pragma once

#include <string>

#include "tessel/model/LayoutElement.h"
#include "tessel/model/KeywordWriter.h"

namespace tessel {

class TestElement : public CLayoutElement {
public:
  TestElement(int id, double x, double y, double w, double h, int* deaths = nullptr)
      : CLayoutElement(nullptr, id), deaths_(deaths) {
    x_ = x;
    y_ = y;
    sourceWidth_ = w;
    sourceHeight_ = h;
    CommitTransform();
    UpdateBoxes();
  }
  ~TestElement() override {
    if (deaths_) ++*deaths_;
  }

  ElementRef Clone(int newId) const override {
    auto* copy = new TestElement(*this);
    copy->id = newId;
    return ElementRef(copy);
  }
  std::string GetSourceName(int) const override { return "test " + std::to_string(id); }
  int IsUnavailable() const override { return unavailable; }
  void Write(std::string& out, int indent) const override {
    KeywordLine line;
    line.Text(std::string(indent, ' ')).Text("BeginElement TEST");
    line.WriteTo(out);
  }
  void WritePdf(CSheetPageWriter&) const override {}

  // Size types 1 to 4 select these parts of a 210 x 297 source; the last
  // reaches past the source's left and bottom edges, so clamping shows.
  void GetSourceBox(int type, DRect& out) const override {
    if (!partsBySizeType) return CLayoutElement::GetSourceBox(type, out);
    switch (type) {
      case 1: out = {10, 20, 150, 250}; break;
      case 2: out = {5, 8, 200, 280}; break;
      case 3: out = {30, 15, 180, 260}; break;
      case 4: out = {-10, 40, 190, 310}; break;
      default: CLayoutElement::GetSourceBox(type, out); break;
    }
  }

  // For tests that set up geometry directly.
  void SetTransform(const CPlacementTransform& t) {
    transform_ = t;
    CommitTransform();
    UpdateBoxes();
  }
  void SetSourceSize(double w, double h) {
    sourceWidth_ = w;
    sourceHeight_ = h;
    UpdateBoxes();
  }

  int unavailable = 0;
  bool partsBySizeType = false;

private:
  TestElement(const TestElement&) = default;
  int* deaths_;
};

}  // namespace tessel
