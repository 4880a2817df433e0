#pragma once
// The one exception type of the program: a plain English message, and for
// database failures the SQLSTATE the server gave (empty otherwise).

#include <QByteArray>
#include <QString>
#include <exception>

class EQuenbyError : public std::exception {
public:
  explicit EQuenbyError(QString message, QString sqlState = QString())
      : FMessage(std::move(message)), FSqlState(std::move(sqlState)), FUtf8(FMessage.toUtf8()) {}

  const QString &Message() const noexcept { return FMessage; }
  const QString &SqlState() const noexcept { return FSqlState; }
  const char *what() const noexcept override { return FUtf8.constData(); }

private:
  QString FMessage;
  QString FSqlState;
  QByteArray FUtf8;
};
