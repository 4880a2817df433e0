#pragma once
// One connection to a PostgreSQL server over libpq: connect and disconnect,
// statements with bound parameters, small results, describing a statement's
// fields without running it, and the domain-aware field type of a column.
// The connection is always UTF-8. While a focus (a TPgReader streaming rows, a
// TPgPipeline queueing statements) holds it, it runs nothing else.

#include "platform/core/Exception.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/PgResult.h"
#include "platform/data/PgValue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;
struct pg_cancel;
struct pg_conn;

struct TPgConnectParams {
  QString Host;
  int Port = 5432;
  QString Database;
  QString User;
  QString Password;
  int ConnectTimeout = 15; // seconds
  QString ApplicationName = QStringLiteral("PGQuenby");
};

// One field of a statement's result.
struct TPgColumn {
  QString Name;
  TPgOid TypeOid = 0;     // as the server describes it
  TPgOid BaseTypeOid = 0; // with domains resolved
  int TypeMod = -1;       // -1: no declared length or precision
  TFieldType FieldType = ftString;
  TPgOid TableOid = 0; // the table the field is a column of; 0 for an expression
  int TableColumn = 0; // its column number in that table
};

// What describing a statement tells: its result fields and its parameters.
struct TPgStatementInfo {
  QList<TPgColumn> Columns;
  QList<TPgOid> ParamTypes;
  QList<TPgOid> ParamBaseTypes;
};

class TPgConnection {
public:
  class TFocus;

  TPgConnection();
  ~TPgConnection();
  TPgConnection(const TPgConnection &) = delete;
  TPgConnection &operator=(const TPgConnection &) = delete;

  // Replaces any open connection. Failures carry libpq's message on one line.
  void Connect(const TPgConnectParams &params);
  void Disconnect();
  bool Connected() const;
  const TPgConnectParams &Params() const { return FParams; }
  // "15.18", "9.6.24"; empty when not connected.
  QString ServerVersion() const;
  // For code of this layer; null when not connected.
  pg_conn *Handle() const { return FConn; }
  bool InTransaction() const;
  // Different for every session: what a session left on the server (a
  // cursor, a prepared statement) is gone once this changes.
  quint64 SessionNumber() const { return FSessionNumber; }
  // Inside a transaction that a failed statement aborted: the server refuses
  // everything but ROLLBACK until it ends.
  bool InFailedTransaction() const;
  // Counts the statements sent on the connection: while it stays the same,
  // nothing else ran that could have changed what a read left open.
  quint64 StatementCount() const { return FStatementCount; }

  // Runs one statement; returns the rows it changed.
  qint64 Exec(const QString &sql, const QList<TPgValue> &params = {});
  // Runs one statement and keeps its whole result (text form): for small results only.
  TPgResult Query(const QString &sql, const QList<TPgValue> &params = {});
  // The same with every field in binary form: a bytea's bytes, a text's UTF-8.
  TPgResult QueryBinary(const QString &sql, const QList<TPgValue> &params = {});
  // Runs one statement and hands its rows on one at a time (single-row mode,
  // text form), waiting as Query does: its whole result is never in memory.
  // A failure of each raises after the statement's answer was read to its end.
  void QueryRows(const QString &sql, const std::function<void(const TPgResult &row)> &each);
  // The first field of the first row; nullopt for NULL or no row.
  std::optional<QString> FirstValue(const QString &sql, const QList<TPgValue> &params = {});
  // Whether the open transaction has written anything: the server gives it a
  // transaction id only then (nextval and NOTIFY take none).
  bool TransactionWrote();

  // The statement's fields and parameters, learned without running it. The
  // statement stays prepared as the unnamed statement until the next one runs.
  TPgStatementInfo Describe(const QString &sql, const QList<TPgValue> &params = {});

  // The field type of a column's type, domains counted as their base type
  // (looked up once per connection).
  TFieldType FieldTypeOf(TPgOid oid, int typmod);
  // The base type of a domain and the length it declares; other types unchanged.
  std::pair<TPgOid, int> BaseTypeOf(TPgOid oid, int typmod);

  // Counts the statements that settled work of a transaction, after which
  // what a reader kept of it may have been undone, or may no longer be: the
  // end of a transaction (committed or not, or failed with its COMMIT), a
  // ROLLBACK TO SAVEPOINT (whose command tag is ROLLBACK, as is a COMMIT's of
  // an aborted one), and a COMMIT or ROLLBACK AND CHAIN, which leaves a new
  // transaction open.
  quint64 SettledCount() const { return FSettledCount; }
  // While a watcher is told, what that statement did to the work done so far:
  // kept it all (a COMMIT, with or without AND CHAIN), undid it all (a
  // ROLLBACK with or without AND CHAIN, the COMMIT of an aborted transaction,
  // a COMMIT that failed), so that nothing written in it is there any more,
  // or may have undone part of it (a ROLLBACK TO SAVEPOINT, a PREPARE
  // TRANSACTION).
  enum class TSettled { KeptAll, UndoneAll, UndonePart };
  TSettled Settled() const { return FSettled; }
  // Told after each such statement, inside its call, so a watcher only takes
  // note; returns the number StopWatchingSettled takes.
  int WatchSettled(std::function<void()> watch);
  void StopWatchingSettled(int watch);

  // Once the connection is lost: whether its last statement had left a
  // transaction of the user's open, which the server then rolled back.
  bool TransactionLost() const { return !Connected() && FTransactionOpen; }

  // While one lives, the transaction the program opens for a unit of its own
  // (a post, a cursor's declaration outside the user's transaction) is no
  // transaction of the user's: a loss inside it takes nothing the user had
  // open. opens: the unit opens its transaction itself (none was open).
  class TOwnTransaction {
  public:
    TOwnTransaction(TPgConnection &connection, bool opens)
        : FConnection(connection), FOpens(opens) {
      FConnection.FOwnTransactions += FOpens ? 1 : 0;
    }
    ~TOwnTransaction() { FConnection.FOwnTransactions -= FOpens ? 1 : 0; }
    TOwnTransaction(const TOwnTransaction &) = delete;
    TOwnTransaction &operator=(const TOwnTransaction &) = delete;

  private:
    TPgConnection &FConnection;
    bool FOpens;
  };

  // Once the connection is lost: why, in the server's words when it said
  // them as it ended the session (FATAL), else libpq's. Nothing while it lives.
  std::optional<EQuenbyError> LostError() const;

  // Server notices (NOTICE, WARNING...) go here instead of standard error.
  void SetNoticeHandler(std::function<void(const QString &)> handler);

  // A responsive connection (a windowed run's) waits for a statement that
  // takes more than a moment in a local event loop, announced through
  // TPgActivity, so that the window repaints and a Stop can cancel it;
  // meanwhile every other statement on it is refused with BusyMessage. The
  // default is for connections made from now on.
  static void SetResponsiveByDefault(bool responsive);
  void SetResponsive(bool responsive);
  bool Responsive() const { return FResponsive; }
  // A statement is waiting in a local event loop.
  bool Busy() const { return FWaiting; }
  static QString BusyMessage();
  // Asks the server to cancel the running statement (from a nested event, a
  // timer or another thread, which never touches the connection's own state);
  // nothing when none runs. It returns once the server has taken the request,
  // and one that finds the session idle is dropped there: it never reaches a
  // statement sent after it returns. The statement it ends fails with the
  // kind Stopped, told apart from a cancel that came from elsewhere.
  void CancelStatement();

  // The server stops timing a statement before its COMMIT persists a held
  // cursor, which is when the statement runs: the user's statement_timeout
  // is kept here instead. StatementTimeoutMs reads it (before the
  // transaction begins; 0 for none); CommitWithin commits, cancelling the
  // COMMIT once that limit has passed, and then fails as the server's own
  // timeout would.
  qint64 StatementTimeoutMs();
  void CommitWithin(qint64 limitMs);

  // The rows the last statement sent by COPY ... TO STDOUT, which nothing
  // here reads: they are dropped as they arrive. -1 when it sent none.
  qint64 CopyOutRows() const { return FCopyOutRows; }

  // Told once per connect when the connection is found lost: a statement
  // failing because the server or the link went, or, on a responsive
  // connection, the socket closing while idle. It runs inside the failing
  // call, so a window queues what it does about it.
  void SetLostHandler(std::function<void(const EQuenbyError &)> handler);

  // The session's client_encoding as the server last reported it ("UTF8").
  // A statement that leaves it otherwise (SET, set_config, a DO block) has
  // it set back to UTF8 as soon as it ends, before anything else is sent; a
  // statement that finds it otherwise and cannot set it back is refused,
  // unsent. The handler is told of each such reset, inside the call that
  // made it, with the encoding the statement had left; it returns the
  // handler it replaces, so that a window can listen while it runs.
  QString ClientEncoding() const;
  using TEncodingHandler = std::function<void(const QString &left)>;
  TEncodingHandler SetEncodingHandler(TEncodingHandler handler);

private:
  struct TBaseType {
    TPgOid Oid;
    int TypeMod;
  };

  void CheckReady();
  // Sets client_encoding back to UTF8 when a statement changed it (see
  // ClientEncoding): KeepUtf8 where a statement ends, whatever happens;
  // RequireUtf8 before one is sent, raising when it cannot.
  void KeepUtf8() noexcept;
  struct TStatementEnd {
    TPgConnection &Connection;
    ~TStatementEnd() { Connection.KeepUtf8(); }
  };
  void RequireUtf8();
  bool SetUtf8Again();
  TPgResult Run(const QString &sql, const QList<TPgValue> &params, int resultFormat = 0);
  TPgResult Send(const QString &sql, const QList<TPgValue> &params, int resultFormat);
  void NoteSettled(TSettled settled);
  TSettled SettledBy(const TPgResult &result, bool open);
  TPgResult Finish(pg_result *result);
  // The error as kind Stopped when the cancel it tells of was asked here.
  EQuenbyError Cancelled(const EQuenbyError &error) const;
  TPgResult PrepareUnnamed(const QByteArray &sql, const QList<TPgValue> &params);
  bool NeedsLookup(TPgOid oid) const;
  void LookUpBaseType(TPgOid oid);
  TPgStatementInfo MakeInfo(const TPgResult &description);
  void DrainResults();
  // The asynchronous forms: the statement was sent; its results are
  // collected as the blocking call would return them, waiting responsively.
  pg_result *Collect(int sent);
  void AwaitInput();
  void LoopUntilReadable(int socket);
  // Waits in a local event loop until done() says so, at each input.
  void LoopUntil(int socket, const std::function<bool()> &done);
  void DiscardCopyOut();
  // Drops the copy rows received; true once the copy has ended.
  bool DropCopyRows();
  void WatchIdle();
  void IdleInput();
  void NoteLost(const EQuenbyError &error);
  static void ReceiveNotice(void *self, const pg_result *notice);

  pg_conn *FConn = nullptr;
  std::unique_ptr<pg_cancel, void (*)(pg_cancel *)> FCancel; // made at connect
  TPgConnectParams FParams;
  TFocus *FFocus = nullptr;
  QHash<TPgOid, TBaseType> FBaseTypes;
  std::function<void(const QString &)> FNoticeHandler;
  std::optional<EQuenbyError> FLastWords;
  bool FResponsive = false;
  bool FWaiting = false;
  bool FRunning = false;
  bool FLostTold = false;
  quint64 FSessionNumber = 0;
  mutable quint64 FStatementCount = 0; // counted as each is let through
  // A cancel was asked since the statement was let through; atomic, as a
  // timer's thread may ask.
  mutable std::atomic<bool> FCancelAsked{false};
  qint64 FCopyOutRows = -1;
  bool FTransactionOpen = false; // the user's, as the last statement left it
  int FOwnTransactions = 0;
  std::function<void(const EQuenbyError &)> FLostHandler;
  TEncodingHandler FEncodingHandler;
  quint64 FSettledCount = 0;
  TSettled FSettled = TSettled::UndonePart;
  int FLastWatch = 0;
  std::map<int, std::function<void()>> FSettledWatches;
  std::unique_ptr<QSocketNotifier> FIdleWatch;
};

// An SQL condition on a row version read (its xmin, unqualified): the
// session's open transaction, or one of its savepoints, wrote it.
QString PgWrittenHere();

// What holds a connection busy from one statement to a later call: a reader
// still receiving rows, a pipeline with statements in flight. A connection has
// at most one; until it lets go, every other statement is refused with the
// focus's own busy message, and closing the connection ends the focus first.
class TPgConnection::TFocus {
public:
  TFocus(const TFocus &) = delete;
  TFocus &operator=(const TFocus &) = delete;

  // Why the connection refuses other statements meanwhile, naming the holder.
  const QString &BusyMessage() const { return FBusyMessage; }
  // Called by the connection as it closes: the holder ends and lets go, so
  // it never touches the connection again, even once that is gone.
  void ConnectionClosing();

protected:
  // Refuses at once, with the holder's message, a connection already held.
  TFocus(TPgConnection &connection, QString busyMessage);
  ~TFocus();

  TPgConnection &Connection() const { return *FConnection; }
  // Takes the connection, which the constructor found free; ReleaseConnection
  // frees it again.
  void HoldConnection();
  void ReleaseConnection();
  // Waits until the held statement's next result can be taken without
  // blocking. On a responsive connection a wait of more than a moment runs
  // in a local event loop, as a statement's does, so that Stop can cancel it.
  void AwaitResult();
  // End without expecting anything more of the connection.
  virtual void Detach() = 0;

private:
  TPgConnection *FConnection;
  QString FBusyMessage;
  bool FHolding = false;
};
