// The importer's failures: those that end a run or give no files, a bad file
// that fails alone, and a session the server ends.

#include "conversion/import/LobImporterFixture.h"

using namespace importtest;

namespace {

TEST_F(LobImporterTest, FailuresThatEndTheRunOrGiveNoFiles) {
  const QString table = Table("ends", "id int, data bytea");
  Put(Dir.Path(), "1.bin", "x");

  TLobImportSession missingTable = Task("no such table", Dir.Path());
  EXPECT_TRUE(RunFailure(missingTable).contains("does not exist"));
  TLobImportSession missingColumn = Task(table, Dir.Path());
  missingColumn.LobField = "nothing";
  EXPECT_TRUE(RunFailure(missingColumn).contains("does not exist"));
  TLobImportSession noFolder = Task(table, "  ");
  EXPECT_EQ(RunFailure(noFolder), "No folder to import the files from is set.");

  // A folder that is not there (an unmounted share) is no empty folder.
  TLobImportSession gone = Task(table, Dir.File("gone"));
  EXPECT_EQ(
      RunFailure(gone),
      QString("The folder \"%1\" to import the files from does not exist.").arg(Dir.File("gone")));
  // An empty folder is a complete run of nothing.
  QDir().mkpath(Dir.File("empty"));
  TLobImportSession empty = Task(table, Dir.File("empty"));
  const TRunResult result = Run(empty);
  EXPECT_EQ(result.Total, 0);
  EXPECT_EQ(result.Done, 0);
  EXPECT_EQ(result.Failed, 0);

  // Inside a transaction a failing file would take the later ones with it.
  Connection->Pg().Exec("BEGIN");
  TLobImportSession task = Task(table, Dir.Path());
  EXPECT_TRUE(RunFailure(task).startsWith("The connection has an open transaction"));
  Connection->Pg().Exec("ROLLBACK");
  EXPECT_EQ(Run(task).Done, 1);
  EXPECT_EQ(Hashes(table), QStringList({Entry("1", "x")}));
}

TEST_F(LobImporterTest, ABadFileInABatchFailsAloneAndTheOthersAreStored) {
  const QString table =
      Table("batch", "seq serial, id int PRIMARY KEY CHECK (id <> 15), data bytea");
  QStringList stored;
  for (int i = 1; i <= 30; ++i) {
    const QString name = QString("%1.bin").arg(i, 3, 10, QChar('0'));
    const QByteArray bytes = RandomBytes(100 + i, quint32(i));
    Put(Dir.Path(), name, bytes);
    if (i != 15)
      stored << Entry(QString::number(i), bytes);
  }
  stored.sort();
  // A key that fails before reaching the server, in the same batch as the one
  // the server refuses, and ahead of it.
  const QString notANumber = Put(Dir.Path(), "010a.bin", "x");
  const QString refused = Dir.Path() + "/015.bin";

  for (const int batchFiles : {1000, 8, 1}) {
    SCOPED_TRACE(batchFiles);
    Admin().Exec(QString("TRUNCATE %1.batch").arg(Schema()));
    const TRunResult result = RunInBatches(table, Dir.Path(), batchFiles);
    EXPECT_EQ(result.Total, 31);
    EXPECT_EQ(result.Done, 29);
    EXPECT_EQ(result.Failed, 2);
    ASSERT_EQ(result.Errors.size(), 2);
    EXPECT_EQ(result.Errors[0], notANumber + "\r\n\"010a\" can not insert to field \"id\"");
    EXPECT_TRUE(result.Errors[1].startsWith(refused + "\r\nnew row for relation \"batch\" "
                                                      "violates check constraint"))
        << result.Errors[1].toStdString();
    EXPECT_EQ(Hashes(table), stored);
    // Stored in the order of the files, the batch that failed too.
    QStringList order;
    for (int i = 1; i <= 30; ++i)
      if (i != 15)
        order << QString::number(i);
    EXPECT_EQ(Column(QString("SELECT id::text FROM %1.batch ORDER BY seq").arg(Schema())), order);
    EXPECT_FALSE(Connection->Pg().InTransaction());
  }
}

// The server's or libpq's own words for a session the server ended.
bool SaysTheSessionEnded(const QString &message) {
  return message.contains("terminating connection due to administrator command") ||
         message.contains("server closed the connection unexpectedly") ||
         message.contains("connection to server was lost");
}

TEST_F(LobImporterTest, ALostConnectionEndsTheRunOnceWithItsCause) {
  const QString table = Table("lost", "id int, data bytea");
  for (int i = 1; i <= 40; ++i)
    Put(Dir.Path(), QString("%1.bin").arg(i, 2, 10, QChar('0')), QByteArray(1000, 'x'));
  const QString pid = *Connection->Pg().FirstValue("SELECT pg_backend_pid()");
  TLobImportSession task = Task(table, Dir.Path());
  TLobImporter importer(Connection.get());
  importer.ImportSession = &task;
  importer.BatchFiles = 4;
  QStringList errors;
  importer.Status().OnError = [&errors](TConvertStatus &s) { errors << s.ErrorText; };
  bool killed = false;
  importer.Status().OnProgress = [&](TConvertStatus &s) {
    if (s.Done >= 8 && !killed) {
      killed = true;
      Admin().Exec("SELECT pg_terminate_backend(" + pid + ", 10000)");
    }
  };
  try {
    importer.Run();
    ADD_FAILURE() << "the run went on";
  } catch (const EQuenbyError &e) {
    EXPECT_EQ(e.Kind(), TErrorKind::ConnectionLost);
    EXPECT_TRUE(SaysTheSessionEnded(e.Message())) << e.Message().toStdString();
  }
  EXPECT_TRUE(killed);
  EXPECT_EQ(errors, QStringList()) << "no file fails on its own";
  EXPECT_EQ(importer.Status().Failed, 0);
  EXPECT_GE(importer.Status().Done, 8);
  EXPECT_LT(importer.Status().Done, 40);
  EXPECT_EQ(Admin().Value(QString("SELECT count(*) FROM %1.lost").arg(Schema())),
            QByteArray::number(importer.Status().Done))
      << "the files reported done are the ones stored";
}

TEST_F(LobImporterTest, ASessionEndedWithACommitUnansweredCountsThatCommit) {
  // A batch grows once the one before it is answered: [01] [02] [03 04]
  // [05-08] [09-12]. The server ends the session at file 10, after it
  // committed [05-08] but before the importer read that answer. Large files
  // keep the importer sending after the session is gone.
  for (const int size : {1000, 2 * 1024 * 1024}) {
    SCOPED_TRACE(size);
    Admin().Exec(QString("DROP TABLE IF EXISTS %1.ended").arg(Schema()));
    const QString table = Table("ended", "id int, data bytea");
    Admin().Exec(
        QString("CREATE OR REPLACE FUNCTION %2.end_session() RETURNS trigger LANGUAGE plpgsql "
                "AS $$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$; "
                "CREATE TRIGGER end_session BEFORE INSERT ON %1 FOR EACH ROW WHEN (NEW.id = 10) "
                "EXECUTE FUNCTION %2.end_session()")
            .arg(Quoted(table), Schema()));
    TempDir dir;
    for (int i = 1; i <= 12; ++i)
      Put(dir.Path(), QString("%1.bin").arg(i, 2, 10, QChar('0')), RandomBytes(size, quint32(i)));
    TLobImportSession task = Task(table, dir.Path());
    TLobImporter importer(Connection.get());
    importer.ImportSession = &task;
    importer.BatchFiles = 4;
    importer.BatchBytes = qint64(1) << 40;
    importer.Status().SetClock([] { return 0.0; });
    QStringList errors;
    importer.Status().OnError = [&errors](TConvertStatus &s) { errors << s.ErrorText; };
    int ends = 0;
    try {
      importer.Run();
    } catch (const EQuenbyError &e) {
      ++ends;
      EXPECT_EQ(e.Kind(), TErrorKind::ConnectionLost);
      EXPECT_TRUE(SaysTheSessionEnded(e.Message())) << e.Message().toStdString();
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(errors, QStringList()) << "no file fails on its own";
    EXPECT_EQ(importer.Status().Failed, 0);
    EXPECT_EQ(importer.Status().Done, 8);
    EXPECT_EQ(
        Admin().Value(
            QString("SELECT string_agg(id::text, ',' ORDER BY id) FROM %1").arg(Quoted(table))),
        "1,2,3,4,5,6,7,8");
    Connection = ConnectToTestServer();
  }
}

} // namespace
