// The importer's batches of small files: shared statements in order, a commit
// or a batch that fails, a stop mid-batch, and what events during the run see.

#include "conversion/import/LobImporterFixture.h"

using namespace importtest;

namespace {

TEST_F(LobImporterTest, SmallFilesShareStatementsAndKeepTheirOrder) {
  // A statement trigger logs the rows of every insert statement that was
  // committed, so the log shows how the files were grouped.
  struct TFile {
    QString name;
    QByteArray content;
  };
  auto numbered = [](int count, int largeAt = 0) {
    QList<TFile> files;
    for (int i = 1; i <= count; ++i)
      files << TFile{QString("%1.bin").arg(i, 2, 10, QChar('0')),
                     RandomBytes(i == largeAt ? 3000 : 100 + i, quint32(i))};
    return files;
  };
  auto texts = [](const char *type) {
    QList<TFile> files;
    for (int i = 1; i <= 11; ++i) {
      const QString json = QString("{\"n\": %1, \"s\": \"Grüße %1 — 東京\"}").arg(i);
      files << TFile{QString("%1.%2").arg(i, 2, 10, QChar('0')).arg(type), json.toUtf8()};
    }
    return files;
  };
  QList<TFile> withBadKey = numbered(11);
  withBadKey.insert(3, TFile{"03a.bin", "x"});
  struct {
    const char *what;
    const char *lobType;
    QList<TFile> files;
    QList<int> statementRows; // of the statements committed, in order
    QStringList failing;      // file names, in order
    const char *refusal = ""; // a check the table gets
  } cases[] = {
      {"all small, not a multiple of the group", "bytea", numbered(21), {8, 8, 5}, {}},
      {"a large file between small ones", "bytea", numbered(12, 5), {4, 1, 7}, {}},
      {"a key that fails before the server", "bytea", withBadKey, {8, 3}, {"03a.bin"}},
      {"a file the server refuses inside a group",
       "bytea",
       numbered(12),
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       {"06.bin"},
       "CHECK (id <> 6)"},
      {"text column", "text", texts("txt"), {8, 3}, {}},
      {"jsonb column", "jsonb", texts("json"), {8, 3}, {}},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const QString table =
        Table(QString("grouped%1").arg(++n),
              QString("seq int GENERATED ALWAYS AS IDENTITY, id int PRIMARY KEY %1, data %2")
                  .arg(c.refusal, c.lobType));
    const QString log = Schema() + QString(".log%1").arg(n);
    Admin().Exec(
        QString("CREATE TABLE %1 (n serial, rows bigint); "
                "CREATE FUNCTION %1_rows() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "INSERT INTO %1 (rows) SELECT count(*) FROM new_rows; RETURN NULL; END $$; "
                "CREATE TRIGGER log_rows AFTER INSERT ON %2 REFERENCING NEW TABLE AS "
                "new_rows FOR EACH STATEMENT EXECUTE FUNCTION %1_rows()")
            .arg(log, Quoted(table)));
    TempDir dir;
    QStringList order, failing;
    for (const TFile &file : c.files) {
      const QString path = Put(dir.Path(), file.name, file.content);
      const QString key = file.name.section('.', 0, 0);
      if (c.failing.contains(file.name))
        failing << path;
      else
        order << QString::number(key.toInt());
    }
    TLobImportSession task = Task(table, dir.Path());
    const TRunResult result = Run(task, [](TLobImporter &importer) {
      importer.GroupFiles = 8;
      importer.GroupedFileBytes = 1000;
      // No events are let through, so every run is one batch unless it fails.
      importer.Status().SetClock([] { return 0.0; });
    });
    EXPECT_EQ(result.Done, order.size());
    EXPECT_EQ(result.Failed, failing.size());
    ASSERT_EQ(result.Errors.size(), failing.size());
    for (qsizetype i = 0; i < failing.size(); ++i)
      EXPECT_TRUE(result.Errors[i].startsWith(failing[i] + "\r\n"))
          << result.Errors[i].toStdString();
    EXPECT_EQ(Column(QString("SELECT id::text FROM %1 ORDER BY seq").arg(Quoted(table))), order);
    QStringList rows;
    for (const int r : c.statementRows)
      rows << QString::number(r);
    EXPECT_EQ(Column(QString("SELECT rows::text FROM %1 ORDER BY n").arg(log)), rows);
    // Every byte as the server keeps it: the files' text is already in the
    // form the server gives back for text and jsonb.
    const QString stored =
        QString(c.lobType) == "bytea" ? "data" : "convert_to(data::text, 'UTF8')";
    QStringList expected;
    for (const TFile &file : c.files)
      if (!c.failing.contains(file.name))
        expected << Entry(QString::number(file.name.section('.', 0, 0).toInt()), file.content);
    expected.sort();
    EXPECT_EQ(Hashes(table, "id", stored), expected);
    EXPECT_FALSE(Connection->Pg().InTransaction());
  }
}

TEST_F(LobImporterTest, ACommitThatFailsFailsOnlyTheFileItWasFor) {
  // A deferred key is checked only at the commit: the batch's inserts all run,
  // and its commit fails.
  const QString table =
      Table("late", "id int, data bytea, UNIQUE (id) DEFERRABLE INITIALLY DEFERRED");
  Put(Dir.Path(), "01.bin", "first");
  const QString again = Put(Dir.Path(), "1.bin", "the same key");
  Put(Dir.Path(), "2.bin", "second");

  TLobImportSession task = Task(table, Dir.Path());
  const TRunResult result = Run(task);
  EXPECT_EQ(result.Done, 2);
  EXPECT_EQ(result.Failed, 1);
  ASSERT_EQ(result.Errors.size(), 1);
  EXPECT_TRUE(result.Errors[0].startsWith(again + "\r\nduplicate key value violates unique "
                                                  "constraint"))
      << result.Errors[0].toStdString();
  EXPECT_EQ(Hashes(table), QStringList({Entry("1", "first"), Entry("2", "second")}));
}

TEST_F(LobImporterTest, ABatchThatFailsWhileTheNextIsSentIsStoredAheadOfIt) {
  // A batch grows once the one before it is answered: [01] [02] [04 05]
  // [5 5a] [6 7]. File 04 fails its batch, whose answer is read only once the
  // batch after it went out; that one would store well on its own, but its
  // 5.bin has the key that 05.bin takes first in a run of single files, and
  // its 5a.bin fails before it reaches the server.
  struct {
    const char *what;
    const char *refusal; // SQL that makes the server refuse key 4
    const char *message;
  } cases[] = {
      {"statement", "ALTER TABLE %1 ADD CHECK (id <> 4)",
       "new row for relation \"overlap\" violates check constraint"},
      {"commit",
       "CREATE FUNCTION %2.refuse4() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
       "RAISE EXCEPTION 'key 4 refused at the commit'; END $$; "
       "CREATE CONSTRAINT TRIGGER refuse4 AFTER INSERT ON %1 DEFERRABLE INITIALLY DEFERRED "
       "FOR EACH ROW WHEN (NEW.id = 4) EXECUTE FUNCTION %2.refuse4()",
       "key 4 refused at the commit"},
  };
  QMap<QString, QByteArray> content;
  for (const char *name :
       {"01.bin", "02.bin", "04.bin", "05.bin", "5.bin", "5a.bin", "6.bin", "7.bin"}) {
    content[name] = RandomBytes(200, quint32(content.size() + 1));
    Put(Dir.Path(), name, content[name]);
  }
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Admin().Exec(QString("DROP TABLE IF EXISTS %1.overlap").arg(Schema()));
    const QString table = Table("overlap", "seq serial, id int PRIMARY KEY, data bytea");
    Admin().Exec(QString(c.refusal).replace("%1", Quoted(table)).replace("%2", Schema()));
    const TRunResult result = RunInBatches(table, Dir.Path(), 2, [](TLobImporter &importer) {
      // No events are let through, so nothing settles a batch early.
      importer.Status().SetClock([] { return 0.0; });
    });
    EXPECT_EQ(result.Total, 8);
    EXPECT_EQ(result.Done, 5);
    EXPECT_EQ(result.Failed, 3);
    ASSERT_EQ(result.Errors.size(), 3);
    EXPECT_TRUE(result.Errors[0].startsWith(Dir.Path() + "/04.bin\r\n" + c.message))
        << result.Errors[0].toStdString();
    EXPECT_TRUE(result.Errors[1].startsWith(Dir.Path() + "/5.bin\r\nduplicate key value"))
        << result.Errors[1].toStdString();
    EXPECT_EQ(result.Errors[2], Dir.Path() + "/5a.bin\r\n\"5a\" can not insert to field \"id\"");
    EXPECT_EQ(Hashes(table),
              QStringList({Entry("1", content["01.bin"]), Entry("2", content["02.bin"]),
                           Entry("5", content["05.bin"]), Entry("6", content["6.bin"]),
                           Entry("7", content["7.bin"])}));
    EXPECT_EQ(Column(QString("SELECT id::text FROM %1 ORDER BY seq").arg(Quoted(table))),
              QStringList({"1", "2", "5", "6", "7"}));
    EXPECT_FALSE(Connection->Pg().InTransaction());
  }
}

TEST_F(LobImporterTest, AStopOrAFailureMidBatchStoresTheFilesHandledBeforeIt) {
  const QString table = Table("cut", "id int, data bytea");
  for (int i = 1; i <= 20; ++i)
    Put(Dir.Path(), QString("%1.bin").arg(i, 2, 10, QChar('0')), QByteArray::number(i));
  const QString stored = QString("SELECT string_agg(id::text, ',' ORDER BY id) FROM %1.cut");

  TLobImportSession task = Task(table, Dir.Path());
  int handled = 0;
  const TRunResult stopped = Run(task, [&handled](TLobImporter &importer) {
    importer.Status().OnProgress = [&](TConvertStatus &) {
      if (++handled == 5)
        importer.Stop();
    };
  });
  EXPECT_EQ(stopped.Done, 5);
  EXPECT_EQ(stopped.Failed, 0);
  EXPECT_EQ(Admin().Value(stored.arg(Schema())), "1,2,3,4,5");
  EXPECT_FALSE(Connection->Pg().InTransaction());

  // A run ended by an exception stores the files it handled before.
  Admin().Exec(QString("TRUNCATE %1.cut").arg(Schema()));
  TLobImporter importer(Connection.get());
  importer.ImportSession = &task;
  handled = 0;
  importer.Status().OnProgress = [&handled](TConvertStatus &) {
    if (++handled == 3)
      throw EQuenbyError("the display failed");
  };
  EXPECT_THROW(importer.Run(), EQuenbyError);
  EXPECT_EQ(Admin().Value(stored.arg(Schema())), "1,2,3");
  EXPECT_EQ(importer.Status().Done, 3);
  EXPECT_FALSE(Connection->Pg().InTransaction());
  EXPECT_EQ(Connection->Pg().FirstValue("SELECT 1"), "1");
}

TEST_F(LobImporterTest, EventsDuringTheRunFindTheFilesSoFarStored) {
  const QString table = Table("events", "id int, data bytea");
  for (int i = 1; i <= 6; ++i)
    Put(Dir.Path(), QString("%1.bin").arg(i), "x");
  TLobImportSession task = Task(table, Dir.Path());
  QStringList seen;
  double now = 0;
  qint64 done = 0;
  bool running = true;
  auto look = [&] {
    if (!running)
      return;
    // The program's own connection, as a window of the program would use it.
    try {
      seen << QString("%1:%2").arg(done).arg(
          *Connection->Pg().FirstValue(QString("SELECT count(*) FROM %1.events").arg(Schema())));
    } catch (const EQuenbyError &e) {
      seen << e.Message();
    }
  };
  const TRunResult result = Run(task, [&](TLobImporter &importer) {
    // Each look at the clock moves it on: events are let through every other file.
    importer.Status().SetClock([&now] { return now += 600; });
    importer.Status().OnProgress = [&](TConvertStatus &s) {
      done = s.Done;
      QMetaObject::invokeMethod(QCoreApplication::instance(), look, Qt::QueuedConnection);
    };
  });
  running = false;
  QCoreApplication::processEvents();
  EXPECT_EQ(result.Done, 6);
  ASSERT_FALSE(seen.isEmpty());
  for (const QString &pair : seen)
    EXPECT_EQ(pair.section(':', 0, 0), pair.section(':', 1)) << pair.toStdString();
}

} // namespace
