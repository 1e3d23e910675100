/*
 * Shows the not-enough-place warning as a column of four buttons. Each button is registered
 * through Keep under its id, so Button can find it, and each ends the dialog with done(id).
 * DoModal returns that id, and reject turns Escape and the close box into kCancel.
 */
#include "tessel/panes/dialogs/NotEnoughPlaceDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/DialogRunner.h"
#include "tessel/app/frame/PaneDialogs.h"

namespace tessel {

CDlgNotEnoughPlace::CDlgNotEnoughPlace(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NotEnoughPlace"));
  setWindowTitle(QStringLiteral("WARNING!"));
  auto* column = new QVBoxLayout(this);
  auto* text = new QLabel(QStringLiteral("There is not enough place on this layout to put all the pages to it."), this);
  text->setWordWrap(true);
  column->addWidget(text);
  const struct {
    int id;
    const char* text;
  } buttons[] = {{kPlaceInRow, "Put pages to the pasteboard horizontally"},
                 {kPlaceInColumn, "Put pages to the pasteboard vertically"},
                 {kPlaceOnNextLayout, "&Continue on the next layout"},
                 {kAbort, "&Abort the page insertion"}};
  for (const auto& b : buttons) {
    auto* button = Keep(new QPushButton(QString::fromLatin1(b.text), this), b.id);
    // With auto-default off, Enter does not press whichever button has the focus.
    button->setAutoDefault(false);
    column->addWidget(button);
    // The id is copied out so the lambda captures it by value.
    const int id = b.id;
    connect(button, &QPushButton::clicked, this, [this, id] { done(id); });
  }
}

int CDlgNotEnoughPlace::DoModal() { return platform::CurrentDialogRunner().DoModal(*this); }

QPushButton* CDlgNotEnoughPlace::Button(int id) const { return Get<QPushButton>(id); }

// Without this override, QDialog::reject would end the dialog with Rejected (0) instead of
// kCancel.
void CDlgNotEnoughPlace::reject() { done(kCancel); }

}  // namespace tessel
