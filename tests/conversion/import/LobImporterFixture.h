#pragma once
// What the importer tests share: a run of a task against the test server, its
// tables in the suite's schema, the files of a folder and what the rows hold.

#include "conversion/import/LobImporter.h"
#include "conversion/sessions/LobImportSession.h"
#include "db/DBConnection.h"
#include "platform/core/Exception.h"
#include "platform/data/PgConnection.h"
#include "support/DbTestConnection.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <functional>
#include <gtest/gtest.h>

namespace importtest {

using namespace testenv;

struct TRunResult {
  qint64 Total = 0;
  qint64 Done = 0;
  qint64 Failed = 0;
  QString ErrorText;
  QStringList Errors; // every record error of the run, in order
  QString DateFormat;
};

class LobImporterTest : public PgSchemaTest {
protected:
  void SetUp() override { Connection = ConnectToTestServer(); }

  // A table of the test's own, dropped with the suite's schema; one of that
  // name that a test in another file of the suite left is replaced, whatever
  // order the tests run in.
  QString Table(const QString &name, const QString &columns) {
    Admin().Exec(QString("DROP TABLE IF EXISTS %1").arg(Quoted(name)));
    Admin().Exec(QString("CREATE TABLE %1 (%2)").arg(Quoted(name), columns));
    return name;
  }

  static QString Quoted(const QString &table) {
    return Schema() + ".\"" + QString(table).replace("\"", "\"\"") + "\"";
  }

  TLobImportSession Task(const QString &table, const QString &folder) {
    TLobImportSession session;
    session.Schema = Schema();
    session.Table = table;
    session.LobField = "data";
    session.NameField = "id";
    session.LoadFolder = folder;
    return session;
  }

  // Imports the folder into the table in batches of the given number of files,
  // checking that every file reported done can already be read on another
  // connection; setUp may change the importer further before the run.
  TRunResult RunInBatches(const QString &table, const QString &folder, int batchFiles,
                          const std::function<void(TLobImporter &)> &setUp = {}) {
    TLobImportSession task = Task(table, folder);
    QList<qint64> doneBeyondStored;
    const TRunResult result = Run(task, [&](TLobImporter &importer) {
      importer.BatchFiles = batchFiles;
      if (setUp)
        setUp(importer);
      importer.Status().OnProgress = [&table, &doneBeyondStored](TConvertStatus &s) {
        if (Admin().Value(QString("SELECT count(*) FROM %1").arg(Quoted(table))).toLongLong() <
            s.Done)
          doneBeyondStored << s.Done;
      };
    });
    EXPECT_TRUE(doneBeyondStored.isEmpty()) << doneBeyondStored.first();
    return result;
  }

  // setUp may change the importer (its batch size, a progress callback) before the run.
  TRunResult Run(TLobImportSession &session,
                 const std::function<void(TLobImporter &)> &setUp = {}) {
    TLobImporter importer(Connection.get());
    importer.ImportSession = &session;
    TRunResult result;
    importer.Status().OnError = [&result](TConvertStatus &s) { result.Errors << s.ErrorText; };
    if (setUp)
      setUp(importer);
    EXPECT_TRUE(importer.Run());
    const TConvertStatus &s = importer.Status();
    result.Total = s.Total;
    result.Done = s.Done;
    result.Failed = s.Failed;
    result.ErrorText = s.ErrorText;
    result.DateFormat = importer.DateFormat();
    return result;
  }

  QString RunFailure(TLobImportSession &session) {
    TLobImporter importer(Connection.get());
    importer.ImportSession = &session;
    try {
      importer.Run();
    } catch (const EQuenbyError &e) {
      return e.Message();
    }
    ADD_FAILURE() << "the run did not fail";
    return {};
  }

  // Writes a file below the folder, creating its sub-folders.
  static QString Put(const QString &folder, const QString &name, const QByteArray &bytes) {
    const QString path = folder + "/" + name;
    QDir().mkpath(QFileInfo(path).path());
    WriteAll(path, bytes);
    return path;
  }

  // "key=sha256" of every row in code-point order, read on a connection of its own.
  QStringList Hashes(const QString &table, const QString &key = "id",
                     const QString &value = "data") {
    QStringList rows;
    for (const QByteArray &row :
         Admin().Column(QString("SELECT %1::text || '=' || coalesce(encode(sha256(%2), 'hex'), "
                                "'null') COLLATE \"C\" AS v FROM %3 ORDER BY v")
                            .arg(key, value, Quoted(table))))
      rows << QString::fromUtf8(row);
    return rows;
  }

  QStringList Column(const QString &sql) {
    QStringList values;
    for (const QByteArray &value : Admin().Column(sql))
      values << (value.isNull() ? QString("null") : QString::fromUtf8(value));
    return values;
  }

  static QString Entry(const QString &key, const QByteArray &content) {
    return key + "=" + Sha256Hex(content);
  }

  std::unique_ptr<TDBConnection> Connection;
  TempDir Dir;
};

} // namespace importtest
