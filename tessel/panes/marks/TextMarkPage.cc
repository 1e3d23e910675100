#include "tessel/panes/marks/TextMarkPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>

#include "tessel/app/controls/UnitEdit.h"
#include "tessel/imposition/MarkRecord.h"
#include "tessel/imposition/SheetTextMark.h"
#include "tessel/model/UiSink.h"
#include "tessel/panes/marks/MarkSettingsDlg.h"
#include "tessel/panes/marks/PreviewCtrls.h"

namespace tessel {

const CTextMarkPage::Variable CTextMarkPage::kVariables[5] = {
    {32843, "Sheet &identifier", "$sheet"},  {32811, "Job &name", "$job"},
    {32812, "Sheet &color", "$color"},       {32813, "Creation &date", "$date"},
    {32814, "Creation &time", "$time"},
};

CTextMarkPage::CTextMarkPage(CDlgMarkSettings& dialog) : BlockMarkPage(dialog) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Text:"), this), 0, 0, 1, 2);
  text_ = new QPlainTextEdit(this);
  Keep(text_, kText);
  text_->setTabChangesFocus(true);
  text_->setMaximumHeight(text_->fontMetrics().lineSpacing() * 3 + 12);
  grid->addWidget(text_, 1, 0, 1, 2);
  add_ = new QPushButton(QStringLiteral("Add..."), this);
  Keep(add_, kAdd);
  grid->addWidget(add_, 1, 2, Qt::AlignTop);
  addMenu_ = new QMenu(add_);
  for (const Variable& variable : kVariables) {
    QAction* action = addMenu_->addAction(QString::fromUtf8(variable.menuText));
    action->setData(variable.command);
    connect(action, &QAction::triggered, this, [this, command = variable.command] { InsertVariable(command); });
  }
  connect(add_, &QPushButton::clicked, this, [this] {
    // The menu opens at the button's top-right corner.
    addMenu_->popup(add_->mapToGlobal(add_->rect().topRight()));
  });
  connect(text_, &QPlainTextEdit::textChanged, this, [this] { StoreText(); });

  fontSize_ = Keep(AddEditRow(this, grid, 2, "Font size:", 1, 99, 0, nullptr), kFontSize);
  connect(fontSize_, &UnitEdit::Notified, this, [this] {
    auto* text = dynamic_cast<SheetTextMark*>(mark_);
    const double value = fontSize_->GetValue();
    if (!text || value == UnitText::kNoValue) return;
    text->fontSize = value;
    LoadPreview();
  });
  rotation_ = AddRotationRow(grid, 3, kRotation);
  connect(rotation_, &QComboBox::activated, this, [this](int index) {
    auto* text = dynamic_cast<SheetTextMark*>(mark_);
    if (!text || index < 0) return;
    text->rotation = index;
    LoadPreview();
  });

  AddPreview(grid, 4, kPreview, "Positioning point on the text:", 110);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(5, 1);
}

void CTextMarkPage::SetMark(SheetMark* mark) {
  mark_ = nullptr;  // what the controls show now is not an edit
  auto* text = dynamic_cast<SheetTextMark*>(mark);
  text_->setPlainText(text ? QString::fromStdString(text->Text()) : QString());
  // The caret after the text, as an editor opens a text to add to it: a
  // variable added before the operator places the caret goes at the end.
  text_->moveCursor(QTextCursor::End);
  if (text) {
    fontSize_->SetValue(text->fontSize);
  } else {
    fontSize_->clear();
  }
  ShowRotation(rotation_, text ? text->rotation : -1);
  mark_ = mark;
  LoadPreview();
  ShowSharedControls(true, kPointPlacements);
}

void CTextMarkPage::LoadPreview() {
  auto* text = dynamic_cast<SheetTextMark*>(mark_);
  if (!text || text->rotation < 0 || text->rotation > 3) {
    preview_->Unload();
    return;
  }
  // The label itself, as typed, so that what the operator sees is what the
  // sheet will carry (a fixed sample showed neither the text nor its size).
  preview_->ShowLabel(text->Text(), text->fontSize, text->rotation, text->hAlign[kFront], text->vAlign[kFront]);
}

void CTextMarkPage::OnControlNotify(int id, int code) { StorePointNotify(id, code); }

void CTextMarkPage::StoreText() {
  auto* mark = dynamic_cast<SheetTextMark*>(mark_);
  if (!mark) return;
  QString typed = text_->toPlainText();
  if (typed.size() > kMaxText) {
    // A paste beyond the edit's limit: what fits is kept, the caret after it.
    typed.truncate(kMaxText);
    if (typed.back().isHighSurrogate()) typed.chop(1);
    const QSignalBlocker block(text_);
    text_->setPlainText(typed);
    text_->moveCursor(QTextCursor::End);
  }
  const std::string utf8 = typed.toStdString();
  if (EscapedRecordText(utf8).size() > SheetMark::kMaxEscapedText) {
    // More than a mark record carries: the mark keeps its text.
    dialog_.Sink().Beep();
    const QSignalBlocker block(text_);
    text_->setPlainText(QString::fromStdString(mark->Text()));
    text_->moveCursor(QTextCursor::End);
    return;
  }
  mark->SetText(utf8);
  LoadPreview();
}

void CTextMarkPage::InsertVariable(int command) {
  for (const Variable& variable : kVariables) {
    if (variable.command != command) continue;
    // A variable prints as a word of its own: a blank parts it from a word
    // or variable it would otherwise run into ("$date" then "$job" prints
    // the date and the job name apart), not from punctuation around it.
    QTextCursor cursor = text_->textCursor();
    const QString all = text_->toPlainText();
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    QString inserted = QString::fromUtf8(variable.inserted);
    if (start > 0 && !all.at(start - 1).isSpace() && !QStringLiteral("([{").contains(all.at(start - 1)))
      inserted.prepend(QLatin1Char(' '));
    if (end < all.size() && (all.at(end).isLetterOrNumber() || all.at(end) == QLatin1Char('$')))
      inserted.append(QLatin1Char(' '));
    cursor.insertText(inserted);
    text_->setTextCursor(cursor);
    text_->setFocus();
    return;
  }
}

}  // namespace tessel
