#pragma once
// The dictionary of a PostgreSQL database: databases, schemas and the
// current schema, and table descriptions read from the server's catalog with
// the names bound exactly as given.

#include "db/UniDBDictionary.h"

class TPostgresDBDictionary : public TUniDBDictionary {
public:
  // A name with capitals quoted: the server folds unquoted names to lower case.
  QString NormalizeName(const QString &name) const override;
  QStringList GetSchemas() override;
  // "public" when the server cannot be asked; empty when it has no current schema.
  QString GetCurrentSchema() override;
  TNameValueList GetDBFieldTypes(const QString &schema, const QString &table) override;
  std::unique_ptr<TTableInfo> GetTableInfo(const QString &schema, const QString &table) override;

  // The databases of the server, templates left out.
  QStringList GetDatabases();

  // The type text of a column from its SQL type name and parameters (each
  // empty when unknown), as table descriptions show it.
  static QString PostgresTypeText(const QString &type, const QString &length,
                                  const QString &precision, const QString &scale);

private:
  QStringList FirstColumn(const QString &sql);
  void LoadPostgresColumns(const QString &schema, const QString &table, TTableInfo &info);
  void LoadPostgresIndexes(const QString &schema, const QString &table, TTableInfo &info);
};
