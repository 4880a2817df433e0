/*
 * Runs the statement once when constructed and holds every packed row; the first Fetch with a
 * positive count hands them all over at once, whatever count it asks for.
 */
#include "platform/data/PgForwardRead.h"

TPgForwardRead::TPgForwardRead(TPgConnection &connection, const TPgResultShape &shape,
                               const QString &sql, bool withRows)
    : TPgReadPath(connection, shape) {
  if (!withRows) {
    connection.Exec(sql);
    FAllFetched = true;
    return;
  }
  connection.QueryRows(sql, [this](const TPgResult &row) {
    FWhole.push_back(PackRow(FShape.ReadCells(row, 0, false)));
  });
}

std::vector<QByteArray> TPgForwardRead::Fetch(qint64 rows) {
  if (FAllFetched || rows <= 0)
    return {};
  FAllFetched = true;
  // The count is kept before the move empties FWhole, so CountRows still answers after the rows
  // are handed on.
  FReadCount = qint64(FWhole.size());
  return std::move(FWhole);
}

qint64 TPgForwardRead::CountRows() {
  return FAllFetched ? FReadCount : qint64(FWhole.size());
}
