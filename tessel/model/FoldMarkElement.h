// A folding mark: a straight dashed line outside the trimmed pages showing
// where the sheet is folded, over a solid white line one and a half times
// as wide.
#pragma once

#include "tessel/model/MarkElement.h"

namespace tessel {

class CFoldMarkElement : public CMarkElement {
public:
  CFoldMarkElement(CPageLayoutSet* owner, int id, double x, double y, double length, double lineWidth, int vertical,
                   int group, int locked, std::vector<std::string> names);

  ElementRef Clone(int id) const override;
  std::string GetSourceName(int mode) const override;
  void GetDeviceBox(int kind, IRect& out, const ViewMapper& mapper) const override;
  void Rotate(int code) override;
  void Write(std::string& out, int indent) const override;
  void WritePdf(CSheetPageWriter& writer) const override;

  // The MRK_FOLD record after its kind keyword.
  static ElementRef Read(CPageLayoutSet* owner, CKeywordReader& reader);

  double length;
  double lineWidth;
  int vertical;
};

}  // namespace tessel
