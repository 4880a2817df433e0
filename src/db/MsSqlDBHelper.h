#pragma once
// The SQL Server (and Azure SQL) dialect (text only: this program never
// connects to SQL Server).

#include "db/DBHelper.h"

class TMsSqlDBHelper : public TDBHelper {
public:
  QString ClassName() const override { return QStringLiteral("TMsSqlDBHelper"); }
  // Brackets with "]" doubled, SQL Server's own escape.
  QString QuoteIdentifier(const QString &name) const override;
  int DialectValue() const override { return 100; }
  // An existence test choosing between insert and update.
  QString BuildUpsertSql(const QString &schema, const QString &table, const QString &keyField,
                         const QStringList &fields, const QStringList &params) const override;
  QString GetDateParamExpr(const QString &paramName, const QString &sqlType) const override;
  QString GetDateTimeParamExpr(const QString &paramName, const QString &sqlType) const override;
  bool HasStringToDateFunction() const override { return false; }
  QString GetServerTimeSql() const override { return QStringLiteral("select getdate()"); }
  QString LimitRows(const QString &sql, int count) const override;
  QString GetBlobTypeNames() const override { return QStringLiteral("IMAGE, VARBINARY(MAX)"); }
  QString GetClobTypeNames() const override { return QStringLiteral("[N]TEXT, [N]VARCHAR(MAX)"); }
  QString GetLongTextType() const override { return QStringLiteral("NVARCHAR(MAX)"); }
};
