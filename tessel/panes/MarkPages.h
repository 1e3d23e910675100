// The property pages of the Mark Settings dialog, one per mark kind. A page
// shows its mark's own values, writes each change back at once, and sets up
// the controls all kinds share through the dialog when it is given a mark.
#pragma once

#include <QWidget>

class QLabel;

namespace tessel {

class CDlgMarkSettings;
class SheetMark;
class UnitEdit;

class CMarkPage : public QWidget {
public:
  explicit CMarkPage(CDlgMarkSettings& dialog);
  // Makes `mark` (held by the dialog) the page's mark and shows it.
  virtual void SetMark(SheetMark* mark) = 0;
  SheetMark* Mark() const { return mark_; }

protected:
  CDlgMarkSettings& dialog_;
  SheetMark* mark_ = nullptr;
};

// Crop marks and folding lines: line length, line width and the distance
// from the trim rectangle, in the program's unit.
class CLineMarkPage : public CMarkPage {
public:
  static constexpr double kMaxLength = 99999.99;
  // `firstId` names the three edits in order (1110 crop, 1113 folding).
  CLineMarkPage(CDlgMarkSettings& dialog, int firstId);
  void SetMark(SheetMark* mark) override;
  UnitEdit* Edit(int index) const { return edits_[index]; }

private:
  UnitEdit* edits_[3];
};

class CCropMarkPage final : public CLineMarkPage {
public:
  enum : int { kLineLength = 1110, kLineWidth = 1111, kDistance = 1112 };
  explicit CCropMarkPage(CDlgMarkSettings& dialog) : CLineMarkPage(dialog, kLineLength) {}
};

class CFoldingMarkPage final : public CLineMarkPage {
public:
  enum : int { kLineLength = 1113, kLineWidth = 1114, kDistance = 1115 };
  explicit CFoldingMarkPage(CDlgMarkSettings& dialog) : CLineMarkPage(dialog, kLineLength) {}
};

}  // namespace tessel
