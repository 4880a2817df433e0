#pragma once
// The metadata dictionary of the connected database: its schemas, tables,
// views, columns with readable type texts, table descriptions and unique
// keys, and the quoted names and statements other parts write about a table.
// Every answer is read fresh from the server. This base reads the generic
// metadata (DBMetaData.h); one subclass per database type fills in the rest.

#include "db/DBHelper.h"
#include "db/NameValueList.h"
#include "db/TableInfo.h"

#include <QString>
#include <QStringList>
#include <memory>

class TDBConnection;

class TDBDictionary {
public:
  TDBDictionary();
  virtual ~TDBDictionary();
  TDBDictionary(const TDBDictionary &) = delete;
  TDBDictionary &operator=(const TDBDictionary &) = delete;

  // The connection to ask (borrowed, never opened or closed here) and the SQL
  // dialect of its provider. Raises when no dialect exists for the provider.
  void SetConnection(TDBConnection *connection);
  TDBConnection *Connection() const { return FConnection; }
  const TDBHelper &DBHelper() const;

  // The schema chosen in the main window; kept for the windows that preselect
  // it, never used by the dictionary itself.
  const QString &CurrentSchemaName() const { return FCurrentSchemaName; }
  void SetCurrentSchemaName(const QString &name) { FCurrentSchemaName = name; }

  virtual void LoadColumns(const QString &schema, const QString &table, TTableInfo &info);
  virtual void LoadIndexes(const QString &schema, const QString &table, TTableInfo &info);
  virtual void CompleteTableInfo(const QString &schema, const QString &table, TTableInfo &info);
  // The name as the metadata restrictions want it.
  virtual QString NormalizeName(const QString &name) const { return name; }
  // "user@server:port:database", for the main window's caption.
  virtual QString GetConnectionText() const = 0;
  virtual QStringList GetSchemas() = 0;
  virtual QString GetCurrentSchema() = 0;
  virtual QStringList GetTables(const QString &schema) = 0;
  virtual QStringList GetViews(const QString &schema) = 0;
  // Column name = type text.
  virtual TNameValueList GetDBFieldTypes(const QString &schema, const QString &table);
  virtual std::unique_ptr<TTableInfo> GetTableInfo(const QString &schema, const QString &table);
  // The column of each single-column unique index, once per index.
  virtual QStringList GetUniqueKeyFields(const QString &schema, const QString &table);
  virtual QString GetDropTableSql(const QString &schema, const QString &table) const;

  QString GetProviderName() const;
  // False for the file databases without schemas (Access, SQLite, DBF).
  bool SupportsSchemas() const;
  QString GetDatabaseName() const;
  QString GetSelectAllSql(const QString &schema, const QString &table) const;
  QString QuoteName(const QString &name) const;
  QString GetQualifiedTableName(const QString &schema, const QString &table) const;

  // The type texts of LoadColumns and of GetDBFieldTypes, from a column's
  // metadata (type name, length, precision, scale; each empty when unknown).
  static QString ColumnTypeText(const QString &type, const QString &length,
                                const QString &precision, const QString &scale);
  static QString FieldTypeText(const QString &type, const QString &length, const QString &precision,
                               const QString &scale);

protected:
  // The connection, which must have been set.
  TDBConnection &Conn() const;
  // Appends a column to an index's list ("a,b"), in the order they come.
  static void AddIndexColumn(TNameValueList &indexColumns, const QString &index,
                             const QString &column);

private:
  TDBConnection *FConnection = nullptr;
  QString FCurrentSchemaName;
  std::unique_ptr<TDBHelper> FDBHelper;
};

// A type name followed by its parameters in parentheses, e.g. numeric(10,2)
// or varchar(50). Unknown parameters are left out, and the parentheses too
// when none is known: an empty "()" or "(,)" is no type any database takes.
QString TypeWithParameters(const QString &type, const QString &first,
                           const QString &second = QString());
