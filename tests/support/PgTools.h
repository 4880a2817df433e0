#pragma once
// PostgreSQL's own client programs beside the program under test: psql -f of
// the same file, pg_dump of a database made for the test, and what a table
// then holds, so a test can say "stores what psql stores".

#include <QString>
#include <QStringList>

namespace testenv {

struct ToolRun {
  int exitCode = -1;
  QString output; // standard output and error, in order
};

// The program (psql, or the installed pg_dump) on a database of the test
// server: psql as from a UTF-8 terminal (client encoding UTF8), pg_dump
// writing the database's own encoding, as it does for a user.
ToolRun RunPgTool(const QString &program, const QStringList &args, const QString &database);
QString PgDumpProgram();

// A database of its own in the encoding (template0, C collation), holding
// public.<table> (id int, v text) with the values as rows 1, 2, ...
void CreateDatabaseWith(const QString &database, const QString &encoding, const QString &table,
                        const QStringList &values);
// A fresh UTF-8 database.
void CreateDatabase(const QString &database);
void DropDatabase(const QString &database);

// The rows of table as "<id>=<hex of v's UTF-8>", by id.
QStringList RowsOf(const QString &database, const QString &table);

// The UTF-8 hex of text, as RowsOf gives it.
QString HexOf(const QString &text);

} // namespace testenv
