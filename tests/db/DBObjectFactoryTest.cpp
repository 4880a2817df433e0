// The database object factory: what each type name makes, what the factory
// owns for the run, and the global store that must never point at a factory
// that is gone.
#include "db/DBObjectFactory.h"
#include "db/AccessDBHelper.h"
#include "db/DB2DBHelper.h"
#include "db/DBConnection.h"
#include "db/DBFDBHelper.h"
#include "db/DBFacade.h"
#include "db/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/MsSqlDBHelper.h"
#include "db/MysqlDBHelper.h"
#include "db/ODBCDBHelper.h"
#include "db/OracleDBHelper.h"
#include "db/PostgresDBDictionary.h"
#include "db/PostgresDBHelper.h"
#include "db/PostgresDBLogonOption.h"
#include "db/PostgresTableCreator.h"
#include "db/RedshiftDBHelper.h"
#include "db/SqliteDBHelper.h"
#include "db/UniSqlExecutor.h"
#include "platform/core/Exception.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <typeinfo>

namespace {

// One row of the type table: the name passed to each factory method, the provider name the new
// connection must report, and the exact helper class expected. When postgresObjects is set, the
// logon option, table creator and dictionary must all exist and be of the PostgreSQL classes.
struct TTypeCase {
  const char *typeName;
  const char *providerName;
  const std::type_info *helper; // null: no dialect
  bool postgresObjects;         // logon option, table creator, dictionary
};

// Type names match case-sensitively. "postgresql" and "mysql" get a connection that carries that
// name but no helper, and so do the empty name and an unknown one. "Azure SQL" reports provider
// "SQL Server" and shares its helper class.
const TTypeCase TypeCases[] = {
    {"Access", "Access", &typeid(TAccessDBHelper), false},
    {"DB2", "DB2", &typeid(TDB2DBHelper), false},
    {"DBF", "DBF", &typeid(TDBFDBHelper), false},
    {"SQL Server", "SQL Server", &typeid(TMsSqlDBHelper), false},
    {"Azure SQL", "SQL Server", &typeid(TMsSqlDBHelper), false},
    {"MySQL", "MySQL", &typeid(TMysqlDBHelper), false},
    {"ODBC", "ODBC", &typeid(TODBCDBHelper), false},
    {"Oracle", "Oracle", &typeid(TOracleDBHelper), false},
    {"PostgreSQL", "PostgreSQL", &typeid(TPostgresDBHelper), true},
    {"SQLite", "SQLite", &typeid(TSqliteDBHelper), false},
    {"Redshift", "Redshift", &typeid(TRedshiftDBHelper), false},
    {"postgresql", "postgresql", nullptr, false},
    {"mysql", "mysql", nullptr, false},
    {"", "", nullptr, false},
    {"Informix", "Informix", nullptr, false},
};

// Copies the test server's host, port, user, password and database from the environment onto the
// connection, without connecting.
void ApplyServer(TDBConnection &connection) {
  const testenv::PgServer server = testenv::PgServer::FromEnv();
  connection.SetServer(server.host);
  connection.SetPort(server.port);
  connection.SetUsername(server.user);
  connection.SetPassword(server.password);
  connection.SetDatabase(server.database);
}

} // namespace

TEST(DBObjectFactory, EachTypeNameMakesItsOwnObjects) {
  for (const TTypeCase &c : TypeCases) {
    SCOPED_TRACE(c.typeName);
    // Every row gets a connection back, even the empty and unknown names, and it starts
    // unconnected.
    const auto connection = TDBObjectFactory::CreateConnection(c.typeName);
    EXPECT_EQ(connection->ProviderName(), c.providerName);
    EXPECT_FALSE(connection->Connected());

    const auto helper = TDBObjectFactory::CreateDBHelper(c.typeName);
    // Presence is compared first, so the typeid check below only runs when both sides have a
    // helper.
    EXPECT_EQ(helper != nullptr, c.helper != nullptr);
    if (helper && c.helper) {
      // typeid of the referenced object is compared for an exact match, so a subclass of the
      // expected helper would not count.
      const TDBHelper &dialect = *helper;
      EXPECT_EQ(typeid(dialect), *c.helper);
    }

    const auto option = TDBObjectFactory::CreateLogonOption(c.typeName);
    const auto creator = TDBObjectFactory::CreateTableCreator(c.typeName);
    // The dictionary is made from the connection just created, not from the name.
    const auto dictionary = TDBObjectFactory::CreateDBDictionary(*connection);
    EXPECT_EQ(option != nullptr, c.postgresObjects);
    EXPECT_EQ(creator != nullptr, c.postgresObjects);
    EXPECT_EQ(dictionary != nullptr, c.postgresObjects);
    // The casts check the concrete PostgreSQL classes, not just that something was returned.
    if (c.postgresObjects) {
      EXPECT_NE(dynamic_cast<TPostgresDBLogonOption *>(option.get()), nullptr);
      EXPECT_NE(dynamic_cast<TPostgresTableCreator *>(creator.get()), nullptr);
      EXPECT_NE(dynamic_cast<TPostgresDBDictionary *>(dictionary.get()), nullptr);
    }
    EXPECT_EQ(TDBObjectFactory::CreateLogonForm(c.typeName), nullptr)
        << "no window layer has registered a dialog";
  }
}

TEST(DBObjectFactory, PostgreSQLFactoryOwnsOneClosedConnectionThatEveryoneShares) {
  TDBObjectFactory factory("PostgreSQL");
  EXPECT_EQ(factory.GetDBType(), "PostgreSQL");
  TDBConnection &connection = factory.GetConnection();
  // Compared by address: the logon must hold the factory's own connection, not a copy.
  EXPECT_EQ(&connection, &factory.GetDBLogon()->Connection());
  EXPECT_EQ(connection.ProviderName(), "PostgreSQL");
  EXPECT_FALSE(connection.Connected());
  ASSERT_NE(factory.GetDictionary(), nullptr);
  // The executor must be a TUniSqlExecutor bound to that same connection, so SQL run through it
  // uses the shared session.
  auto *executor = dynamic_cast<TUniSqlExecutor *>(factory.GetSqlExecutor());
  ASSERT_NE(executor, nullptr);
  EXPECT_EQ(executor->Connection(), &connection);
  EXPECT_NE(factory.GetDBLogon()->LogonOption(), nullptr);
}

TEST(DBObjectFactory, OtherTypesKeepAFactoryWithoutDictionaryThatCannotConnect) {
  // Lowercase "postgresql" falls in with the unsupported types: it gets no dictionary and cannot
  // connect.
  for (const char *typeName : {"MySQL", "Azure SQL", "postgresql"}) {
    SCOPED_TRACE(typeName);
    TDBObjectFactory factory(typeName);
    EXPECT_EQ(factory.GetDictionary(), nullptr);
    EXPECT_NE(factory.GetSqlExecutor(), nullptr);
    TDBConnection &connection = factory.GetConnection();
    // Real server details are set, so the refusal comes from the provider type and not from a
    // missing address.
    ApplyServer(connection);
    try {
      connection.Connect();
      // Reaching here means Connect returned normally, which counts as failure.
      FAIL() << "connected";
    } catch (const EQuenbyError &e) {
      // The message names the connection's provider, not the type name. For "Azure SQL" it reads
      // "Database type SQL Server is not supported."
      EXPECT_EQ(e.Message(),
                QString("Database type %1 is not supported.").arg(connection.ProviderName()));
    }
    EXPECT_FALSE(connection.Connected());
  }
}

// The store is global, so both slots are set here and end null, leaving nothing behind for later
// tests.
TEST(DBGlobalStore, ForgetsAFactoryWhenItGoes) {
  auto program = std::make_unique<TDBObjectFactory>("PostgreSQL");
  TDBGlobalStore::SetSourceFactory(program.get());
  TDBGlobalStore::SetTargetFactory(program.get());
  EXPECT_EQ(TDBGlobalStore::SourceFactory(), program.get());
  // The same factory in both slots does not count as distinct.
  EXPECT_FALSE(TDBGlobalStore::HasDistinctSourceAndTarget()) << "one factory for both";
  {
    // other is destroyed at the closing brace, and its destruction must clear the target slot.
    TDBObjectFactory other("PostgreSQL");
    TDBGlobalStore::SetTargetFactory(&other);
    EXPECT_TRUE(TDBGlobalStore::HasDistinctSourceAndTarget());
  }
  EXPECT_EQ(TDBGlobalStore::TargetFactory(), nullptr) << "no reference to a freed factory";
  EXPECT_EQ(TDBGlobalStore::SourceFactory(), program.get()) << "the other reference stays";
  EXPECT_FALSE(TDBGlobalStore::HasDistinctSourceAndTarget());
  // Destroying the remaining factory clears the source slot as well.
  program.reset();
  EXPECT_EQ(TDBGlobalStore::SourceFactory(), nullptr);
}

TEST(DBFacade, LogsOffTheFactorysConnection) {
  TDBFacade facade;
  // With no factory, the facade reports not connected and Logoff still succeeds.
  EXPECT_FALSE(facade.IsConnected()) << "no factory yet";
  EXPECT_TRUE(facade.Logoff());

  TDBObjectFactory factory("PostgreSQL");
  facade.SetDBObjectFactory(&factory);
  EXPECT_EQ(facade.DBObjectFactory(), &factory);
  ApplyServer(factory.GetConnection());
  // This needs the PostgreSQL server named in the environment to be reachable.
  factory.GetConnection().Connect();
  EXPECT_TRUE(facade.IsConnected());
  // Logoff closes the factory's own connection, as the check through factory.GetConnection shows.
  EXPECT_TRUE(facade.Logoff());
  EXPECT_FALSE(facade.IsConnected());
  EXPECT_FALSE(factory.GetConnection().Connected());
  EXPECT_TRUE(facade.Logoff()) << "logging off twice is harmless";
}
