#include "platform/data/PgUnit.h"

#include <QStringList>

namespace {

// Sets the settings for the transaction; with keepOld, returns the session's
// values as (name, value) parameters to set them back.
QList<TPgValue> ApplySettings(TPgConnection &connection, const TPgSettings &settings,
                              bool keepOld) {
  if (settings.empty())
    return {};
  QStringList list;
  QList<TPgValue> params;
  for (const auto &[name, value] : settings) {
    params << TPgValue::Text(name) << TPgValue::Text(value);
    const int at = int(params.size()) - 1;
    // Left to right: the old value is taken before the new one is set.
    list << QStringLiteral("pg_catalog.current_setting($%1)").arg(at)
         << QStringLiteral("pg_catalog.set_config($%1, $%2, true)").arg(at).arg(at + 1);
  }
  const TPgResult result =
      connection.Query(QStringLiteral("SELECT ") + list.join(QStringLiteral(", ")), params);
  QList<TPgValue> old;
  if (keepOld)
    for (int i = 0; i < int(settings.size()); ++i)
      old << TPgValue::Text(settings[size_t(i)].first) << TPgValue::Text(result.String(0, 2 * i));
  return old;
}

void SetBack(TPgConnection &connection, const QList<TPgValue> &old) {
  if (old.isEmpty())
    return;
  QStringList sets;
  for (int i = 1; i < old.size(); i += 2)
    sets << QStringLiteral("pg_catalog.set_config($%1, $%2, true)").arg(i).arg(i + 1);
  connection.Exec(QStringLiteral("SELECT ") + sets.join(QStringLiteral(", ")), old);
}

QString Begin(const TPgUnit &unit, bool user) {
  if (user)
    return QStringLiteral("SAVEPOINT ") + unit.Savepoint;
  return unit.ReadOnly ? QStringLiteral("BEGIN READ ONLY") : QStringLiteral("BEGIN");
}

void Undo(TPgConnection &connection, const TPgUnit &unit, bool user) {
  if (user) {
    connection.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + unit.Savepoint);
    connection.Exec(QStringLiteral("RELEASE SAVEPOINT ") + unit.Savepoint);
  } else if (connection.InTransaction()) {
    // A failed COMMIT has ended the transaction already.
    connection.Exec(QStringLiteral("ROLLBACK"));
  }
}

void End(TPgConnection &connection, const TPgUnit &unit, bool user, qint64 limitMs) {
  if (unit.Trial)
    Undo(connection, unit, user);
  else if (user)
    connection.Exec(QStringLiteral("RELEASE SAVEPOINT ") + unit.Savepoint);
  else if (unit.TimedCommit)
    connection.CommitWithin(limitMs);
  else
    connection.Exec(QStringLiteral("COMMIT"));
}

} // namespace

// Outside a transaction the settings end with the unit's own; inside, they
// are set back before the savepoint is released.
void PgRunUnit(TPgConnection &connection, const TPgUnit &unit, const std::function<void()> &work) {
  const bool user = connection.InTransaction();
  if (!user && unit.BareOutside) {
    work();
    return;
  }
  // Read before the transaction begins, which would stop its timing.
  const qint64 limitMs = !user && unit.TimedCommit ? connection.StatementTimeoutMs() : 0;
  const TPgConnection::TOwnTransaction own(connection, !user);
  connection.Exec(Begin(unit, user));
  try {
    const QList<TPgValue> old = ApplySettings(connection, unit.Settings, user);
    work();
    SetBack(connection, old);
    End(connection, unit, user, limitMs);
  } catch (...) {
    try {
      Undo(connection, unit, user);
    } catch (const EQuenbyError &) {
      // A lost connection has been told; the first failure is the one to report.
    }
    throw;
  }
}

void PgGuarded(TPgConnection &connection, const std::function<void()> &work) {
  TPgUnit unit;
  unit.BareOutside = true;
  PgRunUnit(connection, unit, work);
}

void PgAsOneUnit(TPgConnection &connection, const TPgSettings &settings, const QString &savepoint,
                 const std::function<void()> &work) {
  TPgUnit unit;
  unit.Savepoint = savepoint;
  unit.Settings = settings;
  PgRunUnit(connection, unit, work);
}

void PgUnderSettings(TPgConnection &connection, const TPgSettings &settings,
                     const std::function<void()> &work) {
  const QList<TPgValue> old = ApplySettings(connection, settings, connection.InTransaction());
  try {
    work();
  } catch (...) {
    // A failed statement ended the transaction, and its settings with it.
    if (connection.Connected() && !connection.InFailedTransaction()) {
      try {
        SetBack(connection, old);
      } catch (const EQuenbyError &) {
        // The first failure is the one to report.
      }
    }
    throw;
  }
  SetBack(connection, old);
}
