#pragma once
// The one exception type of the program: a plain English message, for
// database failures the SQLSTATE the server gave (empty otherwise), and what
// kind of failure it is, so that a run can tell a bad record from a failure
// that no later record can escape.

#include <QByteArray>
#include <QString>
#include <exception>

enum class TErrorKind {
  General,
  // The server, or the way to it, is gone: nothing more can run on the connection.
  ConnectionLost,
  // The server answered and refused the statement; the connection is still usable.
  StatementRefused,
  // The folder or the disk cannot take files (no space, no permission, a
  // read-only file system, the folder gone): no later file can be written either.
  FileSystem,
  // The user pressed Stop and the server cancelled the statement: the user's
  // own act, said in one quiet line, never reported as a failure.
  Stopped,
};

class EQuenbyError : public std::exception {
public:
  explicit EQuenbyError(QString message, QString sqlState = QString(),
                        TErrorKind kind = TErrorKind::General)
      : FMessage(std::move(message)), FSqlState(std::move(sqlState)), FKind(kind),
        FUtf8(FMessage.toUtf8()) {}
  EQuenbyError(QString message, TErrorKind kind) : EQuenbyError(std::move(message), {}, kind) {}

  const QString &Message() const noexcept { return FMessage; }
  const QString &SqlState() const noexcept { return FSqlState; }
  TErrorKind Kind() const noexcept { return FKind; }
  const char *what() const noexcept override { return FUtf8.constData(); }

private:
  QString FMessage;
  QString FSqlState;
  TErrorKind FKind;
  QByteArray FUtf8;
};
