// The importer against the test server: inserts and updates, the keys a file
// name gives, the file selection, the extension and folder columns, date
// keys, text and binary content stored byte for byte, and the failures that
// end a run or only one file.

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

using namespace testenv;

namespace {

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

  // A table of the test's own, dropped with the suite's schema.
  QString Table(const QString &name, const QString &columns) {
    Admin().Exec(QString("CREATE TABLE %1 (%2)").arg(Quoted(name), columns));
    return name;
  }

  static QString Quoted(const QString &table) {
    return Schema() + ".\"" + QString(table).replace("\"", "\"\"") + "\"";
  }

  // Every file reported done can already be read on another connection:
  // ahead receives each Done count that ran ahead of the table's rows.
  static void WatchDoneAgainstTable(TLobImporter &importer, const QString &table,
                                    QList<qint64> &ahead) {
    importer.Status().OnProgress = [table, &ahead](TConvertStatus &s) {
      if (Admin().Value(QString("SELECT count(*) FROM %1").arg(Quoted(table))).toLongLong() <
          s.Done)
        ahead << s.Done;
    };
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

TEST_F(LobImporterTest, InsertsOneRowPerFileWithNumericKeys) {
  const QString table =
      Table("numeric", "seq serial, id bigint PRIMARY KEY, data bytea, ext text, dir text");
  const QByteArray a = RandomBytes(3000, 1), b = RandomBytes(10, 2), c = RandomBytes(77, 3),
                   d = RandomBytes(5, 4), e = RandomBytes(9, 5);
  Put(Dir.Path(), "007.bin", a);
  Put(Dir.Path(), "12.bin", b);
  Put(Dir.Path(), "1_000.dat", c);
  const QString seven = Put(Dir.Path(), "7.bin", d); // the same key as 007: rejected by the server
  Put(Dir.Path(), "8.bin", e);
  const QString abc = Put(Dir.Path(), "abc.dat", "x");

  TLobImportSession task = Task(table, Dir.Path());
  const TRunResult result = Run(task);

  EXPECT_EQ(result.Total, 6);
  EXPECT_EQ(result.Done, 4);
  EXPECT_EQ(result.Failed, 2);
  ASSERT_EQ(result.Errors.size(), 2);
  EXPECT_TRUE(result.Errors[0].startsWith(seven + "\r\n")) << result.Errors[0].toStdString();
  EXPECT_TRUE(result.Errors[0].contains("duplicate key")) << result.Errors[0].toStdString();
  // A file failing after a rejected statement is still a key failure of its own.
  EXPECT_EQ(result.Errors[1], abc + "\r\n\"abc\" can not insert to field \"id\"");
  EXPECT_EQ(result.ErrorText, result.Errors[1]);
  // Read on another connection: each file was committed, the one after the
  // rejected statement too.
  EXPECT_EQ(Hashes(table),
            QStringList({Entry("1000", c), Entry("12", b), Entry("7", a), Entry("8", e)}));
  EXPECT_EQ(Column(QString("SELECT id::text FROM %1.numeric ORDER BY seq").arg(Schema())),
            QStringList({"7", "12", "1000", "8"}));
}

TEST_F(LobImporterTest, UpdatesTheRowsOfTextKeys) {
  const QString table = Table("textkeys", "id text, data bytea");
  Admin().Exec(QString("INSERT INTO %1.textkeys (id) VALUES ('report.2020.pdf'), ('report'), "
                       "('other.txt')")
                   .arg(Schema()));
  const QByteArray report = RandomBytes(400, 7), other = RandomBytes(20, 8);
  Put(Dir.Path(), "report.2020.pdf", report);
  Put(Dir.Path(), "other.txt", other);
  Put(Dir.Path(), "missing.bin", "no row has this key");

  TLobImportSession task = Task(table, Dir.Path());
  task.ImportType = TImportType::Update;
  task.IncludeNameExt = true;
  TRunResult result = Run(task);
  EXPECT_EQ(result.Done, 3); // a key without a row changes nothing and is no error
  EXPECT_EQ(result.Failed, 0);
  EXPECT_EQ(Hashes(table), QStringList({Entry("other.txt", other), Entry("report.2020.pdf", report),
                                        "report=null"}));

  task.IncludeNameExt = false;
  result = Run(task);
  EXPECT_EQ(result.Done, 3);
  EXPECT_EQ(Hashes(table), QStringList({Entry("other.txt", other), Entry("report.2020.pdf", report),
                                        Entry("report", report)}));
}

TEST_F(LobImporterTest, SelectsFilesByExtensionAndRecursion) {
  const QString table = Table("selection", "id text, data bytea");
  for (const char *name : {"a.txt", "b.TXT", "c.dat", "c.txt~", "sub/d.txt", "sub/deeper/e.txt",
                           "sub/f.dat", ".DS_Store"})
    Put(Dir.Path(), name, name);

  struct {
    const char *ext;
    bool recursive;
    QStringList keys;
  } cases[] = {
      {"txt", false, {"a"}},
      {".txt", true, {"a", "d", "e"}},
      {"", false, {"a", "b", "c", "c"}},
      {"dat", true, {"c", "f"}},
  };
  for (const auto &c : cases) {
    Admin().Exec(QString("TRUNCATE %1.selection").arg(Schema()));
    TLobImportSession task = Task(table, Dir.Path());
    task.Ext = c.ext;
    task.IncludeSubFolder = c.recursive;
    const TRunResult result = Run(task);
    EXPECT_EQ(result.Total, c.keys.size()) << c.ext;
    EXPECT_EQ(result.Failed, 0) << c.ext;
    EXPECT_EQ(Column(QString("SELECT id FROM %1.selection ORDER BY id").arg(Schema())), c.keys)
        << c.ext << " " << c.recursive;
  }
}

TEST_F(LobImporterTest, StoresExtensionAndFolderInQuotedColumns) {
  // Column names that only work quoted: blanks, capitals, a double quote.
  const QString table = Table("More \"Options\"", "\"Key Name\" text, \"File \"\"Data\"\"\" bytea, "
                                                  "\"Ext\" text, \"Dir\" text");
  const QString in = Dir.Path() + "/in";
  const QByteArray pdf = RandomBytes(100, 11);
  Put(in, "x/y/a.pdf", pdf);
  Put(in, "b.png", "png");

  struct {
    QString folder;
    bool afterLoadFolder;
    QStringList rows;
  } cases[] = {
      {in, false, {"a|pdf|" + in + "/x/y", "b|png|" + in}},
      {in + "/", false, {"a|pdf|" + in + "/x/y", "b|png|" + in}},
      {in + "//x/..//", false, {"a|pdf|" + in + "/x/y", "b|png|" + in}},
      {in, true, {"a|pdf|y", "b|png|in"}},
      {in + "/", true, {"a|pdf|y", "b|png|in"}},
  };
  for (const auto &c : cases) {
    Admin().Exec(QString("TRUNCATE %1.\"More \"\"Options\"\"\"").arg(Schema()));
    TLobImportSession task = Task(table, c.folder);
    task.LobField = "File \"Data\"";
    task.NameField = "Key Name";
    task.IncludeSubFolder = true;
    task.UseMoreOptions = true;
    task.ExtensionField = "Ext";
    task.FolderField = "Dir";
    task.AfterLoadFolder = c.afterLoadFolder;
    const TRunResult result = Run(task);
    EXPECT_EQ(result.Done, 2) << result.ErrorText.toStdString();
    EXPECT_EQ(Column(QString("SELECT \"Key Name\" || '|' || \"Ext\" || '|' || \"Dir\" FROM "
                             "%1.\"More \"\"Options\"\"\" ORDER BY 1")
                         .arg(Schema())),
              c.rows)
        << c.folder.toStdString();
  }
  EXPECT_EQ(Admin().Value(QString("SELECT encode(sha256(\"File \"\"Data\"\"\"), 'hex') FROM "
                                  "%1.\"More \"\"Options\"\"\" WHERE \"Key Name\" = 'a'")
                              .arg(Schema())),
            Sha256Hex(pdf).toUtf8());
}

TEST_F(LobImporterTest, UpdatesExtensionAndFolderToo) {
  const QString table = Table("updmore", "id int, data bytea, ext text, dir text");
  Admin().Exec(QString("INSERT INTO %1.updmore VALUES (1, NULL, 'old', 'old')").arg(Schema()));
  Put(Dir.Path(), "sub/1.jpeg", "jpeg");
  TLobImportSession task = Task(table, Dir.Path());
  task.ImportType = TImportType::Update;
  task.IncludeSubFolder = true;
  task.UseMoreOptions = true;
  task.ExtensionField = "ext";
  task.FolderField = "dir";
  task.AfterLoadFolder = true;
  EXPECT_EQ(Run(task).Done, 1);
  EXPECT_EQ(Column(QString("SELECT id || '|' || convert_from(data, 'UTF8') || '|' || ext || '|' "
                           "|| dir FROM %1.updmore")
                       .arg(Schema())),
            QStringList({"1|jpeg|jpeg|sub"}));
}

TEST_F(LobImporterTest, RefusesOverlappingColumnsBeforeTheRun) {
  const QString table = Table("overlap", "id text, data bytea, ext text");
  Put(Dir.Path(), "a.bin", "a");
  struct {
    const char *name, *extension, *folder;
    const char *message;
  } cases[] = {
      {"id", "data", "",
       "The extension field \"data\" is also the LOB field; choose another "
       "field for the file extensions."},
      {"id", "ext", "data",
       "The folder field \"data\" is also the LOB field; choose another "
       "field for the folders."},
      {"data", "", "",
       "The name field \"data\" is also the LOB field; choose another field "
       "for the file names."},
  };
  for (const auto &c : cases) {
    TLobImportSession task = Task(table, Dir.Path());
    task.NameField = c.name;
    task.UseMoreOptions = true;
    task.ExtensionField = c.extension;
    task.FolderField = c.folder;
    EXPECT_EQ(RunFailure(task), c.message);
  }
  EXPECT_EQ(Admin().Value(QString("SELECT count(*) FROM %1.overlap").arg(Schema())), "0");

  // Without the further options those fields play no part.
  TLobImportSession task = Task(table, Dir.Path());
  task.ExtensionField = "data";
  task.FolderField = "data";
  EXPECT_EQ(Run(task).Done, 1);
}

TEST_F(LobImporterTest, DateKeysKeepTheFirstLayoutAndNeverBecome1900) {
  const QString table = Table("dates", "id date, data bytea");
  const QString readme = Put(Dir.Path(), "!readme.bin", "r");
  Put(Dir.Path(), "2021-03-04.bin", "a");
  Put(Dir.Path(), "2021-12-31.bin", "b");
  const QString other = Put(Dir.Path(), "31-12-2021.bin", "c");

  TLobImportSession task = Task(table, Dir.Path());
  const TRunResult result = Run(task);
  EXPECT_EQ(result.Done, 2);
  EXPECT_EQ(result.DateFormat, "yyyy-mm-dd");
  ASSERT_EQ(result.Errors.size(), 2);
  // A first key without a layout fails alone and lets the next key choose.
  EXPECT_EQ(result.Errors[0], readme + "\r\n\"!readme\" is not in a known date format");
  EXPECT_EQ(result.Errors[1],
            other + "\r\n\"31-12-2021\" does not match the date format \"yyyy-mm-dd\"");
  EXPECT_EQ(Column(QString("SELECT id::text FROM %1.dates ORDER BY id").arg(Schema())),
            QStringList({"2021-03-04", "2021-12-31"}));
}

TEST_F(LobImporterTest, DateAndTimeColumnsGetTheWallClockValue) {
  struct {
    const char *type;
    const char *file;
    const char *stored;
  } cases[] = {
      {"date", "2021-03-04.bin", "2021-03-04"},
      {"timestamp", "2021-03-04 10:11:12.bin", "2021-03-04 10:11:12"},
      {"timestamptz", "2021-03-04 23:59:58.bin", "2021-03-04 23:59:58"},
      {"time", "10:11:12.bin", "10:11:12"},
      {"date", "04-03-2021.bin", "2021-03-04"},
  };
  int n = 0;
  for (const auto &c : cases) {
    const QString table =
        Table(QString("when%1").arg(++n), QString("id %1, data bytea").arg(c.type));
    TempDir dir;
    Put(dir.Path(), c.file, "x");
    TLobImportSession task = Task(table, dir.Path());
    const TRunResult result = Run(task);
    EXPECT_EQ(result.Done, 1) << c.file << ": " << result.ErrorText.toStdString();
    const QString shown =
        QString(c.type) == "timestamptz" ? "to_char(id, 'YYYY-MM-DD HH24:MI:SS')" : "id::text";
    EXPECT_EQ(Column(QString("SELECT %1 FROM %2.%3").arg(shown, Schema(), table)),
              QStringList({c.stored}))
        << c.type;
  }
}

TEST_F(LobImporterTest, TextFilesAreStoredAsTheirText) {
  const QString table = Table("texts", "id text, data text, memo varchar");
  const QByteArray text = QString("line one\nzwei: Grüße\n東京 — ok\n").toUtf8();
  const QByteArray crlf = "a\r\nb\r\n";
  const QByteArray rtf = "{\\rtf1\\ansi Gr\\'fc\\'dfe\\par\n}";
  struct {
    const char *file;
    QByteArray content;
    QByteArray stored; // empty: the file's own bytes
  } cases[] = {
      {"lf.txt", text, {}},
      {"crlf.txt", crlf, {}},
      {"nolf.txt", "no break at the end", {}},
      {"bom.txt", "\xEF\xBB\xBF" + text, text},
      {"utf16.txt",
       QByteArray("\xFF\xFE", 2) +
           QByteArray(reinterpret_cast<const char *>(QString("Grüße\r\n").utf16()), 14),
       QString("Grüße\r\n").toUtf8()},
      {"letter.rtf", rtf, {}},
  };
  for (const auto &c : cases)
    Put(Dir.Path(), c.file, c.content);
  Put(Dir.Path(), "empty.txt", QByteArray());
  const QString nul = Put(Dir.Path(), "nul.txt", QByteArray("a\0b", 3));

  for (const char *column : {"data", "memo"}) {
    Admin().Exec(QString("TRUNCATE %1.texts").arg(Schema()));
    TLobImportSession task = Task(table, Dir.Path());
    task.LobField = column;
    const TRunResult result = Run(task);
    EXPECT_EQ(result.Done, 7) << column;
    // A text value cannot hold a NUL character: that file fails on its own.
    ASSERT_EQ(result.Errors.size(), 1) << column;
    EXPECT_TRUE(result.Errors[0].startsWith(nul + "\r\n")) << result.Errors[0].toStdString();

    QStringList expected;
    for (const auto &c : cases)
      expected << Entry(QString(c.file).section('.', 0, 0),
                        c.stored.isEmpty() ? c.content : c.stored);
    expected << Entry("empty", QByteArray());
    expected.sort();
    EXPECT_EQ(Hashes(table, "id", QString("convert_to(%1, 'UTF8')").arg(column)), expected)
        << column;
  }
}

TEST_F(LobImporterTest, BinaryFilesKeepEveryByte) {
  const QString table = Table("binaries", "id int, data bytea");
  const QByteArray nul("\0\0a\0\xFF\0", 6), big = RandomBytes(3 * 1024 * 1024 + 17, 21);
  Put(Dir.Path(), "1.bin", nul);
  Put(Dir.Path(), "2.bin", big);
  Put(Dir.Path(), "3.bin", QByteArray());
  TLobImportSession task = Task(table, Dir.Path());
  EXPECT_EQ(Run(task).Done, 3);
  EXPECT_EQ(Hashes(table), QStringList({Entry("1", nul), Entry("2", big), Entry("3", {})}));
  EXPECT_EQ(Column(QString("SELECT length(data)::text FROM %1.binaries ORDER BY id").arg(Schema())),
            QStringList({"6", QString::number(big.size()), "0"}));
}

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
    TLobImportSession task = Task(table, Dir.Path());
    QList<qint64> doneBeyondStored;
    const TRunResult result = Run(task, [&](TLobImporter &importer) {
      importer.BatchFiles = batchFiles;
      WatchDoneAgainstTable(importer, table, doneBeyondStored);
    });
    EXPECT_TRUE(doneBeyondStored.isEmpty()) << doneBeyondStored.first();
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
    TLobImportSession task = Task(table, Dir.Path());
    QList<qint64> doneBeyondStored;
    const TRunResult result = Run(task, [&](TLobImporter &importer) {
      importer.BatchFiles = 2;
      // No events are let through, so nothing settles a batch early.
      importer.Status().SetClock([] { return 0.0; });
      WatchDoneAgainstTable(importer, table, doneBeyondStored);
    });
    EXPECT_TRUE(doneBeyondStored.isEmpty()) << doneBeyondStored.first();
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

namespace {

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
