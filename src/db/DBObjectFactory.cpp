/*
 * Creates the per-type database objects. An instance builds the logon, which owns the connection,
 * and then a dictionary and a SQL executor bound to that connection. The logon must therefore
 * exist first and be freed last. The static creators choose classes by type name: only
 * "PostgreSQL" gets a dictionary, a logon option and a table creator, and other types get nullptr.
 * Logon dialogs come from a registry shared by the whole process and filled through
 * RegisterLogonForm.
 */
#include "db/DBObjectFactory.h"

#include "db/DBConnection.h"
#include "db/DBGlobalStore.h"
#include "db/DBHelperFactory.h"
#include "db/DBLogon.h"
#include "db/PostgresDBDictionary.h"
#include "db/PostgresDBLogonOption.h"
#include "db/PostgresTableCreator.h"
#include "db/UniSqlExecutor.h"

#include <QHash>

namespace {

const QString PostgresType = QStringLiteral("PostgreSQL");

// Type names whose connection uses another provider's client.
const struct {
  const char *dbType;
  const char *providerName;
} ProviderNames[] = {
    {"Azure SQL", "SQL Server"},
};

QString ProviderNameOf(const QString &dbType) {
  for (const auto &entry : ProviderNames)
    if (dbType == QLatin1String(entry.dbType))
      return QString::fromLatin1(entry.providerName);
  return dbType;
}

QHash<QString, TDBObjectFactory::TLogonFormCreator> &LogonFormCreators() {
  // A function-local static is built on its first call, so the registry is ready whenever it is
  // first used.
  static QHash<QString, TDBObjectFactory::TLogonFormCreator> creators;
  return creators;
}

} // namespace

TDBObjectFactory::TDBObjectFactory(const QString &dbType) : FDBType(dbType) {
  FDBLogon = CreateDBLogon(dbType);
  // The dictionary and the executor point at the logon's connection, so the logon has to be
  // created before them.
  FDictionary = CreateDBDictionary(GetConnection());
  FSqlExecutor = CreateSqlExecutor(GetConnection());
}

TDBObjectFactory::~TDBObjectFactory() {
  TDBGlobalStore::Forget(this);
  // The executor and the dictionary are freed before the logon, because they point at the
  // connection it owns.
  FSqlExecutor.reset();
  FDictionary.reset();
  FDBLogon.reset();
}

TDBConnection &TDBObjectFactory::GetConnection() const {
  return FDBLogon->Connection();
}

std::unique_ptr<TDBLogon> TDBObjectFactory::CreateDBLogon(const QString &dbType) {
  return std::make_unique<TDBLogon>(dbType);
}

std::unique_ptr<TDBConnection> TDBObjectFactory::CreateConnection(const QString &dbType) {
  auto connection = std::make_unique<TDBConnection>();
  connection->SetProviderName(ProviderNameOf(dbType));
  return connection;
}

std::unique_ptr<TDBDictionary> TDBObjectFactory::CreateDBDictionary(TDBConnection &connection) {
  // The test is on the provider name, whereas CreateLogonOption and CreateTableCreator test the
  // type name.
  if (connection.ProviderName() != PostgresType)
    return nullptr;
  auto dictionary = std::make_unique<TPostgresDBDictionary>();
  dictionary->SetConnection(&connection);
  return dictionary;
}

std::unique_ptr<TSqlExecutor> TDBObjectFactory::CreateSqlExecutor(TDBConnection &connection) {
  auto executor = std::make_unique<TUniSqlExecutor>();
  executor->SetConnection(&connection);
  return executor;
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(const QString &dbType) {
  return ::CreateDBHelper(dbType);
}

std::unique_ptr<IDBLogonForm> TDBObjectFactory::CreateLogonForm(const QString &dbType) {
  // A type never registered gives an empty creator, which tests false and so yields nullptr.
  const TLogonFormCreator creator = LogonFormCreators().value(dbType);
  return creator ? creator() : nullptr;
}

std::unique_ptr<TDBLogonOption> TDBObjectFactory::CreateLogonOption(const QString &dbType) {
  if (dbType != PostgresType)
    return nullptr;
  return std::make_unique<TPostgresDBLogonOption>();
}

std::unique_ptr<TTableCreator> TDBObjectFactory::CreateTableCreator(const QString &dbType) {
  if (dbType != PostgresType)
    return nullptr;
  return std::make_unique<TPostgresTableCreator>();
}

void TDBObjectFactory::RegisterLogonForm(const QString &dbType, TLogonFormCreator creator) {
  // Passing an empty creator unregisters the type; registering a type again replaces its creator.
  if (creator)
    LogonFormCreators().insert(dbType, std::move(creator));
  else
    LogonFormCreators().remove(dbType);
}
