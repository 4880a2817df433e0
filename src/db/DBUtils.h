#pragma once
// Small database routines: the short type names used in file names, the text
// that describes a connection, the numeric field test and the display formats
// of numeric result columns.

#include <QList>
#include <QString>

class TDBConnection;

// The first match among "postgres", "sql server", "mysql", "sqlite" and "dbf"
// within the lower-cased name gives "Postgres", "MsSql", "Mysql", "Sqlite" or
// "DBF"; any other name comes back unchanged.
QString GetDBTypeShortName(const QString &typeName);

// "user@server:port:database", each part only when present (the port when
// above 0), without a trailing ":".
QString GetConnectionDisplayName(const QString &userName, const QString &server, int port,
                                 const QString &database);
QString GetConnectionDisplayName(const TDBConnection &connection);

// True for the small integer, integer, word, float, currency, BCD,
// auto-increment and large integer field types (by their ordinals).
bool IsNumericFieldType(int fieldType);

// A DBF connection only sees changes after it reconnects; nothing happens for
// any other provider.
void ReconnectIfDbf(TDBConnection &connection);

// What a result column's display format depends on. Precision counts the
// digits of a float column, Size the decimal places of a BCD column.
struct TFieldDisplayDesc {
  int FieldType = 0;
  int Precision = 0;
  int Size = 0;
  QString DisplayFormat;
};

// Gives each numeric column its display format: "#0" for the integer types,
// "#0." and one "#" per digit of precision for floats, "#0." and one "#" per
// decimal place for BCD; every other column (large integer and currency too)
// keeps the format it had. The grid applies the formats to its columns.
void SetNumericDisplayFormats(QList<TFieldDisplayDesc> &fields);
