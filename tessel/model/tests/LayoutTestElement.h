// A test element for layouts and layout sets: the geometry of TestElement,
// colours given as a plate colour that the element reports as a page
// element does (the whole colour, or the plate its plate name selects),
// counts of preview locks and source bindings, and a log of the calls a
// layout makes on it.
#pragma once

#include <string>
#include <vector>

#include "pdfio/Stream.h"
#include "tessel/model/PlateColor.h"
#include "tessel/model/SheetPageWriter.h"
#include "tessel/model/tests/TestElement.h"

namespace tessel {

class LayoutTestElement : public TestElement {
public:
  LayoutTestElement(int id, double x, double y, double w, double h, int* deaths = nullptr)
      : TestElement(id, x, y, w, h, deaths) {}

  int GetPlateColors(CPlateColor& out, bool useAliases, bool ignorePlateName) const override {
    out.CopyFrom(colors);
    (void)useAliases;  // layouts ask without aliases and apply the set's themselves
    if (ignorePlateName || plateName.empty()) return 1;
    return out.SelectPlate(plateName);
  }
  void Draw(const ViewMapper& mapper, DrawingContext& dc, ScreenBuffer& pixels, const IRect& update,
            std::span<int> columns) override {
    Log("Draw");
    TestElement::Draw(mapper, dc, pixels, update, columns);
  }
  void WritePdf(CSheetPageWriter& writer) const override {
    Log("WritePdf");
    if (!separation.empty()) {
      const double cmyk[4] = {0, 1, 0.5, 0};
      writer.SetSeparationColor(separation.c_str(), cmyk);
      writer.SetOverprint(true);
    }
    const std::string box = "10 10 100 50 re f\n";
    writer.Content().WriteString(box.c_str());
    if (!separation.empty()) writer.SetOverprint(false);
  }
  void LockPreview() override { ++previewLocks; }
  void UnlockPreview() override { --previewLocks; }
  int AttachSource() override {
    ++attaches;
    return 1;
  }
  void DetachSource() override { ++detaches; }
  void OnAddedToLayout(CPageLayout* layout) override {
    Log("Added");
    TestElement::OnAddedToLayout(layout);
  }
  void OnRemovedFromLayout() override {
    Log("Removed");
    TestElement::OnRemovedFromLayout();
  }
  int GetSizeType() const override { return sizeTypeForTest; }

  CPlateColor colors;
  std::string separation;  // WritePdf selects this spot colour when set
  int previewLocks = 0;
  int attaches = 0;
  int detaches = 0;
  int sizeTypeForTest = 0;
  std::vector<std::string>* log = nullptr;

private:
  void Log(const char* what) const {
    if (log) log->push_back(std::string(what) + " " + std::to_string(id));
  }
};

}  // namespace tessel
