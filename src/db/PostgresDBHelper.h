#pragma once
// The PostgreSQL dialect, the one the program runs with. Its string literals
// double single quotes only (the inherited QuoteString): with
// standard_conforming_strings on, the server default, a backslash inside '...'
// is an ordinary character.

#include "db/DBHelper.h"

class TPostgresDBHelper : public TDBHelper {
public:
  QString ClassName() const override { return QStringLiteral("TPostgresDBHelper"); }
  // Double quotes, inner double quotes doubled; a quoted identifier passes as it is.
  QString QuoteIdentifier(const QString &name) const override;
  bool DialectFlagA() const override { return false; }
  QString BuildUpsertSql(const QString &schema, const QString &table, const QString &keyField,
                         const QStringList &fields, const QStringList &params) const override;
  bool HasStringToDateFunction() const override { return true; }
  QString GetStringToDateFunction(int) const override { return QStringLiteral("to_timestamp"); }
  QString GetServerTimeSql() const override { return QStringLiteral("select now()"); }
  QString LimitRows(const QString &sql, int count) const override;
  QString GetBlobTypeNames() const override { return QStringLiteral("BYTEA"); }
  QString GetClobTypeNames() const override { return QStringLiteral("TEXT"); }
};
