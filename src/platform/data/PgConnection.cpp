/*
 * Wraps one libpq session: it connects with UTF8 as the client encoding, then runs statements
 * either with blocking calls or, when responsive, as asynchronous sends. For a responsive send,
 * Collect gathers the results while AwaitInput first polls briefly and then waits in a local event
 * loop registered with TPgActivity, so that Stop can cancel the statement. CheckReady gates every
 * statement: the connection must be up and idle, not held by a TFocus, and back on UTF8. A lost
 * session is reported to the lost handler once per session, either by a failing statement or by an
 * idle socket watcher. COPY OUT rows are counted and dropped; COPY IN is refused.
 */
#include "platform/data/PgConnection.h"

#include "platform/data/PgActivity.h"
#include "platform/data/PgErrors.h"
#include "platform/data/PgParams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <atomic>
#include <exception>
#include <libpq-fe.h>
#include <poll.h>

namespace {

// A statement answered within this time never lets events through, so the
// many short statements of a window do not open a door to nested events.
constexpr qint64 QuickWaitMs = 150;

// Read by each connection's constructor, so changing it later leaves existing connections as they
// are.
bool ResponsiveByDefault = false;

// Shared by all connections: each successful Connect takes the next number, so no two sessions in
// a run get the same one.
std::atomic<quint64> LastSessionNumber{0};

} // namespace

// The cancel handle starts empty and is freed with PQfreeCancel whenever it is reset or destroyed.
TPgConnection::TPgConnection()
    : FCancel(nullptr, &PQfreeCancel), FResponsive(ResponsiveByDefault) {}

void TPgConnection::SetResponsiveByDefault(bool responsive) {
  ResponsiveByDefault = responsive;
}

void TPgConnection::SetResponsive(bool responsive) {
  // The idle watch runs only for responsive connections, so it is re-evaluated here.
  FResponsive = responsive;
  WatchIdle();
}

QString TPgConnection::BusyMessage() {
  return QStringLiteral("The connection is busy running a statement: wait for it to end or press "
                        "Stop.");
}

void TPgConnection::CancelStatement() {
  char error[256];
  // The flag is set even when there is no cancel handle, so that Cancelled can tell this program's
  // cancel from another session's. CheckReady clears it at the next statement. PQcancel's error
  // text is discarded.
  FCancelAsked = true;
  if (FCancel)
    PQcancel(FCancel.get(), error, int(sizeof error));
}

void TPgConnection::SetLostHandler(std::function<void(const EQuenbyError &)> handler) {
  // Watching needs somebody to tell, so setting or clearing the handler re-evaluates the watch.
  FLostHandler = std::move(handler);
  WatchIdle();
}

void TPgConnection::NoteLost(const EQuenbyError &error) {
  // Reports at most once per session, because only Connect clears FLostTold. Setting the flag
  // before WatchIdle disables the idle watch, so a dead socket does not fire again and again.
  if (FLostTold)
    return;
  FLostTold = true;
  WatchIdle();
  if (!FLostHandler)
    return;
  try {
    FLostHandler(error);
  } catch (...) {
    // Being told is all the handler is for; the failure itself goes on up.
  }
}

// While idle, a responsive connection with somebody to tell notices at once
// that the server ended the session (a restart, a terminated backend).
void TPgConnection::WatchIdle() {
  // The watch stays off while a statement runs or a TFocus holds the connection, because the
  // socket's input then belongs to that reader.
  const bool watch = FResponsive && FLostHandler && FConn && PQsocket(FConn) >= 0 && !FLostTold &&
                     !FRunning && !FFocus && QCoreApplication::instance();
  if (!watch) {
    if (FIdleWatch)
      FIdleWatch->setEnabled(false);
    return;
  }
  const int socket = PQsocket(FConn);
  // A new notifier is made only when there is none or the socket number changed, as after a
  // reconnect; otherwise the existing one is re-enabled.
  if (!FIdleWatch || FIdleWatch->socket() != socket) {
    FIdleWatch = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    QObject::connect(FIdleWatch.get(), &QSocketNotifier::activated, FIdleWatch.get(),
                     [this] { IdleInput(); });
  }
  FIdleWatch->setEnabled(true);
}

void TPgConnection::IdleInput() {
  if (!FConn || FRunning || FFocus)
    return;
  // Pending notifications are drained and freed unread; only the connection's health matters here.
  const bool read = PQconsumeInput(FConn) != 0;
  while (PGnotify *notify = PQnotifies(FConn))
    PQfreemem(notify);
  // Input read with the status still OK means plain notices or notifications. Anything else means
  // the session ended, and it is reported with the server's last FATAL words if ReceiveNotice
  // caught them.
  if (read && PQstatus(FConn) == CONNECTION_OK)
    return;
  NoteLost(LostError().value_or(PgError(nullptr, FConn)));
}

// Returns nullptr when the send failed, and Finish turns that into the connection's error.
// FRunning stays set across all the waits, so CheckReady refuses any statement that events start
// meanwhile.
pg_result *TPgConnection::Collect(int sent) {
  if (!sent)
    return nullptr;
  FCopyOutRows = -1;
  FRunning = true;
  WatchIdle();
  pg_result *kept = nullptr;
  // As the blocking call: the last result, or the first error.
  for (;;) {
    AwaitInput();
    pg_result *next = PQgetResult(FConn);
    if (!next)
      break;
    const ExecStatusType status = PQresultStatus(next);
    // FCopyOutRows is -1 only until the first COPY OUT of this send has been streamed. A later
    // COPY OUT in the same send is kept instead, and Finish reads its rows with blocking calls.
    if (status == PGRES_COPY_OUT && FCopyOutRows < 0) {
      // The rows go nowhere, as they arrive; the copy's own result follows.
      PQclear(next);
      DiscardCopyOut();
      continue;
    }
    // A copy state yields no further results until the copy is served, so gathering stops and
    // Finish deals with it.
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
      PQclear(kept);
      kept = next;
      break;
    }
    // Once a fatal error is kept, later results are freed unread, so the first error is what the
    // caller sees.
    if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
      PQclear(next);
      continue;
    }
    PQclear(kept);
    kept = next;
  }
  FRunning = false;
  WatchIdle();
  return kept;
}

// Waits until libpq holds a whole result. For the first 150 ms it blocks in poll for the time
// left; after that, if a Qt application exists, it waits in an event loop. Example: a reply after
// 40 ms never enters the loop, while a reply after 2 s spends 150 ms in poll and the rest in the
// loop. Without an application, poll waits with no timeout.
void TPgConnection::AwaitInput() {
  const int socket = PQsocket(FConn);
  if (socket < 0)
    return;
  QElapsedTimer quick;
  quick.start();
  while (PQisBusy(FConn)) {
    if (!PQconsumeInput(FConn) || !PQisBusy(FConn))
      return; // a failure is reported by the next PQgetResult
    const qint64 left = QuickWaitMs - quick.elapsed();
    if (left > 0 || !QCoreApplication::instance()) {
      pollfd ready{socket, POLLIN, 0};
      ::poll(&ready, 1, left > 0 ? int(left) : -1);
      continue;
    }
    LoopUntilReadable(socket);
  }
}

void TPgConnection::LoopUntilReadable(int socket) {
  LoopUntil(socket, [this] { return !PQconsumeInput(FConn) || !PQisBusy(FConn); });
}

void TPgConnection::LoopUntil(int socket, const std::function<bool()> &done) {
  // The loop quits only when done returns true. If the notifier never fires, the loop keeps
  // running until a Stop cancels the statement and the server answers.
  QEventLoop loop;
  QSocketNotifier notifier(socket, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&done, &loop] {
    if (done())
      loop.quit();
  });
  // FWaiting makes CheckReady refuse statements started by events during the wait, and Enter lets
  // TPgActivity::StopAll cancel this statement.
  FWaiting = true;
  TPgActivity::Instance().Enter(this);
  loop.exec();
  FWaiting = false;
  TPgActivity::Instance().Leave(this);
}

void TPgConnection::DiscardCopyOut() {
  // A count of 0 or more tells Collect that this send's COPY OUT is already being streamed.
  FCopyOutRows = 0;
  const int socket = PQsocket(FConn);
  QElapsedTimer quick;
  quick.start();
  // A copy of millions of rows, or one that trickles, is taken in as it comes
  // and dropped row by row: memory holds one row, the window stays live and a
  // Stop cancels it like any statement.
  while (!DropCopyRows() && socket >= 0) {
    // Uses the same 150 ms rule as AwaitInput. Once the event loop takes over, it runs until the
    // copy ends or reading fails, so the function returns right after it.
    const qint64 left = QuickWaitMs - quick.elapsed();
    if (left > 0 || !QCoreApplication::instance()) {
      pollfd ready{socket, POLLIN, 0};
      ::poll(&ready, 1, left > 0 ? int(left) : -1);
      // On a read failure it returns, and the copy's result, which Collect reads next, carries the
      // error.
      if (!PQconsumeInput(FConn))
        return;
      continue;
    }
    LoopUntil(socket, [this] { return !PQconsumeInput(FConn) || DropCopyRows(); });
    return;
  }
}

bool TPgConnection::DropCopyRows() {
  for (;;) {
    char *row = nullptr;
    // In async mode, 0 means no whole row is buffered yet, and a negative length means the copy
    // ended (-1) or failed (-2). A true return means no more rows follow.
    const int length = PQgetCopyData(FConn, &row, 1);
    if (length == 0)
      return false;
    if (length < 0)
      return true; // the copy ended, or failed: its result says which
    PQfreemem(row);
    ++FCopyOutRows;
  }
}

TPgConnection::~TPgConnection() {
  Disconnect();
}

void TPgConnection::Connect(const TPgConnectParams &params) {
  // Closes any earlier session first. A port of 0 or below is sent as an empty value, which libpq
  // ignores, and a connect timeout of 0 or below becomes 15 seconds. The byte arrays must outlive
  // the call because the values point into them.
  Disconnect();
  const QByteArray host = params.Host.toUtf8(),
                   port = params.Port > 0 ? QByteArray::number(params.Port) : QByteArray(),
                   dbname = params.Database.toUtf8(), user = params.User.toUtf8(),
                   password = params.Password.toUtf8(),
                   timeout =
                       QByteArray::number(params.ConnectTimeout > 0 ? params.ConnectTimeout : 15),
                   application = params.ApplicationName.toUtf8();
  const char *keys[] = {"host",
                        "port",
                        "dbname",
                        "user",
                        "password",
                        "client_encoding",
                        "connect_timeout",
                        "application_name",
                        nullptr};
  const char *values[] = {host.constData(),    port.constData(),        dbname.constData(),
                          user.constData(),    password.constData(),    "UTF8",
                          timeout.constData(), application.constData(), nullptr};
  // expand_dbname 0: a database name is only ever a name, never connection options.
  pg_conn *conn = PQconnectdbParams(keys, values, 0);
  // libpq returns null here only when it cannot allocate the connection object.
  if (!conn)
    throw EQuenbyError(QStringLiteral("Out of memory while connecting to the database."));
  if (PQstatus(conn) != CONNECTION_OK) {
    QString message = PgOneLine(PQerrorMessage(conn));
    PQfinish(conn);
    throw EQuenbyError(message.isEmpty() ? QStringLiteral("Cannot connect to the database.")
                                         : message);
  }
  // Per-session state is reset only after the connection succeeds, so a failed Connect leaves the
  // object disconnected with its old flags.
  FConn = conn;
  FCancel.reset(PQgetCancel(FConn));
  FSessionNumber = ++LastSessionNumber;
  FParams = params;
  FLastWords.reset();
  FLostTold = false;
  FTransactionOpen = false;
  FBaseTypes.clear();
  // The receiver gets this object as its context, so the connection must not move while it is
  // registered.
  PQsetNoticeReceiver(FConn, &TPgConnection::ReceiveNotice, this);
  WatchIdle();
}

std::optional<EQuenbyError> TPgConnection::LostError() const {
  // Only a CONNECTION_BAD session counts as lost. The server's FATAL or PANIC words from
  // ReceiveNotice are preferred, because they hold the server's reason.
  if (!FConn || PQstatus(FConn) != CONNECTION_BAD)
    return std::nullopt;
  if (FLastWords)
    return EQuenbyError(FLastWords->Message(), FLastWords->SqlState(), TErrorKind::ConnectionLost);
  return PgError(nullptr, FConn);
}

void TPgConnection::Disconnect() {
  // The holding TFocus is told first, so it lets go before the watcher and the connection it reads
  // from are freed.
  if (FFocus)
    FFocus->ConnectionClosing();
  FIdleWatch.reset();
  FCancel.reset();
  if (FConn)
    PQfinish(FConn);
  FConn = nullptr;
  FBaseTypes.clear();
}

bool TPgConnection::Connected() const {
  return FConn && PQstatus(FConn) == CONNECTION_OK;
}

QString TPgConnection::ServerVersion() const {
  const int version = FConn ? PQserverVersion(FConn) : 0;
  if (version <= 0)
    return {};
  // Example: 160002 gives "16.2" and 90624 gives "9.6.24"; numbers from 100000 up have only two
  // parts.
  if (version >= 100000)
    return QStringLiteral("%1.%2").arg(version / 10000).arg(version % 10000);
  return QStringLiteral("%1.%2.%3")
      .arg(version / 10000)
      .arg(version / 100 % 100)
      .arg(version % 100);
}

bool TPgConnection::InTransaction() const {
  const PGTransactionStatusType status = FConn ? PQtransactionStatus(FConn) : PQTRANS_UNKNOWN;
  // An aborted transaction still counts as open. A statement in progress (PQTRANS_ACTIVE) or a
  // missing connection does not.
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

bool TPgConnection::InFailedTransaction() const {
  return FConn && PQtransactionStatus(FConn) == PQTRANS_INERROR;
}

void TPgConnection::CheckReady() {
  // Checked in this order so that a refused call sends nothing. The statement count and the cancel
  // flag change only once the statement will go out.
  if (!Connected())
    throw EQuenbyError(QStringLiteral("Not connected to a database."), TErrorKind::ConnectionLost);
  if (FWaiting || FRunning)
    throw EQuenbyError(BusyMessage());
  if (FFocus)
    throw EQuenbyError(FFocus->BusyMessage());
  RequireUtf8();
  ++FStatementCount;
  FCancelAsked = false;
}

TPgConnection::TFocus::TFocus(TPgConnection &connection, QString busyMessage)
    : FConnection(&connection), FBusyMessage(std::move(busyMessage)) {
  // Constructing a focus checks readiness and counts a statement, but the connection is held only
  // after HoldConnection.
  connection.CheckReady();
}

TPgConnection::TFocus::~TFocus() {
  ReleaseConnection();
}

void TPgConnection::TFocus::HoldConnection() {
  FConnection->FFocus = this;
  FHolding = true;
  FConnection->WatchIdle();
}

void TPgConnection::TFocus::ReleaseConnection() {
  // Does nothing unless holding, so both ConnectionClosing and the destructor may call it. On
  // release the encoding is checked again and any loss deferred during the hold is reported.
  if (!FHolding)
    return;
  FConnection->FFocus = nullptr;
  FHolding = false;
  FConnection->KeepUtf8();
  // A holder meets the loss in calls of its own: it is told once it lets go.
  if (const std::optional<EQuenbyError> lost = FConnection->LostError())
    FConnection->NoteLost(*lost);
  FConnection->WatchIdle();
}

void TPgConnection::TFocus::AwaitResult() {
  // Only a responsive connection waits here; otherwise the holder's own libpq call blocks.
  if (FHolding && FConnection->FResponsive && FConnection->FConn)
    FConnection->AwaitInput();
}

void TPgConnection::TFocus::ConnectionClosing() {
  Detach();
  ReleaseConnection();
}

qint64 TPgConnection::Exec(const QString &sql, const QList<TPgValue> &params) {
  return Run(sql, params).AffectedRows();
}

TPgResult TPgConnection::Query(const QString &sql, const QList<TPgValue> &params) {
  return Run(sql, params);
}

std::optional<QString> TPgConnection::FirstValue(const QString &sql,
                                                 const QList<TPgValue> &params) {
  const TPgResult result = Run(sql, params);
  // No rows, no columns and a NULL first cell all give nullopt alike.
  if (result.RowCount() == 0 || result.FieldCount() == 0 || result.IsNull(0, 0))
    return std::nullopt;
  return result.String(0, 0);
}

bool TPgConnection::TransactionWrote() {
  // txid_current_if_assigned is null until the transaction has taken an id, which happens when it
  // writes. Outside a transaction, the statement's own implicit transaction gives false.
  return FirstValue(QStringLiteral("SELECT pg_catalog.txid_current_if_assigned() IS NOT NULL")) ==
         QLatin1String("t");
}

void TPgConnection::QueryRows(const QString &sql,
                              const std::function<void(const TPgResult &row)> &each) {
  // In single-row mode each row reaches the callback as its own result, and the closing result
  // goes through Finish to raise any server error.
  const TStatementEnd end{*this};
  try {
    CheckReady();
    const QByteArray text = sql.toUtf8();
    if (!PQsendQueryParams(FConn, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
      throw PgError(nullptr, FConn);
    PQsetSingleRowMode(FConn);
    FRunning = true;
    WatchIdle();
    std::exception_ptr failure;
    // Every result is read, so that the connection is free again whatever failed.
    for (;;) {
      if (FResponsive)
        AwaitInput();
      pg_result *next = PQgetResult(FConn);
      if (!next)
        break;
      // A callback failure is held while the remaining results are read and freed, so the
      // connection is free before the failure is rethrown.
      if (failure) {
        PQclear(next);
        continue;
      }
      try {
        if (PQresultStatus(next) == PGRES_SINGLE_TUPLE)
          each(TPgResult(next));
        else
          Finish(next);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    FRunning = false;
    WatchIdle();
    if (failure)
      std::rethrow_exception(failure);
  } catch (const EQuenbyError &error) {
    if (error.Kind() == TErrorKind::ConnectionLost)
      NoteLost(error);
    throw;
  }
}

TPgResult TPgConnection::QueryBinary(const QString &sql, const QList<TPgValue> &params) {
  return Run(sql, params, 1);
}

TPgResult TPgConnection::Run(const QString &sql, const QList<TPgValue> &params, int resultFormat) {
  // Example: with a transaction open, a successful COMMIT settles it. Any "ROLLBACK" tag settles
  // too, even one run outside a transaction, as does an open transaction that a statement ended
  // without a COMMIT or ROLLBACK tag.
  const bool open = InTransaction();
  TPgResult result;
  try {
    result = Send(sql, params, resultFormat);
  } catch (const EQuenbyError &) {
    // A COMMIT refused at a deferred check, or a lost session, ended it.
    if (open && !InTransaction())
      NoteSettled(TSettled::UndoneAll);
    throw;
  }
  const bool ended = open && !InTransaction();
  const QString tag = result.CommandTag();
  const bool settles = ended || tag.startsWith(QLatin1String("ROLLBACK")) ||
                       (open && tag.startsWith(QLatin1String("COMMIT")));
  if (settles)
    NoteSettled(SettledBy(result, open));
  return result;
}

TPgResult TPgConnection::Send(const QString &sql, const QList<TPgValue> &params, int resultFormat) {
  // The COPY row count is reset so that it reflects only this statement.
  FCopyOutRows = -1;
  const TStatementEnd end{*this};
  try {
    CheckReady();
    // Parameters that need the server's types are matched against a Describe of the statement and
    // sent through the unnamed prepared statement. Otherwise the SQL goes with the parameters' own
    // types.
    if (TPgBoundParams::NeedsServerTypes(params)) {
      const TPgStatementInfo info = Describe(sql, params);
      const TPgBoundParams bound(params, info.ParamBaseTypes);
      return Finish(
          FResponsive ? Collect(PQsendQueryPrepared(FConn, "", bound.Count(), bound.Values(),
                                                    bound.Lengths(), bound.Formats(), resultFormat))
                      : PQexecPrepared(FConn, "", bound.Count(), bound.Values(), bound.Lengths(),
                                       bound.Formats(), resultFormat));
    }
    const QByteArray text = sql.toUtf8();
    const TPgBoundParams bound(params, {});
    return Finish(
        FResponsive ? Collect(PQsendQueryParams(FConn, text.constData(), bound.Count(),
                                                bound.Types(), bound.Values(), bound.Lengths(),
                                                bound.Formats(), resultFormat))
                    : PQexecParams(FConn, text.constData(), bound.Count(), bound.Types(),
                                   bound.Values(), bound.Lengths(), bound.Formats(), resultFormat));
  } catch (const EQuenbyError &error) {
    if (error.Kind() == TErrorKind::ConnectionLost)
      NoteLost(error);
    throw;
  }
}

TPgResult TPgConnection::Finish(pg_result *raw) {
  // Wrapping raw first ties its lifetime to TPgResult before any throw. A null raw counts as a
  // fatal error and takes its message from the connection.
  TPgResult result(raw);
  switch (raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR) {
  case PGRES_COMMAND_OK:
  case PGRES_TUPLES_OK:
  case PGRES_EMPTY_QUERY:
    // What a loss would take with it; a failed statement's own status is
    // not trusted (the session may be ending as it is read).
    FTransactionOpen = InTransaction() && FOwnTransactions == 0;
    return result;
  case PGRES_COPY_IN:
    // Nothing here can feed rows to the server: end the copy so that it fails cleanly.
    PQputCopyEnd(FConn, "no input is available");
    DrainResults();
    throw EQuenbyError(QStringLiteral("COPY FROM STDIN cannot run here: there is no input to "
                                      "copy from."),
                       QStringLiteral("0A000"));
  case PGRES_COPY_OUT: {
    // The rows have nowhere to go; the statement itself still completes.
    if (!Connected())
      throw PgError(nullptr, FConn);
    FCopyOutRows = 0;
    char *row = nullptr;
    int length = 0;
    // This blocking read returns -1 at the copy's end and -2 on failure. The final result then
    // goes back through Finish, which raises if the copy failed.
    while ((length = PQgetCopyData(FConn, &row, 0)) > 0) {
      PQfreemem(row);
      ++FCopyOutRows;
    }
    pg_result *final = PQgetResult(FConn);
    DrainResults();
    return Finish(final);
  }
  default:
    // Every other status, null included, becomes an error, marked Stopped when it answers this
    // program's own cancel.
    throw Cancelled(PgError(raw, FConn));
  }
}

// The server's "canceling statement due to user request" is the program's
// own request only when one was asked: another session's pg_cancel_backend
// says the same.
EQuenbyError TPgConnection::Cancelled(const EQuenbyError &error) const {
  // 57014 is the query_canceled SQLSTATE, which is shared by a user's cancel and
  // pg_cancel_backend.
  if (!FCancelAsked || error.SqlState() != QLatin1String("57014"))
    return error;
  return EQuenbyError(error.Message(), error.SqlState(), TErrorKind::Stopped);
}

void TPgConnection::DrainResults() {
  while (pg_result *rest = PQgetResult(FConn))
    PQclear(rest);
}

TPgResult TPgConnection::PrepareUnnamed(const QByteArray &sql, const QList<TPgValue> &params) {
  // The unnamed statement replaces any earlier unnamed one. The describe returns its parameter and
  // result types as a result.
  const std::vector<TPgOid> types = TPgBoundParams::DeclaredTypes(params);
  try {
    if (FResponsive) {
      Finish(Collect(PQsendPrepare(FConn, "", sql.constData(), int(types.size()), types.data())));
      return Finish(Collect(PQsendDescribePrepared(FConn, "")));
    }
    Finish(PQprepare(FConn, "", sql.constData(), int(types.size()), types.data()));
    return Finish(PQdescribePrepared(FConn, ""));
  } catch (const EQuenbyError &error) {
    if (error.Kind() == TErrorKind::ConnectionLost)
      NoteLost(error);
    throw;
  }
}

void TPgConnection::SetNoticeHandler(std::function<void(const QString &)> handler) {
  FNoticeHandler = std::move(handler);
}

void TPgConnection::ReceiveNotice(void *self, const pg_result *notice) {
  // self is the connection registered in Connect.
  auto *connection = static_cast<TPgConnection *>(self);
  // The server's words as it ends the session reach libpq between statements,
  // where it hands them on as a notice.
  const char *severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
  // Only FATAL and PANIC notices are kept as last words; later ones overwrite earlier ones.
  if (severity && (qstrcmp(severity, "FATAL") == 0 || qstrcmp(severity, "PANIC") == 0))
    connection->FLastWords = PgError(notice, nullptr);
  if (!connection->FNoticeHandler)
    return;
  try {
    connection->FNoticeHandler(PgOneLine(PQresultErrorMessage(notice)));
  } catch (...) {
    // An exception must not unwind through libpq's C frames.
  }
}
