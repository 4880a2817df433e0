#pragma once
// Fills the create-table dialog like a user: rows added with the buttons of
// their page, cells typed into; and reads a grid column back.

#include "support/GridDriver.h"
#include "support/WidgetDriver.h"

#include <QTabWidget>
#include <QTableWidget>
#include <utility>

inline QTableWidget *Grid(const QWidget &dialog, const QString &name) {
  return drive::Find<QTableWidget>(&dialog, name);
}

// Adds a row with the button of the grid's page and fills the text cells given.
inline void AddRow(QWidget &dialog, const QString &page, const QString &button, const QString &grid,
                   const QList<std::pair<QString, QString>> &cells) {
  auto *pages = drive::Find<QTabWidget>(&dialog, "pcTable");
  pages->setCurrentWidget(drive::Find<QWidget>(&dialog, page));
  drive::Click(&dialog, button);
  QTableWidget *table = Grid(dialog, grid);
  const int row = table->currentRow();
  for (const auto &[title, text] : cells)
    drive::TypeCell(table, row, title, text);
}

inline void AddColumn(QWidget &dialog, const QList<std::pair<QString, QString>> &cells) {
  AddRow(dialog, "tsColumns", "btnInsertColumn", "grdColumns", cells);
}

inline void AddIndex(QWidget &dialog, const QList<std::pair<QString, QString>> &cells) {
  AddRow(dialog, "tsIndexes", "btnInsertIndex", "grdIndexes", cells);
}

inline QStringList ColumnTexts(const QWidget &dialog, const QString &grid, const QString &title) {
  QTableWidget *table = Grid(dialog, grid);
  QStringList texts;
  for (int row = 0; row < table->rowCount(); ++row)
    texts << drive::CellText(table, row, title);
  return texts;
}
