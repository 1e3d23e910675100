#include "tessel/app/frame/MessageBoxDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/qt/DialogRunner.h"
#include "platform/qt/UserFeedback.h"
#include "tessel/app/frame/MessageBoxLayout.h"

namespace tessel {
namespace {

QString ToQString(const std::string& text) {
  // Texts of the program end lines with CR LF.
  return QString::fromUtf8(text.data(), qsizetype(text.size())).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QStyle::StandardPixmap IconFor(int kind) {
  switch (kind) {
    case 2: return QStyle::SP_MessageBoxQuestion;
    case 3: return QStyle::SP_MessageBoxWarning;
    case 4: return QStyle::SP_MessageBoxCritical;
    default: return QStyle::SP_MessageBoxInformation;
  }
}

constexpr int kDocumentMargin = 2;
// Laying out a text costs time in its length (and, without word breaks,
// in its square): a text longer than this is wrapped anywhere, takes the
// widest field and the tallest box at once, and is not measured.
constexpr qsizetype kLongText = 64 * 1024;

// Dialog units: a quarter of the font's average character width, an
// eighth of its height.
struct DialogUnits {
  explicit DialogUnits(const QFontMetrics& fm)
      : baseX(std::max(1, (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) + 26) / 52)),
        baseY(std::max(1, fm.height())) {}
  int X(int du) const { return du * baseX / 4; }
  int Y(int du) const { return du * baseY / 8; }
  QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
  int baseX, baseY;
};

}  // namespace

MessageBoxDlg::MessageBoxDlg(const std::string& caption, const std::string& text, const std::string& buttons,
                             int defaultButton, int cancelButton, int kind, QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()),
      icon_(new QLabel(this)),
      text_(new QPlainTextEdit(this)),
      default_(defaultButton),
      cancel_(cancelButton) {
  setWindowTitle(ToQString(caption));
  setModal(true);
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon_->setPixmap(style()->standardIcon(IconFor(kind), nullptr, this).pixmap(iconSize, iconSize));
  icon_->setAlignment(Qt::AlignCenter);

  // Read only, no caret, no selection, the arrow cursor: the text is there
  // to be read.
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::NoTextInteraction);
  text_->setFocusPolicy(Qt::NoFocus);
  text_->setContextMenuPolicy(Qt::NoContextMenu);
  text_->viewport()->setCursor(Qt::ArrowCursor);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const QString shown = ToQString(text);
  long_ = shown.size() > kLongText;
  text_->setWordWrapMode(long_ ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->document()->setDocumentMargin(kDocumentMargin);
  text_->setPlainText(shown);

  const std::vector<std::string> labels = SplitButtonLabels(buttons);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto* button = new QPushButton(ToQString(labels[i]), this);
    button->setAutoDefault(false);
    const int number = int(i) + 1;
    QObject::connect(button, &QPushButton::clicked, this, [this, number] { done(number); });
    buttons_.push_back(button);
  }
  LayOut();
}

int MessageBoxDlg::ForEachLine(int textWidth, QTextOption::WrapMode mode,
                              const std::function<void(const QTextLine&)>& line) const {
  QTextOption option;
  option.setWrapMode(mode);
  int lines = 0;
  for (const QString& paragraph : text_->toPlainText().split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, text_->font());
    layout.setTextOption(option);
    layout.beginLayout();
    int here = 0;
    for (QTextLine next = layout.createLine(); next.isValid(); next = layout.createLine()) {
      next.setLineWidth(std::max(1, textWidth));
      if (line) line(next);
      ++here;
    }
    layout.endLayout();
    lines += std::max(here, 1);
  }
  return lines;
}

int MessageBoxDlg::TextLines(int width) const {
  return ForEachLine(width - 2 * text_->frameWidth() - 2 * kDocumentMargin, QTextOption::WrapAtWordBoundaryOrAnywhere,
                     nullptr);
}

int MessageBoxDlg::WidestWord() const {
  // At a width of one pixel every line holds one word.
  qreal widest = 0;
  ForEachLine(1, QTextOption::WordWrap, [&widest](const QTextLine& line) {
    widest = std::max(widest, line.naturalTextWidth());
  });
  return int(std::ceil(widest));
}

void MessageBoxDlg::LayOut() {
  const DialogUnits du{QFontMetrics(font())};
  int clientWidth = du.X(187);
  const QRect icon = du.Rect(7, 7, 21, 20);
  QRect edit = du.Rect(35, 7, 145, 48);
  const int buttonTop = du.Y(64), buttonHeight = du.Y(14);
  const int leftMargin = icon.left();
  const int gap = du.X(66) - (du.X(7) + du.X(50));
  const int bottomDistance = du.Y(85) - (edit.top() + edit.height());
  const int buttonOffset = buttonTop - (edit.top() + edit.height());
  icon_->setGeometry(icon);

  // Buttons as wide as their labels need, never narrower than designed.
  std::vector<int> widths;
  for (QPushButton* b : buttons_) widths.push_back(std::max(du.X(50), b->sizeHint().width()));
  const int row = ButtonRowWidth(widths, gap, leftMargin);
  if (row > clientWidth) {
    edit.setWidth(edit.width() + row - clientWidth);
    clientWidth = row;
  }

  // A word longer than the field (a path, a file name) would be cut in its
  // middle: the field widens to hold it, as far as the screen allows.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int border = 2 * text_->frameWidth() + 2 * kDocumentMargin;
  if (!long_) {
    const int word = WidestWord() + border + 1;
    const int room = screen ? screen->availableGeometry().width() - (clientWidth - edit.width()) : word;
    if (word > edit.width()) {
      const int w = std::max(edit.width(), std::min(word, room));
      clientWidth += w - edit.width();
      edit.setWidth(w);
    }
  }

  // A long text: wider, up to half again, for three lines or fewer.
  initialTextWidth_ = edit.width();
  if (long_ || TextLines(edit.width()) > 3) {
    const int w = long_ ? edit.width() * 3 / 2
                        : WidenTextForLines(edit.width(), [this](int width) { return TextLines(width); });
    clientWidth += w - edit.width();
    edit.setWidth(w);
  }

  // As tall as the lines (the screen allows no more: then it scrolls);
  // a short text is centred on the icon.
  // A line as the field lays it out may be taller than the font's line
  // spacing; a field a pixel short of its lines would scroll.
  QTextLayout probe(QStringLiteral("Ag"), text_->font());
  probe.beginLayout();
  const QTextLine probeLine = probe.createLine();
  probe.endLayout();
  const int lineHeight = std::max(QFontMetrics(text_->font()).lineSpacing(), int(std::ceil(probeLine.height())));
  const int most = std::max(lineHeight * 3 + border, screen ? screen->availableGeometry().height() - du.Y(85) : 0);
  const int needed = long_ ? most + 1 : TextLines(edit.width()) * lineHeight + border + 1;
  const int textHeight = std::min(needed, most);
  edit.setHeight(textHeight);
  // Only a text taller than the screen scrolls.
  text_->setVerticalScrollBarPolicy(needed > most ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  int contentBottom = edit.top() + edit.height();
  if (contentBottom < icon.top() + icon.height()) {
    edit.moveTop(edit.top() + (icon.top() + icon.height() - contentBottom) / 2);
    contentBottom = icon.top() + icon.height();
  }
  text_->setGeometry(edit);

  const std::vector<int> lefts = ButtonRowLefts(widths, gap, clientWidth);
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    buttons_[i]->setGeometry(lefts[i], contentBottom + buttonOffset, widths[i], buttonHeight);
  setFixedSize(clientWidth, contentBottom + bottomDistance);

  // Centred on the owner, else on the screen.
  const QRect owner = parentWidget() ? parentWidget()->frameGeometry()
                      : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                         : QRect();
  if (owner.isValid()) move(owner.center() - QPoint(width() / 2, height() / 2));

  const int count = ButtonCount();
  cancel_ = ClampCancelButton(cancel_, count);
  default_ = ClampDefaultButton(default_, count);
  if (count > 0) {
    Button(default_)->setDefault(true);
    Button(default_)->setFocus();
  }
}

int MessageBoxDlg::DoModal() {
  platform::Beep();
  return platform::CurrentDialogRunner().DoModal(*this);
}

void MessageBoxDlg::reject() {
  if (cancel_ != 0) done(cancel_);
}

void MessageBoxDlg::closeEvent(QCloseEvent* event) {
  if (cancel_ == 0) return event->ignore();
  done(cancel_);
  event->accept();
}

}  // namespace tessel
