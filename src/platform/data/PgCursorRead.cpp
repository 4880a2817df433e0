#include "platform/data/PgCursorRead.h"

#include "platform/data/PgPlan.h"

#include <QAtomicInt>
#include <algorithm>
#include <libpq-fe.h>

namespace {

QAtomicInt CursorNumber;

// A page of a result whose long values come whole ends once it brought this
// many bytes, read in steps of a few rows.
constexpr qint64 PageBytes = 64 << 20;
constexpr qint64 LongValueStep = 8;

// The first count characters of UTF-8 text, as substr counts them.
qsizetype Utf8Prefix(const QByteArray &text, qsizetype count) {
  qsizetype at = 0;
  for (qsizetype seen = 0; at < text.size(); ++at)
    if ((uchar(text[at]) & 0xC0) != 0x80 && seen++ == count)
      break;
  return at;
}

const QString EndedWithTransaction =
    QStringLiteral("The rows ended with the transaction they were read in; run the statement "
                   "again to read them anew.");

const QString CursorClosed =
    QStringLiteral("The rows can no longer be read: the cursor that held them was closed in "
                   "this session (CLOSE or DISCARD); run the statement again to read them anew.");

const QString ClosedOrRolledBack =
    QStringLiteral("The rows can no longer be read: the cursor that held them was closed in this "
                   "transaction, by CLOSE or by a ROLLBACK TO a savepoint set before they were "
                   "read; run the statement again to read them anew.");

// When the open transaction began, whatever the session's date settings:
// one transaction of a session is told from another by it.
const QString TransactionStart = QStringLiteral(
    "SELECT pg_catalog.to_char(pg_catalog.now() AT TIME ZONE 'UTC', 'YYYYMMDDHH24MISSUS')");

const QString FailedTransaction =
    QStringLiteral("The transaction the rows were read in failed, and its rows ended with it. "
                   "Roll it back and run the statement again.");

// A Refresh runs the statement to its end inside its own transaction,
// before the COMMIT that keeps its rows (which then copies them from the
// materialized WITH, never running the statement again). A write it makes
// all the same (a temporary table's, which a read-only transaction allows)
// took a transaction id: it is refused, and the transaction rolled back.
void RunWithoutWrites(TPgConnection &connection, const QString &cursor) {
  connection.Exec(QStringLiteral("MOVE ALL IN %1").arg(cursor));
  if (connection.TransactionWrote())
    PgRefuseRefresh(QStringLiteral("it wrote data as it ran again; that was undone"));
  connection.Exec(QStringLiteral("MOVE ABSOLUTE 0 IN %1").arg(cursor));
}

// A query whose plan changes nothing and reaches nothing that may.
bool ReadsOnly(TPgPlan &plan, const TPgResultShape &shape) {
  QList<TPgOid> types;
  for (const TPgColumn &field : shape.Fields)
    types << field.TypeOid;
  return plan.Known() && !plan.ChangesData() && !plan.MayHaveEffects(types);
}

} // namespace

TPgCursorRead::TPgCursorRead(TPgConnection &connection, const TPgResultShape &shape, bool held,
                             bool readsOnly)
    : TPgReadPath(connection, shape), FHeld(held), FReadsOnly(readsOnly) {}

TPgCursorRead::~TPgCursorRead() {
  Close();
}

std::unique_ptr<TPgCursorRead> TPgCursorRead::Declare(TPgConnection &connection,
                                                      const TPgResultShape &shape,
                                                      const QString &query, TPgPlan &plan,
                                                      bool onlyReads) {
  const bool transaction = connection.InTransaction();
  // Inside the user's transaction nothing can make the run read-only and
  // then writable again.
  const bool readsOnly = !transaction && ReadsOnly(plan, shape);
  if (onlyReads && !readsOnly)
    PgRefuseRefresh();
  std::unique_ptr<TPgCursorRead> read(
      new TPgCursorRead(connection, shape, !transaction, readsOnly));
  read->FWrapped = shape.CanModify() && (shape.Prefixed() || shape.KeySends);
  read->FMaterialized = transaction || onlyReads;
  // A name of the program's own, never quoted and never used twice in a run.
  const QString cursor = QStringLiteral("pgq_grid_%1").arg(CursorNumber.fetchAndAddRelaxed(1));
  const QString declare = QStringLiteral("DECLARE %1 SCROLL CURSOR%2 FOR %3")
                              .arg(cursor, transaction ? QString() : QStringLiteral(" WITH HOLD"),
                                   read->CursorQuery(query));
  if (transaction) {
    connection.Exec(declare);
    read->FTransactionStart = connection.FirstValue(TransactionStart).value_or(QString());
  } else {
    // A failure before the COMMIT ran nothing of the statement's but what
    // the read-only run refused.
    bool declared = false;
    TPgUnit unit;
    unit.ReadOnly = onlyReads;
    unit.TimedCommit = true;
    try {
      PgRunUnit(connection, unit, [&] {
        connection.Exec(declare);
        if (onlyReads)
          RunWithoutWrites(connection, cursor);
        declared = true;
      });
    } catch (const EQuenbyError &error) {
      if (!declared && error.SqlState() == QLatin1String("0A000"))
        return nullptr;
      // The server refused a write in the read-only run: nothing changed.
      if (onlyReads && error.SqlState() == QLatin1String("25006"))
        PgRefuseRefresh(error.Message());
      throw;
    }
  }
  read->FCursor = cursor;
  read->FCursorAt = 0;
  read->KnownOpen();
  return read;
}

// The query as written, unless an editable result reads long values as
// their prefix and length, or its keys' binary forms. Inside a transaction the statement's rows are
// kept as they are first read (a materialized WITH), so that reading one
// again never runs its functions again; so are a Refresh's, run before
// their transaction commits.
QString TPgCursorRead::CursorQuery(const QString &query) const {
  if (!FMaterialized && !FWrapped)
    return query;
  QStringList aliases;
  for (int i = 0; i < FShape.FieldCount(); ++i)
    aliases << QStringLiteral("c%1").arg(i);
  QString list = FWrapped
                     ? FShape.SelectList([](int i) { return QStringLiteral("q.c%1").arg(i); }, true)
                     : QStringLiteral("*");
  if (FShape.RowTableOid) {
    aliases << QStringLiteral("pgq_tableoid");
    if (FWrapped)
      list += QStringLiteral(", q.pgq_tableoid");
  }
  if (FWrapped)
    list += FShape.KeySendList([](int i) { return QStringLiteral("q.c%1").arg(i); });
  if (!FMaterialized)
    return QStringLiteral("SELECT %1 FROM (\n%2\n) AS q(%3)")
        .arg(list, query, aliases.join(QStringLiteral(", ")));
  const QString materialized =
      PQserverVersion(FConnection.Handle()) >= 120000 ? QStringLiteral("MATERIALIZED ") : QString();
  return QStringLiteral("WITH q(%1) AS %2(\n%3\n) SELECT %4 FROM q")
      .arg(aliases.join(QStringLiteral(", ")), materialized, query, list);
}

void TPgCursorRead::Close() noexcept {
  if (FCursor.isEmpty())
    return;
  const QString close = QStringLiteral("CLOSE ") + FCursor;
  FCursor.clear();
  try {
    if (SessionGone() || FConnection.Busy() || FConnection.InFailedTransaction())
      return; // gone with its session, or with the failed transaction at its end
    if (!FConnection.InTransaction()) {
      if (FHeld)
        FConnection.Exec(close);
      return;
    }
    // A transaction's cursor may have ended with an earlier transaction.
    PgGuarded(FConnection, [&] { FConnection.Exec(close); });
  } catch (...) {
    // A held cursor goes with its session at the latest.
  }
}

bool TPgCursorRead::CanRefresh() const {
  return FHeld && FReadsOnly && !FConnection.InTransaction();
}

bool TPgCursorRead::Ended() const {
  return TPgReadPath::Ended() ||
         (!FHeld && (!FConnection.InTransaction() || FConnection.InFailedTransaction()));
}

QString TPgCursorRead::EndedReason() const {
  return FConnection.InFailedTransaction() ? FailedTransaction : EndedWithTransaction;
}

void TPgCursorRead::EndRows(const QString &reason) {
  FNoMoreRows = reason;
  FCursor.clear();
  throw EQuenbyError(reason);
}

// A cursor is there until a statement of the user's closes it (CLOSE,
// DISCARD, ROLLBACK TO a savepoint before it), and a cursor of the user's
// transaction while that transaction is: the catalog is asked only once
// another statement ran, so that a cursor gone is said, never asked for (in
// the user's transaction that would abort it).
void TPgCursorRead::CheckCursor() {
  CheckReadable();
  if (!FHeld && FConnection.InFailedTransaction())
    EndRows(FailedTransaction);
  if (FConnection.StatementCount() == FOpenAt)
    return;
  const std::optional<QString> open = FConnection.FirstValue(
      QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_cursors WHERE name = $1)"),
      {TPgValue::Text(FCursor)});
  if (open != QLatin1String("t"))
    EndRows(GoneReason());
  KnownOpen();
}

void TPgCursorRead::KnownOpen() {
  FOpenAt = FConnection.StatementCount();
  FSettledAt = FConnection.SettledCount();
}

// A cursor of the user's transaction went with it, unless that transaction
// is still the one open: then a statement inside it closed the cursor,
// which only a rollback to a savepoint does besides CLOSE.
QString TPgCursorRead::GoneReason() {
  if (FHeld)
    return CursorClosed;
  if (FConnection.FirstValue(TransactionStart) != FTransactionStart)
    return EndedWithTransaction;
  return FConnection.SettledCount() == FSettledAt ? CursorClosed : ClosedOrRolledBack;
}

// A later page is read under the read's settings: a held cursor's in a unit
// of its own, a transaction's cursor's in that transaction, whose failure
// aborts it as in psql.
std::vector<QByteArray> TPgCursorRead::Fetch(qint64 rows) {
  if (FAllFetched || rows <= 0)
    return {};
  CheckCursor();
  rows = PageRows(rows);
  std::vector<QByteArray> packed;
  const qint64 before = FReadCount;
  const auto page = [&] { packed = FetchPage(rows); };
  try {
    if (FReadCount == 0)
      page();
    else if (FHeld)
      PgAsOneUnit(FConnection, FShape.ReadSettings, QStringLiteral("pgq_grid"), page);
    else
      PgUnderSettings(FConnection, FShape.ReadSettings, page);
  } catch (...) {
    FReadCount = before;
    FCursorAt = -1;
    FAllFetched = false;
    throw;
  }
  KnownOpen();
  return packed;
}

// A page, one row at a time: a read-only result's long values are cut to
// their prefix as they come, so only the rows shown are held. They still
// cross the wire whole, so such a page ends early, in small steps, once it
// has brought a budget of bytes: the grid asks again as it scrolls.
std::vector<QByteArray> TPgCursorRead::FetchPage(qint64 rows) {
  if (FCursorAt != FReadCount) {
    FCursorAt = -1;
    FConnection.Exec(QStringLiteral("MOVE ABSOLUTE %1 IN %2").arg(FReadCount).arg(FCursor));
    FCursorAt = FReadCount;
  }
  const bool longValues = !FWrapped && FShape.Prefixed();
  std::vector<QByteArray> packed;
  qint64 bytes = 0;
  while (qint64(packed.size()) < rows && !FAllFetched && (bytes < PageBytes || packed.empty())) {
    const qint64 step = longValues ? StepRows(rows - qint64(packed.size()), PageBytes - bytes)
                                   : rows - qint64(packed.size());
    qint64 got = 0;
    FCursorAt = -1;
    FConnection.QueryRows(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(step).arg(FCursor),
                          [&](const TPgResult &row) {
                            qint64 size = 0;
                            for (int i = 0; i < row.FieldCount(); ++i)
                              size += PQgetlength(row.Handle(), 0, i);
                            bytes += size;
                            FWireBytes += size;
                            std::vector<TPgHeldValue> cells = FShape.ReadCells(row, 0, FWrapped);
                            if (longValues)
                              KeepPrefixes(cells);
                            packed.push_back(PackRow(cells));
                            ++got;
                          });
    FReadCount += got;
    FAllFetched = got < step;
    if (!FAllFetched)
      FCursorAt = FReadCount;
  }
  return packed;
}

// A long value read whole is held as its prefix and length, as the server
// gives them to an editable result (substr counts characters of text).
void TPgCursorRead::KeepPrefixes(std::vector<TPgHeldValue> &cells) const {
  for (int i = 0; i < FShape.FieldCount(); ++i) {
    TPgHeldValue &cell = cells[size_t(i)];
    if (cell.Null || !FShape.IsLob(i) || cell.Data.size() <= TPgResultShape::LongValueThreshold)
      continue;
    cell.Length = cell.Data.size();
    cell.Data.truncate(FShape.IsBytea(i) ? qsizetype(TPgResultShape::PrefixChars)
                                         : Utf8Prefix(cell.Data, TPgResultShape::PrefixChars));
    cell.Data.squeeze();
  }
}

// As many rows as a budget of bytes holds at the size rows had so far; a few
// before any was read.
qint64 TPgCursorRead::StepRows(qint64 rows, qint64 budget) const {
  if (FReadCount == 0 || FWireBytes == 0)
    return std::min(rows, LongValueStep);
  return std::clamp<qint64>(budget / std::max<qint64>(FWireBytes / FReadCount, 1), 1, rows);
}

qint64 TPgCursorRead::CountRows() {
  CheckCursor();
  FCursorAt = -1;
  FConnection.Exec(QStringLiteral("MOVE ABSOLUTE 0 IN %1").arg(FCursor));
  const qint64 count = FConnection.Exec(QStringLiteral("MOVE ALL IN %1").arg(FCursor));
  KnownOpen();
  return count;
}

// Inside the user's transaction a move to the end runs the rest of the
// statement, which may fail there: the transaction then ends the rows.
void TPgCursorRead::CountFailed(const EQuenbyError &error) {
  if (!FHeld && FConnection.InFailedTransaction())
    FNoMoreRows = error.Message();
}

QByteArray TPgCursorRead::Value(qint64 row, int field, const TPgHeldValue &) {
  CheckCursor();
  FCursorAt = -1;
  const TPgResult result =
      FConnection.Query(QStringLiteral("FETCH ABSOLUTE %1 FROM %2").arg(row + 1).arg(FCursor));
  if (result.RowCount() != 1)
    PgRefuseGoneRow(CanRefresh());
  FCursorAt = row + 1;
  KnownOpen();
  return FShape.ReadCells(result, 0, false)[size_t(field)].Data;
}
