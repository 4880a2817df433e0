// What a statement of the session settled of a transaction's work, told to
// the readers that kept something of it, and whether the open transaction
// wrote a row version.
#include "platform/data/PgConnection.h"

int TPgConnection::WatchSettled(std::function<void()> watch) {
  FSettledWatches[++FLastWatch] = std::move(watch);
  return FLastWatch;
}

void TPgConnection::StopWatchingSettled(int watch) {
  FSettledWatches.erase(watch);
}

void TPgConnection::NoteSettled(TSettled settled) {
  ++FSettledCount;
  FSettled = settled;
  // A watcher may stop watching as it is told.
  const std::map<int, std::function<void()>> watches = FSettledWatches;
  for (const auto &[id, watch] : watches)
    if (FSettledWatches.count(id))
      watch();
  FSettled = TSettled::UndonePart;
}

// A ROLLBACK that leaves a transaction open either went back to a savepoint
// or chained a new transaction: the server gives a transaction an id once it
// writes, and keeps it across a savepoint's rollback, so work undone whole
// leaves none. A transaction that wrote nothing lost nothing either way.
TPgConnection::TSettled TPgConnection::SettledBy(const TPgResult &result, bool open) {
  const QString tag = result.CommandTag();
  if (tag.startsWith(QLatin1String("COMMIT")))
    return TSettled::KeptAll;
  if (!tag.startsWith(QLatin1String("ROLLBACK")))
    return TSettled::UndonePart;
  if (!open || !InTransaction() || InFailedTransaction())
    return TSettled::UndoneAll;
  try {
    return FirstValue(QStringLiteral("SELECT pg_catalog.txid_current_if_assigned()")).has_value()
               ? TSettled::UndonePart
               : TSettled::UndoneAll;
  } catch (const EQuenbyError &) {
    // The statement itself succeeded; what it undid is read again.
    return TSettled::UndonePart;
  }
}

// Whether the open transaction (or one of its savepoints) wrote the row's
// version: its xmin, widened to the epoch of the transaction's own id, is
// not older than that id, and is one the server says is still in progress,
// which only the session's own can be for a row it sees. An id the
// statement's snapshot does not reach yet can be only the session's own too
// (the server has no status for it yet).
QString PgWrittenHere() {
  const QString top = QStringLiteral("pg_catalog.txid_current_if_assigned()");
  const QString ahead = QStringLiteral("((xmin::pg_catalog.text::bigint - %1 % 4294967296) % "
                                       "4294967296 + 4294967296) % 4294967296")
                            .arg(top);
  return QStringLiteral(
             "CASE WHEN %1 IS NULL OR %2 >= 2147483648 THEN false WHEN %1 + %2 >= "
             "pg_catalog.txid_snapshot_xmax(pg_catalog.txid_current_snapshot()) THEN true "
             "ELSE pg_catalog.txid_status(%1 + %2) = 'in progress' END")
      .arg(top, ahead);
}
