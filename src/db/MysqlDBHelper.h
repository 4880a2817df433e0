#pragma once
// The MySQL dialect (text only: this program never connects to MySQL).

#include "db/DBHelper.h"

class TMysqlDBHelper : public TDBHelper {
public:
  QString ClassName() const override { return QStringLiteral("TMysqlDBHelper"); }
  // Backticks, inner backticks doubled.
  QString QuoteIdentifier(const QString &name) const override;
  // Backslashes doubled, then single quotes escaped with a backslash.
  QString QuoteString(const QString &text) const override;
  int DialectValue() const override { return 50; }
  // INSERT ... ON DUPLICATE KEY UPDATE.
  QString BuildUpsertSql(const QString &schema, const QString &table, const QString &keyField,
                         const QStringList &fields, const QStringList &params) const override;
  bool HasStringToDateFunction() const override { return true; }
  QString GetStringToDateFunction(int) const override { return QStringLiteral("str_to_date"); }
  QString GetServerTimeSql() const override { return QStringLiteral("select now()"); }
  QString LimitRows(const QString &sql, int count) const override;
  QString GetClobTypeNames() const override { return QStringLiteral("TEXT"); }
  // Old servers cannot count a statement with subqueries.
  bool CanWrapQuery(TDBConnection *connection, const QString &sql) const override;
  // A row is limited to 65535 bytes: when the varchar lengths add up to more
  // than 20000, the long ones (over 250) become text.
  void AdjustColumnType(TNameValueList &types) const override;
};
