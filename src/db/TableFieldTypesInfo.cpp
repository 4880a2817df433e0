#include "db/TableFieldTypesInfo.h"

#include "db/DBConnection.h"
#include "db/QueryFieldTypesInfo.h"
#include "platform/core/Exception.h"

void TTableFieldTypesInfo::LoadTable(const QString &schema, const QString &table) {
  Clear();
  if (!FDBObjectFactory)
    throw EQuenbyError(QStringLiteral("No database to read the table's fields from."));
  TDBConnection *connection = FDBObjectFactory->GetConnection();
  TQueryFieldTypesInfo query;
  query.SetConnection(connection);
  const bool sqlite = connection && connection->ProviderName().toLower() == QLatin1String("sqlite");
  const QString columns = sqlite ? QStringLiteral("*,rowid") : QStringLiteral("*");
  query.LoadFromSql(QStringLiteral("select ") + columns + QStringLiteral(" from ") +
                    FDBObjectFactory->GetQualifiedTableName(schema, table) +
                    QStringLiteral(" where 1=0"));
  AllFields = query.AllFields;
  LobFields = query.LobFields;
  NonBinaryFields = query.NonBinaryFields;
}
