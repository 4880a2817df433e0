#pragma once
// The one database connection of a run, as the rest of the program sees it:
// the provider name chosen by the database type, the logon settings, the
// provider-specific options, and the open libpq connection behind it. Only
// the "PostgreSQL" provider can connect; there is no client library for the
// others.

#include <QMap>
#include <QString>
#include <memory>

class TPgConnection;

class TDBConnection {
public:
  TDBConnection();
  ~TDBConnection();
  TDBConnection(const TDBConnection &) = delete;
  TDBConnection &operator=(const TDBConnection &) = delete;

  // Changing a logon setting to another value while connected closes the
  // connection, so that the next Connect uses what was set and never leaves
  // an old session standing under new settings.
  const QString &ProviderName() const { return FProviderName; }
  void SetProviderName(const QString &value);
  const QString &Server() const { return FServer; }
  void SetServer(const QString &value);
  int Port() const { return FPort; } // 0: the server's default port
  void SetPort(int value);
  const QString &Database() const { return FDatabase; }
  void SetDatabase(const QString &value);
  const QString &Username() const { return FUsername; }
  void SetUsername(const QString &value);
  const QString &Password() const { return FPassword; }
  void SetPassword(const QString &value);
  // Seconds libpq waits for the server to answer a connection attempt.
  int ConnectTimeout() const { return FConnectTimeout; }
  void SetConnectTimeout(int seconds);

  // Provider-specific name=value options ("UseUnicode"). They are kept and
  // shown; the connection itself is always UTF-8 whatever they say. Names are
  // matched without regard to letter case; setting an empty value removes
  // the option, so that the provider's default applies.
  QString SpecificOption(const QString &name) const;
  void SetSpecificOption(const QString &name, const QString &value);
  const QMap<QString, QString> &SpecificOptions() const { return FSpecificOptions; }

  // Opens the connection with the current settings; does nothing when it is
  // open already. Raises EQuenbyError with the server's or libpq's message,
  // or "Database type <name> is not supported." for a provider other than
  // "PostgreSQL".
  void Connect();
  // Closes the connection; harmless when it is closed.
  void Disconnect();
  bool Connected() const;
  // Connect or Disconnect, as the connection's connected state is set.
  void SetConnected(bool value);
  // The server's version text, e.g. "15.18"; empty when not connected.
  QString ServerVersion() const;

  // The open libpq-layer connection, for running statements. Raises
  // "Not connected." when the connection is closed.
  TPgConnection &Pg() const;

private:
  void SetSetting(QString &field, const QString &value);
  QString SpecificOptionKey(const QString &name) const;

  QString FProviderName;
  QString FServer;
  int FPort = 0;
  QString FDatabase;
  QString FUsername;
  QString FPassword;
  int FConnectTimeout = 15;
  QMap<QString, QString> FSpecificOptions;
  std::unique_ptr<TPgConnection> FPg;
};
