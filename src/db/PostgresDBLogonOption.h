#pragma once
// The logon settings of a PostgreSQL server: user, server, database and port,
// with their INI keys and command-line arguments, and the client-encoding
// step after each logon.

#include "db/DBLogonOption.h"

class TPostgresDBLogonOption : public TDBLogonOption {
public:
  QString Username;
  QString Server;
  QString Database;
  QString Port; // as typed; applied as a number

  // Username, password, server and port must be given; the database may be
  // empty.
  bool Validate() override;
  bool ValidateWithoutPassword() override;
  void ReadIni(const TIniFile &ini, const QString &section) override;
  void WriteIni(TIniFile &ini, const QString &section) override;
  // "postgres_username" or "username", "postgres_password" or "password",
  // "postgres_server" or "server", "postgres_database" or "database",
  // "postgres_port" or "port", "postgres_unicode" or "unicode" (lower-cased).
  void LoadFromParams(const TNameValueList &params) override;
  // The argument names LoadFromParams reads, long form before short form.
  static QStringList ParamNames();
  // Those of them that carry a password.
  static QStringList SecretParamNames();
  // A port that is not a number connects to 5432.
  void ApplyToConnection(TDBConnection &connection) override;
  QString GetDBType() const override { return QStringLiteral("PostgreSQL"); }
  // When the database is stored in UTF8, sets the client encoding to it; only
  // logs otherwise. Never raises.
  void AfterConnect(TDBConnection &connection) override;

private:
  bool CheckRequired(bool password);
};
