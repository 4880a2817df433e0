#pragma once
// The query window's grid: the view with its cell editors, and the model it
// shows.

#include <QIdentityProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

class QFontMetrics;
class TPgDataSet;

// The grid's cell editors: typing into one puts the row in edit at once, so
// that Post and Cancel apply to what is being typed. Cells of byte and blob
// columns carry a button that opens the field editor.
class TGridDelegate : public QStyledItemDelegate {
public:
  TGridDelegate(QObject *parent, std::function<void(int row)> typed,
                std::function<bool(int column)> hasButton,
                std::function<void(const QModelIndex &)> buttonClicked);

  // Where the cell's button is drawn and clicked: at the cell's right end,
  // as wide as the font asks whatever the row's height, so that the width a
  // column is given for its values and its button is the width they get.
  static QRect ButtonRect(const QRect &cell, const QFontMetrics &metrics);

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;
  bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
  std::function<void(int row)> Typed;
  std::function<bool(int column)> HasButton;
  std::function<void(const QModelIndex &)> ButtonClicked;
};

// The dataset's rows as the grid shows them. While a statement waits, the
// view asks for no more rows: its timer would ask from inside the wait, and
// the busy connection would refuse the fetch. Once the wait is over the view
// is laid out again, which asks anew.
class TGridModel : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;

  bool canFetchMore(const QModelIndex &parent) const override;
};

// The grid ("grdData") over the rows of the window's dataset: cell editors
// that put the row in edit as the user types, a button in the cells of byte
// and blob columns, and columns as wide as their values up to a limit.
class TSqlGrid : public QTableView {
public:
  // typed: the user typed into a cell editor of the row; buttonClicked: a
  // cell's button was clicked.
  TSqlGrid(QWidget *parent, const TPgDataSet &data, std::function<void(int row)> typed,
           std::function<void(const QModelIndex &)> buttonClicked);

  // A cell editor holds text the user typed.
  bool CellTyped() const;
  // A cell editor still open gives its text to the row (commit) or drops it.
  void FinishEditor(bool commit);
  void ResizeColumns();
  // The cells' font, with rows as high as it asks.
  void SetCellFont(const QFont &font);

private:
  bool HasButton(int column) const;

  const TPgDataSet &FData;
};
