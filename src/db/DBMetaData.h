#pragma once
// The server's metadata as the dictionaries read it: tables and views,
// columns, indexes and index columns, each a small result with fixed field
// names, narrowed by name=value restrictions. Our own catalog queries; every
// restriction is bound as a parameter, never written into the SQL text.
//
// Kinds and their fields (every kind also has TABLE_CATALOG, TABLE_SCHEMA and
// TABLE_NAME, and takes those three as restrictions):
//   "Tables"       TABLE_TYPE ("TABLE" or "VIEW"; restriction too)
//   "Columns"      COLUMN_NAME, POSITION, DATA_TYPE (short type name, e.g.
//                  varchar, int4, char), DATA_TYPE_NAME (the SQL name, e.g.
//                  character varying, integer[]), DATA_LENGTH, DATA_PRECISION,
//                  DATA_SCALE, NULLABLE (1/0), DEFAULT_VALUE
//   "Indexes"      INDEX_NAME (restriction too), UNIQUE (1/0), PRIMARY (1/0)
//   "IndexColumns" INDEX_NAME (restriction too), COLUMN_NAME, COLUMN_POSITION,
//                  UNIQUE, PRIMARY
// Domains count as their base type (all levels), with the length, precision
// and NOT NULL they declare. An index's key columns come in index order; a key
// that is an expression has its expression text as COLUMN_NAME. Rows come
// ordered by schema, table and then position or name.

#include "db/NameValueList.h"
#include "platform/data/PgResult.h"

#include <QString>

class TDBConnection;

enum class TMetaNames {
  // A restriction written as a quoted identifier (between double quotes,
  // inner ones doubled) stands for the name inside; any other value is the
  // exact name. This is how names arrive after the dictionary's NormalizeName.
  Dialect,
  // Every restriction given is the exact name, whatever it looks like; an
  // empty one matches the empty name only.
  Exact,
};

// Reads one kind of metadata. Under TMetaNames::Dialect an empty restriction
// restricts nothing. An unknown kind or restriction name raises, as does any server failure.
TPgResult ReadMetaData(TDBConnection &connection, const QString &kind,
                       const TNameValueList &restrictions, TMetaNames names = TMetaNames::Dialect);

// The name a restriction stands for under TMetaNames::Dialect.
QString MetaDataName(const QString &restriction);
