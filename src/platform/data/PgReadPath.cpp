#include "platform/data/PgReadPath.h"

#include <algorithm>

namespace {

constexpr qint64 MaxPageRows = 10000;

// The server refuses a statement that read before because an object it
// names is gone (dropped, renamed, a temporary table gone at commit) or no
// longer the role's to read: an undefined table, column, function or type,
// insufficient privilege, a name that is now another kind of object (class
// 42), a schema gone (class 3F). Asking again fails the same way until the
// user changes something.
bool NoLongerReadable(const EQuenbyError &error) {
  const QString &state = error.SqlState();
  return state.startsWith(QLatin1String("42")) || state.startsWith(QLatin1String("3F"));
}

// Said the same whether a page, a count or a value read found it.
QString ReplacedWhy(const QString &name) {
  return QStringLiteral("the table %1 was dropped or replaced since its rows were read, and its "
                        "name now names another table.")
      .arg(name);
}

} // namespace

TPgReadPath::TPgReadPath(TPgConnection &connection, const TPgResultShape &shape)
    : FConnection(connection), FShape(shape), FSession(connection.SessionNumber()) {}

qint64 TPgReadPath::Count() {
  if (FCountError)
    throw *FCountError;
  if (FCount)
    return *FCount;
  try {
    CheckReadable();
    FCount = CountRows();
  } catch (const EQuenbyError &error) {
    CountFailed(error);
    // A Stop is the user's to be told of, and leaves the count to be asked
    // again; rows it ended are told as its end, not as a failure.
    if (error.Kind() == TErrorKind::Stopped) {
      FEndedByStop = !FNoMoreRows.isEmpty();
      throw;
    }
    FCountError = EndIfUnreadable(error);
    throw *FCountError;
  }
  return *FCount;
}

// The first page is the open's: its failure is the statement's own.
EQuenbyError TPgReadPath::EndIfUnreadable(const EQuenbyError &error) {
  if (!FNoMoreRows.isEmpty() || FReadCount == 0 || !NoLongerReadable(error))
    return error;
  return EQuenbyError(EndWith(error.Message() + QLatin1Char('.')).Message(), error.SqlState());
}

EQuenbyError TPgReadPath::EndWith(const QString &why) {
  FNoMoreRows = QStringLiteral("No more rows can be read: %1 The rows read stay; Refresh or run "
                               "the statement again to read them anew.")
                    .arg(why);
  return EQuenbyError(FNoMoreRows);
}

void TPgReadPath::KeepToTable(const QString &name) {
  if (name.isEmpty() || PgSameTable(FConnection, FShape, name))
    return;
  throw EndWith(ReplacedWhy(name));
}

QByteArray TPgReadPath::ValueOfSameTable(const QString &name,
                                         const std::function<QByteArray()> &read) {
  QByteArray value;
  bool same = true;
  PgAsOneUnit(FConnection, FShape.ReadSettings, QStringLiteral("pgq_grid"), [&] {
    same = PgSameTable(FConnection, FShape, name);
    if (same)
      value = read();
  });
  if (same)
    return value;
  // No page after it can succeed either.
  EndWith(ReplacedWhy(name));
  PgRefuseReplaced(name, PgNotReadElsewhere(), CanRefresh());
}

QByteArray TPgReadPath::Value(qint64, int, const TPgHeldValue &) {
  PgRefuseGoneRow(CanRefresh());
}

bool TPgReadPath::SessionGone() const {
  return FConnection.SessionNumber() != FSession || !FConnection.Connected();
}

bool TPgReadPath::Ended() const {
  return !FNoMoreRows.isEmpty() || SessionGone();
}

QString TPgReadPath::EndedReason() const {
  return QStringLiteral("No more rows can be read.");
}

void TPgReadPath::CheckReadable() const {
  if (!Ended())
    return;
  if (SessionGone()) {
    const std::optional<EQuenbyError> lost = FConnection.LostError();
    throw EQuenbyError(QStringLiteral("No more rows can be read: the connection they were read on "
                                      "was %1. Run the statement again to read them anew.")
                           .arg(lost ? QStringLiteral("lost (%1)").arg(lost->Message())
                                     : QStringLiteral("closed")),
                       TErrorKind::ConnectionLost);
  }
  if (FNoMoreRows.isEmpty())
    throw EQuenbyError(EndedReason());
  throw EQuenbyError(FNoMoreRows, FEndedByStop ? TErrorKind::Stopped : TErrorKind::General);
}

qint64 TPgReadPath::PageRows(qint64 rows) const {
  return std::max(rows, std::min(FReadCount / 4, MaxPageRows));
}

void TPgReadPath::ReadPage(const std::function<void()> &work, const QString &name) {
  if (FReadCount == 0) {
    work();
    return;
  }
  PgAsOneUnit(FConnection, FShape.ReadSettings, QStringLiteral("pgq_grid"), [&] {
    KeepToTable(name);
    work();
  });
}

std::vector<QByteArray> TPgReadPath::Pack(const TPgResult &result) {
  std::vector<QByteArray> rows;
  rows.reserve(size_t(result.RowCount()));
  for (int r = 0; r < result.RowCount(); ++r)
    rows.push_back(PackRow(FShape.ReadCells(result, r, true)));
  FReadCount += qint64(rows.size());
  return rows;
}

qint64 TPgReadPath::CountTable(const QString &table) {
  qint64 count = -1;
  PgAsOneUnit(FConnection, FShape.ReadSettings, QStringLiteral("pgq_grid"), [&] {
    KeepToTable(table);
    count = FConnection.FirstValue(QStringLiteral("SELECT pg_catalog.count(*) FROM %1").arg(table))
                .value_or(QStringLiteral("-1"))
                .toLongLong();
  });
  return count;
}

void PgRefuseGoneRow(bool refreshable) {
  throw EQuenbyError(
      QStringLiteral("The row is no longer where it was read: it was changed or deleted since, or "
                     "its table was rewritten or emptied, by another session or by a statement of "
                     "this session's. %1 shows it as it is now.")
          .arg(refreshable ? QStringLiteral("Refresh")
                           : QStringLiteral("Running the statement again")));
}

QByteArray PgWholeValue(TPgConnection &connection, const TPgSettings &settings, const QString &sql,
                        const QList<TPgValue> &params, bool refreshable) {
  TPgUnit unit;
  unit.Settings = settings;
  unit.BareOutside = settings.empty();
  TPgResult result;
  PgRunUnit(connection, unit, [&] { result = connection.QueryBinary(sql, params); });
  if (result.RowCount() != 1)
    PgRefuseGoneRow(refreshable);
  return result.IsNull(0, 0) ? QByteArray() : result.Bytes(0, 0);
}

// An empty read of the table by its name takes the lock any read of it
// takes, held to the unit's end; the name, looked up again as the statement
// runs, then names the table locked, which must be the one the rows came from.
bool PgSameTable(TPgConnection &connection, const TPgResultShape &shape, const QString &name) {
  const std::optional<QString> same = connection.FirstValue(
      QStringLiteral("SELECT $1::pg_catalog.regclass::pg_catalog.oid OPERATOR(pg_catalog.=) "
                     "$2::pg_catalog.oid WHERE NOT EXISTS (SELECT FROM %1 LIMIT 0)")
          .arg(name),
      {TPgValue::Text(name), TPgValue::Integer(shape.TableOid)});
  return same == QLatin1String("t");
}

void PgRefuseReplaced(const QString &name, const QString &what, bool refreshable) {
  throw EQuenbyError(QStringLiteral("The table %1 was dropped or replaced since its rows were "
                                    "read: %2 %3 reads the table that has the name now.")
                         .arg(name, what,
                              refreshable ? QStringLiteral("Refresh")
                                          : QStringLiteral("Running the statement again")),
                     TErrorKind::StatementRefused);
}

void PgRefuseRefresh(const QString &why) {
  throw EQuenbyError(
      QStringLiteral("This result cannot be refreshed: its statement may change data, and reading "
                     "it again would run it again. Run the statement to run it again.%1")
          .arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
}
