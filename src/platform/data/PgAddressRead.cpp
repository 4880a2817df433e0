#include "platform/data/PgAddressRead.h"

#include "platform/data/PgHeldMatch.h"
#include "platform/data/PgIdentifier.h"

#include <algorithm>

namespace {

QString Row(qint64 block) {
  return QStringLiteral("(%1,0)").arg(block);
}

// The row's digest, for a row the user's open transaction wrote: such rows
// share the transaction's xmin, and their raw cmin is no proof of the
// command that wrote them (a rolled-back savepoint leaves a combo id there
// that may equal another row's). Other rows need none: their writer can no
// longer write another row at their address.
QString OwnRowDigest() {
  return QStringLiteral("CASE WHEN %1 THEN pg_catalog.md5(ROW(pgq_r.*)::pg_catalog.text) END")
      .arg(PgWrittenHere());
}

} // namespace

TPgAddressRead::TPgAddressRead(TPgConnection &connection, const TPgResultShape &shape)
    : TPgReadPath(connection, shape) {}

void TPgAddressRead::Close() noexcept {
  FRowAddresses.clear();
  FRowAddresses.shrink_to_fit();
  FRowVersions.clear();
  FRowVersions.shrink_to_fit();
  FFiles.clear();
}

qint64 TPgAddressRead::TableBlocks() {
  std::optional<QString> blocks;
  // The end of another table of the same name would end the read unsaid.
  ReadPage(
      [&] {
        PgGuarded(FConnection, [&] {
          blocks = FConnection.FirstValue(
              QStringLiteral("SELECT pg_catalog.pg_relation_size($1::pg_catalog.regclass) / "
                             "pg_catalog.current_setting('block_size')::bigint"),
              {TPgValue::Text(FShape.PhysicalSource)});
        });
      },
      FShape.PhysicalSource);
  return blocks.value_or(QStringLiteral("0")).toLongLong();
}

// A range's rows keep their address and version; the file they were read
// from is one for the whole range (one statement, one lock on the table).
void TPgAddressRead::Keep(const TPgResult &result) {
  const int columns = result.FieldCount();
  for (int r = 0; r < result.RowCount(); ++r) {
    FRowAddresses.push_back(result.Bytes(r, columns - 5));
    FRowVersions.push_back(result.Bytes(r, columns - 4) + '/' + result.Bytes(r, columns - 3) + '/' +
                           result.Bytes(r, columns - 2));
  }
  if (result.RowCount() == 0)
    return;
  const QByteArray file = result.Bytes(0, columns - 1);
  if (FFiles.empty() || FFiles.back().second != file)
    FFiles.emplace_back(FReadCount, file);
}

// Every row of a range of blocks, in the order of their addresses; ranges
// grow or shrink to bring about the rows asked for, and the table's end is
// looked up again before it counts as read.
std::vector<QByteArray> TPgAddressRead::Fetch(qint64 rows) {
  if (FAllFetched || rows <= 0)
    return {};
  CheckReadable();
  rows = PageRows(rows);
  const QString list =
      FShape.SelectList([this](int i) { return PgQuoteIdentifier(FShape.Fields[size_t(i)].Name); },
                        true) +
      QStringLiteral(
          ", ctid, xmin, cmin, %1, (SELECT pg_catalog.pg_relation_filenode($3::pg_catalog."
          "regclass))")
          .arg(OwnRowDigest());
  const QString range =
      QStringLiteral("SELECT %1 FROM %2 AS pgq_r WHERE ctid >= $1::pg_catalog.tid "
                     "AND ctid < $2::pg_catalog.tid ORDER BY ctid")
          .arg(list, FShape.PhysicalSource);
  std::vector<QByteArray> packed;
  qint64 read = 0;
  while (read < rows) {
    if (FBlocks < 0 || FNextBlock >= FBlocks) {
      FBlocks = TableBlocks();
      if (FNextBlock >= FBlocks) {
        FAllFetched = true;
        break;
      }
    }
    const qint64 last = std::min(FNextBlock + FBlocksPerPage, FBlocks);
    const QList<TPgValue> params{TPgValue::Text(Row(FNextBlock)), TPgValue::Text(Row(last)),
                                 TPgValue::Text(FShape.PhysicalSource)};
    TPgResult result;
    ReadPage([&] { result = FConnection.Query(range, params); }, FShape.PhysicalSource);
    const qint64 spanned = last - FNextBlock;
    FNextBlock = last;
    const int count = result.RowCount();
    // The next range aims at a page's rows, at this range's density.
    FBlocksPerPage = std::clamp<qint64>(
        count > 0 ? std::max(rows - read - count, rows) * spanned / count + 1 : spanned * 4, 1,
        65536);
    Keep(result);
    std::vector<QByteArray> page = Pack(result);
    packed.insert(packed.end(), std::make_move_iterator(page.begin()),
                  std::make_move_iterator(page.end()));
    read += count;
  }
  return packed;
}

QByteArray TPgAddressRead::FileOf(qint64 row) const {
  const auto after = std::upper_bound(
      FFiles.cbegin(), FFiles.cend(), row,
      [](qint64 r, const std::pair<qint64, QByteArray> &file) { return r < file.first; });
  return after == FFiles.cbegin() ? QByteArray() : std::prev(after)->second;
}

// The row at the address must be the version that was read, in the file it
// was read from: after a rewrite another row may sit at that address with
// the same version (rows written by one statement share it), the same
// length and the same start. A table made or emptied in the user's own
// transaction is emptied in place (TRUNCATE keeps its file), and rows
// written again there share the transaction's xmin: a row that transaction
// wrote is told by its digest as read, any other by the command that wrote
// it (cmin).
QByteArray TPgAddressRead::Value(qint64 row, int field, const TPgHeldValue &held) {
  CheckReadable();
  const QString name = PgQuoteIdentifier(FShape.Fields[size_t(field)].Name);
  const QString text = FShape.WholeValue(field, name);
  const QList<QByteArray> version = FRowVersions.at(size_t(row)).split('/');
  const QByteArray digest = version.at(2);
  QList<TPgValue> params{
      TPgValue::Text(QString::fromLatin1(FRowAddresses.at(size_t(row)))),
      TPgValue::Text(QString::fromLatin1(version.at(0))), TPgValue::Text(FShape.PhysicalSource),
      TPgValue::Text(QString::fromLatin1(FileOf(row))),
      TPgValue::Text(QString::fromLatin1(digest.isEmpty() ? version.at(1) : digest))};
  const QString written =
      digest.isEmpty() ? QStringLiteral("cmin = $5::pg_catalog.cid")
                       : QStringLiteral("pg_catalog.md5(ROW(pgq_r.*)::pg_catalog.text) = $5");
  const QString same =
      QStringLiteral(" AND ") + PgHeldValueMatch(FShape, field, name, held, {}, params);
  const QString sql =
      QStringLiteral("SELECT %1 FROM %2 AS pgq_r WHERE ctid = $1::pg_catalog.tid AND xmin = "
                     "$2::pg_catalog.xid AND %4 AND "
                     "pg_catalog.pg_relation_filenode($3::pg_catalog.regclass)::pg_catalog.text "
                     "= $4%3")
          .arg(text, FShape.PhysicalSource, same, written);
  // Another table's row at the same address is another row.
  // A digest compares the row's text, as the read printed it.
  const TPgSettings settings = digest.isEmpty() ? TPgSettings() : FShape.ReadSettings;
  return ValueOfSameTable(FShape.PhysicalSource, [&] {
    return PgWholeValue(FConnection, settings, sql, params, CanRefresh());
  });
}

qint64 TPgAddressRead::CountRows() {
  return CountTable(FShape.PhysicalSource);
}
