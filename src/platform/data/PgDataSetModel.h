#pragma once
// The table model of the SQL window's grid over a TPgDataSet: rows appear as
// the view scrolls to them (canFetchMore/fetchMore), cells are edited through
// setData, and rows are inserted and removed through the dataset. The dataset
// must outlive the model.
//
// A failure in a call that the view makes (an edit it commits, a fetch) cannot
// leave as an exception through Qt's event dispatch: the model reports it with
// Failed, with the failure's kind (a Stop is the user's own, a lost connection
// is told where it is watched), and the call does nothing.

#include "platform/data/PgDataSet.h"

#include <QAbstractTableModel>

class TPgDataSetModel : public QAbstractTableModel {
  Q_OBJECT

public:
  // Characters of a long text shown in a cell; bytes of a bytea value shown in hex.
  static constexpr int DisplayChars = 256;
  static constexpr int DisplayBytes = 32;

  explicit TPgDataSetModel(TPgDataSet &dataSet, QObject *parent = nullptr);

  TPgDataSet &DataSet() const { return FDataSet; }

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  // Moves to the row (posting a pending edit of another row) and changes the
  // value in the dataset's edit buffer; Post sends it. An invalid QVariant
  // sets NULL; the cell's own text again changes nothing.
  bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex &parent) const override;
  void fetchMore(const QModelIndex &parent) override;
  // One row at a time, as the dataset inserts and deletes.
  bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
  bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

  // The text a cell shows: NULL is empty, a long text its start, bytea "\x"
  // and the hex of its first bytes, an unfinished value ends with "...".
  QString DisplayText(qint64 row, int field) const;

signals:
  void Failed(const QString &message, TErrorKind kind);

private:
  bool Guard(const std::function<void()> &work);

  TPgDataSet &FDataSet;
};
