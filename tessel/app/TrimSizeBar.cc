#include "tessel/app/TrimSizeBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "tessel/app/UnitEdit.h"
#include "tessel/app/UnitSpin.h"
#include "tessel/model/MeasureUnits.h"
#include "tessel/imposition/KeywordFileLoad.h"

namespace tessel {

TrimSizeBar::TrimSizeBar(Listener& listener, QWidget* parent) : QWidget(parent), listener_(listener) {
  setObjectName(QStringLiteral("TrimSizeBar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 3, 6, 3);
  auto label = [&](const char* text) { row->addWidget(new QLabel(QString::fromUtf8(text), this)); };
  auto edit = [&](const char* name) {
    auto* e = new UnitEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    row->addWidget(e);
    e->Setup(kMinTrim, kMaxTrim, 2, &MeasureUnits::Program(), UnitText::kEnterCommits);
    // The edit's spin sits against its right edge, outside the layout.
    row->addSpacing(UnitSpin::kSize + 4);
    connect(e, &UnitEdit::Notified, this, [this] {
      if (!showing_) listener_.ApplyTrimSize();
    });
    return e;
  };
  label("Page trim width:");
  width_ = edit("TrimWidth");
  label("Page trim height:");
  height_ = edit("TrimHeight");
  label("Page head at the");
  head_ = new QComboBox(this);
  head_->setObjectName(QStringLiteral("HeadPosition"));
  // The list's index is the head position.
  static constexpr const char* kHeads[] = {"top", "right", "bottom", "left"};
  for (int i = 0; i < 4; ++i)
    head_->addItem(QString::fromUtf8(CatalogTextOr("TemplatePageData", i + 1, kHeads[i])));
  row->addWidget(head_);
  label("edge.");
  row->addStretch(1);
  connect(head_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!showing_ && index >= 0) listener_.ApplyHeadPosition(index);
  });
}

void TrimSizeBar::SetValues(double trimWidth, double trimHeight, int headPosition) {
  showing_ = true;
  width_->SetValue(trimWidth);
  height_->SetValue(trimHeight);
  head_->setCurrentIndex(headPosition >= 0 && headPosition < 4 ? headPosition : 0);
  showing_ = false;
}

void TrimSizeBar::paintEvent(QPaintEvent*) {
  // A light line along the top edge and a shadow along the bottom part the
  // strip from the tabs above and the view below.
  QPainter p(this);
  const QPalette& pal = palette();
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(0, 0, width() - 1, 0);
  p.setPen(pal.color(QPalette::Dark));
  p.drawLine(0, height() - 1, width() - 1, height() - 1);
}

}  // namespace tessel
