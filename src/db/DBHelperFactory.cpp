/*
 * Builds a SQL dialect helper from a database type name. It scans a fixed table that pairs each
 * name with a creator function; the first exact match returns a new object, and no match returns
 * nullptr.
 */
#include "db/DBHelperFactory.h"

#include "db/AccessDBHelper.h"
#include "db/DB2DBHelper.h"
#include "db/DBFDBHelper.h"
#include "db/MsSqlDBHelper.h"
#include "db/MysqlDBHelper.h"
#include "db/ODBCDBHelper.h"
#include "db/OracleDBHelper.h"
#include "db/PostgresDBHelper.h"
#include "db/RedshiftDBHelper.h"
#include "db/SqliteDBHelper.h"

namespace {

// Each instantiation is a plain function with no state, so the table can be a constant array of
// function pointers.
template <class T> std::unique_ptr<TDBHelper> Make() {
  return std::make_unique<T>();
}

struct TDialectEntry {
  const char *TypeName;
  std::unique_ptr<TDBHelper> (*Create)();
};

// Two names may share a class: "SQL Server" and "Azure SQL" both create a TMsSqlDBHelper.
const TDialectEntry Dialects[] = {
    {"Access", Make<TAccessDBHelper>},
    {"DB2", Make<TDB2DBHelper>},
    {"DBF", Make<TDBFDBHelper>},
    {"SQL Server", Make<TMsSqlDBHelper>},
    {"Azure SQL", Make<TMsSqlDBHelper>},
    {"MySQL", Make<TMysqlDBHelper>},
    {"ODBC", Make<TODBCDBHelper>},
    {"Oracle", Make<TOracleDBHelper>},
    {"PostgreSQL", Make<TPostgresDBHelper>},
    {"SQLite", Make<TSqliteDBHelper>},
    {"Redshift", Make<TRedshiftDBHelper>},
};

} // namespace

std::unique_ptr<TDBHelper> CreateDBHelper(const QString &typeName) {
  for (const TDialectEntry &entry : Dialects) {
    if (typeName == QLatin1String(entry.TypeName))
      return entry.Create();
  }
  return nullptr;
}
