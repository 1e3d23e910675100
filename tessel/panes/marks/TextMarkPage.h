#pragma once

#include "tessel/panes/marks/BlockMarkPage.h"

class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace tessel {

// Text labels: the text with its variables, the font size, the quarter
// turn, and on the label itself, drawn as typed, its point that is
// anchored.
class CTextMarkPage final : public BlockMarkPage {
public:
  enum : int { kText = 1122, kAdd = 1177, kFontSize = 1123, kPreview = 1303, kRotation = 1304 };
  // The most characters the text edit holds.
  static constexpr int kMaxText = 999;
  // The variables "Add..." offers: command id, menu text, text inserted.
  struct Variable {
    int command;
    const char* menuText;
    const char* inserted;
  };
  static const Variable kVariables[5];

  explicit CTextMarkPage(CDlgMarkSettings& dialog);
  void SetMark(SheetMark* mark) override;
  void OnControlNotify(int id, int code) override;
  QMenu* AddMenu() const { return addMenu_; }
  // Replaces the selection at the caret by the variable's text (with a
  // blank against a word it would run into), gives the text to the mark
  // and the focus to the edit.
  void InsertVariable(int command);

private:
  // The edit's text to the mark: cut at kMaxText; a text a record cannot
  // carry beeps and puts the mark's text back.
  void StoreText();
  void LoadPreview();

  QPlainTextEdit* text_;
  QPushButton* add_;
  QMenu* addMenu_;
  UnitEdit* fontSize_;
  QComboBox* rotation_;
};

}  // namespace tessel
