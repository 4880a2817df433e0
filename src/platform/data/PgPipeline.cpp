#include "platform/data/PgPipeline.h"

#include "platform/data/PgConnection.h"
#include "platform/data/PgErrors.h"
#include "platform/data/PgParams.h"
#include "platform/data/PgResult.h"

#include <libpq-fe.h>
#include <utility>

TPgPipeline::TPgPipeline(TPgConnection &connection)
    : TFocus(connection, QStringLiteral("The connection is sending a pipeline of statements; "
                                        "end that pipeline first.")),
      FConn(connection.Handle()) {
  if (!PQenterPipelineMode(FConn))
    throw PgError(nullptr, FConn);
  HoldConnection();
}

TPgPipeline::~TPgPipeline() {
  Abandon();
}

void TPgPipeline::Abandon() noexcept {
  if (!FConn)
    return;
  if ((FQueued > 0 || !FUnread.isEmpty()) && PQstatus(FConn) == CONNECTION_OK) {
    try {
      if (FQueued > 0)
        SendSync();
      ReadEveryAnswer();
    } catch (...) {
      // The connection failed under the sync; it reports that itself on its next use.
    }
  }
  // On a lost connection the pipeline lets go without a word more to it:
  // leaving pipeline mode would fail there, and libpq's complaint about that
  // would replace the connection's own reason, which the user is told.
  if (PQstatus(FConn) == CONNECTION_OK)
    PQexitPipelineMode(FConn);
  ReleaseConnection();
  FConn = nullptr;
}

void TPgPipeline::Detach() {
  FConn = nullptr;
}

void TPgPipeline::CheckOpen() const {
  if (!FConn)
    throw EQuenbyError(QStringLiteral("The connection of the pipeline was closed."));
}

void TPgPipeline::Sent(int ok) {
  if (!ok)
    throw SendError();
  ++FQueued;
  TakeInArrived();
}

// Answers of sync points sent before are taken as soon as libpq holds them
// (it reads its input while a send waits): once it learns that the server
// ended the session, it no longer hands out answers it had not parsed, a
// commit's among them. The socket is not read here, as that read could be
// the one that learns it.
void TPgPipeline::TakeInArrived() {
  while (!FUnread.isEmpty() && PQstatus(FConn) == CONNECTION_OK && !PQisBusy(FConn))
    ReadOne();
}

// A send that failed because the server ended the session: the server's last
// words (why it ended it) may wait in the input, ahead of libpq's own report.
EQuenbyError TPgPipeline::SendError() {
  if (PQstatus(FConn) != CONNECTION_BAD)
    return PgError(nullptr, FConn);
  // The answers of sync points sent before come first in the input; they are
  // kept, as a commit they report did happen.
  ReadEveryAnswer();
  // Two nulls in a row end the input of a lost connection, as in Sync; the
  // count bounds the search whatever libpq does.
  int nulls = 0;
  for (int read = 0; nulls < 2 && read < 2 * FQueued + 8; ++read) {
    const TPgResult result(PQgetResult(FConn));
    pg_result *raw = result.Handle();
    if (!raw) {
      ++nulls;
      continue;
    }
    nulls = 0;
    if (PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY))
      return PgError(raw, FConn);
  }
  return *Connection().LostError();
}

void TPgPipeline::Send(const QString &sql, const QList<TPgValue> &params) {
  CheckOpen();
  const QByteArray text = sql.toUtf8();
  const TPgBoundParams bound(params, {});
  Sent(PQsendQueryParams(FConn, text.constData(), bound.Count(), bound.Types(), bound.Values(),
                         bound.Lengths(), bound.Formats(), 0));
}

void TPgPipeline::Prepare(const QString &sql, const QList<TPgValue> &params) {
  CheckOpen();
  const QByteArray text = sql.toUtf8();
  const std::vector<TPgOid> types = TPgBoundParams::DeclaredTypes(params);
  Sent(PQsendPrepare(FConn, "", text.constData(), int(types.size()), types.data()));
}

void TPgPipeline::SendPrepared(const QList<TPgValue> &params, const QList<TPgOid> &baseTypes) {
  CheckOpen();
  const TPgBoundParams bound(params, baseTypes);
  Sent(PQsendQueryPrepared(FConn, "", bound.Count(), bound.Values(), bound.Lengths(),
                           bound.Formats(), 0));
}

QList<TPgPipelineResult> TPgPipeline::Sync() {
  SendSync();
  ReadEveryAnswer();
  return FAnswered.takeLast();
}

void TPgPipeline::SendSync() {
  CheckOpen();
  // A sync refused because the server ended the session is told by the
  // server's last words, as a refused send is.
  if (!PQpipelineSync(FConn))
    throw SendError();
  FUnread << FQueued;
  FQueued = 0;
}

QList<TPgPipelineResult> TPgPipeline::Answers() {
  if (FAnswered.isEmpty() && !FUnread.isEmpty()) {
    CheckOpen();
    while (FAnswered.isEmpty())
      ReadOne();
  }
  return FAnswered.isEmpty() ? QList<TPgPipelineResult>() : FAnswered.takeFirst();
}

void TPgPipeline::ReadEveryAnswer() {
  while (!FUnread.isEmpty())
    ReadOne();
}

// Reads one result of the earliest sync point not answered yet, and files
// that sync point's answers once they are complete.
void TPgPipeline::ReadOne() {
  const TPgResult result(PQgetResult(FConn));
  pg_result *raw = result.Handle();
  // libpq ends each statement's results with a null; two in a row mean that
  // nothing more will come, which only a lost connection does.
  if (!raw) {
    if (FNullRead)
      FileAnswers();
    FNullRead = true;
    return;
  }
  FNullRead = false;
  if (PQresultStatus(raw) == PGRES_PIPELINE_SYNC) {
    FileAnswers();
    return;
  }
  FReading << ResultOf(raw);
  // What the server sent before the loss still comes from libpq's input;
  // after the first failure nothing more pairs with the statements.
  if (PQstatus(FConn) == CONNECTION_BAD && FReading.last().State != TPgPipelineResult::Ran)
    FileAnswers();
}

void TPgPipeline::FileAnswers() {
  const int expected = FUnread.takeFirst();
  const QList<TPgPipelineResult> results = std::exchange(FReading, {});
  FNullRead = false;
  if (PQstatus(FConn) == CONNECTION_BAD || results.size() != expected)
    FAnswered << PairedAfterLoss(results, expected);
  else
    FAnswered << results;
}

// Once the connection is lost, libpq's results no longer pair with the
// statements (the server's farewell and libpq's own report of the loss come as
// extra ones). The statements answered before the first failure keep their
// answers; that failure stays with its statement, and every later one fails.
QList<TPgPipelineResult> TPgPipeline::PairedAfterLoss(const QList<TPgPipelineResult> &results,
                                                      int expected) const {
  TPgPipelineResult lost;
  lost.State = TPgPipelineResult::Failed;
  lost.Message = PgError(nullptr, FConn).Message();
  lost.Kind = TErrorKind::ConnectionLost;
  QList<TPgPipelineResult> paired;
  for (const TPgPipelineResult &result : results) {
    if (paired.size() == expected)
      break;
    if (result.State == TPgPipelineResult::Ran) {
      paired << result;
      continue;
    }
    paired << (result.State == TPgPipelineResult::Failed ? result : lost);
    break;
  }
  while (paired.size() < expected)
    paired << lost;
  return paired;
}

TPgPipelineResult TPgPipeline::ResultOf(pg_result *raw) const {
  TPgPipelineResult result;
  switch (PQresultStatus(raw)) {
  case PGRES_COMMAND_OK:
  case PGRES_TUPLES_OK:
  case PGRES_EMPTY_QUERY:
    result.State = TPgPipelineResult::Ran;
    result.CommandTag = QString::fromUtf8(PQcmdStatus(raw));
    result.Rows = QByteArray(PQcmdTuples(raw)).toLongLong();
    return result;
  case PGRES_PIPELINE_ABORTED:
    result.State = TPgPipelineResult::Skipped;
    return result;
  default: {
    const EQuenbyError error = PgError(raw, FConn);
    result.State = TPgPipelineResult::Failed;
    result.Message = error.Message();
    result.SqlState = error.SqlState();
    result.Kind = error.Kind();
    return result;
  }
  }
}
