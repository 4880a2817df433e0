#pragma once
// The Redshift dialect: a sibling of the PostgreSQL dialect with the same
// results for every operation.

#include "db/DBHelper.h"

class TRedshiftDBHelper : public TDBHelper {
public:
  QString ClassName() const override { return QStringLiteral("TRedshiftDBHelper"); }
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
