/*
 * Runs a COMMIT under a time limit: a watch thread waits on a condition variable until the limit
 * and cancels the running statement if COMMIT has not ended by then. The cancel error that follows
 * is raised again as a statement timeout. StatementTimeoutMs gives the session's limit, with 0
 * when no row is found.
 */
#include "platform/data/PgConnection.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class TTimeoutWatch {
public:
  TTimeoutWatch(TPgConnection &connection, qint64 limitMs)
      : FConnection(connection), FLimitMs(limitMs) {}

  void Commit() {
    if (FLimitMs <= 0) {
      FConnection.Exec(QStringLiteral("COMMIT"));
      return;
    }
    std::thread watch([this] {
      std::unique_lock<std::mutex> lock(FMutex);
      // With the predicate, wait_for returns false only when the limit passed with FEnded still
      // unset, so a COMMIT that ends first never cancels.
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
      // Joining the thread first makes FFired final before it is read; 57014 is the query-canceled
      // state.
      stop();
      if (FFired && error.SqlState() == QLatin1String("57014"))
        throw EQuenbyError(QStringLiteral("canceling statement due to statement timeout"),
                           error.SqlState(), TErrorKind::StatementRefused);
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

qint64 TPgConnection::StatementTimeoutMs() {
  return FirstValue(QStringLiteral("SELECT setting FROM pg_catalog.pg_settings WHERE "
                                   "name = 'statement_timeout'"))
      .value_or(QStringLiteral("0"))
      .toLongLong();
}

void TPgConnection::CommitWithin(qint64 limitMs) {
  TTimeoutWatch(*this, limitMs).Commit();
}
