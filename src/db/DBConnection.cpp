/*
 * Keeps the logon settings and provider options of the run's one database connection, and opens a
 * libpq connection from them on demand. Each logon setter compares before storing, so a changed
 * value drops the open session and an unchanged one leaves it standing. Connect builds
 * TPgConnectParams from the current settings and keeps the new connection only once its own
 * Connect has returned. Pg hands that connection to callers that run statements.
 */
#include "db/DBConnection.h"

#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"

namespace {
const QString PostgresProvider = QStringLiteral("PostgreSQL");
const int DefaultPostgresPort = 5432;
} // namespace

TDBConnection::TDBConnection() = default;

TDBConnection::~TDBConnection() = default;

// Comparing first keeps a repeated set of the same value from dropping a live session. On a change
// the old session is closed before the field takes the new value.
void TDBConnection::SetSetting(QString &field, const QString &value) {
  if (field == value)
    return;
  Disconnect();
  field = value;
}

void TDBConnection::SetProviderName(const QString &value) {
  SetSetting(FProviderName, value);
}
void TDBConnection::SetServer(const QString &value) {
  SetSetting(FServer, value);
}
void TDBConnection::SetDatabase(const QString &value) {
  SetSetting(FDatabase, value);
}
void TDBConnection::SetUsername(const QString &value) {
  SetSetting(FUsername, value);
}
void TDBConnection::SetPassword(const QString &value) {
  SetSetting(FPassword, value);
}

void TDBConnection::SetPort(int value) {
  if (FPort == value)
    return;
  Disconnect();
  FPort = value;
}

// Unlike the logon settings, a new timeout leaves an open connection alone; it only matters for
// the next attempt.
void TDBConnection::SetConnectTimeout(int seconds) {
  FConnectTimeout = seconds;
}

// QMap orders its keys case-sensitively, so a case-blind match needs this linear scan. Returns the
// stored spelling of the matching key, or empty when none matches.
QString TDBConnection::SpecificOptionKey(const QString &name) const {
  for (auto it = FSpecificOptions.cbegin(); it != FSpecificOptions.cend(); ++it)
    if (it.key().compare(name, Qt::CaseInsensitive) == 0)
      return it.key();
  return {};
}

QString TDBConnection::SpecificOption(const QString &name) const {
  const QString key = SpecificOptionKey(name);
  return key.isEmpty() ? QString() : FSpecificOptions.value(key);
}

// Removing the old spelling first keeps one entry per name whatever case it was written in.
// Setting "useunicode" after "UseUnicode" leaves only "useunicode", since the new entry keeps the
// caller's spelling.
void TDBConnection::SetSpecificOption(const QString &name, const QString &value) {
  const QString key = SpecificOptionKey(name);
  if (!key.isEmpty())
    FSpecificOptions.remove(key);
  if (!value.isEmpty())
    FSpecificOptions.insert(name, value);
}

void TDBConnection::Connect() {
  if (Connected())
    return;
  if (FProviderName != PostgresProvider)
    throw EQuenbyError(QStringLiteral("Database type %1 is not supported.").arg(FProviderName));
  TPgConnectParams params;
  params.Host = FServer;
  // A port of 0 or below means the PostgreSQL default, 5432.
  params.Port = FPort > 0 ? FPort : DefaultPostgresPort;
  params.Database = FDatabase;
  params.User = FUsername;
  params.Password = FPassword;
  params.ConnectTimeout = FConnectTimeout;
  // FPg is replaced only after pg->Connect returns. If it throws, the unique_ptr frees the
  // half-made connection and FPg stays as it was.
  auto pg = std::make_unique<TPgConnection>();
  pg->Connect(params);
  FPg = std::move(pg);
}

void TDBConnection::Disconnect() {
  FPg.reset();
}

bool TDBConnection::Connected() const {
  return FPg && FPg->Connected();
}

void TDBConnection::SetConnected(bool value) {
  if (value)
    Connect();
  else
    Disconnect();
}

QString TDBConnection::ServerVersion() const {
  return Connected() ? FPg->ServerVersion() : QString();
}

TPgConnection &TDBConnection::Pg() const {
  if (!Connected())
    throw EQuenbyError(QStringLiteral("Not connected."), TErrorKind::ConnectionLost);
  return *FPg;
}
