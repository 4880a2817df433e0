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
  FNoMoreRows = QStringLiteral("No more rows can be read: %1. The rows read stay; Refresh or run "
                               "the statement again to read them anew.")
                    .arg(error.Message());
  return EQuenbyError(FNoMoreRows, error.SqlState());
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

void TPgReadPath::ReadPage(const std::function<void()> &work) {
  if (FReadCount == 0)
    work();
  else
    PgAsOneUnit(FConnection, FShape.ReadSettings, QStringLiteral("pgq_grid"), work);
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

void PgRefuseRefresh(const QString &why) {
  throw EQuenbyError(
      QStringLiteral("This result cannot be refreshed: its statement may change data, and reading "
                     "it again would run it again. Run the statement to run it again.%1")
          .arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
}
