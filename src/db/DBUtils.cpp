/*
 * Turns database type names, connection settings and field types into text: short type names, a
 * connection label and display formats for numeric columns.
 */
#include "db/DBUtils.h"

#include "app/CommonUtils.h"
#include "db/DBConnection.h"
#include "platform/data/FieldTypes.h"

QString GetDBTypeShortName(const QString &typeName) {
  static const struct {
    const char *part;
    const char *shortName;
  } names[] = {
      {"postgres", "Postgres"}, {"sql server", "MsSql"}, {"mysql", "Mysql"},
      {"sqlite", "Sqlite"},     {"dbf", "DBF"},
  };
  const QString lower = typeName.toLower();
  // Table order decides when more than one part matches: "PostgreSQL" meets "postgres" first and
  // gives "Postgres".
  for (const auto &name : names)
    if (lower.contains(QLatin1String(name.part)))
      return QLatin1String(name.shortName);
  return typeName;
}

QString GetConnectionDisplayName(const QString &userName, const QString &server, int port,
                                 const QString &database) {
  // Each present part brings its own separator, so with user "sa", port 1433 and no server or
  // database the text is "sa@1433:" until the trailing ":" is dropped.
  QString text;
  if (!userName.isEmpty())
    text += userName + QLatin1Char('@');
  if (!server.isEmpty())
    text += server + QLatin1Char(':');
  if (port > 0)
    text += QString::number(port) + QLatin1Char(':');
  if (!database.isEmpty())
    text += database;
  return RemoveTrailingChar(text, QLatin1Char(':'));
}

QString GetConnectionDisplayName(const TDBConnection &connection) {
  return GetConnectionDisplayName(connection.Username(), connection.Server(), connection.Port(),
                                  connection.Database());
}

bool IsNumericFieldType(int fieldType) {
  return IsNumeric(TFieldType(fieldType));
}

void ReconnectIfDbf(TDBConnection &connection) {
  // The provider name is compared exactly, letter case counting.
  if (connection.ProviderName() != QLatin1String("DBF"))
    return;
  connection.Disconnect();
  connection.Connect();
}

void SetNumericDisplayFormats(QList<TFieldDisplayDesc> &fields) {
  for (TFieldDisplayDesc &field : fields) {
    switch (field.FieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      field.DisplayFormat = QStringLiteral("#0");
      break;
    case ftFloat:
      // A negative count acts as 0: precision 3 gives "#0.###", precision -1 gives "#0.".
      field.DisplayFormat = QStringLiteral("#0.") + QString(qMax(field.Precision, 0), '#');
      break;
    case ftBCD:
      // For BCD the Size field, not Precision, sets the number of "#" after the point.
      field.DisplayFormat = QStringLiteral("#0.") + QString(qMax(field.Size, 0), '#');
      break;
    default:
      break;
    }
  }
}
