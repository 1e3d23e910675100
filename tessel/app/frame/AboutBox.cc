/*
 * Builds the About dialog: the application's window icon, or the style's desktop icon when none is
 * set, beside the product and notice lines, over an OK button. ShowAboutBox runs the dialog
 * modally from the stack.
 */
#include "tessel/app/frame/AboutBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/qt/DialogRunner.h"

namespace tessel {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Tessel"));
  setObjectName(QStringLiteral("AboutBox"));
  auto* icon = new QLabel(this);
  const QIcon programIcon = QApplication::windowIcon().isNull()
                                ? style()->standardIcon(QStyle::SP_DesktopIcon)
                                : QApplication::windowIcon();
  icon->setPixmap(programIcon.pixmap(32, 32));
  product_ = new QLabel(QString::fromUtf8(kProductLine), this);
  notice_ = new QLabel(QString::fromUtf8(kNoticeLine), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  // OK's accepted signal closes the dialog through accept.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->addWidget(product_);
  texts->addWidget(notice_);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(buttons);
  // With SetFixedSize the dialog keeps its size hint, so it cannot be resized.
  all->setSizeConstraint(QLayout::SetFixedSize);
}

void ShowAboutBox(QWidget* parent) {
  AboutBox box(parent);
  platform::CurrentDialogRunner().DoModal(box);
}

}  // namespace tessel
