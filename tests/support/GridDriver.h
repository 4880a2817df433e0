#pragma once
// Drives a grid of texts (a QTableWidget) like a user: a cell is chosen and
// typed into through its own editor (a line edit, or the edit of a pick
// list), ended with Return; a check box is toggled with the space bar. Cells
// are named by row (from 0) and column title. A view over a model of its own
// (the query window's grid) is typed into the same way, by row and column.

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace drive {

inline int GridColumn(const QTableWidget *grid, const QString &title) {
  for (int c = 0; c < grid->columnCount(); ++c)
    if (grid->horizontalHeaderItem(c) && grid->horizontalHeaderItem(c)->text() == title)
      return c;
  throw std::runtime_error("no column " + title.toStdString() + " in " +
                           grid->objectName().toStdString());
}

inline QString CellText(const QTableWidget *grid, int row, const QString &title) {
  const QTableWidgetItem *cell = grid->item(row, GridColumn(grid, title));
  if (!cell)
    return QString();
  if (cell->flags().testFlag(Qt::ItemIsUserCheckable) || cell->data(Qt::CheckStateRole).isValid())
    return cell->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
  return cell->text();
}

inline void TypeCell(QTableWidget *grid, int row, const QString &title, const QString &text) {
  const int column = GridColumn(grid, title);
  grid->setCurrentCell(row, column);
  QTableWidgetItem *cell = grid->item(row, column);
  if (!cell)
    throw std::runtime_error("no cell to type into");
  grid->editItem(cell);
  const QModelIndex index = grid->model()->index(row, column);
  QWidget *editor = grid->indexWidget(index);
  if (!editor)
    throw std::runtime_error("the cell " + title.toStdString() + " can not be edited");
  QLineEdit *edit = qobject_cast<QLineEdit *>(editor);
  if (auto *combo = qobject_cast<QComboBox *>(editor))
    edit = combo->lineEdit();
  if (!edit)
    throw std::runtime_error("the editor of " + title.toStdString() + " takes no text");
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
  // The view commits and closes the editor in a queued call.
  QCoreApplication::processEvents();
  EXPECT_EQ(grid->indexWidget(index), nullptr)
      << "the editor of " << title.toStdString() << " stayed open";
}

// Opens a view's cell editor as a double click does; null when none opened.
inline QLineEdit *OpenCellEditor(QAbstractItemView *view, int row, int column) {
  const QModelIndex index = view->model()->index(row, column);
  view->setCurrentIndex(index);
  view->edit(index);
  // Editors closed before are hidden until they are deleted.
  for (auto *editor : view->viewport()->findChildren<QLineEdit *>())
    if (editor->isVisible())
      return editor;
  return nullptr;
}

// Types text into a view's cell as a user does: open its editor, replace its
// text and, unless the editor is to stay open with the text typed, Return.
inline void TypeInCell(QAbstractItemView *view, int row, int column, const QString &text,
                       bool end = true) {
  QLineEdit *editor = OpenCellEditor(view, row, column);
  ASSERT_NE(editor, nullptr) << "no cell editor opened";
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Delete);
  QTest::keyClicks(editor, text);
  if (!end)
    return;
  QTest::keyClick(editor, Qt::Key_Return);
  // The view takes the text once the key has been handled.
  QCoreApplication::processEvents();
}

inline void ToggleCell(QTableWidget *grid, int row, const QString &title) {
  grid->setCurrentCell(row, GridColumn(grid, title));
  QTest::keyClick(grid, Qt::Key_Space);
}

} // namespace drive
