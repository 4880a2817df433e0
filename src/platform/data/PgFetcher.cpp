#include "platform/data/PgFetcher.h"

#include "platform/data/PgIdentifier.h"

#include <QAtomicInt>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <condition_variable>
#include <libpq-fe.h>
#include <mutex>
#include <thread>

namespace {

QAtomicInt CursorNumber;

constexpr qint64 MaxPageRows = 10000;

// A page of a result whose long values come whole ends once it brought this
// many bytes, read in steps of a few rows.
constexpr qint64 PageBytes = 64 << 20;
constexpr qint64 LongValueStep = 8;

// A plain read: "select *" or a list of column names (captured first), from
// one table (captured second), nothing else; reading it again changes nothing.
const QRegularExpression &PlainReadPattern() {
  // An unquoted name is letters, digits, "_" and "$", or any character beyond
  // ASCII; none of them makes an operator or a call.
  static const QString ident =
      QStringLiteral(R"((?:[A-Za-z_\x{80}-\x{FFFF}][\w$\x{80}-\x{FFFF}]*|"(?:[^"]|"")+"))");
  static const QRegularExpression pattern(
      QStringLiteral(R"(\A\s*select\s+(\*|%1(?:\s*,\s*%1)*)\s+from\s+(%1(?:\s*\.\s*%1)?)\s*\z)")
          .arg(ident),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// The statement's first word, past comments and opening parentheses.
QString FirstWord(const QString &sql) {
  static const QRegularExpression lead(
      QStringLiteral(R"(\A(?:\s+|--[^\n]*(?:\n|\z)|/\*(?:[^*]|\*(?!/))*\*/|\()*([A-Za-z]+))"));
  return lead.match(sql).captured(1).toLower();
}

// A key whose text may not read back as the same value under the user's
// settings (extra_float_digits below 1): its pages could skip or repeat rows.
bool InexactKey(const TPgResultShape &shape) {
  return std::any_of(shape.KeyFields.cbegin(), shape.KeyFields.cend(), [&](int field) {
    const TPgOid type = shape.Fields[size_t(field)].BaseTypeOid;
    return type == pgoid::Float4 || type == pgoid::Float8;
  });
}

QString Row(qint64 block) {
  return QStringLiteral("(%1,0)").arg(block);
}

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

const QString FailedTransaction =
    QStringLiteral("The transaction the rows were read in failed, and its rows ended with it. "
                   "Roll it back and run the statement again.");

// The server stops timing a statement before its COMMIT persists the held
// cursor, which is when the statement runs: the user's statement_timeout is
// kept here instead, by cancelling the COMMIT once it has passed.
class TTimeoutWatch {
public:
  explicit TTimeoutWatch(TPgConnection &connection) : FConnection(connection) {
    FLimitMs = connection
                   .FirstValue(QStringLiteral("SELECT setting FROM pg_catalog.pg_settings WHERE "
                                              "name = 'statement_timeout'"))
                   .value_or(QStringLiteral("0"))
                   .toLongLong();
  }

  void Commit() {
    if (FLimitMs <= 0) {
      FConnection.Exec(QStringLiteral("COMMIT"));
      return;
    }
    std::thread watch([this] {
      std::unique_lock<std::mutex> lock(FMutex);
      if (!FDone.wait_for(lock, std::chrono::milliseconds(FLimitMs), [this] { return FEnded; })) {
        FFired = true;
        FConnection.CancelStatement();
      }
    });
    const auto stop = [&] {
      {
        std::lock_guard<std::mutex> lock(FMutex);
        FEnded = true;
      }
      FDone.notify_all();
      watch.join();
    };
    try {
      FConnection.Exec(QStringLiteral("COMMIT"));
    } catch (const EQuenbyError &error) {
      stop();
      if (FFired && error.SqlState() == QLatin1String("57014"))
        throw EQuenbyError(QStringLiteral("canceling statement due to statement timeout"),
                           error.SqlState(), error.Kind());
      throw;
    }
    stop();
  }

private:
  TPgConnection &FConnection;
  qint64 FLimitMs = 0;
  std::mutex FMutex;
  std::condition_variable FDone;
  bool FEnded = false;
  bool FFired = false;
};

} // namespace

TPgFetcher::TPgFetcher(TPgConnection &shared, TPgResultShape &shape)
    : FShared(shared), FShape(shape) {}

TPgFetcher::~TPgFetcher() {
  End();
}

// --- choosing how to read -----------------------------------------------------

void TPgFetcher::Begin(const QString &sql) {
  End();
  if (!FShared.Connected())
    throw EQuenbyError(QStringLiteral("Not connected to a database."), TErrorKind::ConnectionLost);
  FSql = sql;
  FSession = FShared.SessionNumber();
  const TPgStatementInfo info = FShared.Describe(FSql);
  FShape.Fields.assign(info.Columns.cbegin(), info.Columns.cend());
}

bool TPgFetcher::PlainRead() const {
  return PlainReadPattern().match(FSql).hasMatch();
}

void TPgFetcher::Choose(bool onlyReads) {
  FOnlyReads = onlyReads;
  if (onlyReads && (FShape.Fields.empty() || !Cursorable()))
    RefuseRefresh();
  if (FShape.Fields.empty()) {
    // A statement without a result (an update, a utility statement) runs once.
    FShared.Exec(FSql);
    FAllFetched = true;
    return;
  }
  if (!FShape.RowSecurity && PlainRead() && ChoosePlain())
    return;
  HoldTableOids();
  if (!Cursorable() || !DeclareCursor()) {
    FShape.RowTableOid = false;
    FCursorSql = FSql;
    if (onlyReads)
      RefuseRefresh();
    ReadForward();
  }
}

void TPgFetcher::RefuseRefresh(const QString &why) {
  throw EQuenbyError(
      QStringLiteral("This result cannot be refreshed: its statement may change data, and reading "
                     "it again would run it again. Run the statement to run it again.%1")
          .arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
}

// Pages of a plain read need a table keyed by its key alone (an inheritance
// parent's children may repeat its keys) or, by row address, the right to
// read the table's system columns (a grant of some columns is not enough).
bool TPgFetcher::ChoosePlain() {
  const TPgOid table = FShape.Fields.front().TableOid;
  if (!table)
    return false;
  TPgResult probe;
  PgGuarded(FShared, [&] {
    probe = FShared.Query(
        QStringLiteral("SELECT c.relkind = 'r' AND EXISTS (SELECT 1 FROM pg_catalog.pg_inherits i "
                       "WHERE i.inhparent = c.oid), pg_catalog.has_table_privilege(c.oid, "
                       "'SELECT') FROM pg_catalog.pg_class c WHERE c.oid = $1::pg_catalog.oid"),
        {TPgValue::Integer(table)});
  });
  if (probe.RowCount() != 1)
    return false;
  const bool children = probe.Boolean(0, 0), wholeTable = probe.Boolean(0, 1);
  if (FShape.CanModify() && FShape.AllColumns() && !children && !InexactKey(FShape)) {
    FPath = TPath::Keyed;
    return true;
  }
  // Reading a range of row addresses needs a server of version 14 or later.
  if (!FShape.PhysicalSource.isEmpty() && wholeTable &&
      PQserverVersion(FShared.Handle()) >= 140000) {
    FPath = TPath::Physical;
    return true;
  }
  return false;
}

// An editable plain read of an inheritance parent reads each row's tableoid
// too, so that a post reaches the table the row came from even where a child
// holds a row of the same values.
void TPgFetcher::HoldTableOids() {
  FCursorSql = FSql;
  if (!FShape.CanModify() || !FShape.Inherited)
    return;
  const QRegularExpressionMatch plain = PlainReadPattern().match(FSql);
  if (!plain.hasMatch())
    return;
  FCursorSql =
      QStringLiteral("SELECT %1, tableoid FROM %2").arg(plain.captured(1), plain.captured(2));
  FShape.RowTableOid = true;
}

// A cursor holds a query only; anything else is run the other way at once.
bool TPgFetcher::Cursorable() const {
  static const QStringList queries{QStringLiteral("select"), QStringLiteral("values"),
                                   QStringLiteral("table"), QStringLiteral("with")};
  return queries.contains(FirstWord(FSql));
}

// The cursor's query: the statement as written, unless an editable result
// reads long values as their prefix and length. Inside a transaction the
// statement's rows are kept as they are first read (a materialized WITH), so
// that reading one again never runs its functions again.
QString TPgFetcher::CursorQuery(bool transaction) const {
  if (!transaction && !FWrapped)
    return FCursorSql;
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
  if (!transaction)
    return QStringLiteral("SELECT %1 FROM (\n%2\n) AS q(%3)")
        .arg(list, FCursorSql, aliases.join(QStringLiteral(", ")));
  const QString materialized =
      PQserverVersion(FShared.Handle()) >= 120000 ? QStringLiteral("MATERIALIZED ") : QString();
  return QStringLiteral("WITH q(%1) AS %2(\n%3\n) SELECT %4 FROM q")
      .arg(aliases.join(QStringLiteral(", ")), materialized, FCursorSql, list);
}

// A DECLARE that fails has run nothing: outside a transaction, a statement a
// cursor cannot hold (FOR UPDATE past its transaction, a data-modifying WITH)
// is then run once the other way. The COMMIT runs the statement to its end,
// once; its failure is the statement's, reported and never retried. Inside
// the user's transaction nothing guards the DECLARE: its failure is the
// statement's and aborts the transaction, as in psql; so what a cursor there
// cannot hold is known from the plan first.
bool TPgFetcher::DeclareCursor() {
  const bool transaction = FShared.InTransaction();
  // Inside the user's transaction nothing can make the run read-only and
  // then writable again.
  if (transaction && FOnlyReads)
    RefuseRefresh();
  if (transaction && !PlanFitsCursor())
    return false;
  // A name of the program's own, never quoted and never used twice in a run.
  const QString cursor = QStringLiteral("pgq_grid_%1").arg(CursorNumber.fetchAndAddRelaxed(1));
  FWrapped = FShape.CanModify() && FShape.Prefixed();
  const QString declare = QStringLiteral("DECLARE %1 SCROLL CURSOR%2 FOR %3")
                              .arg(cursor, transaction ? QString() : QStringLiteral(" WITH HOLD"),
                                   CursorQuery(transaction));
  if (transaction) {
    FShared.Exec(declare);
  } else {
    TTimeoutWatch watch(FShared);
    const TPgConnection::TOwnTransaction own(FShared, true);
    FShared.Exec(FOnlyReads ? QStringLiteral("BEGIN READ ONLY") : QStringLiteral("BEGIN"));
    try {
      FShared.Exec(declare);
    } catch (const EQuenbyError &error) {
      try {
        FShared.Exec(QStringLiteral("ROLLBACK"));
      } catch (const EQuenbyError &) {
        // The connection's loss is the first failure's to tell.
      }
      FWrapped = false;
      if (error.SqlState() == QLatin1String("0A000"))
        return false;
      throw;
    }
    try {
      watch.Commit();
    } catch (const EQuenbyError &error) {
      // The server refused a write in the read-only run: nothing changed.
      if (FOnlyReads && error.SqlState() == QLatin1String("25006"))
        RefuseRefresh(error.Message());
      throw;
    }
  }
  FCursor = cursor;
  FHeld = !transaction;
  FCursorAt = 0;
  FPath = TPath::Cursor;
  return true;
}

// Whether the statement's plan (EXPLAIN, which runs nothing) changes or
// locks nothing, so that a cursor of the transaction can hold it. A plan
// that fails is the statement's failure, which the DECLARE then reports.
bool TPgFetcher::PlanFitsCursor() {
  TPgResult plan;
  try {
    PgGuarded(FShared,
              [&] { plan = FShared.Query(QStringLiteral("EXPLAIN (FORMAT JSON) ") + FSql); });
  } catch (const EQuenbyError &error) {
    // Stopped before it ran, or the connection went: nothing more runs.
    if (error.Kind() == TErrorKind::ConnectionLost || error.SqlState() == QLatin1String("57014"))
      throw;
    return true;
  }
  bool fits = true;
  std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
    const QString type = node.value(QStringLiteral("Node Type")).toString();
    fits = fits && type != QLatin1String("ModifyTable") && type != QLatin1String("LockRows");
    for (const QJsonValue child : node.value(QStringLiteral("Plans")).toArray())
      walk(child.toObject());
  };
  const QJsonArray top = QJsonDocument::fromJson(plan.Bytes(0, 0)).array();
  for (const QJsonValue statement : top)
    walk(statement.toObject().value(QStringLiteral("Plan")).toObject());
  return fits;
}

// Run once and read forward to its end, as psql reads it: its rows are not
// tied to anything that could find them again.
void TPgFetcher::ReadForward() {
  FPath = TPath::Forward;
  FShape.Table.reset();
  FShape.KeyFields.clear();
  if (FShape.ReadOnlyReason.isEmpty())
    FShape.ReadOnlyReason = QStringLiteral("The rows of this statement cannot be edited.");
  FShared.QueryRows(FSql, [this](const TPgResult &row) {
    FWhole.push_back(PackRow(FShape.ReadCells(row, 0, false)));
  });
}

void TPgFetcher::CloseCursor() noexcept {
  if (FCursor.isEmpty())
    return;
  const QString close = QStringLiteral("CLOSE ") + FCursor;
  const bool held = FHeld;
  FCursor.clear();
  try {
    if (FShared.SessionNumber() != FSession || !FShared.Connected() || FShared.Busy() ||
        FShared.InFailedTransaction())
      return; // gone with its session, or with the failed transaction at its end
    if (!FShared.InTransaction()) {
      if (held)
        FShared.Exec(close);
      return;
    }
    // A transaction's cursor may have ended with an earlier transaction.
    PgGuarded(FShared, [&] { FShared.Exec(close); });
  } catch (...) {
    // A held cursor goes with its session at the latest.
  }
}

void TPgFetcher::End() noexcept {
  CloseCursor();
  FPath = TPath::None;
  FAllFetched = FHeld = FWrapped = FOnlyReads = false;
  FCursorSql.clear();
  FSql.clear();
  FNoMoreRows.clear();
  FCount.reset();
  FReadCount = 0;
  FCursorAt = -1;
  FWireBytes = 0;
  FWhole.clear();
  FLastKey.clear();
  FRowAddresses.clear();
  FRowAddresses.shrink_to_fit();
  FRowVersions.clear();
  FRowVersions.shrink_to_fit();
  FNextBlock = 0;
  FBlocks = -1;
  FBlocksPerPage = 8;
}

bool TPgFetcher::CanRefresh() const {
  return FPath == TPath::Keyed || FPath == TPath::Physical ||
         (FPath == TPath::Cursor && FHeld && !FShared.InTransaction());
}

// --- reading -------------------------------------------------------------------

bool TPgFetcher::Lost() const {
  if (FPath == TPath::None || FPath == TPath::Forward)
    return false;
  return !FNoMoreRows.isEmpty() || FShared.SessionNumber() != FSession || !FShared.Connected() ||
         (FPath == TPath::Cursor && !FHeld &&
          (!FShared.InTransaction() || FShared.InFailedTransaction()));
}

void TPgFetcher::CheckReadable() const {
  if (!Lost())
    return;
  if (FShared.SessionNumber() != FSession || !FShared.Connected()) {
    const std::optional<EQuenbyError> lost = FShared.LostError();
    throw EQuenbyError(QStringLiteral("No more rows can be read: the connection they were read on "
                                      "was %1. Run the statement again to read them anew.")
                           .arg(lost ? QStringLiteral("lost (%1)").arg(lost->Message())
                                     : QStringLiteral("closed")),
                       TErrorKind::ConnectionLost);
  }
  if (!FNoMoreRows.isEmpty())
    throw EQuenbyError(FNoMoreRows);
  throw EQuenbyError(FShared.InFailedTransaction() ? FailedTransaction : EndedWithTransaction);
}

void TPgFetcher::Ended(const QString &reason) {
  FNoMoreRows = reason;
  FCursor.clear();
  throw EQuenbyError(reason);
}

// A cursor of the user's transaction is there while that transaction is.
void TPgFetcher::CheckCursor() {
  CheckReadable();
  if (FHeld)
    return;
  if (FShared.InFailedTransaction())
    Ended(FailedTransaction);
  const std::optional<QString> open = FShared.FirstValue(
      QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_cursors WHERE name = $1)"),
      {TPgValue::Text(FCursor)});
  if (open != QLatin1String("t"))
    Ended(EndedWithTransaction);
}

std::vector<QByteArray> TPgFetcher::Pack(const TPgResult &result) {
  std::vector<QByteArray> rows;
  rows.reserve(size_t(result.RowCount()));
  std::vector<TPgHeldValue> cells;
  for (int r = 0; r < result.RowCount(); ++r) {
    cells = FShape.ReadCells(result, r, true);
    rows.push_back(PackRow(cells));
  }
  if (FPath == TPath::Keyed && !rows.empty()) {
    FLastKey.clear();
    for (const int field : FShape.KeyFields)
      FLastKey << (FShape.IsBytea(field) ? TPgValue::Bytes(cells[size_t(field)].Data)
                                         : TPgValue::Utf8(cells[size_t(field)].Data));
  }
  FReadCount += qint64(rows.size());
  return rows;
}

// A long value read whole is held as its prefix and length, as the server
// gives them to an editable result (substr counts characters of text).
void TPgFetcher::KeepPrefixes(std::vector<TPgHeldValue> &cells) const {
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

std::vector<QByteArray> TPgFetcher::Fetch(qint64 rows) {
  if (FAllFetched || rows <= 0)
    return {};
  if (FPath == TPath::Forward || FPath == TPath::None) {
    FAllFetched = true;
    return std::move(FWhole);
  }
  CheckReadable();
  // A grid scrolled far keeps asking: pages grow with what was read, so a
  // scroll to the end costs a few hundred statements, not one per 200 rows.
  rows = std::max(rows, std::min(FReadCount / 4, MaxPageRows));
  switch (FPath) {
  case TPath::Keyed:
    return FetchKeyed(rows);
  case TPath::Physical:
    return FetchPhysical(rows);
  default:
    return FetchCursor(rows);
  }
}

std::vector<QByteArray> TPgFetcher::FetchKeyed(qint64 rows) {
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
  // The first page is the user's statement; later ones are the program's own.
  if (FReadCount == 0)
    result = FShared.Query(page, FLastKey);
  else
    PgGuarded(FShared, [&] { result = FShared.Query(page, FLastKey); });
  FAllFetched = result.RowCount() < rows;
  return Pack(result);
}

// A page of the cursor, one row at a time: a read-only result's long values
// are cut to their prefix as they come, so only the rows shown are held. They
// still cross the wire whole, so such a page ends early, in small steps, once
// it has brought a budget of bytes: the grid asks again as it scrolls.
std::vector<QByteArray> TPgFetcher::FetchCursor(qint64 rows) {
  CheckCursor();
  if (FCursorAt != FReadCount) {
    FCursorAt = -1;
    FShared.Exec(QStringLiteral("MOVE ABSOLUTE %1 IN %2").arg(FReadCount).arg(FCursor));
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
    FShared.QueryRows(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(step).arg(FCursor),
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

// As many rows as a budget of bytes holds at the size rows had so far; a few
// before any was read.
qint64 TPgFetcher::StepRows(qint64 rows, qint64 budget) const {
  if (FReadCount == 0 || FWireBytes == 0)
    return std::min(rows, LongValueStep);
  return std::clamp<qint64>(budget / std::max<qint64>(FWireBytes / FReadCount, 1), 1, rows);
}

qint64 TPgFetcher::TableBlocks() {
  std::optional<QString> blocks;
  PgGuarded(FShared, [&] {
    blocks = FShared.FirstValue(
        QStringLiteral("SELECT pg_catalog.pg_relation_size($1::pg_catalog.regclass) / "
                       "pg_catalog.current_setting('block_size')::bigint"),
        {TPgValue::Text(FShape.PhysicalSource)});
  });
  return blocks.value_or(QStringLiteral("0")).toLongLong();
}

// A page of a keyless table: every row of a range of its blocks, in the
// order of their addresses; ranges grow or shrink to bring about the rows
// asked for, and the table's end is looked up again before it counts as read.
std::vector<QByteArray> TPgFetcher::FetchPhysical(qint64 rows) {
  const QString list =
      FShape.SelectList([this](int i) { return PgQuoteIdentifier(FShape.Fields[size_t(i)].Name); },
                        true) +
      QStringLiteral(", ctid, xmin");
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
    const QString range = QStringLiteral("SELECT %1 FROM %2 WHERE ctid >= $1::pg_catalog.tid AND "
                                         "ctid < $2::pg_catalog.tid ORDER BY ctid")
                              .arg(list, FShape.PhysicalSource);
    const QList<TPgValue> bounds{TPgValue::Text(Row(FNextBlock)), TPgValue::Text(Row(last))};
    TPgResult result;
    if (FReadCount == 0)
      result = FShared.Query(range, bounds);
    else
      PgGuarded(FShared, [&] { result = FShared.Query(range, bounds); });
    const qint64 spanned = last - FNextBlock;
    FNextBlock = last;
    const int count = result.RowCount();
    // The next range aims at a page's rows, at this range's density.
    FBlocksPerPage = std::clamp<qint64>(
        count > 0 ? std::max(rows - read - count, rows) * spanned / count + 1 : spanned * 4, 1,
        65536);
    for (int r = 0; r < count; ++r) {
      FRowAddresses.push_back(result.Bytes(r, result.FieldCount() - 2));
      FRowVersions.push_back(result.Bytes(r, result.FieldCount() - 1));
    }
    std::vector<QByteArray> page = Pack(result);
    packed.insert(packed.end(), std::make_move_iterator(page.begin()),
                  std::make_move_iterator(page.end()));
    read += count;
  }
  return packed;
}

qint64 TPgFetcher::Count() {
  if (FCount)
    return *FCount;
  try {
    CheckReadable();
    if (FPath == TPath::Cursor) {
      CheckCursor();
      FCursorAt = -1;
      FShared.Exec(QStringLiteral("MOVE ABSOLUTE 0 IN %1").arg(FCursor));
      FCount = FShared.Exec(QStringLiteral("MOVE ALL IN %1").arg(FCursor));
      return *FCount;
    }
    // A plain read: counting it again runs nothing but reads.
    const QString table =
        FPath == TPath::Physical ? FShape.PhysicalSource : FShape.Table.value_or(QString());
    if (table.isEmpty())
      throw EQuenbyError(QStringLiteral("The statement cannot be counted."));
    PgGuarded(FShared, [&] {
      FCount = FShared.FirstValue(QStringLiteral("SELECT pg_catalog.count(*) FROM %1").arg(table))
                   .value_or(QStringLiteral("-1"))
                   .toLongLong();
    });
  } catch (const EQuenbyError &error) {
    // Inside the user's transaction a move to the end runs the rest of the
    // statement, which may fail there: the transaction then ends the rows.
    if (FPath == TPath::Cursor && !FHeld && FShared.InFailedTransaction())
      FNoMoreRows = error.Message();
    FCount = -1;
  }
  return *FCount;
}

QByteArray TPgFetcher::Value(qint64 row, int field, const TPgHeldValue &held) {
  CheckReadable();
  switch (FPath) {
  case TPath::Physical:
    return ValueByAddress(row, field, held);
  case TPath::Cursor:
    return ValueByPosition(row, field);
  default:
    throw EQuenbyError(QStringLiteral("The row can no longer be read from the statement."));
  }
}

QByteArray TPgFetcher::ValueByPosition(qint64 row, int field) {
  CheckCursor();
  FCursorAt = -1;
  const TPgResult result =
      FShared.Query(QStringLiteral("FETCH ABSOLUTE %1 FROM %2").arg(row + 1).arg(FCursor));
  if (result.RowCount() != 1)
    throw EQuenbyError(QStringLiteral("The row can no longer be read from the statement."));
  FCursorAt = row + 1;
  return FShape.ReadCells(result, 0, false)[size_t(field)].Data;
}

// The row at the address must be the version that was read: a VACUUM FULL or
// another session's update puts other rows (or other values) there.
QByteArray TPgFetcher::ValueByAddress(qint64 row, int field, const TPgHeldValue &held) {
  const QString name = PgQuoteIdentifier(FShape.Fields[size_t(field)].Name);
  const QString text = FShape.WholeValue(field, name);
  QList<TPgValue> params{TPgValue::Text(QString::fromLatin1(FRowAddresses.at(size_t(row)))),
                         TPgValue::Text(QString::fromLatin1(FRowVersions.at(size_t(row))))};
  QString same;
  if (held.Length >= 0) {
    params << TPgValue::Integer(held.Length)
           << (FShape.IsBytea(field) ? TPgValue::Bytes(held.Data) : TPgValue::Utf8(held.Data));
    same = QStringLiteral(" AND pg_catalog.octet_length(%1) = $3 AND pg_catalog.substr(%1, 1, %2) "
                          "= $4")
               .arg(text)
               .arg(TPgResultShape::PrefixChars);
  }
  return PgWholeValue(
      FShared,
      QStringLiteral("SELECT %1 FROM %2 WHERE ctid = $1::pg_catalog.tid AND xmin = "
                     "$2::pg_catalog.xid%3")
          .arg(text, FShape.PhysicalSource, same),
      params,
      QStringLiteral("The row is no longer where it was read; it may have been changed or "
                     "deleted by another session. Refresh reads it anew."));
}
