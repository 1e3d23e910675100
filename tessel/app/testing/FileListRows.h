// What a file dialog's list of details shows for one file. The dialog reads
// its folder as events run, adding rows before it sorts them and filling a
// row's size and date later still: a test finds the file's row by its name
// and waits for the text it reads, never for a number of rows.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QString>

namespace tessel::test {

// The text of `column` in the row of the file `name`; empty while the list
// shows no such row.
inline QString FileListText(const QAbstractItemView& list, const QString& name, int column) {
  const QAbstractItemModel& model = *list.model();
  const QModelIndex root = list.rootIndex();
  for (int row = 0; row < model.rowCount(root); ++row)
    if (model.index(row, 0, root).data().toString() == name) return model.index(row, column, root).data().toString();
  return {};
}

}  // namespace tessel::test
