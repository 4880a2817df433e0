#include "platform/data/PgConnection.h"

#include "platform/data/PgErrors.h"

#include <libpq-fe.h>

namespace {

// Every text goes to the server and comes back as UTF-8: under another client
// encoding the server would read the UTF-8 the program sends as that
// encoding's characters, and send its own bytes back for the program to read
// as UTF-8.
constexpr char Utf8[] = "UTF8";

} // namespace

QString TPgConnection::ClientEncoding() const {
  const char *encoding = FConn ? PQparameterStatus(FConn, "client_encoding") : nullptr;
  return encoding ? QString::fromLatin1(encoding) : QString();
}

TPgConnection::TEncodingHandler TPgConnection::SetEncodingHandler(TEncodingHandler handler) {
  std::swap(FEncodingHandler, handler);
  return handler;
}

// The server reports a changed client_encoding as the statement that changed
// it ends (a function's own SET clause, undone as it returns, is never
// reported), and libpq keeps what it reported: so a statement that ended
// under another encoding is found here before the next is sent. Inside a
// transaction the SET is part of it, and a rollback takes the session back to
// UTF8 all the same; an aborted transaction has already undone the change.
bool TPgConnection::SetUtf8Again() {
  const QString left = ClientEncoding();
  if (left.isEmpty() || left == QLatin1String(Utf8))
    return false;
  try {
    const char *set = "SET client_encoding TO 'UTF8'";
    Finish(FResponsive ? Collect(PQsendQuery(FConn, set)) : PQexec(FConn, set));
  } catch (const EQuenbyError &error) {
    if (error.Kind() == TErrorKind::ConnectionLost)
      NoteLost(error);
    throw;
  }
  if (FEncodingHandler) {
    try {
      FEncodingHandler(left);
    } catch (...) {
      // Being told is all the handler is for; the encoding is right again.
    }
  }
  return true;
}

void TPgConnection::KeepUtf8() noexcept {
  // Only between statements: a reader or a pipeline still holding the
  // connection is followed by the check once it lets go.
  if (!Connected() || FRunning || FWaiting || FFocus ||
      PQtransactionStatus(FConn) == PQTRANS_ACTIVE || PQpipelineStatus(FConn) != PQ_PIPELINE_OFF)
    return;
  try {
    SetUtf8Again();
  } catch (...) {
    // The next statement's RequireUtf8 tries again, and refuses it if it must.
  }
}

void TPgConnection::RequireUtf8() {
  try {
    SetUtf8Again();
  } catch (const EQuenbyError &error) {
    throw EQuenbyError(QStringLiteral("The session's client_encoding is %1 and could not be set "
                                      "back to UTF8, so nothing was sent: %2")
                           .arg(ClientEncoding(), error.Message()),
                       error.SqlState(), error.Kind());
  }
}
