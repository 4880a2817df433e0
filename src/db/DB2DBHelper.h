#pragma once
// The DB2 dialect (text only: this program never connects to DB2).

#include "db/DBHelper.h"

class TDB2DBHelper : public TDBHelper {
public:
  QString ClassName() const override { return QStringLiteral("TDB2DBHelper"); }
  QString QuoteIdentifier(const QString &name) const override;
  // A MERGE over a one-row VALUES source.
  QString BuildUpsertSql(const QString &schema, const QString &table, const QString &keyField,
                         const QStringList &fields, const QStringList &params) const override;
  bool HasStringToDateFunction() const override { return true; }
  QString GetStringToDateFunction(int) const override { return QStringLiteral("TIMESTAMP_FORMAT"); }
  QString GetServerTimeSql() const override {
    return QStringLiteral("select current time from (values 1) as test");
  }
  QString LimitRows(const QString &sql, int count) const override;
  // Version 6 servers cannot count a derived table.
  bool CanWrapQuery(TDBConnection *connection, const QString &sql) const override;
};
