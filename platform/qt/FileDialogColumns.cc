#include "platform/qt/FileDialogColumns.h"

#include <QAbstractFileIconProvider>
#include <QDateTime>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <cstdint>

namespace platform {
namespace {

// The file dialog's detail view: name, size, type, date.
enum Column { kName, kSize, kType, kDate, kColumns };

// The room a name has before it is cut, in average characters.
constexpr int kNameCharacters = 30;

// The sizes whose texts are the longest of their unit: 1023 bytes, then
// just under 1024 of each larger unit, which the list rounds to
// "1,024.00", and the largest size a file can have.
constexpr std::array<std::int64_t, 7> kWidestSizes = {
    1023,
    (std::int64_t{1} << 20) - 1,
    (std::int64_t{1} << 30) - 1,
    (std::int64_t{1} << 40) - 1,
    (std::int64_t{1} << 50) - 1,
    (std::int64_t{1} << 60) - 1,
    INT64_MAX,
};

// `text` with every digit written as the font's widest digit: a font whose
// digits differ in width makes "1,024.00" narrower than "8,888.88".
QString WithWidestDigits(QString text, const QFontMetrics& metrics) {
  QChar widest = QLatin1Char('0');
  for (char digit = '1'; digit <= '9'; ++digit)
    if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest)) widest = QLatin1Char(digit);
  for (QChar& c : text)
    if (c.isDigit()) c = widest;
  return text;
}

// The widest size the list writes in this locale, as the list writes it.
int WidestSizeWidth(const QFontMetrics& metrics) {
  const QLocale locale = QLocale::system();
  int widest = 0;
  for (const std::int64_t size : kWidestSizes)
    widest = std::max(widest, metrics.horizontalAdvance(WithWidestDigits(locale.formattedDataSize(size), metrics)));
  return widest;
}

// The widest date and time the file list writes in this locale (short
// form, as the list does): two-digit days, months and hours, afternoon.
int LongestDateWidth(const QFontMetrics& metrics) {
  int widest = 0;
  const QLocale locale = QLocale::system();
  for (int month : {1, 10, 12})
    for (int hour : {10, 12, 23}) {
      const QDateTime when(QDate(2000, month, 28), QTime(hour, 58, 58));
      widest = std::max(widest, metrics.horizontalAdvance(locale.toString(when, QLocale::ShortFormat)));
    }
  return widest;
}

// The widest type the dialog's file types give ("PDF document" for
// "*.pdf") and a folder's, which the list shows beside them.
int WidestFilterTypeWidth(const QFileDialog& dialog, const QFontMetrics& metrics) {
  int widest = 0;
  if (const QAbstractFileIconProvider* icons = dialog.iconProvider())
    widest = metrics.horizontalAdvance(icons->type(QFileInfo(dialog.directory().absolutePath())));
  const QMimeDatabase types;
  for (const QString& filter : dialog.nameFilters()) {
    // "PDF Files (*.pdf)": the patterns in the parentheses.
    const qsizetype open = filter.lastIndexOf(QLatin1Char('(')), close = filter.lastIndexOf(QLatin1Char(')'));
    const QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      if (!pattern.startsWith(QLatin1String("*.")) || pattern.size() < 3) continue;
      const QMimeType type = types.mimeTypeForFile(QStringLiteral("file") + pattern.mid(1), QMimeDatabase::MatchExtension);
      widest = std::max(widest, metrics.horizontalAdvance(type.comment()));
    }
  }
  return widest;
}

}  // namespace

void FitFileDialogColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view || !view->header() || view->header()->count() < kColumns) return;
  QHeaderView* header = view->header();
  const QFontMetrics metrics = view->fontMetrics();
  // The item's text margins on both sides, as the view's delegate keeps
  // them.
  const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 1;
  const auto needed = [&](int column, int text) { return std::max(header->sectionSizeHint(column), text + margin); };
  header->resizeSection(kSize, needed(kSize, WidestSizeWidth(metrics)));
  header->resizeSection(kDate, needed(kDate, LongestDateWidth(metrics)));
  // The types are the folder's, known once it is read: the column follows
  // them.
  header->setSectionResizeMode(kType, QHeaderView::ResizeToContents);
  const int type = needed(kType, WidestFilterTypeWidth(dialog, metrics));
  // The date is the last column, which would only get what the others
  // leave: the name takes the slack instead.
  header->setStretchLastSection(false);
  header->setSectionResizeMode(kName, QHeaderView::Stretch);
  // The list is wide enough for all of them with room for names of the
  // usual length (the dialog grows to hold it); longer names are cut, and
  // types wider than the dialog's own scroll the list sideways.
  const int name = std::max(header->sectionSizeHint(kName), kNameCharacters * metrics.averageCharWidth());
  const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
  view->setMinimumWidth(name + header->sectionSize(kSize) + type + header->sectionSize(kDate) + scrollBar +
                        2 * view->frameWidth());
  // The places beside the list keep their names whole too: the dialog
  // grows rather than squeeze them.
  if (auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar")))
    places->setMinimumWidth(places->sizeHint().width());
}

}  // namespace platform
