/*
 * Adapts a TPgDataSet to a Qt table model for the SQL grid. The dataset's reset, insert, remove
 * and row-change signals drive the matching begin and end calls of QAbstractTableModel, so the
 * view's rows are the rows fetched so far and grow as canFetchMore and fetchMore pull more. Cells
 * show as text, cut with an ellipsis, with bytea as hex. Edits, inserts, removals and fetches run
 * through Guard, which turns an EQuenbyError into the Failed signal and a false result.
 */
#include "platform/data/PgDataSetModel.h"

#include "platform/core/Text.h"

namespace {

const QString Ellipsis = QStringLiteral("...");

} // namespace

TPgDataSetModel::TPgDataSetModel(TPgDataSet &dataSet, QObject *parent)
    : QAbstractTableModel(parent), FDataSet(dataSet) {
  connect(&dataSet, &TPgDataSet::AboutToReset, this, [this] { beginResetModel(); });
  connect(&dataSet, &TPgDataSet::Reset, this, [this] { endResetModel(); });
  connect(&dataSet, &TPgDataSet::AboutToInsertRows, this,
          [this](qint64 first, qint64 last) { beginInsertRows({}, int(first), int(last)); });
  connect(&dataSet, &TPgDataSet::RowsInserted, this, [this] { endInsertRows(); });
  connect(&dataSet, &TPgDataSet::AboutToRemoveRows, this,
          [this](qint64 first, qint64 last) { beginRemoveRows({}, int(first), int(last)); });
  connect(&dataSet, &TPgDataSet::RowsRemoved, this, [this] { endRemoveRows(); });
  // The dataset can announce a row outside the fetched range (its current row is -1 when there are
  // none), and index() would then be invalid. The vertical header is refreshed too, so that the
  // insert and edit marks follow the state.
  connect(&dataSet, &TPgDataSet::RowChanged, this, [this](qint64 row) {
    if (row < 0 || row >= FDataSet.FetchedCount() || columnCount() == 0)
      return;
    emit dataChanged(index(int(row), 0), index(int(row), columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, int(row), int(row));
  });
}

int TPgDataSetModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(FDataSet.FetchedCount());
}

int TPgDataSetModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : FDataSet.FieldCount();
}

// An ellipsis marks a cut: the text is longer than DisplayChars, or the row holds only a long
// value's prefix.
QString TPgDataSetModel::DisplayText(qint64 row, int field) const {
  if (FDataSet.IsNull(row, field))
    return {};
  const QByteArray held = FDataSet.HeldValue(row, field);
  const bool whole = FDataSet.IsComplete(row, field);
  if (FDataSet.Field(field).BaseTypeOid == pgoid::Bytea) {
    const QString hex =
        QStringLiteral("\\x") + QString::fromLatin1(held.left(DisplayBytes).toHex());
    // Both cases hide bytes: more were held than the DisplayBytes shown, or what is held is only a
    // prefix.
    return held.size() > DisplayBytes || !whole ? hex + Ellipsis : hex;
  }
  const QString text = Utf8Text(held);
  if (text.size() > DisplayChars)
    return text.left(DisplayChars) + Ellipsis;
  return whole ? text : text + Ellipsis;
}

QVariant TPgDataSetModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
    return {};
  const int field = index.column();
  switch (role) {
  case Qt::DisplayRole:
    return DisplayText(index.row(), field);
  case Qt::EditRole:
    if (FDataSet.IsNull(index.row(), field))
      return QVariant(QMetaType::fromType<QString>());
    return Utf8Text(FDataSet.HeldValue(index.row(), field));
  case Qt::TextAlignmentRole:
    if (IsNumeric(FDataSet.FieldType(field)))
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  default:
    return {};
  }
}

QVariant TPgDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole)
    return {};
  if (orientation == Qt::Horizontal)
    return section >= 0 && section < columnCount() ? FDataSet.FieldName(section) : QVariant();
  // The navigator's marks: the row being inserted, the row being edited.
  if (section == FDataSet.RecNo() && FDataSet.State() == TPgDataSet::dsInsert)
    return QStringLiteral("*");
  if (section == FDataSet.RecNo() && FDataSet.State() == TPgDataSet::dsEdit)
    return QStringLiteral("I");
  return section + 1;
}

Qt::ItemFlags TPgDataSetModel::flags(const QModelIndex &index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  const int field = index.column();
  // Bytes and the prefix of a long value are changed through the field editors,
  // never by typing over what the cell shows.
  if (!FDataSet.FieldReadOnly(field) && FDataSet.Field(field).BaseTypeOid != pgoid::Bytea &&
      FDataSet.IsComplete(index.row(), field))
    flags |= Qt::ItemIsEditable;
  return flags;
}

// The view calls setData, fetchMore, insertRows and removeRows with no way to take an exception,
// so a failure is reported through Failed instead.
bool TPgDataSetModel::Guard(const std::function<void()> &work) {
  try {
    work();
    return true;
  } catch (const EQuenbyError &error) {
    emit Failed(error.Message(), error.Kind());
    return false;
  }
}

bool TPgDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
    return false;
  return Guard([&] {
    // MoveTo first posts or drops a pending edit elsewhere. Dropping an unchanged insert above the
    // target shifts the rows up by one, so the row actually reached is read back from RecNo.
    FDataSet.MoveTo(index.row());
    const qint64 row = FDataSet.RecNo();
    const int field = index.column();
    if (!value.isValid()) {
      FDataSet.SetNull(field);
      return;
    }
    // An editor closed without a change is no edit: a NULL does not become an
    // empty text, and the row does not turn modified.
    const QByteArray text = value.toString().toUtf8();
    const bool wasNull = FDataSet.IsNull(row, field);
    if (wasNull ? text.isEmpty() : text == FDataSet.HeldValue(row, field))
      return;
    FDataSet.SetValue(field, text);
  });
}

bool TPgDataSetModel::canFetchMore(const QModelIndex &parent) const {
  return !parent.isValid() && FDataSet.CanFetchMore();
}

void TPgDataSetModel::fetchMore(const QModelIndex &parent) {
  if (!parent.isValid())
    Guard([&] { FDataSet.FetchMore(); });
}

bool TPgDataSetModel::insertRows(int row, int count, const QModelIndex &parent) {
  if (parent.isValid() || count != 1 || row < 0 || row > rowCount())
    return false;
  return Guard([&] {
    // Append fetches every remaining row first, so the new row lands after all of them, not at the
    // row the view asked for.
    if (row == rowCount()) {
      FDataSet.Append();
    } else {
      FDataSet.MoveTo(row);
      FDataSet.Insert();
    }
  });
}

bool TPgDataSetModel::removeRows(int row, int count, const QModelIndex &parent) {
  if (parent.isValid() || count != 1 || row < 0 || row >= rowCount())
    return false;
  return Guard([&] {
    // Moving first makes the row current, because Delete acts only on the current row.
    FDataSet.MoveTo(row);
    FDataSet.Delete();
  });
}
