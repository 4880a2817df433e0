#pragma once
// Drives a grid of texts (a QTableWidget) like a user: a cell is chosen and
// typed into through its own editor (a line edit, or the edit of a pick
// list), ended with Return; a check box is toggled with the space bar. Cells
// are named by row (from 0) and column title.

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

inline void ToggleCell(QTableWidget *grid, int row, const QString &title) {
  grid->setCurrentCell(row, GridColumn(grid, title));
  QTest::keyClick(grid, Qt::Key_Space);
}

} // namespace drive
