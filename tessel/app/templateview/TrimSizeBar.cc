#include "tessel/app/templateview/TrimSizeBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/model/MeasureUnits.h"

namespace tessel {

TrimSizeBar::TrimSizeBar(Listener& listener, QWidget* parent) : QWidget(parent), listener_(listener) {
  setObjectName(QStringLiteral("TrimSizeBar"));
  // The controls keep their natural sizes on a strip of their own; a view
  // narrower than them cuts the strip's right end off rather than squeeze
  // the texts.
  strip_ = new QWidget(this);
  auto* row = new QHBoxLayout(strip_);
  row->setContentsMargins(6, 3, 6, 3);
  row->setSpacing(4);
  auto label = [&](const char* text) { row->addWidget(new QLabel(QString::fromUtf8(text), strip_)); };
  auto edit = [&](const char* name) {
    auto* e = new UnitEdit(strip_);
    e->setObjectName(QString::fromLatin1(name));
    // Room for a trim of five digits before the point with its unit.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000.00 mm")) + 12);
    row->addWidget(e);
    e->Setup(kMinTrim, kMaxTrim, 2, &MeasureUnits::Program(), UnitText::kEnterCommits);
    // The edit's spin sits against its right edge, outside the layout.
    row->addSpacing(UnitSpin::kSize + 2);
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
  head_ = new QComboBox(strip_);
  head_->setObjectName(QStringLiteral("HeadPosition"));
  // The list's index is the head position.
  static constexpr const char* kHeads[] = {"top", "right", "bottom", "left"};
  for (int i = 0; i < 4; ++i)
    head_->addItem(CatalogQString("TemplatePageData", i + 1, kHeads[i]));
  row->addWidget(head_);
  label("edge.");
  strip_->adjustSize();
  setFixedHeight(strip_->height());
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

QSize TrimSizeBar::sizeHint() const { return strip_->size(); }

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
