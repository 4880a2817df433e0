#pragma once
// A grid of texts in the manner of the forms' string grids: a title row, the
// row numbers (from 1) in a fixed first column, and columns that hold free
// text, text with a pick list, or a check box. Every cell reads and writes as
// text; a check-box cell is "1" when ticked and "0" when not, so the dialogs
// read their grids the same way whatever the kind of column.

#include <QStringList>
#include <QTableWidget>

enum class TGridColumnKind { Text, PickList, CheckBox };

struct TGridColumn {
  TGridColumn(const QString &title, TGridColumnKind kind = TGridColumnKind::Text,
              const QStringList &pickList = {})
      : Title(title), Kind(kind), PickList(pickList) {}

  QString Title;
  TGridColumnKind Kind = TGridColumnKind::Text;
  QStringList PickList;
};

class TStringGrid : public QTableWidget {
  Q_OBJECT
public:
  explicit TStringGrid(const QList<TGridColumn> &columns, QWidget *parent = nullptr);

  // Data rows only; the title row is the header.
  int RowCount() const { return rowCount(); }
  // The column of that title, -1 when there is none.
  int ColumnOf(const QString &title) const;
  QString Cell(int column, int row) const;
  void SetCell(int column, int row, const QString &text);
  // A new row of empty texts (unticked boxes) at that position.
  void InsertEmptyRow(int row);
  // Back to the title row alone.
  void ResetRows() { setRowCount(0); }

  void SetPickList(int column, const QStringList &items);
  // Off: no cell can be typed into or ticked, and the columns share the width.
  void SetEditable(bool editable);
  bool Editable() const { return FEditable; }

private:
  QTableWidgetItem *NewItem(int column) const;
  Qt::ItemFlags CellFlags(int column) const;
  void ApplyFlags();

  QList<TGridColumn> FColumns;
  bool FEditable = true;
};
