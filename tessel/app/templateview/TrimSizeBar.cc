#include "tessel/app/templateview/TrimSizeBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "tessel/app/controls/FieldWidths.h"
#include "tessel/app/controls/FlowLayout.h"
#include "tessel/app/controls/QtCatalog.h"
#include "tessel/app/controls/UnitEdit.h"
#include "tessel/app/controls/UnitSpin.h"
#include "tessel/model/MeasureUnits.h"

namespace tessel {

TrimSizeBar::TrimSizeBar(Listener& listener, QWidget* parent) : QWidget(parent), listener_(listener) {
  setObjectName(QStringLiteral("TrimSizeBar"));
  // Three groups, each a label with its field ("Page head at the [top]
  // edge." is one sentence), side by side while the view is wide enough
  // and in further rows when it is not: every field stays in reach at
  // any width, and no text is squeezed.
  auto* flow = new FlowLayout(this);
  flow->setContentsMargins(6, 3, 6, 3);
  flow->setSpacing(6);
  flow->SetRowSpacing(3);
  auto group = [&] {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    flow->addWidget(box);
    return row;
  };
  auto label = [](QHBoxLayout* row, const char* text) {
    row->addWidget(new QLabel(QString::fromUtf8(text), row->parentWidget()));
  };
  auto edit = [&](QHBoxLayout* row, const char* name) {
    auto* e = new UnitEdit(row->parentWidget());
    e->setObjectName(QString::fromLatin1(name));
    // Room for a trim of five digits before the point with its unit.
    e->setFixedWidth(LineEditWidthFor(*e, {QStringLiteral("00000.00 mm")}));
    row->addWidget(e);
    e->Setup(kMinTrim, kMaxTrim, 2, &MeasureUnits::Program(), UnitText::kEnterCommits);
    // The edit's spin sits against its right edge, outside the layout.
    row->addSpacing(UnitSpin::kSize);
    connect(e, &UnitEdit::Notified, this, [this] {
      if (!showing_) listener_.ApplyTrimSize();
    });
    return e;
  };
  QHBoxLayout* row = group();
  label(row, "Page trim width:");
  width_ = edit(row, "TrimWidth");
  row = group();
  label(row, "Page trim height:");
  height_ = edit(row, "TrimHeight");
  row = group();
  label(row, "Page head at the");
  head_ = new QComboBox(row->parentWidget());
  head_->setObjectName(QStringLiteral("HeadPosition"));
  // The list's index is the head position.
  static constexpr const char* kHeads[] = {"top", "right", "bottom", "left"};
  for (int i = 0; i < 4; ++i)
    head_->addItem(CatalogQString("TemplatePageData", i + 1, kHeads[i]));
  row->addWidget(head_);
  label(row, "edge.");
  // As tall as its rows at the width it gets.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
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
