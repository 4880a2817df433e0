#include "platform/data/PgKeyedRead.h"

#include "platform/data/PgIdentifier.h"

#include <algorithm>

namespace {

// The FROM item's name: the page orders and compares by the table's own key
// column through it, never by an output column of the same name.
const QString From = QStringLiteral("pgq_row");

} // namespace

TPgKeyedRead::TPgKeyedRead(TPgConnection &connection, const TPgResultShape &shape)
    : TPgReadPath(connection, shape) {}

// Rows after the last key read, by the key index's own operators, whatever
// the session's search_path finds first. Keys of one schema's operators
// compare as a row, which the index serves; a key whose columns' operators
// live in several schemas has no one name for them, and compares column by
// column.
QString TPgKeyedRead::After() const {
  if (FLastKey.isEmpty())
    return QString();
  const std::vector<TPgKeyColumn> &keys = FShape.KeyColumns;
  QStringList columns, places;
  for (size_t i = 0; i < keys.size(); ++i) {
    columns << From + QLatin1Char('.') +
                   PgQuoteIdentifier(FShape.ColumnNames[size_t(FShape.KeyFields[i])]);
    places << QStringLiteral("$") + QString::number(i + 1);
  }
  const bool one = std::all_of(keys.cbegin(), keys.cend(), [&](const TPgKeyColumn &key) {
    return key.Greater == keys.front().Greater;
  });
  if (one)
    return QStringLiteral(" WHERE (%1) %2 (%3)")
        .arg(columns.join(QStringLiteral(", ")), keys.front().Greater,
             places.join(QStringLiteral(", ")));
  QString after;
  for (qsizetype i = columns.size() - 1; i >= 0; --i) {
    const QString greater =
        QStringLiteral("%1 %2 %3").arg(columns[i], keys[size_t(i)].Greater, places[i]);
    after = after.isEmpty()
                ? greater
                : QStringLiteral("(%1 OR (%2 %3 %4 AND %5))")
                      .arg(greater, columns[i], keys[size_t(i)].Equal, places[i], after);
  }
  return QStringLiteral(" WHERE ") + after;
}

// The last key is bound in its type's binary form, which the server reads
// back as the very value, whatever the session prints: an instant shown in a
// zone whose abbreviation means another zone, or no zone, is that instant.
std::vector<QByteArray> TPgKeyedRead::Fetch(qint64 rows) {
  if (FAllFetched || rows <= 0)
    return {};
  CheckReadable();
  rows = PageRows(rows);
  const auto column = [this](int i) {
    return From + QLatin1Char('.') + PgQuoteIdentifier(FShape.ColumnNames[size_t(i)]);
  };
  const QString list = FShape.SelectList(column, true) + FShape.KeySendList(column);
  const QString page =
      QStringLiteral("SELECT %1 FROM %2 AS %3%4 ORDER BY %5 LIMIT %6")
          .arg(list, *FShape.Table, From, After(), FShape.KeyOrder(From), QString::number(rows));
  TPgResult result;
  ReadPage([&] { result = FConnection.Query(page, FLastKey); }, *FShape.Table);
  FAllFetched = result.RowCount() < rows;
  if (result.RowCount() > 0) {
    const std::vector<TPgHeldValue> last = FShape.ReadCells(result, result.RowCount() - 1, true);
    FLastKey.clear();
    for (size_t i = 0; i < FShape.KeyFields.size(); ++i)
      FLastKey << TPgValue::Binary(last[size_t(FShape.KeySendCell(int(i)))].Data,
                                   FShape.Fields[size_t(FShape.KeyFields[i])].BaseTypeOid);
  }
  return Pack(result);
}

qint64 TPgKeyedRead::CountRows() {
  return CountTable(*FShape.Table);
}
