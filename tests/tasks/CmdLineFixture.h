#pragma once
// What the command-line tests share: the database arguments of the test
// server, task files written as the dialogs and the batch-file creator write
// them, and the run log read back entry by entry with its time stamps checked.

#include "conversion/sessions/LobExportSession.h"
#include "conversion/sessions/LobImportSession.h"
#include "db/PostgresDBLogonOption.h"

#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <ostream>

namespace cmdline {

inline QStringList DbArgs(const QString &database = QString()) {
  const testenv::PgServer s = testenv::PgServer::FromEnv();
  return {"server=" + s.host, "port=" + QString::number(s.port), "username=" + s.user,
          "password=" + s.password, "database=" + (database.isEmpty() ? s.database : database)};
}

// An export task of the test schema's table (id, name, data): each "data"
// value to a file named by "name", with the fixed extension "bin".
inline TLobExportSession ExportTask(const QString &table, const QString &folder) {
  TLobExportSession task;
  task.Schema = testenv::PgSchemaTest::Schema();
  task.Table = table;
  task.LobField = "data";
  task.NameField = "name";
  task.ExtType = TExtType::Custom;
  task.Ext = "bin";
  task.UnloadFolder = folder;
  return task;
}

// An import task into the test schema's table (id, data): each file of the
// folder to the "data" of the row whose "id" is the file's name.
inline TLobImportSession ImportTask(const QString &table, const QString &folder) {
  TLobImportSession task;
  task.Schema = testenv::PgSchemaTest::Schema();
  task.Table = table;
  task.LobField = "data";
  task.NameField = "id";
  task.LoadFolder = folder;
  return task;
}

// Writes the "SourceDB" section the way a batch run's task file holds it.
inline void WriteSourceDB(const QString &taskFile, const QString &database = QString()) {
  const testenv::PgServer s = testenv::PgServer::FromEnv();
  TPostgresDBLogonOption option;
  option.Server = s.host;
  option.Port = QString::number(s.port);
  option.Username = s.user;
  option.Password = s.password;
  option.SavePassword = true;
  option.Database = database.isEmpty() ? s.database : database;
  option.SaveToIni(taskFile, QStringLiteral("SourceDB"));
}

// The entries of a run log without their time stamps. Every entry must start
// with "[yyyy-MM-dd HH.mm.ss.zzz] " and end with CR LF; an entry may hold line
// breaks of its own (the script text). A missing file gives no entries.
inline QStringList RunLog(const QString &fileName) {
  if (!QFileInfo::exists(fileName))
    return {};
  const QString text = QString::fromUtf8(testenv::ReadAll(fileName));
  static const QRegularExpression stamp(
      QStringLiteral(R"((?:\A|(?<=\r\n))\[\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3}\] )"));
  QStringList entries;
  qsizetype previousEnd = -1;
  auto it = stamp.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (previousEnd < 0)
      EXPECT_EQ(m.capturedStart(), 0) << "text before the first stamp";
    else
      entries.append(text.mid(previousEnd, m.capturedStart() - previousEnd));
    previousEnd = m.capturedEnd();
  }
  if (previousEnd >= 0)
    entries.append(text.mid(previousEnd));
  for (QString &entry : entries) {
    EXPECT_TRUE(entry.endsWith("\r\n")) << entry.toStdString();
    entry.chop(2);
  }
  return entries;
}

// Each entry matches its pattern as a whole.
inline void ExpectEntries(const QStringList &entries, const QStringList &patterns) {
  ASSERT_EQ(entries.size(), patterns.size()) << entries.join("\n|").toStdString();
  for (int i = 0; i < patterns.size(); ++i) {
    const QRegularExpression re(QRegularExpression::anchoredPattern(patterns[i]),
                                QRegularExpression::DotMatchesEverythingOption);
    EXPECT_TRUE(re.match(entries[i]).hasMatch())
        << "entry " << i << ": " << entries[i].toStdString() << "\n  pattern "
        << patterns[i].toStdString();
  }
}

// The lines of standard error, each checked to name the program and given
// back with the level word as the run log writes it ("[error]\t").
inline QStringList StdErrAsLog(const QByteArray &err) {
  QStringList lines = QString::fromUtf8(err).split('\n');
  lines.removeAll(QString());
  static const QRegularExpression named(QStringLiteral("\\APGQuenby: (?:([a-z]+): )?"));
  for (QString &line : lines) {
    const QRegularExpressionMatch m = named.match(line);
    EXPECT_TRUE(m.hasMatch()) << line.toStdString();
    if (m.hasMatch())
      line = (m.capturedLength(1) ? "[" + m.captured(1) + "]\t" : QString()) +
             line.mid(m.capturedEnd());
  }
  return lines;
}

inline QString Quoted(const QString &text) {
  return QRegularExpression::escape(text);
}

} // namespace cmdline
