/*
 * Declares the Oracle dialect's overrides of TDBHelper: the quoting, upsert, row-limit and
 * formatting methods defined out of line, plus inline answers for the current-date function, the
 * server-time query and three dialect flags.
 */
#pragma once
// The Oracle dialect (text only: this program never connects to Oracle).

#include "db/DBHelper.h"

class TOracleDBHelper : public TDBHelper {
public:
  QString ClassName() const override { return QStringLiteral("TOracleDBHelper"); }
  QString QuoteIdentifier(const QString &name) const override;
  // A MERGE over dual.
  QString BuildUpsertSql(const QString &schema, const QString &table, const QString &keyField,
                         const QStringList &fields, const QStringList &params) const override;
  // sysdate is a built-in that is used without parentheses.
  QString GetCurrentDateFunction() const override { return QStringLiteral("sysdate"); }
  bool HasStringToDateFunction() const override { return true; }
  QString GetStringToDateFunction(int fieldType) const override;
  // dual is Oracle's one-row table, so this query returns exactly one row.
  QString GetServerTimeSql() const override { return QStringLiteral("select sysdate from dual"); }
  QString LimitRows(const QString &sql, int count) const override;
  QString FormatDateColumn(const QString &column, const QString &format) const override;
  QString FormatNumberColumn(const QString &column, const QString &format) const override;
  // Pivoted statements cannot be wrapped.
  bool CanWrapQuery(TDBConnection *connection, const QString &sql) const override;
  // All three flags are set to true here; their meaning lies with TDBHelper.
  bool DialectFlagC() const override { return true; }
  bool DialectFlagD() const override { return true; }
  bool DialectFlagE() const override { return true; }
};
