#include "platform/data/PgFetcher.h"

#include "platform/data/PgIdentifier.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <algorithm>
#include <libpq-fe.h>

namespace {

// A statement that cannot be the source of a stored table: one that is no
// query (INSERT ... RETURNING, SHOW, a data-modifying WITH), or a read-only
// transaction or server. The failed attempt ran nothing.
bool NotStorable(const EQuenbyError &error) {
  static const QStringList states{QStringLiteral("42601"), QStringLiteral("0A000"),
                                  QStringLiteral("25006"), QStringLiteral("42P16"),
                                  QStringLiteral("42P07"), QStringLiteral("42701"),
                                  QStringLiteral("42804"), QStringLiteral("42809")};
  return states.contains(error.SqlState());
}

// Objects that exist only in the shared connection's session (temporary tables
// and functions): the statement then runs there.
bool SessionObjectMissing(const EQuenbyError &error) {
  return error.SqlState() == QLatin1String("42P01") || error.SqlState() == QLatin1String("42883");
}

// Types a table cannot hold; stored as their text.
bool IsPseudoType(TPgOid oid) {
  static const QList<TPgOid> pseudo{705, 2249, 2275, 2278, 2279, 2287};
  return pseudo.contains(oid);
}

// The settings under which every text form reads back as the same value: a
// role or database may lower extra_float_digits (then 0.3 and 0.1 + 0.2 look
// alike) or choose a date order that another session would read otherwise.
const QString ExactSettings =
    QStringLiteral("SELECT pg_catalog.set_config('extra_float_digits', '1', %1), "
                   "pg_catalog.set_config('DateStyle', 'ISO', %1), "
                   "pg_catalog.set_config('IntervalStyle', 'postgres', %1)");

QAtomicInt StoreNumber;

constexpr qint64 MaxPageRows = 10000;

// Beyond a few pages, the pages of a stored statement are found through an index.
constexpr qint64 IndexedRows = 400;

// A plain read: "select *" or a list of column names, from one table, nothing
// else; reading it again changes nothing.
const QRegularExpression &PlainReadPattern() {
  // An unquoted name is letters, digits, "_" and "$", or any character beyond
  // ASCII; none of them makes an operator or a call.
  static const QString ident =
      QStringLiteral(R"((?:[A-Za-z_\x{80}-\x{FFFF}][\w$\x{80}-\x{FFFF}]*|"(?:[^"]|"")+"))");
  static const QRegularExpression pattern(
      QStringLiteral(R"(\A\s*select\s+(?:\*|%1(?:\s*,\s*%1)*)\s+from\s+%1(?:\s*\.\s*%1)?\s*\z)")
          .arg(ident),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

QString Row(qint64 block) {
  return QStringLiteral("(%1,0)").arg(block);
}

} // namespace

TPgFetcher::TPgFetcher(TPgConnection &shared, TPgResultShape &shape)
    : FShared(shared), FShape(shape) {}

TPgFetcher::~TPgFetcher() = default;

bool TPgFetcher::Busy() const {
  return FOnShared ? FShared.Busy() : FOwn && FOwn->Busy();
}

TPgConnection &TPgFetcher::Reading() {
  return FOnShared ? FShared : *FOwn;
}

// --- choosing how to read -----------------------------------------------------

void TPgFetcher::Begin(const QString &sql) {
  End();
  FSql = sql;
  FOnShared = FShared.InTransaction();
  if (!FOnShared)
    PrepareOwn();
  TPgStatementInfo info;
  try {
    PgGuarded(Reading(), [&] { info = Reading().Describe(FSql); });
  } catch (const EQuenbyError &error) {
    if (FOnShared || !SessionObjectMissing(error))
      throw;
    FOnShared = true;
    info = FShared.Describe(FSql);
  }
  FShape.Fields.assign(info.Columns.cbegin(), info.Columns.cend());
}

void TPgFetcher::PrepareOwn() {
  const TPgConnectParams &params = FShared.Params();
  if (!FShared.Connected())
    throw EQuenbyError(QStringLiteral("Not connected to a database."), TErrorKind::ConnectionLost);
  if (!FOwn) {
    FOwn = std::make_unique<TPgConnection>();
    FOwn->SetLostHandler([this](const EQuenbyError &error) { FLostReason = error.Message(); });
  }
  const TPgConnectParams &own = FOwn->Params();
  if (!FOwn->Connected() || own.Host != params.Host || own.Port != params.Port ||
      own.Database != params.Database || own.User != params.User ||
      own.Password != params.Password) {
    FOwn->Connect(params);
    FOwn->Exec(ExactSettings.arg(QStringLiteral("false")));
  }
  // Names resolve as they do on the shared connection.
  FOwn->Exec(
      QStringLiteral("SELECT pg_catalog.set_config('search_path', $1, false)"),
      {TPgValue::Text(
          FShared.FirstValue(QStringLiteral("SELECT pg_catalog.current_setting('search_path')"))
              .value_or(QString()))});
}

bool TPgFetcher::PlainRead() const {
  return PlainReadPattern().match(FSql).hasMatch();
}

void TPgFetcher::Choose() {
  if (FShape.Fields.empty()) {
    // A statement without a result (an update, a utility statement) runs once.
    ReadWhole();
    return;
  }
  if (!FShape.RowSecurity && PlainRead()) {
    if (FShape.CanModify() && FShape.AllColumns()) {
      FPath = TPath::Keyed;
      return;
    }
    // Reading a range of row addresses needs a server of version 14 or later.
    if (!FShape.PhysicalSource.isEmpty() && PQserverVersion(Reading().Handle()) >= 140000) {
      FPath = TPath::Physical;
      return;
    }
  }
  if (!TryStore())
    ReadWhole();
}

// Runs the statement once into a numbered temporary table of the reading
// connection and commits it: its effects are done, nothing stays locked, and
// the count, the pages and the values by position are read from the table.
// An editable result keeps only the prefixes of long values (read whole by
// key); a read-only one keeps them whole, since only their position finds them.
bool TPgFetcher::TryStore() {
  FStore = QStringLiteral("pgq_grid_%1").arg(StoreNumber.fetchAndAddRelaxed(1));
  FStorePrefixed = FShape.CanModify() && FShape.Prefixed();
  QStringList aliases, list{QStringLiteral("pg_catalog.row_number() OVER () AS pgq_row")};
  for (int i = 0; i < FShape.FieldCount(); ++i) {
    const TPgColumn &field = FShape.Fields[size_t(i)];
    aliases << QStringLiteral("c%1").arg(i);
    QString ref = QStringLiteral("q.c%1").arg(i);
    if (IsPseudoType(field.BaseTypeOid))
      ref += QStringLiteral("::pg_catalog.text");
    list << (FStorePrefixed && FShape.IsLob(i) ? PgPrefixAndLength(field, ref, QString::number(i))
                                               : ref + QStringLiteral(" AS c%1").arg(i));
  }
  try {
    PgGuarded(Reading(), [&] {
      TPgConnection &connection = Reading();
      FCount = connection.Exec(QStringLiteral("CREATE TEMPORARY TABLE %1 AS SELECT %2 FROM "
                                              "(\n%3\n) AS q(%4)")
                                   .arg(PgQuoteIdentifier(FStore), list.join(QStringLiteral(", ")),
                                        FSql, aliases.join(QStringLiteral(", "))));
      if (*FCount > IndexedRows)
        connection.Exec(
            QStringLiteral("CREATE INDEX ON pg_temp.%1 (pgq_row)").arg(PgQuoteIdentifier(FStore)));
    });
  } catch (const EQuenbyError &error) {
    FStore.clear();
    FCount.reset();
    if (!NotStorable(error))
      throw;
    return false;
  }
  FPath = TPath::Stored;
  return true;
}

// Run once and read whole: the statement cannot be stored, so its rows are
// not tied to anything that could find them again.
void TPgFetcher::ReadWhole() {
  FPath = TPath::Whole;
  FShape.Table.reset();
  FShape.KeyFields.clear();
  if (FShape.ReadOnlyReason.isEmpty())
    FShape.ReadOnlyReason = QStringLiteral("The rows of this statement cannot be edited.");
  FWhole = Pack(Reading().Query(FSql));
}

void TPgFetcher::DropStore() noexcept {
  if (FStore.isEmpty())
    return;
  const QString drop =
      QStringLiteral("DROP TABLE IF EXISTS pg_temp.%1").arg(PgQuoteIdentifier(FStore));
  FStore.clear();
  try {
    if (!FOnShared) {
      if (FOwn && FOwn->Connected() && !FOwn->Busy())
        FOwn->Exec(drop);
    } else if (FShared.Connected() && !FShared.Busy() && !FShared.InFailedTransaction()) {
      PgGuarded(FShared, [&] { FShared.Exec(drop); });
    }
  } catch (...) {
    // The table goes with its session at the latest.
  }
}

void TPgFetcher::End() noexcept {
  DropStore();
  FOnShared = FAllFetched = FStorePrefixed = false;
  FPath = TPath::Whole;
  FSql.clear();
  FLostReason.clear();
  FCount.reset();
  FReadCount = 0;
  FWhole.clear();
  FLastKey.clear();
  FRowAddresses.clear();
  FRowAddresses.shrink_to_fit();
  FNextBlock = 0;
  FBlocks = -1;
  FBlocksPerPage = 8;
}

void TPgFetcher::Exactly(const std::function<void()> &work) {
  if (!FOnShared) {
    work(); // the own connection has these settings for its whole session
    return;
  }
  // On the shared connection the settings hold for this read only: a
  // savepoint rolled back takes them back (the read changes nothing else).
  const bool transaction = FShared.InTransaction();
  FShared.Exec(transaction ? QStringLiteral("SAVEPOINT pgq_exact") : QStringLiteral("BEGIN"));
  const auto end = [&] {
    try {
      if (transaction) {
        FShared.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT pgq_exact"));
        FShared.Exec(QStringLiteral("RELEASE SAVEPOINT pgq_exact"));
      } else {
        FShared.Exec(QStringLiteral("ROLLBACK"));
      }
    } catch (const EQuenbyError &) {
      // A lost connection is reported by the read itself.
    }
  };
  try {
    FShared.Exec(ExactSettings.arg(QStringLiteral("true")));
    work();
  } catch (...) {
    end();
    throw;
  }
  end();
}

// --- reading -------------------------------------------------------------------

void TPgFetcher::CheckReadable() const {
  if (Lost())
    throw EQuenbyError(QStringLiteral("No more rows can be read: the connection that read them "
                                      "was lost (%1). Run the statement again to read them anew.")
                           .arg(FLostReason),
                       TErrorKind::ConnectionLost);
}

std::vector<QByteArray> TPgFetcher::Pack(const TPgResult &result) {
  std::vector<QByteArray> rows;
  rows.reserve(size_t(result.RowCount()));
  std::vector<TPgHeldValue> cells;
  for (int r = 0; r < result.RowCount(); ++r) {
    cells = FShape.ReadCells(result, r, FPath != TPath::Whole);
    rows.push_back(PackRow(cells));
  }
  if (FPath == TPath::Keyed && !rows.empty()) {
    FLastKey.clear();
    for (const int field : FShape.KeyFields)
      FLastKey << (FShape.IsBytea(field)
                       ? TPgValue::Bytes(cells[size_t(field)].Data)
                       : TPgValue::Text(QString::fromUtf8(cells[size_t(field)].Data)));
  }
  FReadCount += qint64(rows.size());
  return rows;
}

std::vector<QByteArray> TPgFetcher::Fetch(qint64 rows) {
  if (FAllFetched || rows <= 0)
    return {};
  CheckReadable();
  if (FPath == TPath::Whole) {
    FAllFetched = true;
    return std::move(FWhole);
  }
  // A grid scrolled far keeps asking: pages grow with what was read, so a
  // scroll to the end costs a few hundred statements, not one per 200 rows.
  rows = std::max(rows, std::min(FReadCount / 4, MaxPageRows));
  if (FPath == TPath::Physical)
    return FetchPhysical(rows);
  TPgResult result;
  Exactly([&] { result = FPath == TPath::Keyed ? FetchKeyed(rows) : FetchStored(rows); });
  FAllFetched = result.RowCount() < rows;
  std::vector<QByteArray> packed = Pack(result);
  // A table only the statement's rows needed goes once they are all here.
  if (FAllFetched && FPath == TPath::Stored && (FShape.CanModify() || !FShape.Prefixed()))
    DropStore();
  return packed;
}

TPgResult TPgFetcher::FetchKeyed(qint64 rows) {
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
  return Reading().Query(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5")
                             .arg(list, *FShape.Table, after, FShape.KeyOrder())
                             .arg(rows),
                         FLastKey);
}

TPgResult TPgFetcher::FetchStored(qint64 rows) {
  const QString list =
      FStorePrefixed ? FShape.SelectList(
                           [this](int i) {
                             return FShape.IsLob(i) ? QStringLiteral("c%1, l%1").arg(i)
                                                    : QStringLiteral("c%1").arg(i);
                           },
                           false)
                     : FShape.SelectList([](int i) { return QStringLiteral("c%1").arg(i); }, true);
  return Reading().Query(
      QStringLiteral("SELECT %1 FROM pg_temp.%2 WHERE pgq_row > $1 ORDER BY pgq_row LIMIT %3")
          .arg(list, PgQuoteIdentifier(FStore))
          .arg(rows),
      {TPgValue::Integer(FReadCount)});
}

qint64 TPgFetcher::TableBlocks() {
  return Reading()
      .FirstValue(QStringLiteral("SELECT pg_catalog.pg_relation_size($1::pg_catalog.regclass) / "
                                 "pg_catalog.current_setting('block_size')::bigint"),
                  {TPgValue::Text(FShape.PhysicalSource)})
      .value_or(QStringLiteral("0"))
      .toLongLong();
}

// A page of a keyless table: every row of a range of its blocks, in the
// order of their addresses; ranges grow or shrink to bring about the rows
// asked for, and the table's end is looked up again before it counts as read.
std::vector<QByteArray> TPgFetcher::FetchPhysical(qint64 rows) {
  const QString list =
      FShape.SelectList([this](int i) { return PgQuoteIdentifier(FShape.Fields[size_t(i)].Name); },
                        true) +
      QStringLiteral(", ctid");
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
    TPgResult result;
    Exactly([&] {
      result = Reading().Query(QStringLiteral("SELECT %1 FROM %2 WHERE ctid >= $1::pg_catalog.tid "
                                              "AND ctid < $2::pg_catalog.tid ORDER BY ctid")
                                   .arg(list, FShape.PhysicalSource),
                               {TPgValue::Text(Row(FNextBlock)), TPgValue::Text(Row(last))});
    });
    const qint64 spanned = last - FNextBlock;
    FNextBlock = last;
    const int count = result.RowCount();
    // The next range aims at a page's rows, at this range's density.
    FBlocksPerPage = std::clamp<qint64>(
        count > 0 ? std::max(rows - read - count, rows) * spanned / count + 1 : spanned * 4, 1,
        65536);
    for (int r = 0; r < count; ++r)
      FRowAddresses.push_back(result.Bytes(r, result.FieldCount() - 1));
    std::vector<QByteArray> page = Pack(result);
    packed.insert(packed.end(), std::make_move_iterator(page.begin()),
                  std::make_move_iterator(page.end()));
    read += count;
  }
  return packed;
}

qint64 TPgFetcher::Count() {
  if (!FCount) {
    // Only a plain read gets here: counting it again runs nothing but reads.
    const QString table =
        FPath == TPath::Physical ? FShape.PhysicalSource : FShape.Table.value_or(QString());
    try {
      CheckReadable();
      if (table.isEmpty())
        throw EQuenbyError(QStringLiteral("The statement cannot be counted."));
      PgGuarded(Reading(), [&] {
        FCount = Reading()
                     .FirstValue(QStringLiteral("SELECT pg_catalog.count(*) FROM %1").arg(table))
                     .value_or(QStringLiteral("-1"))
                     .toLongLong();
      });
    } catch (const EQuenbyError &) {
      FCount = -1;
    }
  }
  return *FCount;
}

QByteArray TPgFetcher::Value(qint64 row, int field) {
  CheckReadable();
  return FPath == TPath::Physical ? ValueByAddress(row, field) : ValueByPosition(row, field);
}

QByteArray TPgFetcher::ValueByPosition(qint64 row, int field) {
  const QString gone = QStringLiteral("The row can no longer be read from the statement.");
  if (FStore.isEmpty())
    throw EQuenbyError(gone);
  return PgWholeValue(Reading(),
                      QStringLiteral("SELECT %1 FROM pg_temp.%2 WHERE pgq_row = $1")
                          .arg(FShape.WholeValue(field, QStringLiteral("c%1").arg(field)),
                               PgQuoteIdentifier(FStore)),
                      {TPgValue::Integer(row + 1)}, gone);
}

QByteArray TPgFetcher::ValueByAddress(qint64 row, int field) {
  return PgWholeValue(
      Reading(),
      QStringLiteral("SELECT %1 FROM %2 WHERE ctid = $1::pg_catalog.tid")
          .arg(FShape.WholeValue(field, PgQuoteIdentifier(FShape.Fields[size_t(field)].Name)),
               FShape.PhysicalSource),
      {TPgValue::Text(QString::fromLatin1(FRowAddresses.at(size_t(row))))},
      QStringLiteral("The row is no longer where it was read; it may have been changed or "
                     "deleted by another user. Refresh reads it anew."));
}
