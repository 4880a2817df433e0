/*
 * Implements the text grid on QTableWidget: the columns given at construction decide, per column,
 * whether cells hold text or a check state and which editor and flags they get. Cell and SetCell
 * turn check states to and from "1" and "0", and SetEditable switches the edit triggers and
 * refreshes the flags of every existing cell.
 */
#include "ui/tabledesign/StringGrid.h"

#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QStyledItemDelegate>

namespace {

// Editing starts on a double click, a click on the selected cell, the platform's edit key or any
// typed key; SetEditable restores these when editing is switched back on.
const QAbstractItemView::EditTriggers CellEditTriggers =
    QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;

// The editor of a pick-list column: the items to choose from, and room to type
// a text that is not among them.
class TPickListDelegate : public QStyledItemDelegate {
public:
  TPickListDelegate(const QStringList &items, QObject *parent)
      : QStyledItemDelegate(parent), FItems(items) {}

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                        const QModelIndex &) const override {
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    // NoInsert keeps typed text out of the item list while currentText still returns it, so a
    // value outside the items is stored as typed.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(FItems);
    // A type typed in capitals stays as typed.
    combo->completer()->setCaseSensitivity(Qt::CaseSensitive);
    return combo;
  }
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    // setEditText shows the cell's text even when it is not one of the items, which choosing an
    // index could not do.
    static_cast<QComboBox *>(editor)->setEditText(index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget *editor, QAbstractItemModel *model,
                    const QModelIndex &index) const override {
    model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
  }

private:
  QStringList FItems;
};

} // namespace

TStringGrid::TStringGrid(const QList<TGridColumn> &columns, QWidget *parent)
    : QTableWidget(0, static_cast<int>(columns.size()), parent), FColumns(columns) {
  QStringList titles;
  for (const TGridColumn &column : columns)
    titles << column.Title;
  setHorizontalHeaderLabels(titles);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(CellEditTriggers);
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  for (int c = 0; c < columnCount(); ++c)
    if (FColumns.at(c).Kind == TGridColumnKind::PickList)
      SetPickList(c, FColumns.at(c).PickList);
}

int TStringGrid::ColumnOf(const QString &title) const {
  for (int c = 0; c < FColumns.size(); ++c)
    if (FColumns.at(c).Title == title)
      return c;
  return -1;
}

QString TStringGrid::Cell(int column, int row) const {
  const QTableWidgetItem *cell = item(row, column);
  // A missing cell reads as empty text, even in a check-box column where a made cell would read
  // "0".
  if (!cell)
    return QString();
  if (FColumns.at(column).Kind == TGridColumnKind::CheckBox)
    return cell->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
  return cell->text();
}

void TStringGrid::SetCell(int column, int row, const QString &text) {
  QTableWidgetItem *cell = item(row, column);
  if (!cell) {
    cell = NewItem(column);
    setItem(row, column, cell);
  }
  if (FColumns.at(column).Kind == TGridColumnKind::CheckBox)
    cell->setCheckState(text == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
  else
    cell->setText(text);
}

void TStringGrid::InsertEmptyRow(int row) {
  insertRow(row);
  for (int c = 0; c < columnCount(); ++c)
    setItem(row, c, NewItem(c));
}

void TStringGrid::SetPickList(int column, const QStringList &items) {
  FColumns[column].PickList = items;
  // Stores the items with the column and gives it a new pick-list editor in place of the previous
  // one.
  delete itemDelegateForColumn(column);
  setItemDelegateForColumn(column, new TPickListDelegate(items, this));
}

void TStringGrid::SetEditable(bool editable) {
  FEditable = editable;
  setEditTriggers(editable ? CellEditTriggers : QAbstractItemView::NoEditTriggers);
  horizontalHeader()->setSectionResizeMode(editable ? QHeaderView::Interactive
                                                    : QHeaderView::Stretch);
  ApplyFlags();
}

QTableWidgetItem *TStringGrid::NewItem(int column) const {
  auto *cell = new QTableWidgetItem;
  cell->setFlags(CellFlags(column));
  if (FColumns.at(column).Kind == TGridColumnKind::CheckBox)
    cell->setCheckState(Qt::Unchecked);
  return cell;
}

Qt::ItemFlags TStringGrid::CellFlags(int column) const {
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Read-only cells stay enabled and selectable, so a row can still be picked, but carry neither
  // the edit nor the check flag.
  if (!FEditable)
    return flags;
  return flags | (FColumns.at(column).Kind == TGridColumnKind::CheckBox ? Qt::ItemIsUserCheckable
                                                                        : Qt::ItemIsEditable);
}

void TStringGrid::ApplyFlags() {
  // Existing cells keep the flags they were made with until this pass, which SetEditable runs
  // after changing FEditable so that CellFlags sees the new mode.
  for (int r = 0; r < rowCount(); ++r)
    for (int c = 0; c < columnCount(); ++c)
      if (QTableWidgetItem *cell = item(r, c))
        cell->setFlags(CellFlags(c));
}
