#pragma once
// The structure of one table: columns with their type, not-null, key,
// auto-increment and default settings, and its indexes. The dictionary fills
// it from the server, the create-table dialog from its grids, and the table
// creator turns it into CREATE statements.

#include "db/NameValueList.h"

#include <QString>
#include <QStringList>

class TTableInfo {
public:
  QString Schema;
  QString TableName;
  // Column names in table order.
  QStringList Columns;
  // Column name = type text as the database writes it, e.g. numeric(10,2).
  TNameValueList ColumnTypes;
  // Column name = flag (TNameValueList::Bool) for the three settings below.
  TNameValueList NotNulls;
  TNameValueList PrimaryKeys;
  TNameValueList AutoIncrements;
  // Column name = default value text.
  TNameValueList DefaultValues;
  // True when the defaults are the server's own expressions ('n/a'::text,
  // nextval(...), now()), as a description read from the catalog holds them:
  // a script writes them as they are. Otherwise they are values the user typed,
  // written as text literals. Such a description gives a column whose default
  // is nextval of the sequence it owns as serial (or bigserial, smallserial)
  // without a default, and an identity column with "GENERATED ... AS
  // IDENTITY" as its default, so that a table made from it has sequences of
  // its own.
  bool DefaultsAreExpressions = false;
  // Index name = its column names joined by ",".
  TNameValueList IndexColumns;
  // Index name = "UNIQUE" or "NON_UNIQUE".
  TNameValueList IndexKinds;
};
