#include "db/UniDBDictionary.h"

#include "db/DBConnection.h"
#include "db/DBMetaData.h"
#include "db/DBUtils.h"
#include "platform/data/PgConnection.h"
#include "platform/data/PgResult.h"
#include "platform/data/PgScript.h"
#include "platform/data/PgUnit.h"

namespace {

// The query as the one statement it must be: trailing ";" and comments,
// which would break the statement wrapped around it, are dropped.
QString SingleStatement(const QString &sql) {
  const QStringList statements = TPgScript::Split(sql);
  return statements.size() == 1 ? statements.first() : QString();
}

qint64 CountRows(TPgConnection &pg, const QString &statement) {
  // The line break ends a "--" comment left at the end of the statement.
  const std::optional<QString> count =
      pg.FirstValue(QStringLiteral("SELECT count(*) FROM (") + statement + QStringLiteral("\n) q"));
  bool ok = false;
  const qint64 result = count ? count->toLongLong(&ok) : -1;
  return ok ? result : -1;
}

} // namespace

QString TUniDBDictionary::GetConnectionText() const {
  return GetConnectionDisplayName(Conn());
}

QStringList TUniDBDictionary::GetTables(const QString &schema) {
  return GetTableList(schema, QStringLiteral("TABLE"));
}

QStringList TUniDBDictionary::GetViews(const QString &schema) {
  return GetTableList(schema, QStringLiteral("VIEW"));
}

QStringList TUniDBDictionary::GetTableList(const QString &schema, const QString &tableType) {
  TNameValueList restrictions;
  restrictions.SetValue(QStringLiteral("TABLE_CATALOG"), Conn().Database());
  restrictions.SetValue(QStringLiteral("TABLE_SCHEMA"), NormalizeName(schema));
  restrictions.SetValue(QStringLiteral("TABLE_TYPE"), tableType);
  const TPgResult rows = ReadMetaData(Conn(), QStringLiteral("Tables"), restrictions);
  QStringList names;
  for (int row = 0; row < rows.RowCount(); ++row)
    names << rows.String(row, QStringLiteral("TABLE_NAME"));
  return names;
}

qint64 TUniDBDictionary::GetRecordCount(const QString &sql) {
  try {
    const QString statement = SingleStatement(sql);
    if (statement.isEmpty())
      return -1;
    TPgConnection &pg = Conn().Pg();
    // Inside a transaction a failing count would leave the transaction
    // aborted, so the count runs under a savepoint there.
    qint64 count = -1;
    PgGuarded(pg, [&] { count = CountRows(pg, statement); });
    return count;
  } catch (...) {
    return -1;
  }
}
