#pragma once
// Makes and owns the objects of one database type for the whole run: the
// logon object with the one connection, the metadata dictionary and the SQL
// executor. Its class operations map a type name (compared exactly, letter
// case counting) to the dialect, the connection, the logon dialog, the logon
// option and the table creator.

#include "db/LogonFormIntf.h"

#include <QString>
#include <functional>
#include <memory>

class TDBConnection;
class TDBDictionary;
class TDBHelper;
class TDBLogon;
class TDBLogonOption;
class TSqlExecutor;
class TTableCreator;

class TDBObjectFactory {
public:
  // Builds the logon object (with the closed connection), the dictionary and
  // the SQL executor, in that order.
  explicit TDBObjectFactory(const QString &dbType);
  // Releases the SQL executor, the dictionary and the logon object, in that
  // order, and clears the global store's references to this factory.
  virtual ~TDBObjectFactory();
  TDBObjectFactory(const TDBObjectFactory &) = delete;
  TDBObjectFactory &operator=(const TDBObjectFactory &) = delete;

  virtual QString GetDBType() const { return FDBType; }
  // Null for a type without a dictionary.
  virtual TDBDictionary *GetDictionary() const { return FDictionary.get(); }
  virtual TDBLogon *GetDBLogon() const { return FDBLogon.get(); }
  virtual TSqlExecutor *GetSqlExecutor() const { return FSqlExecutor.get(); }
  // The logon object's connection, borrowed by every part that queries the
  // database; it exists, connected or not, as long as the factory.
  TDBConnection &GetConnection() const;

  static std::unique_ptr<TDBLogon> CreateDBLogon(const QString &dbType);
  // Closed, with the provider name of the type ("Azure SQL" gives "SQL Server").
  static std::unique_ptr<TDBConnection> CreateConnection(const QString &dbType);
  // A dictionary bound to the connection when its provider is "PostgreSQL";
  // null otherwise.
  static std::unique_ptr<TDBDictionary> CreateDBDictionary(TDBConnection &connection);
  static std::unique_ptr<TSqlExecutor> CreateSqlExecutor(TDBConnection &connection);
  // Null for an empty or unknown type name.
  static std::unique_ptr<TDBHelper> CreateDBHelper(const QString &dbType);
  // Null for a type without a dialog, and in a run whose window layer has
  // registered none (a command-line run).
  static std::unique_ptr<IDBLogonForm> CreateLogonForm(const QString &dbType);
  static std::unique_ptr<TDBLogonOption> CreateLogonOption(const QString &dbType);
  // The caller owns the creator.
  static std::unique_ptr<TTableCreator> CreateTableCreator(const QString &dbType);

  // The window layer registers how the logon dialog of a type is made; an
  // empty creator removes the registration.
  using TLogonFormCreator = std::function<std::unique_ptr<IDBLogonForm>()>;
  static void RegisterLogonForm(const QString &dbType, TLogonFormCreator creator);

private:
  // In creation order, so that even a half-built factory releases the
  // borrowers of the connection before the logon object that owns it.
  QString FDBType;
  std::unique_ptr<TDBLogon> FDBLogon;
  std::unique_ptr<TDBDictionary> FDictionary;
  std::unique_ptr<TSqlExecutor> FSqlExecutor;
};
