#pragma once
// The SQLite dialect (text only: this program never opens SQLite files).

#include "db/DBHelper.h"

class TSqliteDBHelper : public TDBHelper {
public:
  QString ClassName() const override { return QStringLiteral("TSqliteDBHelper"); }
  // Brackets; SQLite's brackets have no escape, so a name holding "]" is
  // written in double quotes (inner ones doubled), which SQLite also reads.
  QString QuoteIdentifier(const QString &name) const override;
  // A SQLite file has no schemas: the table alone.
  QString GetQualifiedTableName(const QString &schema, const QString &table) const override;
  // INSERT OR REPLACE: the primary key decides, so KeyField plays no part.
  QString BuildUpsertSql(const QString &schema, const QString &table, const QString &keyField,
                         const QStringList &fields, const QStringList &params) const override;
  bool HasStringToDateFunction() const override { return false; }
  QString LimitRows(const QString &sql, int count) const override;
};
