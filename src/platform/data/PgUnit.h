#pragma once
// Work of the program's own on the shared connection that stands or falls
// as one: a transaction of its own outside the user's, a savepoint of its
// own inside it, so that its failure never ends the user's transaction.
// Whatever fails undoes it, and the first failure is the one raised, once.
// Settings the work runs under are the unit's alone.

#include "platform/data/PgConnection.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

using TPgSettings = std::vector<std::pair<QString, QString>>;

struct TPgUnit {
  // The savepoint's name inside the user's transaction.
  QString Savepoint = QStringLiteral("pgq_grid");
  // Set with set_config local to the unit; inside the user's transaction
  // the session's values are set back before the savepoint is released.
  TPgSettings Settings;
  // Outside a transaction the work runs as it is, each statement its own.
  bool BareOutside = false;
  // A transaction of its own is read-only.
  bool ReadOnly = false;
  // The work is undone even when it succeeds: it is a trial.
  bool Trial = false;
  // A transaction of its own commits within the user's statement_timeout
  // (the server stops timing before a COMMIT that runs a held cursor's query).
  bool TimedCommit = false;
};

void PgRunUnit(TPgConnection &connection, const TPgUnit &unit, const std::function<void()> &work);

// A savepoint of its own inside the user's transaction, so that its failure
// does not end it; outside, the work runs as it is.
void PgGuarded(TPgConnection &connection, const std::function<void()> &work);

// One unit under settings: a transaction of its own, or a savepoint of its
// own inside the user's transaction (which it then joins).
void PgAsOneUnit(TPgConnection &connection, const TPgSettings &settings, const QString &savepoint,
                 const std::function<void()> &work);

// Runs work under settings (set_config local to the transaction) in no unit
// of its own; inside the user's transaction the session's values are set
// back afterwards, so that the user's settings stay as they were.
void PgUnderSettings(TPgConnection &connection, const TPgSettings &settings,
                     const std::function<void()> &work);
