// The edit for a length: it holds millimetres and shows them in the current
// measurement unit with a fixed number of decimals ("12.50 mm"), or as a
// named value beyond its range. What is typed is read, rounded, converted
// and clamped when the value is asked for, and shown again normalised. A
// small up-down button beside it (UnitSpin) and the Up and Down keys step
// the value; Shift makes the step ten units, Ctrl a tenth.
//
// Owners hear of changes through Notified: kSpinStep after a step,
// kEnterCommit after Enter (with the option UnitText::kEnterCommits) and
// kFocusCommit when the focus leaves, each only for a value that differs
// from the last one committed.
#pragma once

#include <QLineEdit>
#include <QPointer>

#include "tessel/app/controls/UnitText.h"

namespace tessel {

class MeasureUnits;
class UnitSpin;

class UnitEdit : public QLineEdit {
  Q_OBJECT

public:
  static constexpr int kSpinStep = -2;
  static constexpr int kEnterCommit = -4;
  static constexpr int kFocusCommit = -8;

  explicit UnitEdit(QWidget* parent = nullptr);
  ~UnitEdit() override;

  // Binds the units (null: a plain number), sets the range in millimetres
  // and the decimals, empties the name lists, makes the minimum the default
  // value and keeps the options. The first call makes the spin, beside the
  // edit in its parent.
  void Setup(double minimum, double maximum, int decimals, const MeasureUnits* units, int options = 0);
  // Shows a value in millimetres; UnitText::kNoValue empties the text. The
  // text is only replaced when it differs. The value shown counts as
  // committed.
  void SetValue(double millimetres);
  // Reads the text, shows it normalised and returns the value in `unit` of
  // the bound table (0 millimetres); UnitText::kNoValue for no value.
  double GetValue(int unit = 0);

  // The spin first, then the edit.
  void EnableWindow(bool enable);
  void ShowWindow(bool show);
  void setVisible(bool visible) override;

  UnitSpin* GetSpin() const;
  // Makes this edit the spin's buddy again; returns the previous buddy.
  UnitEdit* AttachSpin();

  // Not changeable: typing, editing and spin steps do nothing and nothing
  // is notified; the text can still be selected and copied. The edit then
  // looks read-only (the window's colour behind its text), its spin is
  // disabled (drawn and deaf as a disabled edit's) and its tooltip is
  // `why`; changeable again, it gets its own look, spin and tooltip back.
  void SetChangeable(bool changeable, const QString& why = {});
  bool Changeable() const { return changeable_; }

  // The names below and above the range, the options and the default value.
  UnitText& Rules() { return rules_; }
  const UnitText& Rules() const { return rules_; }

  // One spin step: -1 up (a larger value), +1 down.
  void Step(int delta, Qt::KeyboardModifiers modifiers);

  // Wide enough for the widest text the edit shows: the ends of its range
  // in the current unit and its named values (a value typed beyond the
  // range shows clamped, so nothing wider ever appears).
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Those texts.
  QStringList WidestTexts() const;

  int LastNotificationCode() const { return lastCode_; }
  double LastCommittedValue() const { return lastCommitted_; }

Q_SIGNALS:
  void Notified(int code);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void Notify(int code);
  void PlaceSpin();
  // The spin takes steps while the edit is enabled and changeable.
  void EnableSpin();
  // Shows the value without counting it as committed.
  void ShowText(double millimetres);

  UnitText rules_;
  QPointer<UnitSpin> spin_;
  bool changeable_ = true;
  QString ownToolTip_;  // the tooltip while changeable
  double lastCommitted_;
  int lastCode_ = 0;
};

}  // namespace tessel
