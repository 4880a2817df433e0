/*
 * Implements the PostgreSQL logon settings through two tables of member pointers. Arguments drives
 * reading command-line parameters and listing their names; RequiredFields drives validation in its
 * listed order, so the first empty field decides the message. Settings reach the string members
 * from an INI section or from parameters, and ApplyToConnection copies them onto a TDBConnection,
 * turning the port text into a number. After a logon, AfterConnect reads the database's and the
 * client's encodings and switches the client to UTF8 when the database is stored in it, swallowing
 * any error.
 */
#include "db/PostgresDBLogonOption.h"

#include "app/AppEnvironment.h"
#include "app/Log.h"
#include "db/DBConnection.h"
#include "db/NameValueList.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/data/PgConnection.h"
#include "platform/ini/IniFile.h"

namespace {

using TTextField = QString TPostgresDBLogonOption::*;

const int DefaultPort = 5432;

// Each entry pairs a long and a short argument name with the member it fills; lowerCase folds the
// value, and only the unicode entry sets it.
const struct {
  const char *longName;
  const char *shortName;
  TTextField field;
  bool lowerCase;
} Arguments[] = {
    {"postgres_username", "username", &TPostgresDBLogonOption::Username, false},
    {"postgres_password", "password", &TPostgresDBLogonOption::Password, false},
    {"postgres_server", "server", &TPostgresDBLogonOption::Server, false},
    {"postgres_database", "database", &TPostgresDBLogonOption::Database, false},
    {"postgres_port", "port", &TPostgresDBLogonOption::Port, false},
    {"postgres_unicode", "unicode", &TPostgresDBLogonOption::UseUnicode, true},
};

// The order here is the order of the checks, so with both Username and Server empty the message
// asks for Username.
const struct {
  TTextField field;
  const char *message;
} RequiredFields[] = {
    {&TPostgresDBLogonOption::Username, "Please enter Username."},
    {&TPostgresDBLogonOption::Password, "Please enter Password."},
    {&TPostgresDBLogonOption::Server, "Please enter Server (hostname or ip)."},
    {&TPostgresDBLogonOption::Port, "Please enter Port."},
};

} // namespace

bool TPostgresDBLogonOption::Validate() {
  return CheckRequired(true);
}

bool TPostgresDBLogonOption::ValidateWithoutPassword() {
  return CheckRequired(false);
}

bool TPostgresDBLogonOption::CheckRequired(bool password) {
  for (const auto &required : RequiredFields) {
    // Password is skipped only when a password is not required; every other entry is still
    // checked.
    if (!password && required.field == &TPostgresDBLogonOption::Password)
      continue;
    if ((this->*required.field).isEmpty()) {
      ErrorMessage = QLatin1String(required.message);
      return false;
    }
  }
  return true;
}

void TPostgresDBLogonOption::ReadIni(const TIniFile &ini, const QString &section) {
  TDBLogonOption::ReadIni(ini, section);
  Server = ini.ReadString(section, QStringLiteral("Server"));
  // A missing Port key reads back as "5432", so a fresh section still passes the required-port
  // check.
  Port = ini.ReadString(section, QStringLiteral("Port"), QString::number(DefaultPort));
  Username = ini.ReadString(section, QStringLiteral("Username"));
  Database = ini.ReadString(section, QStringLiteral("Database"));
}

void TPostgresDBLogonOption::WriteIni(TIniFile &ini, const QString &section) {
  TDBLogonOption::WriteIni(ini, section);
  ini.WriteString(section, QStringLiteral("Server"), Server);
  ini.WriteString(section, QStringLiteral("Port"), Port);
  ini.WriteString(section, QStringLiteral("Username"), Username);
  ini.WriteString(section, QStringLiteral("Database"), Database);
}

void TPostgresDBLogonOption::LoadFromParams(const TNameValueList &params) {
  for (const auto &argument : Arguments) {
    // The long name wins; the short name is consulted only when the long one is empty after
    // TrimControls. Every listed member is overwritten, with an empty string when neither name is
    // given.
    QString value = TrimControls(params.Value(QLatin1String(argument.longName)));
    if (value.isEmpty())
      value = TrimControls(params.Value(QLatin1String(argument.shortName)));
    // Only the unicode value is folded, so "TRUE" is stored as "true".
    this->*argument.field = argument.lowerCase ? value.toLower() : value;
  }
}

QStringList TPostgresDBLogonOption::ParamNames() {
  QStringList names;
  for (const auto &argument : Arguments)
    names << QLatin1String(argument.longName) << QLatin1String(argument.shortName);
  return names;
}

QStringList TPostgresDBLogonOption::SecretParamNames() {
  return {QStringLiteral("postgres_password"), QStringLiteral("password")};
}

void TPostgresDBLogonOption::ApplyToConnection(TDBConnection &connection) {
  connection.SetUsername(Username);
  connection.SetPassword(Password);
  connection.SetServer(Server);
  connection.SetDatabase(Database);
  bool isNumber = false;
  // toInt fails on empty or non-numeric text: "" or "abc" connects to 5432, while "5433" connects
  // to 5433.
  const int port = Port.toInt(&isNumber);
  connection.SetPort(isNumber ? port : DefaultPort);
  // An empty text leaves the option alone, so the provider's default applies.
  if (!UseUnicode.isEmpty())
    connection.SetSpecificOption(QStringLiteral("UseUnicode"), UseUnicode);
}

namespace {

QString QueryText(TPgConnection &pg, const QString &sql, const QList<TPgValue> &params = {}) {
  try {
    // A failed query (EQuenbyError) and a query with no row both give an empty string, so callers
    // cannot tell them apart; other exceptions pass through to AfterConnect's catch-all.
    return pg.FirstValue(sql, params).value_or(QString());
  } catch (const EQuenbyError &) {
    return {};
  }
}

// The database's own encoding. The name is bound, never pasted, so a database
// named with a quote is found too; an empty name means the database libpq
// chose by default.
QString ServerEncoding(TDBConnection &connection) {
  // nullif turns an empty bound name into NULL, and coalesce then falls back to
  // current_database().
  return QueryText(connection.Pg(),
                   QStringLiteral("SELECT pg_encoding_to_char(encoding) FROM pg_database "
                                  "WHERE datname = coalesce(nullif($1, ''), current_database())"),
                   {TPgValue::Text(connection.Database())});
}

} // namespace

void TPostgresDBLogonOption::AfterConnect(TDBConnection &connection) {
  try {
    // Without a live connection nothing is queried or logged.
    if (!connection.Connected())
      return;
    TLogger &log = TLog::Global();
    const QString serverEncoding = ServerEncoding(connection);
    const QString clientEncoding =
        QueryText(connection.Pg(), QStringLiteral("SHOW client_encoding"));
    log.Debug(QStringLiteral("server encoding %1.").arg(serverEncoding));
    log.Debug(QStringLiteral("client encoding %1.").arg(clientEncoding));
    log.Debug(QStringLiteral("system language %1.").arg(GetLanguageID()));
    log.Debug(QStringLiteral("use unicode %1.").arg(UseUnicode));
    // The match is exact, so an encoding such as LATIN1, or an empty result from a failed query,
    // stops after logging and leaves the client encoding as it was.
    if (serverEncoding != QLatin1String("UTF8"))
      return;
    QString outcome = QStringLiteral("ok");
    // The inner try lets a rejected SET be logged as "failed" instead of ending the step silently
    // in the outer catch.
    try {
      connection.Pg().Exec(QStringLiteral("set client_encoding to UTF8"));
    } catch (const EQuenbyError &) {
      outcome = QStringLiteral("failed");
    }
    log.Debug(QStringLiteral("set client_encoding from %1 to %2, %3.")
                  .arg(clientEncoding, serverEncoding, outcome));
  } catch (...) {
    // A logon that worked must not fail over this step.
  }
}
