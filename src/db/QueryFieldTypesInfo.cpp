/*
 * Fills the inherited field lists from the server's description of a statement. The lists are
 * cleared first, the statement is described on the borrowed connection, and each described column
 * goes to AddField with its name and field type.
 */
#include "db/QueryFieldTypesInfo.h"

#include "db/DBConnection.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"

void TQueryFieldTypesInfo::LoadFromSql(const QString &sql) {
  Clear();
  // Clear runs before this check, so a missing connection still leaves the lists empty when it
  // raises.
  if (!FConnection)
    throw EQuenbyError(QStringLiteral("No connection to describe the statement on."));
  const TPgStatementInfo info = FConnection->Pg().Describe(sql);
  for (const TPgColumn &column : info.Columns)
    AddField(column.Name, column.FieldType);
}
