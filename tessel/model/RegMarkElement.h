// A registration mark: a cross in a circle, printed on every plate so that
// the plates can be aligned. The shape number chosen for it is kept and
// written but every shape prints the same symbol.
#pragma once

#include "tessel/model/MarkElement.h"

namespace tessel {

class CRegMarkElement : public CMarkElement {
public:
  // (x, y) is the top-left corner of the size x size square the target fills.
  CRegMarkElement(CPageLayoutSet* owner, int id, double x, double y, double size, double lineWidth, int shape,
                  int group, int locked, std::vector<std::string> names);

  ElementRef Clone(int id) const override;
  std::string GetSourceName(int mode) const override;
  void Draw(const ViewMapper& mapper, DrawingContext& dc, ScreenBuffer& pixels, const IRect& update,
            std::span<int> columns) override;
  void Write(std::string& out, int indent) const override;
  void WritePdf(CSheetPageWriter& writer) const override;

  // The MRK_REG record after its kind keyword.
  static ElementRef Read(CPageLayoutSet* owner, CKeywordReader& reader);

  double size;
  double lineWidth;
  int shape;
};

}  // namespace tessel
