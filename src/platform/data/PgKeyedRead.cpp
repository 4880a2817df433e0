#include "platform/data/PgKeyedRead.h"

#include "platform/data/PgIdentifier.h"

TPgKeyedRead::TPgKeyedRead(TPgConnection &connection, const TPgResultShape &shape)
    : TPgReadPath(connection, shape) {}

// The last key is bound as its text under the read's settings, which every
// page runs under: a date read as 03/02 is that same date in the next page.
// It is bound as its column's own type: an untyped parameter beside a
// composite key would be an anonymous record, which the server cannot read.
std::vector<QByteArray> TPgKeyedRead::Fetch(qint64 rows) {
  if (FAllFetched || rows <= 0)
    return {};
  CheckReadable();
  rows = PageRows(rows);
  QString after;
  if (FLastKey.size() == 1) {
    after = QStringLiteral(" WHERE %1 > $1").arg(FShape.KeyOrder());
  } else if (!FLastKey.isEmpty()) {
    QStringList places;
    for (int i = 1; i <= FLastKey.size(); ++i)
      places << QStringLiteral("$%1").arg(i);
    after = QStringLiteral(" WHERE (%1) > (%2)")
                .arg(FShape.KeyOrder(), places.join(QStringLiteral(", ")));
  }
  const QString list = FShape.SelectList(
      [this](int i) { return PgQuoteIdentifier(FShape.ColumnNames[size_t(i)]); }, true);
  const QString page = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5")
                           .arg(list, *FShape.Table, after, FShape.KeyOrder())
                           .arg(rows);
  TPgResult result;
  ReadPage([&] { result = FConnection.Query(page, FLastKey); });
  FAllFetched = result.RowCount() < rows;
  if (result.RowCount() > 0) {
    const std::vector<TPgHeldValue> last = FShape.ReadCells(result, result.RowCount() - 1, true);
    FLastKey.clear();
    for (const int field : FShape.KeyFields)
      FLastKey << (FShape.IsBytea(field) ? TPgValue::Bytes(last[size_t(field)].Data)
                                         : TPgValue::Typed(last[size_t(field)].Data,
                                                           FShape.Fields[size_t(field)].TypeOid));
  }
  return Pack(result);
}

qint64 TPgKeyedRead::CountRows() {
  return CountTable(*FShape.Table);
}
