/*
 * Runs PostgreSQL's own client programs against the test server and builds databases for them to
 * work on. RunPgTool takes its connection values from PgServer::FromEnv, and the database helpers
 * act through PgSchemaTest::Admin, so they need a running suite. RowsOf and HexOf give the same
 * hex form, so rows that psql or pg_dump wrote compare directly with expected text.
 */
#include "support/PgTools.h"

#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace testenv {

ToolRun RunPgTool(const QString &program, const QStringList &args, const QString &database) {
  const PgServer server = PgServer::FromEnv();
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PGPASSWORD", server.password);
  // psql as from a UTF-8 terminal; pg_dump as a user runs it, writing the
  // database's own encoding, which PGCLIENTENCODING would turn into UTF-8.
  if (program == "psql")
    env.insert("PGCLIENTENCODING", "UTF8");
  else
    env.remove("PGCLIENTENCODING");
  tool.setProcessEnvironment(env);
  tool.setProcessChannelMode(QProcess::MergedChannels);
  // The connection options come first and the test's own arguments are appended after them.
  tool.start(program, QStringList{"-h", server.host, "-p", QString::number(server.port), "-U",
                                  server.user, "-d", database}
                          << args);
  ToolRun run;
  // A tool that cannot start, or runs past 120 s, gives exit code -1 with Qt's error text in place
  // of its output. A crash also gives -1.
  if (!tool.waitForStarted() || !tool.waitForFinished(120000))
    return {-1, program + ": " + tool.errorString()};
  run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
  run.output = QString::fromUtf8(tool.readAll());
  return run;
}

QString PgDumpProgram() {
  const QString installed = "/usr/lib/postgresql/15/bin/pg_dump";
  return QFile::exists(installed) ? installed : QString("pg_dump");
}

void DropDatabase(const QString &database) {
  PgSchemaTest::Admin().Exec(QString("drop database if exists \"%1\"").arg(database));
}

void CreateDatabase(const QString &database) {
  DropDatabase(database);
  // The database is dropped first so a copy left by an earlier run does not make the create fail.
  // In PostgreSQL an encoding other than the template's needs template0, and the C collation
  // accepts any encoding.
  PgSchemaTest::Admin().Exec(QString("create database \"%1\" encoding 'UTF8' template template0 "
                                     "lc_collate 'C' lc_ctype 'C'")
                                 .arg(database));
}

void CreateDatabaseWith(const QString &database, const QString &encoding, const QString &table,
                        const QStringList &values) {
  DropDatabase(database);
  PgSchemaTest::Admin().Exec(QString("create database \"%1\" encoding '%2' template template0 "
                                     "lc_collate 'C' lc_ctype 'C'")
                                 .arg(database, encoding));
  PgAdmin db(database);
  // With the client speaking UTF-8, the server converts each value into the database's own
  // encoding as it stores it.
  db.Exec("set client_encoding = 'UTF8'");
  db.Exec(QString("create table public.%1 (id int, v text)").arg(table));
  for (qsizetype i = 0; i < values.size(); ++i)
    db.Exec(QString("insert into public.%1 values (%2, '%3')")
                .arg(table)
                .arg(i + 1)
                .arg(QString(values[i]).replace("'", "''")));
}

QStringList RowsOf(const QString &database, const QString &table) {
  PgAdmin db(database);
  QStringList rows;
  for (const QByteArray &row :
       db.Column(QString("select id || '=' || coalesce(encode(convert_to(v, 'UTF8'), 'hex'), '') "
                         "from %1 order by id")
                     .arg(table)))
    rows << QString::fromUtf8(row);
  return rows;
}

QString HexOf(const QString &text) {
  // Gives lowercase hex, like encode(..., 'hex'), so the two compare as strings.
  return QString::fromLatin1(text.toUtf8().toHex());
}

} // namespace testenv
