#pragma once
// What the server's catalogs say about one table, read through the test's own
// libpq line and found by the table's exact name, never by SQL text: columns
// as "name:type:notnull:default", constraints as "name:definition", indexes
// other than the key's as "name:unique:columns".

#include "support/TestEnv.h"

#include <QList>
#include <QString>

namespace testenv {

class TableCatalog {
public:
  TableCatalog(PgAdmin &admin, const QString &schema, const QString &table)
      : FAdmin(admin), FOid(QString("(select c.oid from pg_class c join pg_namespace n on n.oid = "
                                    "c.relnamespace where n.nspname = '%1' and c.relname = '%2')")
                                .arg(Literal(schema), Literal(table))) {}

  bool Exists() { return FAdmin.Value(QString("select %1 is not null").arg(FOid)) == "t"; }
  QList<QByteArray> Columns() {
    return FAdmin.Column(QString("select attname || ':' || format_type(atttypid, atttypmod) || "
                                 "':' || attnotnull || ':' || coalesce(pg_get_expr(d.adbin, "
                                 "d.adrelid), '') from pg_attribute a left join pg_attrdef d on "
                                 "d.adrelid = a.attrelid and d.adnum = a.attnum where attrelid = "
                                 "%1 and attnum > 0 and not attisdropped order by attnum")
                             .arg(FOid));
  }
  QList<QByteArray> Constraints() {
    return FAdmin.Column(QString("select conname || ':' || pg_get_constraintdef(oid) from "
                                 "pg_constraint where conrelid = %1 order by conname")
                             .arg(FOid));
  }
  QList<QByteArray> Indexes() {
    return FAdmin.Column(QString("select c.relname || ':' || i.indisunique || ':' || "
                                 "pg_get_indexdef(i.indexrelid, 1, true) from pg_index i join "
                                 "pg_class c on c.oid = i.indexrelid where i.indrelid = %1 and "
                                 "not i.indisprimary order by c.relname")
                             .arg(FOid));
  }

private:
  static QString Literal(QString text) { return text.replace('\'', "''"); }

  PgAdmin &FAdmin;
  QString FOid;
};

} // namespace testenv
